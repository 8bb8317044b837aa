#ifndef TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H
#define TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H

#include <stdint.h>

#include <memory>
#include <utility>

#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlUnitScan.h"

namespace TEVLightXmlInternal {

// Where one attribute lies in the tag text: indexes and lengths in units.
struct TEVLightXmlAttributeSpan {
  int nameStart;
  int nameLength;
  int valueStart;
  int valueLength;  // 0 for an empty value, which the caller drops
  bool plainValue;  // the value is known to hold no '&'; false says nothing
};

// The quoted parts that the tag scan found while it looked for the tag's end, as indexes into
// the tag text: the opening and the closing quote, and whether an '&' lies between. A value in
// quotation marks or apostrophes is then one of these parts, and the attribute scan need not
// search it for its closing quote again. Parts beyond the first kMost are not kept; the scan
// searches those values itself.
struct TEVLightXmlQuotedParts {
  static const int kMost = 64;
  struct Part {
    int open;
    int close;
    bool ampersand;
  };
  void Clear() { count = 0; }
  void Add(int open, int close, bool ampersand) {
    if (count < kMost)
      parts[count++] = {open, close, ampersand};
  }
  Part parts[kMost];
  int count = 0;
};

// Takes apart the attributes of a start tag the forgiving, positional way: from a position, white
// space is passed over; a name runs to the next '=' or white space; its value opens with the
// first unit above U+0020 after the next '=' whose unit recurs later in the tag, and closes at
// that recurrence; the scan goes on two units after the closing unit. A name without '=' takes
// the value after the next '=' (<t a b="x"> gives a = x), any unit can serve as quote (<t a=xyx>
// gives a = y), and <t a="1"b="2"> loses b.
//
// Once no value can be found after some '=', none can after a later one, so the first failure
// ends the scan, and every unit is looked at a bounded number of times: the cost is linear in
// the tag's length whatever it holds.
class TEVLightXmlAttributeScan {
 public:
  // Scans tag[begin, end); quoted, when not null, holds the quoted parts of the whole tag text.
  TEVLightXmlAttributeScan(const UCChar* tag, int begin, int end,
                           const TEVLightXmlQuotedParts* quoted = nullptr) noexcept
      : m_tag(tag), m_next(begin), m_end(end), m_lastBase(0), m_quoted(quoted) {}
  TEVLightXmlAttributeScan(const TEVLightXmlAttributeScan&) = delete;
  TEVLightXmlAttributeScan& operator=(const TEVLightXmlAttributeScan&) = delete;

  // 1 with the next attribute in span; 0 when there is none left. Throws std::bad_alloc.
  // Inline: it runs once per attribute, and most take only its first steps.
  int Next(TEVLightXmlAttributeSpan& span);

 private:
  // The quoted part that opens at index open: its closing index and whether it holds an '&'.
  // Values are met from left to right, so the search goes on from where the last one ended.
  bool FindQuoted(int open, int& close, bool& ampersand) {
    if (m_quoted == nullptr)
      return false;
    while (m_part < m_quoted->count && m_quoted->parts[m_part].open < open) ++m_part;
    if (m_part == m_quoted->count || m_quoted->parts[m_part].open != open)
      return false;
    close = m_quoted->parts[m_part].close;
    ampersand = m_quoted->parts[m_part].ampersand;
    return true;
  }
  // Next for everything that is not a plain name="value" pair, from index i on, where i is
  // past any white space.
  int NextGeneral(int i, TEVLightXmlAttributeSpan& span);
  // The opening and closing quote of the value searched from index from on.
  int FindValue(int from, int& open, int& close);
  // Marks, from base on, the units whose value does not occur again before the end.
  void MarkLastOccurrences(int base);
  bool IsLastOccurrence(int index) const {
    unsigned offset = static_cast<unsigned>(index - m_lastBase);
    return (m_last[offset >> 6] >> (offset & 63)) & 1;
  }

  const UCChar* m_tag;
  int m_next;
  int m_end;
  int m_lastBase;
  std::unique_ptr<uint64_t[]> m_last;  // made only for tags whose quote candidates do not recur
  const TEVLightXmlQuotedParts* m_quoted;
  int m_part = 0;  // the first quoted part not yet passed
};

inline bool IsAttributeWhiteSpace(UCChar unit) { return unit <= 0x20; }

// Most attributes are a name, '=' (perhaps with white space around it) and a quoted value whose
// quote recurs. For those the general steps reduce to one pass: the name runs to the first '='
// or white space, the first '=' after it follows only white space, the first unit above U+0020
// after it is the quote, and its next occurrence closes the value. The span also tells whether
// the value holds an '&', so that it is not searched for again. Anything else (no '=' in reach,
// another unit before the '=', a value that never closes) goes to the general steps from the same
// index, which give the same result for the plain case too.
inline int TEVLightXmlAttributeScan::Next(TEVLightXmlAttributeSpan& span) {
  const UCChar* t = m_tag;
  const int e = m_end;
  int i = m_next;
  while (i < e && IsAttributeWhiteSpace(t[i])) ++i;
  if (i >= e) {
    m_next = e;
    return 0;
  }
  const int j = static_cast<int>(FindWhiteSpaceOrEquals(t + i + 1, t + e) - t);
  int k = j;
  while (k < e && IsAttributeWhiteSpace(t[k])) ++k;
  if (k < e && t[k] == u'=') {
    int v = k + 1;
    while (v + 1 < e && IsAttributeWhiteSpace(t[v])) ++v;
    if (v + 1 < e) {
      // A quotation mark or apostrophe that the tag scan found opening a quoted part closes
      // where that part does: both look for the next unit equal to it.
      int m = e;
      bool ampersand = false;
      if (!FindQuoted(v, m, ampersand) || m >= e) {
        const UCChar quote = t[v];
        const UCChar* const stop = t + e;
        const UCChar* p = t + v + 1;
        ampersand = false;
        for (;;) {
          p = FindEitherUnit(p, stop, quote, u'&');
          if (p == stop || *p == quote)
            break;
          ampersand = true;
          ++p;
        }
        m = static_cast<int>(p - t);
      }
      if (m != e) {
        span.nameStart = i;
        span.nameLength = j - i;
        span.valueStart = v + 1;
        span.valueLength = m - v - 1;
        span.plainValue = !ampersand;
        m_next = m + 2;
        return 1;
      }
    }
  }
  return NextGeneral(i, span);
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H
