#pragma once

#include "core/value/any_vector.h"

/// The files that a metadata store named `name` may write, "<name>.md0" to "<name>.md7".
AnyVector metadataFileNames(const Any& name);
