#ifndef TEVLIGHTXML_PARSER_UNITSCAN_H
#define TEVLIGHTXML_PARSER_UNITSCAN_H

#include "platform/TEVUnicodeString.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

// Searches over runs of UTF-16 units, eight at a time where SSE2 is there. They read only units
// in [p, end) and return end when nothing is found.

// The first unit equal to unit.
inline const UCChar* FindUnit(const UCChar* p, const UCChar* end, UCChar unit) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
  while (end - p >= 16) {
    __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted);
    __m128i high =
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), wanted);
    int mask = _mm_movemask_epi8(low) | (_mm_movemask_epi8(high) << 16);
    if (mask != 0)
      return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    p += 16;
  }
  if (end - p >= 8) {
    int mask = _mm_movemask_epi8(
        _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted));
    if (mask != 0)
      return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    p += 8;
  }
#endif
  while (p < end && *p != unit) ++p;
  return p;
}

// The first '>', quotation mark or apostrophe: the units that matter to a tag scan outside
// quotes.
inline const UCChar* FindTagMark(const UCChar* p, const UCChar* end) {
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi16(u'>');
  const __m128i quot = _mm_set1_epi16(u'"');
  const __m128i apos = _mm_set1_epi16(u'\'');
  while (end - p >= 8) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(x, gt),
                               _mm_or_si128(_mm_cmpeq_epi16(x, quot), _mm_cmpeq_epi16(x, apos)));
    int mask = _mm_movemask_epi8(hit);
    if (mask != 0)
      return p + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    p += 8;
  }
#endif
  while (p < end && *p != u'>' && *p != u'"' && *p != u'\'') ++p;
  return p;
}

#endif  // TEVLIGHTXML_PARSER_UNITSCAN_H
