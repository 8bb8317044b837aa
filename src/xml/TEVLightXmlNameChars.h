#ifndef TEVLIGHTXML_XML_NAMECHARS_H
#define TEVLIGHTXML_XML_NAMECHARS_H

#include <stdint.h>

// The characters that may stand in an XML name, first or later, under both the first four
// editions' rules (which expat and the readers built on it follow) and the fifth's: the older
// set, which the newer contains. Nothing above U+FFFF is in it. The tables are generated from
// expat by scripts/generate-name-chars.sh.

struct TEVLightXmlCharRange {
  char16_t first;
  char16_t last;  // inclusive
};

extern const uint64_t kTEVLightXmlNameStartAscii[2];
extern const uint64_t kTEVLightXmlNameAscii[2];
extern const TEVLightXmlCharRange kTEVLightXmlNameStartRanges[];
extern const int kTEVLightXmlNameStartRangesCount;
extern const TEVLightXmlCharRange kTEVLightXmlNameRanges[];
extern const int kTEVLightXmlNameRangesCount;

// Whether c lies in one of the count sorted, disjoint ranges.
inline bool TEVLightXmlInRanges(const TEVLightXmlCharRange* ranges, int count, char32_t c) {
  if (c > 0xFFFF)
    return false;
  int low = 0;
  int high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (ranges[middle].last < c)
      low = middle + 1;
    else
      high = middle;
  }
  return low < count && ranges[low].first <= c;
}

// Whether c may start a name.
inline bool TEVLightXmlIsNameStartChar(char32_t c) {
  if (c < 0x80)
    return ((kTEVLightXmlNameStartAscii[c >> 6] >> (c & 63)) & 1) != 0;
  return TEVLightXmlInRanges(kTEVLightXmlNameStartRanges, kTEVLightXmlNameStartRangesCount, c);
}

// Whether c may stand in a name after its first character.
inline bool TEVLightXmlIsNameChar(char32_t c) {
  if (c < 0x80)
    return ((kTEVLightXmlNameAscii[c >> 6] >> (c & 63)) & 1) != 0;
  return TEVLightXmlInRanges(kTEVLightXmlNameRanges, kTEVLightXmlNameRangesCount, c);
}

#endif  // TEVLIGHTXML_XML_NAMECHARS_H
