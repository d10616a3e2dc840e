#pragma once

#include <string>

#include "core/stream/bufstream.h"

/// The name of the file that a record writes, in the bytes by which it was opened; empty when the record tells none.
std::string writtenFileName(bufstream* writer);
