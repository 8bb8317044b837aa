#ifndef TEVLIGHTXML_PARSER_UNITSCAN_H
#define TEVLIGHTXML_PARSER_UNITSCAN_H

#include "platform/TEVUnicodeString.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

// Searches over runs of UTF-16 units, eight at a time where SSE2 is there. They read only units
// in [p, end) and return end when nothing is found.

namespace TEVLightXmlUnitScanDetail {

#if defined(__SSE2__)
inline __m128i Load(const UCChar* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline unsigned Mask(__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); }
inline int Lane(unsigned mask) { return __builtin_ctz(mask) >> 1; }
// All-ones in the lanes that hold white space (U+0000 to U+0020, compared unsigned).
inline __m128i WhiteSpaceLanes(__m128i x) {
  return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(0x20)), _mm_setzero_si128());
}
#endif

struct Unit {
  explicit Unit(UCChar u) : unit(u) {}
  bool Is(UCChar u) const { return u == unit; }
#if defined(__SSE2__)
  __m128i Lanes(__m128i x) const {
    return _mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(unit)));
  }
#endif
  UCChar unit;
};

struct EitherUnit {
  EitherUnit(UCChar x, UCChar y) : a(x), b(y) {}
  bool Is(UCChar u) const { return u == a || u == b; }
#if defined(__SSE2__)
  __m128i Lanes(__m128i x) const {
    return _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(a))),
                        _mm_cmpeq_epi16(x, _mm_set1_epi16(static_cast<short>(b))));
  }
#endif
  UCChar a;
  UCChar b;
};

struct WhiteSpace {
  bool Is(UCChar u) const { return u <= 0x20; }
#if defined(__SSE2__)
  __m128i Lanes(__m128i x) const { return WhiteSpaceLanes(x); }
#endif
};

struct WhiteSpaceOrEquals {
  bool Is(UCChar u) const { return u <= 0x20 || u == u'='; }
#if defined(__SSE2__)
  __m128i Lanes(__m128i x) const {
    return _mm_or_si128(WhiteSpaceLanes(x), _mm_cmpeq_epi16(x, _mm_set1_epi16(u'=')));
  }
#endif
};

struct TagMark {
  bool Is(UCChar u) const { return u == u'>' || u == u'"' || u == u'\''; }
#if defined(__SSE2__)
  __m128i Lanes(__m128i x) const {
    return _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(u'>')),
                        _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(u'"')),
                                     _mm_cmpeq_epi16(x, _mm_set1_epi16(u'\''))));
  }
#endif
};

// kLong: sixteen units per step first, for the searches that cross long runs of text.
template <bool kLong, class Matcher>
inline const UCChar* Find(const UCChar* p, const UCChar* end, const Matcher& matcher) {
#if defined(__SSE2__)
  while (kLong && end - p >= 16) {
    unsigned mask = Mask(matcher.Lanes(Load(p))) | (Mask(matcher.Lanes(Load(p + 8))) << 16);
    if (mask != 0)
      return p + Lane(mask);
    p += 16;
  }
  while (end - p >= 8) {
    unsigned mask = Mask(matcher.Lanes(Load(p)));
    if (mask != 0)
      return p + Lane(mask);
    p += 8;
  }
#endif
  while (p < end && !matcher.Is(*p)) ++p;
  return p;
}

}  // namespace TEVLightXmlUnitScanDetail

// The first unit equal to unit.
inline const UCChar* FindUnit(const UCChar* p, const UCChar* end, UCChar unit) {
  return TEVLightXmlUnitScanDetail::Find<true>(p, end, TEVLightXmlUnitScanDetail::Unit(unit));
}

// The first unit equal to a or to b.
inline const UCChar* FindEitherUnit(const UCChar* p, const UCChar* end, UCChar a, UCChar b) {
  return TEVLightXmlUnitScanDetail::Find<false>(p, end,
                                                TEVLightXmlUnitScanDetail::EitherUnit(a, b));
}

// The first white-space unit (U+0000 to U+0020): where an element name ends.
inline const UCChar* FindWhiteSpace(const UCChar* p, const UCChar* end) {
  return TEVLightXmlUnitScanDetail::Find<false>(p, end, TEVLightXmlUnitScanDetail::WhiteSpace());
}

// The first white-space unit or '=': where an attribute name ends.
inline const UCChar* FindWhiteSpaceOrEquals(const UCChar* p, const UCChar* end) {
  return TEVLightXmlUnitScanDetail::Find<false>(p, end,
                                                TEVLightXmlUnitScanDetail::WhiteSpaceOrEquals());
}

// The first '>', quotation mark or apostrophe: the units that matter to a tag scan outside
// quotes.
inline const UCChar* FindTagMark(const UCChar* p, const UCChar* end) {
  return TEVLightXmlUnitScanDetail::Find<false>(p, end, TEVLightXmlUnitScanDetail::TagMark());
}

#endif  // TEVLIGHTXML_PARSER_UNITSCAN_H
