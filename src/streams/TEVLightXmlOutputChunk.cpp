/*
 * Makes, links, copies, joins and frees the rings of chunks that hold written bytes. A new chunk
 * points at itself, so a ring of one needs no special case in the walks, which start at the last
 * chunk's next.
 */
#include "streams/TEVLightXmlOutputChunk.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>

namespace TEVLightXmlInternal {

namespace {

struct TEVLightXmlChunkRingDeleter {
  void operator()(TEVLightXmlOutputChunk* last) const noexcept { FreeOutputChunks(last); }
};

}  // namespace

TEVLightXmlOutputChunk* NewOutputChunk(const unsigned char* bytes, int length) noexcept {
  const size_t size = static_cast<size_t>(length);
  // A wrapped sum would get a block too small for the copy. A length of -1, for example, becomes
  // SIZE_MAX and is refused here.
  if (size > SIZE_MAX - sizeof(TEVLightXmlOutputChunk))
    return nullptr;
  TEVLightXmlOutputChunk* chunk =
      static_cast<TEVLightXmlOutputChunk*>(malloc(sizeof(TEVLightXmlOutputChunk) + size));
  if (chunk == nullptr)
    return nullptr;
  chunk->next = chunk;
  chunk->length = length;
  memcpy(ChunkBytes(chunk), bytes, size);
  return chunk;
}

TEVLightXmlOutputChunk* AppendOutputChunk(TEVLightXmlOutputChunk* last,
                                          TEVLightXmlOutputChunk* chunk) noexcept {
  if (last != nullptr) {
    // The new chunk must take the link to the first before last's is overwritten: appending C to
    // A, B sets C to A, then B to C.
    chunk->next = last->next;
    last->next = chunk;
  }
  return chunk;
}

void FreeOutputChunks(TEVLightXmlOutputChunk* last) noexcept {
  if (last == nullptr)
    return;
  TEVLightXmlOutputChunk* head = last->next;
  // Cutting the ring open gives the loop an end; otherwise it would come back to freed chunks.
  last->next = nullptr;
  while (head != nullptr) {
    TEVLightXmlOutputChunk* next = head->next;
    free(head);
    head = next;
  }
}

TEVLightXmlOutputChunk* CopyOutputChunks(const TEVLightXmlOutputChunk* last) {
  if (last == nullptr)
    return nullptr;
  // Owns the partial ring, so the throw below frees it.
  std::unique_ptr<TEVLightXmlOutputChunk, TEVLightXmlChunkRingDeleter> copy;
  const TEVLightXmlOutputChunk* chunk = last;
  do {
    // Stepping first makes the head the first chunk copied and last the final one.
    chunk = chunk->next;
    TEVLightXmlOutputChunk* added = NewOutputChunk(ChunkBytes(chunk), chunk->length);
    if (added == nullptr)
      throw std::bad_alloc();
    copy.reset(AppendOutputChunk(copy.release(), added));
  } while (chunk != last);
  return copy.release();
}

int JoinOutputChunks(const TEVLightXmlOutputChunk* last, unsigned char*& buffer,
                     int& length) noexcept {
  if (last == nullptr)
    return 0;
  const TEVLightXmlOutputChunk* const head = last->next;
  // In an int the sum of large chunks wraps and would size the block wrongly.
  int64_t total = 0;
  const TEVLightXmlOutputChunk* chunk = head;
  do {
    total += chunk->length;
    if (total > INT_MAX)
      return 0;
    chunk = chunk->next;
  } while (chunk != head);
  unsigned char* block = static_cast<unsigned char*>(malloc(static_cast<size_t>(total)));
  if (block == nullptr)
    return 0;
  unsigned char* out = block;
  // The first walk ended back at head, so this one starts there.
  do {
    memcpy(out, ChunkBytes(chunk), static_cast<size_t>(chunk->length));
    out += chunk->length;
    chunk = chunk->next;
  } while (chunk != head);
  buffer = block;
  length = static_cast<int>(total);
  return 1;
}
}  // namespace TEVLightXmlInternal
