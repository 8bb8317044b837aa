#ifndef TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H
#define TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H

#include <stdint.h>

#include <memory>
#include <utility>

#include "TEVUnicodeString.h"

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

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H
