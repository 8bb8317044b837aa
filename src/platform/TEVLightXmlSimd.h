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

// ---------------------------------------------------------------------------------------------
// Byte scans of the streams and the XML reader: whole operations, so that their callers see no
// block and no mask layout. Each carries the plain loop that builds where blocks are not there.

// The first byte in [from, end) that is a or b, or end.
inline const unsigned char* TEVLightXmlFindEitherByte(const unsigned char* from,
                                                      const unsigned char* end, unsigned char a,
                                                      unsigned char b) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  const Block as = SplatByte(a);
  const Block bs = SplatByte(b);
  while (end - from >= 16) {
    const Block bytes = Load(from);
    const int mask = Mask(Or(EqualBytes(bytes, as), EqualBytes(bytes, bs)));
    if (mask != 0)
      return from + FirstByte(mask);
    from += 16;
  }
#else
  const uint64_t kOnes = 0x0101010101010101ull;
  while (end - from >= 8) {
    uint64_t word;
    memcpy(&word, from, sizeof word);
    const uint64_t x = word ^ (kOnes * a);
    const uint64_t y = word ^ (kOnes * b);
    // Non-zero exactly when some byte of x or of y is zero.
    if (((((x - kOnes) & ~x) | ((y - kOnes) & ~y)) & (kOnes * 0x80)) != 0)
      break;
    from += 8;
  }
#endif
  while (from < end && *from != a && *from != b) ++from;
  return from;
}

// The first byte in [from, end) that is not ASCII, or end.
inline const unsigned char* TEVLightXmlSkipAscii(const unsigned char* from,
                                                 const unsigned char* end) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  while (end - from >= 16) {
    const int mask = Mask(Load(from));
    if (mask != 0)
      return from + FirstByte(mask);
    from += 16;
  }
#else
  while (end - from >= 16) {
    uint64_t a;
    uint64_t b;
    memcpy(&a, from, 8);
    memcpy(&b, from + 8, 8);
    if (((a | b) & 0x8080808080808080ull) != 0)
      break;
    from += 16;
  }
#endif
  while (from < end && *from < 0x80) ++from;
  return from;
}

// When the 16 bytes at from are all ASCII, writes them to to as 16 units and returns true;
// otherwise writes nothing.
inline bool TEVLightXmlWidenAscii16(const unsigned char* from, UCChar* to) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  const Block block = Load(from);
  if (Mask(block) != 0)
    return false;
  Store(to, WidenLowBytes(block));
  Store(to + 8, WidenHighBytes(block));
#else
  uint64_t a;
  uint64_t b;
  memcpy(&a, from, 8);
  memcpy(&b, from + 8, 8);
  if (((a | b) & 0x8080808080808080ull) != 0)
    return false;
  for (int i = 0; i < 16; ++i) to[i] = from[i];
#endif
  return true;
}

// The bytes of 64 that matter to line and column counts: bit i of each set when byte i is a
// line feed, a carriage return, or a UTF-8 following byte (10xxxxxx).
struct TEVLightXmlLineBytes {
  uint64_t lf;
  uint64_t cr;
  uint64_t following;
};

inline TEVLightXmlLineBytes TEVLightXmlClassifyLineBytes64(const unsigned char* s) {
  TEVLightXmlLineBytes found = {0, 0, 0};
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  const Block lfs = SplatByte('\n');
  const Block crs = SplatByte('\r');
  const Block top = SplatByte(0xC0);
  const Block following = SplatByte(0x80);
  for (int k = 0; k < 4; ++k) {
    const Block b = Load(s + 16 * k);
    const int shift = 16 * k;
    found.lf |= static_cast<uint64_t>(static_cast<unsigned>(Mask(EqualBytes(b, lfs)))) << shift;
    found.cr |= static_cast<uint64_t>(static_cast<unsigned>(Mask(EqualBytes(b, crs)))) << shift;
    found.following |=
        static_cast<uint64_t>(static_cast<unsigned>(Mask(EqualBytes(And(b, top), following))))
        << shift;
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    found.lf |= s[i] == '\n' ? bit : 0;
    found.cr |= s[i] == '\r' ? bit : 0;
    found.following |= (s[i] & 0xC0) == 0x80 ? bit : 0;
  }
#endif
  return found;
}

#endif  // TEVLIGHTXML_PLATFORM_SIMD_H
