#include "engine/base/bigbuffers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(BigBuffers, VectorsKeepTheirValuesAcrossTheMappedSize) {
  // Grown one element at a time, the vector passes from heap blocks to
  // mappings and back down when it shrinks to fit.
  BigBuffers::Vector<uint32_t> v;
  const size_t n = 3 * BigBuffers::kLargeBytes / sizeof(uint32_t) + 7;
  for (size_t i = 0; i < n; ++i) v.push_back(uint32_t(i * 2654435761u));
  for (size_t i = 0; i < n; i += 4099) ASSERT_EQ(v[i], uint32_t(i * 2654435761u)) << i;
  EXPECT_EQ(v.back(), uint32_t((n - 1) * 2654435761u));
  v.resize(100);
  v.shrink_to_fit();
  EXPECT_EQ(v[99], uint32_t(99 * 2654435761u));
  BigBuffers::Vector<uint8_t> empty;
  empty.reserve(0);
  EXPECT_TRUE(empty.empty());
}

TEST(BigBuffers, ArraysOfEverySizeTakeTheirWholeLength) {
  for (const size_t n : {size_t(0), size_t(1), BigBuffers::kMappedBytes - 1, BigBuffers::kMappedBytes,
                         BigBuffers::kMappedBytes + 1, BigBuffers::kLargeBytes - 1, BigBuffers::kLargeBytes,
                         BigBuffers::kLargeBytes + 1, 5 * BigBuffers::kLargeBytes / 2}) {
    BigBuffers::TArray<uint8_t> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = uint8_t(i);
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += a[i];
    uint64_t expected = 0;
    for (size_t i = 0; i < n; ++i) expected += uint8_t(i);
    EXPECT_EQ(sum, expected) << n;
    BigBuffers::TArray<uint8_t> b(1);
    b.swap(a);  // each frees what it holds at the end
  }
}

// A buffer given back is handed out again for the next one of its mapped
// size, below the large-page size too: a run repeated writes into pages it
// has already.
TEST(BigBuffers, ABufferGivenBackServesTheNextOfItsSize) {
  for (const size_t n : {37 * BigBuffers::kMappedBytes + 5, 3 * BigBuffers::kLargeBytes + 11}) {
    void* p = BigBuffers::Allocate(n);
    static_cast<uint8_t*>(p)[n - 1] = 1;
    BigBuffers::Release(p, n);
    void* q = BigBuffers::Allocate(n - 3);  // the same mapped size
    EXPECT_EQ(q, p) << n;
    BigBuffers::Release(q, n - 3);
  }
}

}  // namespace
