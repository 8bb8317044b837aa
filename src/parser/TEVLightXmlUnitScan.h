#ifndef TEVLIGHTXML_PARSER_UNITSCAN_H
#define TEVLIGHTXML_PARSER_UNITSCAN_H

#include "platform/TEVLightXmlSimd.h"

// Searches over runs of UTF-16 units, eight or sixteen at a time where blocks are there. They
// read only units in [p, end) and return end when nothing is found.

namespace TEVLightXmlUnitScanDetail {

#if TEVLIGHTXML_SIMD
using TEVLightXmlSimd::Block;
using TEVLightXmlSimd::Or;
using TEVLightXmlSimd::UnitLanes;
using TEVLightXmlSimd::UnitsAtMost;
#endif

struct Unit {
  explicit Unit(UCChar u) : unit(u) {}
  bool Is(UCChar u) const { return u == unit; }
#if TEVLIGHTXML_SIMD
  Block Lanes(Block x) const { return UnitLanes(x, unit); }
#endif
  UCChar unit;
};

struct EitherUnit {
  EitherUnit(UCChar x, UCChar y) : a(x), b(y) {}
  bool Is(UCChar u) const { return u == a || u == b; }
#if TEVLIGHTXML_SIMD
  Block Lanes(Block x) const { return Or(UnitLanes(x, a), UnitLanes(x, b)); }
#endif
  UCChar a;
  UCChar b;
};

// White space: U+0000 to U+0020.
struct WhiteSpace {
  bool Is(UCChar u) const { return u <= 0x20; }
#if TEVLIGHTXML_SIMD
  Block Lanes(Block x) const { return UnitsAtMost(x, 0x20); }
#endif
};

struct WhiteSpaceOrEquals {
  bool Is(UCChar u) const { return u <= 0x20 || u == u'='; }
#if TEVLIGHTXML_SIMD
  Block Lanes(Block x) const { return Or(UnitsAtMost(x, 0x20), UnitLanes(x, u'=')); }
#endif
};

struct TagMark {
  bool Is(UCChar u) const { return u == u'>' || u == u'"' || u == u'\''; }
#if TEVLIGHTXML_SIMD
  Block Lanes(Block x) const {
    return Or(UnitLanes(x, u'>'), Or(UnitLanes(x, u'"'), UnitLanes(x, u'\'')));
  }
#endif
};

}  // namespace TEVLightXmlUnitScanDetail

// The first unit equal to unit.
inline const UCChar* FindUnit(const UCChar* p, const UCChar* end, UCChar unit) {
  return TEVLightXmlFindUnit<true>(p, end, TEVLightXmlUnitScanDetail::Unit(unit));
}

// The first unit equal to a or to b.
inline const UCChar* FindEitherUnit(const UCChar* p, const UCChar* end, UCChar a, UCChar b) {
  return TEVLightXmlFindUnit<false>(p, end, TEVLightXmlUnitScanDetail::EitherUnit(a, b));
}

// The first white-space unit (U+0000 to U+0020): where an element name ends.
inline const UCChar* FindWhiteSpace(const UCChar* p, const UCChar* end) {
  return TEVLightXmlFindUnit<false>(p, end, TEVLightXmlUnitScanDetail::WhiteSpace());
}

// The first white-space unit or '=': where an attribute name ends.
inline const UCChar* FindWhiteSpaceOrEquals(const UCChar* p, const UCChar* end) {
  return TEVLightXmlFindUnit<false>(p, end, TEVLightXmlUnitScanDetail::WhiteSpaceOrEquals());
}

// The first '>', quotation mark or apostrophe: the units that matter to a tag scan outside
// quotes.
inline const UCChar* FindTagMark(const UCChar* p, const UCChar* end) {
  return TEVLightXmlFindUnit<false>(p, end, TEVLightXmlUnitScanDetail::TagMark());
}

#endif  // TEVLIGHTXML_PARSER_UNITSCAN_H
