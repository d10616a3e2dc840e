#pragma once

// A run of bytes is written as its count, so a few bytes of a file can stand for any number of them. What the blocks of
// one file may take together grows with the file, beyond a floor that no stored state comes near.

#include <cstdint>

#include "core/value/any.h"
#include "core/xml/xml_node.h"

/// The most that the blocks of bytes of a tree read from `file` may allocate together: 64 MiB, or 64 bytes for each
/// byte of the file where that is more.
int64_t blockBudget(const Any& file);

/// Whether the blocks of the tree would allocate more than `budget` together, counted without allocating. A malformed
/// block, or one larger than a Generic holds, reads as an invalid value and allocates nothing.
bool blocksExceed(const XmlNode& root, int64_t budget);
