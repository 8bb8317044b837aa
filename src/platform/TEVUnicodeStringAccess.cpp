#include "platform/TEVUnicodeStringAccess.h"

#include <string.h>

#include "platform/TEVUnicodeStringBlocks.h"

using namespace TEVLightXmlInternal;

// Apart from the string class's own file: a library that builds trees with the parser's access
// (the companion's) compiles this file into itself, and the string class's members stay the
// core's.

void TEVUnicodeStringAccess::ReleaseBlock(TEVUnicodeString& text,
                                          TEVLightXmlReleaseBatch& batch) noexcept {
  TEVUnicodeStringBlock* block = TEVUnicodeString::BlockOf(text.m_heap.data);
  if (block->capacity >= 0) {
    text.ReleaseBlock();
    return;
  }
  if (block->refs.load(std::memory_order_acquire) == 1 ||
      block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    const uint32_t offset = static_cast<uint32_t>(block->capacity) & ~kTEVUnicodeStringCarvedMark;
    block->~TEVUnicodeStringBlock();
    batch.ReleaseCarved(block, offset);
  }
  text.SetSmallLength(0);
}

void TEVUnicodeStringAccess::BuildLong(TEVLightXmlPool* pool, TEVUnicodeString& out,
                                       const UCChar* units, int count) {
  if (count <= TEVUnicodeString::kSmallCapacity || pool == nullptr) {
    out.BuildFromUCChar(units, count);
    return;
  }
  UCChar* data = TEVUnicodeStringAllocateBlock(count, pool);
  memcpy(data, units, static_cast<size_t>(count) * sizeof(UCChar));
  out.Release();
  out.m_heap.data = data;
  out.m_heap.length = count;
  out.m_heap.spare = 0;
  out.m_heap.tag = TEVUnicodeString::kHeapTag;
}
