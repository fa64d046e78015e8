#include "engine/base/bigbuffers.h"

#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

namespace BigBuffers {

namespace {

// Mappings are made in whole large pages, or below kLargeBytes in whole
// kMappedBytes.
size_t MappedSize(size_t bytes) {
  const size_t unit = bytes < kLargeBytes ? kMappedBytes : kLargeBytes;
  return (bytes + unit - 1) / unit * unit;
}

// Mappings given back are kept for a buffer of the same size (the same sort
// or marking run again), at most kKeptMappings of them and kKeptBytes in
// all; the oldest goes first.
constexpr size_t kKeptMappings = 16;
constexpr size_t kKeptBytes = size_t(64) << 20;
struct TKept {
  void* p = nullptr;
  size_t size = 0;
};
std::mutex g_keptLock;
std::array<TKept, kKeptMappings> g_kept;  // oldest first

void* TakeKept(size_t size) {
  std::lock_guard<std::mutex> lock(g_keptLock);
  for (size_t i = 0; i < g_kept.size(); ++i) {
    if (g_kept[i].p && g_kept[i].size == size) {
      void* p = g_kept[i].p;
      for (size_t j = i; j + 1 < g_kept.size(); ++j) g_kept[j] = g_kept[j + 1];
      g_kept.back() = TKept();
      return p;
    }
  }
  return nullptr;
}

// Keeps the mapping, or gives it (or an older one) back to the system.
void Keep(void* p, size_t size) {
  std::array<TKept, kKeptMappings + 1> dropped{};
  size_t drops = 0;
  {
    std::lock_guard<std::mutex> lock(g_keptLock);
    if (size > kKeptBytes) {
      dropped[drops++] = {p, size};
    } else {
      auto total = [] {
        size_t sum = 0;
        for (const TKept& k : g_kept) sum += k.size;
        return sum;
      };
      while (g_kept.front().p && (g_kept.back().p || total() + size > kKeptBytes)) {
        dropped[drops++] = g_kept.front();
        for (size_t j = 0; j + 1 < g_kept.size(); ++j) g_kept[j] = g_kept[j + 1];
        g_kept.back() = TKept();
      }
      for (TKept& k : g_kept) {
        if (!k.p) {
          k = {p, size};
          break;
        }
      }
    }
  }
  for (size_t i = 0; i < drops; ++i) munmap(dropped[i].p, dropped[i].size);
}

}  // namespace

void* Allocate(size_t bytes) {
  if (bytes < kMappedBytes) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  const size_t size = MappedSize(bytes);
  if (void* kept = TakeKept(size)) return kept;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (size >= kLargeBytes) madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

void Release(void* p, size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kMappedBytes) {
    std::free(p);
    return;
  }
  Keep(p, MappedSize(bytes));
}

}  // namespace BigBuffers
