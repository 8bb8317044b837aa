#ifndef TEVLIGHTXML_PARSER_UNITSCAN_H
#define TEVLIGHTXML_PARSER_UNITSCAN_H

#include "platform/TEVLightXmlSimd.h"

namespace TEVLightXmlInternal {

// Searches over runs of UTF-16 units, eight or sixteen at a time where blocks are there. They
// read only units in [p, end) and return end when nothing is found.

// The first unit equal to unit.
inline const UCChar* FindUnit(const UCChar* p, const UCChar* end, UCChar unit) {
  return TEVLightXmlFindUnit<true>(p, end, TEVLightXmlUnitIs(unit));
}

// The first unit equal to a or to b.
inline const UCChar* FindEitherUnit(const UCChar* p, const UCChar* end, UCChar a, UCChar b) {
  return TEVLightXmlFindUnit<false>(p, end, TEVLightXmlUnitIsEither(a, b));
}

// The first white-space unit (U+0000 to U+0020): where an element name ends.
inline const UCChar* FindWhiteSpace(const UCChar* p, const UCChar* end) {
  return TEVLightXmlFindUnit<false>(p, end, TEVLightXmlUnitAtMost(0x20));
}

// The first white-space unit or '=': where an attribute name ends.
inline const UCChar* FindWhiteSpaceOrEquals(const UCChar* p, const UCChar* end) {
  return TEVLightXmlFindUnit<false>(p, end, TEVLightXmlUnitAtMost(0x20, u'='));
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_UNITSCAN_H
