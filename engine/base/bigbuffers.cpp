#include "engine/base/bigbuffers.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace BigBuffers {

namespace {

// Mappings are made in whole large pages.
size_t MappedSize(size_t bytes) { return (bytes + kLargeBytes - 1) / kLargeBytes * kLargeBytes; }

}  // namespace

void* Allocate(size_t bytes) {
  if (bytes < kLargeBytes) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  const size_t size = MappedSize(bytes);
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

void Release(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kLargeBytes) {
    std::free(p);
    return;
  }
  munmap(p, MappedSize(bytes));
}

}  // namespace BigBuffers
