#ifndef TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGBLOCKS_H
#define TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGBLOCKS_H

#include <stdint.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlPool.h"

namespace TEVLightXmlInternal {

// The shared blocks of strings, as the string class and the parser's access both make them.
// Inline, so that the string class keeps its allocation in line, and so that a library carrying
// its own copy of the access (the companion's) makes blocks exactly as the string class does.

static_assert(sizeof(TEVUnicodeStringBlock) % alignof(UCChar) == 0, "units must follow the header");

inline UCChar* TEVUnicodeStringUnitsOf(TEVUnicodeStringBlock* block) {
  return reinterpret_cast<UCChar*>(block + 1);
}

// A block carved out of a parse's pool marks itself by a negative capacity, whose other bits
// hold its distance from the pool block's start. It is never reused in place for a longer
// content, as its room is exactly what it holds: a string that grows takes a block of its own.
constexpr uint32_t kTEVUnicodeStringCarvedMark = 0x80000000u;

inline UCChar* TEVUnicodeStringAllocateBlock(int capacity, TEVLightXmlPool* pool) {
  const size_t size =
      sizeof(TEVUnicodeStringBlock) + static_cast<size_t>(capacity) * sizeof(UCChar);
  const size_t rounded = (size + 7) & ~size_t{7};
  if (pool != nullptr && rounded <= kTEVLightXmlLargestCarved) {
    uint32_t offset = 0;
    TEVUnicodeStringBlock* block = new (pool->Carve(rounded, offset)) TEVUnicodeStringBlock;
    block->refs.store(1, std::memory_order_relaxed);
    block->capacity = static_cast<int32_t>(kTEVUnicodeStringCarvedMark | offset);
    return TEVUnicodeStringUnitsOf(block);
  }
  void* memory = malloc(size);
  if (memory == nullptr)
    throw std::bad_alloc();
  TEVUnicodeStringBlock* block = new (memory) TEVUnicodeStringBlock;
  block->refs.store(1, std::memory_order_relaxed);
  block->capacity = capacity;
  return TEVUnicodeStringUnitsOf(block);
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_TEVUNICODESTRINGBLOCKS_H
