#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/TEVLightXmlPool.h"

using namespace TEVLightXmlInternal;

namespace {

struct Carved {
  char* at;
  size_t size;
  uint32_t offset;
};

// Sizes that are no multiple of the grain, the largest carved, and runs long enough to fill
// several blocks, from pools told of a tiny tree, of a small one and of none.
TEST(Pool, CarvesAlignedRoomThatFindsItsBlock) {
  const size_t kSizes[] = {1, 7, 8, 13, 72, 100, 1023, 1024};
  for (size_t told : {size_t{0}, size_t{10}, size_t{700}}) {
    std::vector<Carved> carved;
    {
      TEVLightXmlPool pool = told == 0 ? TEVLightXmlPool() : TEVLightXmlPool(told);
      for (int round = 0; round < 400; ++round) {
        const size_t size = kSizes[static_cast<size_t>(round) % 8];
        uint32_t offset = 0;
        char* at = static_cast<char*>(pool.Carve(size, offset));
        ASSERT_NE(kTEVLightXmlNotCarved, offset);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(at) % kTEVLightXmlPoolGrain) << size;
        const TEVLightXmlPoolBlock* block = TEVLightXmlBlockOf(at, offset);
        EXPECT_TRUE(TEVLightXmlInBlock(block, at) && TEVLightXmlInBlock(block, at + size - 1))
            << size;
        memset(at, round & 0xFF, size);  // the sanitizers see any room given twice or short
        carved.push_back({at, size, offset});
      }
    }
    // Each object holds what was stored in it: no room was handed out twice.
    for (size_t k = 0; k < carved.size(); ++k) {
      const char expected = static_cast<char>(k & 0xFF);
      EXPECT_EQ(carved[k].size, static_cast<size_t>(std::count(
                                    carved[k].at, carved[k].at + carved[k].size, expected)));
    }
    // In any order, singly and in batches; the sanitizers' leak check sees each block go.
    TEVLightXmlReleaseBatch batch;
    for (size_t k = 0; k < carved.size(); ++k) {
      const Carved& c = carved[(k * 7) % carved.size()];
      if (k % 3 == 0)
        TEVLightXmlReleaseCarved(c.at, c.offset);
      else
        batch.ReleaseCarved(c.at, c.offset);
    }
  }
}

TEST(Pool, CarvesBesideOnlyInTheBlockBeingCarved) {
  std::vector<void*> besides;
  uint32_t offset = 0;
  void* first = nullptr;
  {
    TEVLightXmlPool pool;
    first = pool.Carve(64, offset);
    const TEVLightXmlPoolBlock* block = TEVLightXmlBlockOf(first, offset);
    // Beside it until the block is full; a carve then starts another block.
    while (void* beside = pool.CarveBeside(first, offset, 40)) {
      EXPECT_TRUE(TEVLightXmlInBlock(block, beside));
      besides.push_back(beside);
    }
    EXPECT_GT(besides.size(), 50u);
    uint32_t laterOffset = 0;
    void* later = pool.Carve(40, laterOffset);
    EXPECT_FALSE(TEVLightXmlInBlock(block, later));
    EXPECT_EQ(nullptr, pool.CarveBeside(first, offset, 8));
    TEVLightXmlReleaseCarved(later, laterOffset);
  }
  // Objects carved beside count in their block like the others: it goes with the last one.
  TEVLightXmlReleaseBatch batch;
  for (size_t k = 0; k < besides.size(); ++k) batch.Release(TEVLightXmlBlockOf(first, offset));
  TEVLightXmlReleaseCarved(first, offset);
}

// Objects behind a header: carved when there is a pool and they are small, alone otherwise.
TEST(Pool, AllocatesObjectsWithOrWithoutAPool) {
  TEVLightXmlPool pool(100);
  TEVLightXmlReleaseBatch batch;
  for (size_t size : {size_t{1}, size_t{24}, kTEVLightXmlLargestCarved, size_t{5000}}) {
    for (TEVLightXmlPool* from : {&pool, static_cast<TEVLightXmlPool*>(nullptr)}) {
      void* object = TEVLightXmlAllocateObject(from, size);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(object) % kTEVLightXmlPoolGrain);
      memset(object, 1, size);
      if (size == 24)
        batch.FreeObject(object);
      else
        TEVLightXmlFreeObject(object);
    }
  }
}

}  // namespace
