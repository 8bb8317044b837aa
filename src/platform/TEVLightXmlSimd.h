#ifndef TEVLIGHTXML_PLATFORM_SIMD_H
#define TEVLIGHTXML_PLATFORM_SIMD_H

#include <string.h>

#include "TEVUnicodeString.h"

// The one place that decides whether the library uses vector instructions, and the few
// operations on 16-byte blocks that the scans and copy loops are written in. TEVLIGHTXML_SIMD is
// 1 when blocks are there (SSE2, part of every x86-64 target) and 0 otherwise; defining
// TEVLIGHTXML_NO_SIMD (the CMake option TEVLIGHTXML_SIMD=OFF) builds the plain loops on any
// processor, which is how they are tested. A port to other vector instructions replaces the
// bodies below and nothing else.
#if defined(__SSE2__) && !defined(TEVLIGHTXML_NO_SIMD)
#  define TEVLIGHTXML_SIMD 1
#  include <emmintrin.h>
#else
#  define TEVLIGHTXML_SIMD 0
#endif

#if TEVLIGHTXML_SIMD
namespace TEVLightXmlSimd {

// 16 bytes, seen as 16 byte lanes or as 8 unit lanes (UTF-16 units, lowest lane first).
using Block = __m128i;

inline Block Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, Block b) { _mm_storeu_si128(static_cast<__m128i*>(p), b); }
// The lowest 8 bytes of b.
inline void StoreLow(void* p, Block b) { _mm_storel_epi64(static_cast<__m128i*>(p), b); }

inline Block Zero() { return _mm_setzero_si128(); }
inline Block SplatByte(unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline Block SplatUnit(unsigned u) { return _mm_set1_epi16(static_cast<short>(u)); }
// Unit lane i holds i.
inline Block LaneNumbers() { return _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0); }

inline Block Or(Block a, Block b) { return _mm_or_si128(a, b); }
inline Block And(Block a, Block b) { return _mm_and_si128(a, b); }
// a & ~b.
inline Block AndNot(Block a, Block b) { return _mm_andnot_si128(b, a); }

// Comparisons give all ones in the lanes where they hold, zero elsewhere. The unit orderings
// compare signed 16-bit values.
inline Block EqualBytes(Block a, Block b) { return _mm_cmpeq_epi8(a, b); }
inline Block EqualUnits(Block a, Block b) { return _mm_cmpeq_epi16(a, b); }
inline Block GreaterUnits(Block a, Block b) { return _mm_cmpgt_epi16(a, b); }
inline Block LessUnits(Block a, Block b) { return _mm_cmplt_epi16(a, b); }
// Unit lanes that hold u.
inline Block UnitLanes(Block a, UCChar u) { return EqualUnits(a, SplatUnit(u)); }
// Unit lanes at most limit, compared unsigned.
inline Block UnitsAtMost(Block a, UCChar limit) {
  return EqualUnits(_mm_subs_epu16(a, SplatUnit(limit)), Zero());
}

inline Block AddUnits(Block a, Block b) { return _mm_add_epi16(a, b); }
inline Block SubUnits(Block a, Block b) { return _mm_sub_epi16(a, b); }
// Each unit lane shifted by n bits.
template <int n>
inline Block ShiftUnitsLeft(Block a) {
  return _mm_slli_epi16(a, n);
}
template <int n>
inline Block ShiftUnitsRight(Block a) {
  return _mm_srli_epi16(a, n);
}
// The whole block moved by n bytes towards the higher lanes, or the lower, zeros coming in.
template <int n>
inline Block MoveUp(Block a) {
  return _mm_slli_si128(a, n);
}
template <int n>
inline Block MoveDown(Block a) {
  return _mm_srli_si128(a, n);
}

// The lower or upper 8 bytes of a as units.
inline Block WidenLowBytes(Block a) { return _mm_unpacklo_epi8(a, Zero()); }
inline Block WidenHighBytes(Block a) { return _mm_unpackhi_epi8(a, Zero()); }
// Unit lanes of a and b taken in turn, from the lower or the upper halves: a0 b0 a1 b1 ...
inline Block InterleaveLowUnits(Block a, Block b) { return _mm_unpacklo_epi16(a, b); }
inline Block InterleaveHighUnits(Block a, Block b) { return _mm_unpackhi_epi16(a, b); }
// The 8 units as 8 bytes in the lower half (units above 0xFF saturate).
inline Block NarrowUnits(Block a) { return _mm_packus_epi16(a, a); }

// Bit i set when the top bit of byte lane i is: two bits per unit lane, 16 bits in all.
inline int Mask(Block a) { return _mm_movemask_epi8(a); }
// The lowest set bit of a non-zero mask, as a byte lane and as a unit lane.
inline int FirstByte(unsigned mask) { return __builtin_ctz(mask); }
inline int FirstUnit(unsigned mask) { return __builtin_ctz(mask) >> 1; }
inline int FirstByte(int mask) { return FirstByte(static_cast<unsigned>(mask)); }

}  // namespace TEVLightXmlSimd
#endif

// The first unit in [p, end) that matcher accepts, or end; only units in [p, end) are read. A
// matcher has Is(UCChar) and, where blocks are there, Lanes(Block) giving the accepted unit
// lanes. kLong: sixteen units per step first, for searches that cross long runs of text.
template <bool kLong, class Matcher>
inline const UCChar* TEVLightXmlFindUnit(const UCChar* p, const UCChar* end,
                                         const Matcher& matcher) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  while (kLong && end - p >= 16) {
    unsigned mask = static_cast<unsigned>(Mask(matcher.Lanes(Load(p)))) |
                    (static_cast<unsigned>(Mask(matcher.Lanes(Load(p + 8)))) << 16);
    if (mask != 0)
      return p + FirstUnit(mask);
    p += 16;
  }
  while (end - p >= 8) {
    unsigned mask = static_cast<unsigned>(Mask(matcher.Lanes(Load(p))));
    if (mask != 0)
      return p + FirstUnit(mask);
    p += 8;
  }
#endif
  while (p < end && !matcher.Is(*p)) ++p;
  return p;
}

// --- Classes of units and bytes, for the parser's scans -----------------------------------
//
// The parser asks these questions of a block of 16 units or bytes and gets the answer as a mask
// with one bit per lane (bit i for element i), whatever the instructions underneath; without
// blocks the same masks come from plain loops.

// The lanes a block-wide question covers.
const int kTEVLightXmlBlockLanes = 16;

// The index of the lowest set bit of a non-zero mask.
inline int TEVLightXmlLowestLane(unsigned mask) { return __builtin_ctz(mask); }

// Unit classes: Is(UCChar) and, where blocks are there, Lanes(Block) giving the accepted unit
// lanes (for TEVLightXmlFindUnit and TEVLightXmlUnitMask).
struct TEVLightXmlUnitIs {
  explicit TEVLightXmlUnitIs(UCChar u) : unit(u) {}
  bool Is(UCChar u) const { return u == unit; }
#if TEVLIGHTXML_SIMD
  TEVLightXmlSimd::Block Lanes(TEVLightXmlSimd::Block x) const {
    return TEVLightXmlSimd::UnitLanes(x, unit);
  }
#endif
  UCChar unit;
};

struct TEVLightXmlUnitIsEither {
  TEVLightXmlUnitIsEither(UCChar x, UCChar y) : a(x), b(y) {}
  bool Is(UCChar u) const { return u == a || u == b; }
#if TEVLIGHTXML_SIMD
  TEVLightXmlSimd::Block Lanes(TEVLightXmlSimd::Block x) const {
    return TEVLightXmlSimd::Or(TEVLightXmlSimd::UnitLanes(x, a), TEVLightXmlSimd::UnitLanes(x, b));
  }
#endif
  UCChar a;
  UCChar b;
};

// One of four units.
struct TEVLightXmlUnitIsAmong {
  TEVLightXmlUnitIsAmong(UCChar w, UCChar x, UCChar y, UCChar z) : a(w), b(x), c(y), d(z) {}
  bool Is(UCChar u) const { return u == a || u == b || u == c || u == d; }
#if TEVLIGHTXML_SIMD
  TEVLightXmlSimd::Block Lanes(TEVLightXmlSimd::Block x) const {
    using namespace TEVLightXmlSimd;
    return Or(Or(UnitLanes(x, a), UnitLanes(x, b)), Or(UnitLanes(x, c), UnitLanes(x, d)));
  }
#endif
  UCChar a;
  UCChar b;
  UCChar c;
  UCChar d;
};

// Units at most limit, compared unsigned, and also, when given, that unit too.
struct TEVLightXmlUnitAtMost {
  explicit TEVLightXmlUnitAtMost(UCChar l, UCChar a = 0) : limit(l), also(a) {}
  bool Is(UCChar u) const { return u <= limit || u == also; }
#if TEVLIGHTXML_SIMD
  TEVLightXmlSimd::Block Lanes(TEVLightXmlSimd::Block x) const {
    return TEVLightXmlSimd::Or(TEVLightXmlSimd::UnitsAtMost(x, limit),
                               TEVLightXmlSimd::UnitLanes(x, also));
  }
#endif
  UCChar limit;
  UCChar also;
};

// Bit i set when matcher accepts units[i], for the 16 units from units on.
template <class Matcher>
inline unsigned TEVLightXmlUnitMask(const UCChar* units, const Matcher& matcher) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  const Block low = matcher.Lanes(Load(units));
  const Block high = matcher.Lanes(Load(units + 8));
  // Each lane is all ones or zero, so packing keeps one byte per unit.
  return static_cast<unsigned>(Mask(_mm_packs_epi16(low, high)));
#else
  unsigned mask = 0;
  for (int i = 0; i < kTEVLightXmlBlockLanes; ++i) mask |= matcher.Is(units[i]) ? 1u << i : 0u;
  return mask;
#endif
}

// Bit i set when bytes[i] is least or more, for the 16 bytes from bytes on.
inline unsigned TEVLightXmlBytesFrom(const unsigned char* bytes, unsigned char least) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  const Block x = Load(bytes);
  return static_cast<unsigned>(Mask(EqualBytes(_mm_max_epu8(x, SplatByte(least)), x)));
#else
  unsigned mask = 0;
  for (int i = 0; i < kTEVLightXmlBlockLanes; ++i) mask |= bytes[i] >= least ? 1u << i : 0u;
  return mask;
#endif
}

// The 16 bytes from bytes on, each as the unit of its value, at out.
inline void TEVLightXmlWidenBytes(const unsigned char* bytes, UCChar* out) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  const Block x = Load(bytes);
  Store(out, WidenLowBytes(x));
  Store(out + 8, WidenHighBytes(x));
#else
  for (int i = 0; i < kTEVLightXmlBlockLanes; ++i) out[i] = bytes[i];
#endif
}

#endif  // TEVLIGHTXML_PLATFORM_SIMD_H
