/*
 * Reserves address space with no access, then opens only the middle of it, so that the
 * neighbouring pages fault.
 */
#include "tests/support/guarded_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

std::shared_ptr<uint8_t> mapGuardedPages(size_t size) {
  const size_t page = sysconf(_SC_PAGESIZE);
  void* mapping = mmap(nullptr, size + 2 * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  std::shared_ptr<uint8_t> pages(static_cast<uint8_t*>(mapping) + page,
                                 [=](uint8_t*) { munmap(mapping, size + 2 * page); });
  // A throw here still unmaps everything, because `pages` already owns the mapping.
  if (size != 0 && mprotect(pages.get(), size, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
  return pages;
}

std::shared_ptr<uint8_t> bytesBeforeGuardPage(size_t size) {
  const size_t page = sysconf(_SC_PAGESIZE);
  const size_t mapped = (size + page - 1) / page * page;
  std::shared_ptr<uint8_t> pages = mapGuardedPages(mapped);
  // Shares ownership with `pages`. With pages of 4096 bytes, a size of 100 gives an offset of
  // 3996.
  return {pages, pages.get() + mapped - size};
}
