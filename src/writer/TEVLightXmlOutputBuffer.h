#ifndef TEVLIGHTXML_WRITER_OUTPUTBUFFER_H
#define TEVLIGHTXML_WRITER_OUTPUTBUFFER_H

#include <assert.h>

#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"

namespace TEVLightXmlInternal {

// The writer's output buffer is the state of one GetXml call: bytes[0] to bytes[fillCount - 1]
// are waiting for the stream, and capacity is the size of bytes (kOutputBufferCapacity in every
// call; at least 3, so that an empty buffer always has room for one UTF-8 sequence).
//
// Room rule: before k bytes (1 to 3) are stored, a buffer that holds at least one byte and has
// no room for all k is handed to the stream first. So while a document is written every Write
// carries capacity - 2 to capacity bytes, and no sequence is split between two writes.
constexpr int kOutputBufferCapacity = 4096;

// UTF-8 lead-byte marks, indexed by the number of bytes in the sequence.
inline constexpr unsigned char kFirstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// The number of UTF-8 bytes of the unit u on its own: 1, 2 or 3.
inline int Utf8Length(unsigned u) { return u < 0x80 ? 1 : (u < 0x800 ? 2 : 3); }

// Stores the k = Utf8Length(u) bytes of u at out.
inline void StoreUtf8(unsigned char* out, unsigned u, int k) {
  if (k == 1) {
    out[0] = static_cast<unsigned char>(u);
  } else if (k == 2) {
    out[0] = static_cast<unsigned char>(kFirstByteMark[2] | (u >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  } else {
    out[0] = static_cast<unsigned char>(kFirstByteMark[3] | (u >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  }
}

// Passes the fillCount buffered bytes to one Write and empties the buffer whatever the result.
// 1 when Write returned exactly fillCount; 0 for any other result.
int FlushBuffer(unsigned char* bytes, int& fillCount, TEVLightXmlOutputStream& stream);

// Stores b. 1 when it is in the buffer; 0 when a flush that was needed failed (the buffer is
// then empty and b was not stored).
inline int PutByte(unsigned char* bytes, int& fillCount, int capacity, unsigned char b,
                   TEVLightXmlOutputStream& stream) {
  assert(capacity >= 3);
  if (fillCount >= capacity && !FlushBuffer(bytes, fillCount, stream))
    return 0;
  bytes[fillCount++] = b;
  return 1;
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_WRITER_OUTPUTBUFFER_H
