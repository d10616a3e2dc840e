#pragma once

#include <string_view>

#include "core/value/any.h"

/// The path of the entry of `folder` with that name, or else with that name in another letter case, as the copy of a
/// card or a package may have it. Invalid when there is neither. The empty folder is the current one.
Any findEntry(const Any& folder, std::string_view name);
