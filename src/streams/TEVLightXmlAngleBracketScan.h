#ifndef TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H
#define TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H

#include <stdint.h>
#include <string.h>

#include "platform/TEVLightXmlSimd.h"

// '<' (0x3C) and '>' (0x3E) differ only in bit 1, so one compare of byte | 0x02 with '>' finds
// either, and no other byte matches.
inline bool IsAngleBracket(unsigned char byte) { return (byte | 0x02) == '>'; }

#if TEVLIGHTXML_SIMD
// Bit i set when byte i of the 16 is '<' or '>'.
inline int AngleBracketMask(TEVLightXmlSimd::Block bytes) {
  using namespace TEVLightXmlSimd;
  return Mask(EqualBytes(Or(bytes, SplatByte(0x02)), SplatByte('>')));
}
#endif

// The first '<' or '>' in [from, end), or end; eight bytes at a time in a plain integer.
inline const unsigned char* FindAngleBracketPortable(const unsigned char* from,
                                                     const unsigned char* end) {
  const uint64_t kOnes = 0x0101010101010101ull;
  while (end - from >= 8) {
    uint64_t word;
    memcpy(&word, from, sizeof word);
    const uint64_t folded = (word | (kOnes * 0x02)) ^ (kOnes * '>');
    // Non-zero exactly when some byte of folded is zero.
    if (((folded - kOnes) & ~folded & (kOnes * 0x80)) != 0)
      break;
    from += 8;
  }
  while (from < end && !IsAngleBracket(*from)) ++from;
  return from;
}

#endif  // TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H
