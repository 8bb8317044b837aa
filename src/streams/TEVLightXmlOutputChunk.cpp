#include "streams/TEVLightXmlOutputChunk.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

namespace {

struct TEVLightXmlChunkListDeleter {
  void operator()(TEVLightXmlOutputChunk* head) const noexcept { FreeOutputChunks(head); }
};

}  // namespace

TEVLightXmlOutputChunk* NewOutputChunk(const unsigned char* bytes, int length) noexcept {
  const size_t size = static_cast<size_t>(length);
  if (size > SIZE_MAX - sizeof(TEVLightXmlOutputChunk))
    return nullptr;
  TEVLightXmlOutputChunk* chunk =
      static_cast<TEVLightXmlOutputChunk*>(malloc(sizeof(TEVLightXmlOutputChunk) + size));
  if (chunk == nullptr)
    return nullptr;
  chunk->next = nullptr;
  chunk->length = length;
  memcpy(ChunkBytes(chunk), bytes, size);
  return chunk;
}

void FreeOutputChunks(TEVLightXmlOutputChunk* head) noexcept {
  while (head != nullptr) {
    TEVLightXmlOutputChunk* next = head->next;
    free(head);
    head = next;
  }
}

TEVLightXmlOutputChunk* CopyOutputChunks(const TEVLightXmlOutputChunk* head) {
  std::unique_ptr<TEVLightXmlOutputChunk, TEVLightXmlChunkListDeleter> copy;
  TEVLightXmlOutputChunk* last = nullptr;
  for (const TEVLightXmlOutputChunk* chunk = head; chunk != nullptr; chunk = chunk->next) {
    TEVLightXmlOutputChunk* added = NewOutputChunk(ChunkBytes(chunk), chunk->length);
    if (added == nullptr)
      throw std::bad_alloc();
    if (last == nullptr) {
      copy.reset(added);
    } else {
      last->next = added;
    }
    last = added;
  }
  return copy.release();
}

int JoinOutputChunks(const TEVLightXmlOutputChunk* head, unsigned char*& buffer,
                     int& length) noexcept {
  if (head == nullptr)
    return 0;
  // In an int the sum of large chunks wraps and would size the block wrongly.
  int64_t total = 0;
  for (const TEVLightXmlOutputChunk* chunk = head; chunk != nullptr; chunk = chunk->next) {
    total += chunk->length;
    if (total > INT_MAX)
      return 0;
  }
  unsigned char* block = static_cast<unsigned char*>(malloc(static_cast<size_t>(total)));
  if (block == nullptr)
    return 0;
  unsigned char* out = block;
  for (const TEVLightXmlOutputChunk* chunk = head; chunk != nullptr; chunk = chunk->next) {
    memcpy(out, ChunkBytes(chunk), static_cast<size_t>(chunk->length));
    out += chunk->length;
  }
  buffer = block;
  length = static_cast<int>(total);
  return 1;
}
