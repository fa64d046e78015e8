// Working memory for large, short-lived buffers: the keys and forms of a
// sort, the records a sorted loop collects.
//
// Such a buffer is written once from front to back and dropped soon after.
// Taken from the heap in small pages, each of its pages costs the system a
// fault on the first write, and on a virtual machine a fault costs as much
// as copying a page several times over: for a sort of a few hundred thousand
// keys the faults took longer than the sort. So a buffer of kLargeBytes or
// more is mapped on its own and marked for large pages where the system
// offers them (one fault per 2 MiB); a buffer of kMappedBytes or more is
// mapped on its own in small pages, so that it can be kept (4) instead of
// going back to the system with the heap's top (a mark list's count table
// that doubles as the marks come took longer for its fresh pages than for
// the marks); smaller buffers come from the heap.
//
// What holds:
//   1. Allocate never answers null: it throws std::bad_alloc as operator new
//      does, so a vector on TAllocator behaves as one on std::allocator.
//   2. Release takes exactly the size given to Allocate (as an allocator's
//      deallocate does); a mapping is given back to the system whole.
//   3. Marking for large pages is advice only: where the system refuses it
//      (or has no large pages) the buffer is an ordinary mapping.
//   4. A few mappings given back (16, 64 MiB at most) are kept for the next
//      buffer of the same mapped size, as the heap keeps its blocks: a run
//      repeated (the same sort, the same marking) writes into pages it has
//      already. A kept mapping holds the bytes of its last use; a buffer's
//      owner never reads what it has not written.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace BigBuffers {

inline constexpr size_t kLargeBytes = size_t(2) << 20;
inline constexpr size_t kMappedBytes = size_t(64) << 10;

void* Allocate(size_t bytes);
void Release(void* p, size_t bytes) noexcept;

template <class T>
struct TAllocator {
  using value_type = T;
  TAllocator() noexcept = default;
  template <class U>
  TAllocator(const TAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { Release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TAllocator<U>&) const noexcept { return true; }
};

template <class T>
using Vector = std::vector<T, TAllocator<T>>;

// An array of n elements left unwritten, for a caller that writes every
// element before it reads it.
template <class T>
class TArray {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit TArray(size_t n) : data_(static_cast<T*>(Allocate(n * sizeof(T)))), size_(n) {}
  ~TArray() { Release(data_, size_ * sizeof(T)); }
  TArray(const TArray&) = delete;
  TArray& operator=(const TArray&) = delete;
  void swap(TArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  T* get() const { return data_; }
  T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_;
  size_t size_;
};

}  // namespace BigBuffers
