#ifndef TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H
#define TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H

#include <stdint.h>
#include <string.h>

// SSE2 is part of every x86-64 target; TEVLIGHTXML_PORTABLE_SCAN forces the plain code there.
#if defined(__SSE2__) && !defined(TEVLIGHTXML_PORTABLE_SCAN)
#  define TEVLIGHTXML_SSE2_SCAN 1
#  include <emmintrin.h>
#endif

// '<' (0x3C) and '>' (0x3E) differ only in bit 1, so one compare of byte | 0x02 with '>' finds
// either, and no other byte matches.
inline bool IsAngleBracket(unsigned char byte) { return (byte | 0x02) == '>'; }

#if defined(TEVLIGHTXML_SSE2_SCAN)
// Bit i set when byte i of the 16 is '<' or '>'.
inline int AngleBracketMask(__m128i bytes) {
  return _mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x02)), _mm_set1_epi8('>')));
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
