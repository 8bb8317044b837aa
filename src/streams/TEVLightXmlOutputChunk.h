#ifndef TEVLIGHTXML_STREAMS_OUTPUTCHUNK_H
#define TEVLIGHTXML_STREAMS_OUTPUTCHUNK_H

// One Write's bytes in a TEVLightXmlOutputStreamBuffer. Header and bytes are one malloc block:
// the bytes sit directly behind the header.
//
// The chunks of a stream form a ring: the stream holds its last chunk, whose next is the first.
// Appending is then constant time however many chunks there are, with the one pointer the
// stream has; a list is passed around by its last chunk, null for none.
struct TEVLightXmlOutputChunk {
  TEVLightXmlOutputChunk* next;  // the chunk written after this one; the last one's is the first
  int length;                    // at least 1
};

namespace TEVLightXmlInternal {

inline unsigned char* ChunkBytes(TEVLightXmlOutputChunk* chunk) {
  return reinterpret_cast<unsigned char*>(chunk + 1);
}
inline const unsigned char* ChunkBytes(const TEVLightXmlOutputChunk* chunk) {
  return reinterpret_cast<const unsigned char*>(chunk + 1);
}

// A chunk holding a copy of length bytes (1 or more), a ring of its own; null when memory runs
// out.
TEVLightXmlOutputChunk* NewOutputChunk(const unsigned char* bytes, int length) noexcept;

// Links chunk (a ring of its own) behind the ring's last chunk (null for an empty ring) and
// returns the new last chunk.
TEVLightXmlOutputChunk* AppendOutputChunk(TEVLightXmlOutputChunk* last,
                                          TEVLightXmlOutputChunk* chunk) noexcept;

// Frees every chunk of the ring.
void FreeOutputChunks(TEVLightXmlOutputChunk* last) noexcept;

// A ring of its own with the same bytes, in the same chunks; returns its last chunk. Throws
// std::bad_alloc when memory runs out, having freed what it had copied.
TEVLightXmlOutputChunk* CopyOutputChunks(const TEVLightXmlOutputChunk* last);

// 1: buffer receives a new malloc block with the bytes of all chunks in ring order from the
// first, and length their number. 0, with both untouched, for an empty ring, when memory runs
// out or when the total does not fit in an int.
int JoinOutputChunks(const TEVLightXmlOutputChunk* last, unsigned char*& buffer,
                     int& length) noexcept;

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_STREAMS_OUTPUTCHUNK_H
