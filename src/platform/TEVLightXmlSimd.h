#ifndef TEVLIGHTXML_PLATFORM_SIMD_H
#define TEVLIGHTXML_PLATFORM_SIMD_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "TEVUnicodeString.h"

// The one place that decides whether the library uses vector instructions, and the few
// operations on 16-byte blocks that the scans and copy loops are written in. TEVLIGHTXML_SIMD is
// 1 when blocks are there (SSE2, part of every x86-64 target) and 0 otherwise; defining
// TEVLIGHTXML_NO_SIMD (the CMake option TEVLIGHTXML_SIMD=OFF) builds the plain loops on any
// processor, which is how they are tested. Everything else here is written in the block
// operations of TEVLightXmlSimd: a port to other vector instructions replaces their bodies and
// nothing else.
#if defined(__SSE2__) && !defined(TEVLIGHTXML_NO_SIMD)
#  define TEVLIGHTXML_SIMD 1
#  include <emmintrin.h>
#else
#  define TEVLIGHTXML_SIMD 0
#endif

namespace TEVLightXmlInternal {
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

// Byte lanes: the larger of a and b, unsigned.
inline Block MaxBytes(Block a, Block b) { return _mm_max_epu8(a, b); }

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
// The units of a, then of b, as 16 bytes, saturated as signed values: lanes of all ones or
// zero stay so.
inline Block NarrowSigned(Block a, Block b) { return _mm_packs_epi16(a, b); }

// Bit i set when the top bit of byte lane i is: two bits per unit lane, 16 bits in all.
inline int Mask(Block a) { return _mm_movemask_epi8(a); }
// The lowest set bit of a non-zero mask, as a byte lane and as a unit lane.
inline int FirstByte(unsigned mask) { return __builtin_ctz(mask); }
inline int FirstUnit(unsigned mask) { return __builtin_ctz(mask) >> 1; }
inline int FirstByte(int mask) { return FirstByte(static_cast<unsigned>(mask)); }

}  // namespace TEVLightXmlSimd
#endif

// --- Lanes of units -------------------------------------------------------------------------
//
// Eight units at a time, the one vocabulary of the parser's scans and the writer's copy loops: a
// block of units and sets of its lanes, written in the blocks above where they are built in and
// in plain loops otherwise. A set comes out as a Mask whose layout is this file's: callers
// combine masks with &, | and ~, compare them, and make them with Below and All; they never
// look at a bit. Where a caller needs one bit per lane, LaneBits gives it for 16 lanes.
namespace TEVLightXmlLanes {

using Mask = int;

#if TEVLIGHTXML_SIMD
// The blocks these lanes are made of.
namespace Simd = TEVLightXmlSimd;

struct Units {
  Simd::Block v;
};
struct Set {
  Simd::Block v;
};

// Two mask bits per lane.
inline constexpr Mask Below(int lanes) { return (1 << (2 * lanes)) - 1; }
inline Units Load(const UCChar* p) { return {Simd::Load(p)}; }
inline Set None() { return {Simd::Zero()}; }
inline Set Equal(Units units, UCChar u) { return {Simd::UnitLanes(units.v, u)}; }
// Units at most limit, compared unsigned.
inline Set AtMost(Units units, UCChar limit) { return {Simd::UnitsAtMost(units.v, limit)}; }
// Units from low to high; both between 1 and 0x7FFE.
inline Set InRange(Units units, UCChar low, UCChar high) {
  return {Simd::And(Simd::GreaterUnits(units.v, Simd::SplatUnit(low - 1u)),
                    Simd::LessUnits(units.v, Simd::SplatUnit(high + 1u)))};
}
// A to Z and a to z: one range once the case bit is set.
inline Set Letters(Units units) {
  return InRange({Simd::Or(units.v, Simd::SplatUnit(0x20))}, u'a', u'z');
}
inline Set Ascii(Units units) {
  return {Simd::EqualUnits(Simd::And(units.v, Simd::SplatUnit(0xFF80)), Simd::Zero())};
}
inline Set Or(Set a, Set b) { return {Simd::Or(a.v, b.v)}; }
inline Set And(Set a, Set b) { return {Simd::And(a.v, b.v)}; }
// The lanes of a that are not in b.
inline Set AndNot(Set a, Set b) { return {Simd::AndNot(a.v, b.v)}; }
// The lanes whose next lane is in set; the last lane has none.
inline Set BeforeLanes(Set set) { return {Simd::MoveDown<2>(set.v)}; }
inline Mask MaskOf(Set set) { return Simd::Mask(set.v); }
// The lowest lane of a non-zero mask.
inline int FirstLane(Mask mask) { return Simd::FirstUnit(static_cast<unsigned>(mask)); }
// Two blocks' lanes as one mask of 16 lanes, low's first, and its lowest lane when not zero.
inline unsigned MaskOf(Set low, Set high) {
  return static_cast<unsigned>(MaskOf(low)) | (static_cast<unsigned>(MaskOf(high)) << 16);
}
inline int FirstLane(unsigned mask) { return Simd::FirstUnit(mask); }
// Bit i set for lane i of low, bit 8 + i for lane i of high.
inline unsigned LaneBits(Set low, Set high) {
  return static_cast<unsigned>(Simd::Mask(Simd::NarrowSigned(low.v, high.v)));
}

// The 8 units from p on (all readable), those from count on cleared.
inline Units LoadFirst(const UCChar* p, ptrdiff_t count) {
  return {Simd::And(Simd::Load(p), Simd::GreaterUnits(Simd::SplatUnit(static_cast<unsigned>(count)),
                                                      Simd::LaneNumbers()))};
}
// The 8 units as 8 bytes at out; only ASCII units come out as themselves.
inline void StoreBytes(unsigned char* out, Units units) {
  Simd::StoreLow(out, Simd::NarrowUnits(units.v));
}
// The UTF-8 of the lanes from first to end - 1 (at least one) at out, and the number of bytes:
// the bytes of all lanes are worked out together, then each lane's as one word at its place, so
// 32 bytes must fit. (SSE2 means x86, which stores words lowest byte first.)
inline int StoreUtf8(unsigned char* out, Units units, int first, int end) {
  const Simd::Block block = units.v;
  const Simd::Block low6 = Simd::SplatUnit(0x3F);
  const Simd::Block follow = Simd::SplatUnit(0x80);
  const Simd::Block ascii =
      Simd::EqualUnits(Simd::And(block, Simd::SplatUnit(0xFF80)), Simd::Zero());
  const Simd::Block short2 =
      Simd::EqualUnits(Simd::And(block, Simd::SplatUnit(0xF800)), Simd::Zero());
  const Simd::Block last = Simd::Or(Simd::And(block, low6), follow);
  const Simd::Block twoLead = Simd::Or(Simd::ShiftUnitsRight<6>(block), Simd::SplatUnit(0xC0));
  const Simd::Block threeLead = Simd::Or(Simd::ShiftUnitsRight<12>(block), Simd::SplatUnit(0xE0));
  const Simd::Block threeMiddle =
      Simd::Or(Simd::And(Simd::ShiftUnitsRight<6>(block), low6), follow);
  // The first two bytes of each unit, in the order in which they are stored.
  const Simd::Block two = Simd::Or(twoLead, Simd::ShiftUnitsLeft<8>(last));
  const Simd::Block three = Simd::Or(threeLead, Simd::ShiftUnitsLeft<8>(threeMiddle));
  const Simd::Block multi = Simd::Or(Simd::And(short2, two), Simd::AndNot(three, short2));
  const Simd::Block head = Simd::Or(Simd::And(ascii, block), Simd::AndNot(multi, ascii));
  // A unit takes 3 bytes, one less when two suffice, one less again when one does (the masks
  // are -1); the running sums give where each unit's bytes go.
  const Simd::Block lengths = Simd::AddUnits(Simd::SplatUnit(3), Simd::AddUnits(ascii, short2));
  Simd::Block ends = Simd::AddUnits(lengths, Simd::MoveUp<2>(lengths));
  ends = Simd::AddUnits(ends, Simd::MoveUp<4>(ends));
  ends = Simd::AddUnits(ends, Simd::MoveUp<8>(ends));
  const Simd::Block starts = Simd::SubUnits(ends, lengths);
  // Each unit's three bytes as one 32-bit word, lowest byte first.
  uint32_t words[8];
  const Simd::Block lowWords = Simd::InterleaveLowUnits(head, last);
  const Simd::Block highWords = Simd::InterleaveHighUnits(head, last);
  memcpy(words, &lowWords, sizeof(lowWords));
  memcpy(words + 4, &highWords, sizeof(highWords));
  uint16_t offsets[8];
  uint16_t endOffsets[8];
  memcpy(offsets, &starts, sizeof(offsets));
  memcpy(endOffsets, &ends, sizeof(endOffsets));
  unsigned char* const base = out - offsets[first];
  for (int lane = first; lane < end; ++lane) {
    // Four bytes at once; the fourth is overwritten by the next unit or lies past the end.
    memcpy(base + offsets[lane], &words[lane], 4);
  }
  return endOffsets[end - 1] - offsets[first];
}
#else
struct Units {
  UCChar u[8];
};
struct Set {
  unsigned bits;
};

inline constexpr Mask Below(int lanes) { return (1 << lanes) - 1; }
inline Units Load(const UCChar* p) {
  Units units;
  memcpy(units.u, p, sizeof(units.u));
  return units;
}
template <class Test>
inline Set LanesWhere(Units units, Test test) {
  unsigned bits = 0;
  for (int lane = 0; lane < 8; ++lane) bits |= test(units.u[lane]) ? 1u << lane : 0u;
  return {bits};
}
inline Set None() { return {0}; }
inline Set Equal(Units units, UCChar u) {
  return LanesWhere(units, [u](UCChar unit) { return unit == u; });
}
inline Set AtMost(Units units, UCChar limit) {
  return LanesWhere(units, [limit](UCChar unit) { return unit <= limit; });
}
inline Set InRange(Units units, UCChar low, UCChar high) {
  return LanesWhere(units, [=](UCChar unit) { return unit >= low && unit <= high; });
}
inline Set Letters(Units units) {
  return LanesWhere(units,
                    [](UCChar unit) { return (unit | 0x20) >= u'a' && (unit | 0x20) <= u'z'; });
}
inline Set Ascii(Units units) {
  return LanesWhere(units, [](UCChar unit) { return unit < 0x80; });
}
inline Set Or(Set a, Set b) { return {a.bits | b.bits}; }
inline Set And(Set a, Set b) { return {a.bits & b.bits}; }
inline Set AndNot(Set a, Set b) { return {a.bits & ~b.bits}; }
inline Set BeforeLanes(Set set) { return {set.bits >> 1}; }
inline Mask MaskOf(Set set) { return static_cast<Mask>(set.bits); }
inline int FirstLane(Mask mask) { return __builtin_ctz(static_cast<unsigned>(mask)); }
inline unsigned MaskOf(Set low, Set high) { return low.bits | (high.bits << 8); }
inline int FirstLane(unsigned mask) { return __builtin_ctz(mask); }
inline unsigned LaneBits(Set low, Set high) { return low.bits | (high.bits << 8); }

inline Units LoadFirst(const UCChar* p, ptrdiff_t count) {
  Units units = Load(p);
  for (ptrdiff_t lane = count; lane < 8; ++lane) units.u[lane] = 0;
  return units;
}
inline void StoreBytes(unsigned char* out, Units units) {
  for (int lane = 0; lane < 8; ++lane)
    out[lane] = static_cast<unsigned char>(units.u[lane] > 0xFF ? 0xFF : units.u[lane]);
}
inline int StoreUtf8(unsigned char* out, Units units, int first, int end) {
  unsigned char* at = out;
  for (int lane = first; lane < end; ++lane) {
    const unsigned u = units.u[lane];
    if (u < 0x80) {
      *at++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      *at++ = static_cast<unsigned char>(0xC0 | (u >> 6));
      *at++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else {
      *at++ = static_cast<unsigned char>(0xE0 | (u >> 12));
      *at++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      *at++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
  }
  return static_cast<int>(at - out);
}
#endif

// Every lane.
inline constexpr Mask All() { return Below(8); }

}  // namespace TEVLightXmlLanes

// --- Classes of units and bytes, for the parser's scans -----------------------------------
//
// The parser asks these questions of a block of 16 units or bytes and gets the answer as a mask
// with one bit per lane (bit i for element i), whatever the instructions underneath.

// The lanes a block-wide question covers.
const int kTEVLightXmlBlockLanes = 16;

// The index of the lowest set bit of a non-zero mask.
inline int TEVLightXmlLowestLane(unsigned mask) { return __builtin_ctz(mask); }

// Unit classes: Is(UCChar) and Lanes(TEVLightXmlLanes::Units) giving the accepted lanes (for
// TEVLightXmlFindUnit and TEVLightXmlUnitMask).
struct TEVLightXmlUnitIs {
  explicit TEVLightXmlUnitIs(UCChar u) : unit(u) {}
  bool Is(UCChar u) const { return u == unit; }
  TEVLightXmlLanes::Set Lanes(TEVLightXmlLanes::Units x) const {
    return TEVLightXmlLanes::Equal(x, unit);
  }
  UCChar unit;
};

struct TEVLightXmlUnitIsEither {
  TEVLightXmlUnitIsEither(UCChar x, UCChar y) : a(x), b(y) {}
  bool Is(UCChar u) const { return u == a || u == b; }
  TEVLightXmlLanes::Set Lanes(TEVLightXmlLanes::Units x) const {
    return TEVLightXmlLanes::Or(TEVLightXmlLanes::Equal(x, a), TEVLightXmlLanes::Equal(x, b));
  }
  UCChar a;
  UCChar b;
};

// One of four units.
struct TEVLightXmlUnitIsAmong {
  TEVLightXmlUnitIsAmong(UCChar w, UCChar x, UCChar y, UCChar z) : a(w), b(x), c(y), d(z) {}
  bool Is(UCChar u) const { return u == a || u == b || u == c || u == d; }
  TEVLightXmlLanes::Set Lanes(TEVLightXmlLanes::Units x) const {
    using namespace TEVLightXmlLanes;
    return Or(Or(Equal(x, a), Equal(x, b)), Or(Equal(x, c), Equal(x, d)));
  }
  UCChar a;
  UCChar b;
  UCChar c;
  UCChar d;
};

// Units at most limit, compared unsigned, and also, when given, that unit too.
struct TEVLightXmlUnitAtMost {
  explicit TEVLightXmlUnitAtMost(UCChar l, UCChar a = 0) : limit(l), also(a) {}
  bool Is(UCChar u) const { return u <= limit || u == also; }
  TEVLightXmlLanes::Set Lanes(TEVLightXmlLanes::Units x) const {
    return TEVLightXmlLanes::Or(TEVLightXmlLanes::AtMost(x, limit),
                                TEVLightXmlLanes::Equal(x, also));
  }
  UCChar limit;
  UCChar also;
};

// Bit i set when matcher accepts units[i], for the 16 units from units on.
template <class Matcher>
inline unsigned TEVLightXmlUnitMask(const UCChar* units, const Matcher& matcher) {
  using namespace TEVLightXmlLanes;
  return LaneBits(matcher.Lanes(Load(units)), matcher.Lanes(Load(units + 8)));
}

// The first unit in [p, end) that matcher accepts, or end; only units in [p, end) are read.
// kLong: sixteen units per step first, for searches that cross long runs of text. Without
// blocks, the plain loop.
template <bool kLong, class Matcher>
inline const UCChar* TEVLightXmlFindUnit(const UCChar* p, const UCChar* end,
                                         const Matcher& matcher) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlLanes;
  while (kLong && end - p >= 16) {
    const Set low = matcher.Lanes(Load(p));
    const Set high = matcher.Lanes(Load(p + 8));
    const unsigned mask = MaskOf(low, high);
    if (mask != 0)
      return p + FirstLane(mask);
    p += 16;
  }
  while (end - p >= 8) {
    const Mask mask = MaskOf(matcher.Lanes(Load(p)));
    if (mask != 0)
      return p + FirstLane(mask);
    p += 8;
  }
#endif
  while (p < end && !matcher.Is(*p)) ++p;
  return p;
}

// Bit i set when bytes[i] is least or more, for the 16 bytes from bytes on.
inline unsigned TEVLightXmlBytesFrom(const unsigned char* bytes, unsigned char least) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  const Block x = Load(bytes);
  return static_cast<unsigned>(Mask(EqualBytes(MaxBytes(x, SplatByte(least)), x)));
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

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_SIMD_H
