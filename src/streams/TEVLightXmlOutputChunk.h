#ifndef TEVLIGHTXML_STREAMS_OUTPUTCHUNK_H
#define TEVLIGHTXML_STREAMS_OUTPUTCHUNK_H

// One Write's bytes in a TEVLightXmlOutputStreamBuffer. Header and bytes are one malloc block:
// the bytes sit directly behind the header.
struct TEVLightXmlOutputChunk {
  TEVLightXmlOutputChunk* next;  // null in the last chunk
  int length;                    // at least 1
};

inline unsigned char* ChunkBytes(TEVLightXmlOutputChunk* chunk) {
  return reinterpret_cast<unsigned char*>(chunk + 1);
}
inline const unsigned char* ChunkBytes(const TEVLightXmlOutputChunk* chunk) {
  return reinterpret_cast<const unsigned char*>(chunk + 1);
}

// An unlinked chunk holding a copy of length bytes (1 or more); null when memory runs out.
TEVLightXmlOutputChunk* NewOutputChunk(const unsigned char* bytes, int length) noexcept;

// Frees every chunk from head to the last.
void FreeOutputChunks(TEVLightXmlOutputChunk* head) noexcept;

// A list of its own with the same bytes, in the same chunks. Throws std::bad_alloc when memory
// runs out, having freed what it had copied.
TEVLightXmlOutputChunk* CopyOutputChunks(const TEVLightXmlOutputChunk* head);

// 1: buffer receives a new malloc block with the bytes of all chunks in list order, and length
// their number. 0, with both untouched, for an empty list, when memory runs out or when the
// total does not fit in an int.
int JoinOutputChunks(const TEVLightXmlOutputChunk* head, unsigned char*& buffer,
                     int& length) noexcept;

#endif  // TEVLIGHTXML_STREAMS_OUTPUTCHUNK_H
