#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

/// `size` bytes, a whole number of pages, between two inaccessible pages, so that any access beyond either end faults.
std::shared_ptr<uint8_t> mapGuardedPages(size_t size);

/// `size` bytes that end where an inaccessible page begins. They live as long as the pointer.
std::shared_ptr<uint8_t> bytesBeforeGuardPage(size_t size);
