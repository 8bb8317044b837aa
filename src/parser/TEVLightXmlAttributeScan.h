#ifndef TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H
#define TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H

#include <stdint.h>

#include <memory>
#include <utility>

#include "TEVUnicodeString.h"

// Where one attribute lies in the tag text: indexes and lengths in units.
struct TEVLightXmlAttributeSpan {
  int nameStart;
  int nameLength;
  int valueStart;
  int valueLength;    // 0 for an empty value, which the caller drops
  uint32_t nameHash;  // NameHash of the name's units
  bool plainValue;    // the value is known to hold no '&'; false says nothing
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
  // Scans tag[begin, end).
  TEVLightXmlAttributeScan(const UCChar* tag, int begin, int end) noexcept
      : m_tag(tag), m_next(begin), m_end(end), m_lastBase(0) {}
  TEVLightXmlAttributeScan(const TEVLightXmlAttributeScan&) = delete;
  TEVLightXmlAttributeScan& operator=(const TEVLightXmlAttributeScan&) = delete;

  // 1 with the next attribute in span; 0 when there is none left. Throws std::bad_alloc.
  int Next(TEVLightXmlAttributeSpan& span);

 private:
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
};

#endif  // TEVLIGHTXML_PARSER_ATTRIBUTESCAN_H
