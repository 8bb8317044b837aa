#include "parser/TEVLightXmlDecode.h"

#include <string.h>

#include <utility>

#include "parser/TEVLightXmlUnitScan.h"

namespace TEVLightXmlInternal {

namespace {

// The recognised sequence that starts at s[0] ('&') with left units available: its length, with
// its replacement in *unit, or 0 when there is none.
template <bool kReferences>
inline int MatchEntity(const UCChar* s, int left, UCChar* unit) {
  if (left >= 4 && s[3] == u';' && s[2] == u't') {
    if (s[1] == u'l') {
      *unit = u'<';
      return 4;
    }
    if (s[1] == u'g') {
      *unit = u'>';
      return 4;
    }
  }
  if (left >= 5 && s[4] == u';') {
    if (s[1] == u'a' && s[2] == u'm' && s[3] == u'p') {
      *unit = u'&';
      return 5;
    }
    if (kReferences && s[1] == u'#' && s[2] == u'x') {
      switch (s[3]) {
        case u'9':
          *unit = 0x09;
          return 5;
        case u'A':
        case u'a':
          *unit = 0x0A;
          return 5;
        case u'D':
        case u'd':
          *unit = 0x0D;
          return 5;
        default:
          break;
      }
    }
  }
  if (left >= 6 && s[5] == u';' && s[1] == u'q' && s[2] == u'u' && s[3] == u'o' && s[4] == u't') {
    *unit = u'"';
    return 6;
  }
  return 0;
}

inline int HexDigit(UCChar c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  return -1;
}

// The "_xHHHH_" that starts at s[0] ('_') with left units available: its length, 7, with its
// unit in *unit, or 0.
inline int MatchNameEscape(const UCChar* s, int left, UCChar* unit) {
  if (left < 7 || s[1] != u'x' || s[6] != u'_')
    return 0;
  int value = 0;
  for (int d = 2; d < 6; ++d) {
    int digit = HexDigit(s[d]);
    if (digit < 0)
      return 0;
    value = value * 16 + digit;
  }
  *unit = static_cast<UCChar>(value);
  return 7;
}

inline void CopyUnits(UCChar* out, const UCChar* from, const UCChar* to) {
  memcpy(out, from, static_cast<size_t>(to - from) * sizeof(UCChar));
}

// Decoding only shortens, so the result is written in one pass into room for all the units.
// When escapes made it much shorter, the units are copied once more so that the string does
// not keep the unused room for as long as the tree lives.
void Finish(TEVUnicodeString& decoded, int length, int produced, TEVUnicodeString& result) {
  int unused = length - produced;
  if (unused > 16 && unused > produced / 8) {
    result.BuildFromUCChar(decoded.ConvertToUCChar(), produced);
    return;
  }
  decoded.SetLength(produced);
  result = std::move(decoded);
}

// Copies units to result, replacing each sequence that match recognises at a mark unit by its one
// unit. A mark that starts no sequence stays as it is, and decoding goes on after it; after a
// sequence it goes on behind it, so a replacement is never decoded again.
template <typename Match>
void DecodeAtMarks(const UCChar* units, int length, UCChar markUnit, Match match,
                   TEVUnicodeString& result) {
  const UCChar* end = units + length;
  const UCChar* mark = FindUnit(units, end, markUnit);
  if (mark == end) {
    result.BuildFromUCChar(units, length);
    return;
  }
  TEVUnicodeString decoded;
  UCChar* const start = decoded.PrepareBuffer(length);
  UCChar* out = start;
  const UCChar* plain = units;
  while (mark != end) {
    UCChar unit;
    const int matched = match(mark, static_cast<int>(end - mark), &unit);
    if (matched == 0) {
      mark = FindUnit(mark + 1, end, markUnit);
      continue;
    }
    CopyUnits(out, plain, mark);
    out += mark - plain;
    *out++ = unit;
    plain = mark + matched;
    mark = FindUnit(plain, end, markUnit);
  }
  CopyUnits(out, plain, end);
  out += end - plain;
  Finish(decoded, length, static_cast<int>(out - start), result);
}

}  // namespace

int RecognisedReference(const UCChar* units, int left, bool attributeValue) {
  UCChar unit;
  return attributeValue ? MatchEntity<true>(units, left, &unit)
                        : MatchEntity<false>(units, left, &unit);
}

void DecodeText(const UCChar* units, int length, TEVUnicodeString& result) {
  DecodeAtMarks(units, length, u'&', MatchEntity<false>, result);
}

void DecodeAttributeValue(const UCChar* units, int length, TEVUnicodeString& result) {
  DecodeAtMarks(units, length, u'&', MatchEntity<true>, result);
}

void DecodeName(const UCChar* units, int length, TEVUnicodeString& result) {
  DecodeAtMarks(units, length, u'_', MatchNameEscape, result);
}
}  // namespace TEVLightXmlInternal
