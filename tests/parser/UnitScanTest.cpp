#include <gtest/gtest.h>

#include <string>

#include "parser/TEVLightXmlUnitScan.h"

using namespace TEVLightXmlInternal;

namespace {

// Every start and end over one text, for each search, against a plain loop: the searches look
// at eight or sixteen units at a time and must report neither a unit before the start nor one
// at or after the end, whichever lane of a step it falls in.
TEST(UnitScan, FindsTheFirstMatchWithinTheRangeOnly) {
  const std::u16string t =
      u"ab<c d=\"e\tf'g>h&ij\u3c00\uff3c klmn=op\" q\x20r\x21s<\x1ft>u\xffffv'w\"x=y&z<"
      u"0123456789abcdef<";
  const int n = static_cast<int>(t.size());
  const UCChar* d = t.data();
  for (int from = 0; from <= n; ++from) {
    for (int to = from; to <= n; ++to) {
      auto first = [&](bool (*is)(UCChar)) {
        for (int i = from; i < to; ++i) {
          if (is(t[i]))
            return i;
        }
        return to;
      };
      const UCChar* p = d + from;
      const UCChar* e = d + to;
      ASSERT_EQ(first([](UCChar u) { return u == u'<'; }), FindUnit(p, e, u'<') - d)
          << from << " " << to;
      ASSERT_EQ(first([](UCChar u) { return u == u'\'' || u == u'&'; }),
                FindEitherUnit(p, e, u'\'', u'&') - d);
      ASSERT_EQ(first([](UCChar u) { return u <= 0x20 || u == u'='; }),
                FindWhiteSpaceOrEquals(p, e) - d);
      ASSERT_EQ(first([](UCChar u) { return u <= 0x20; }), FindWhiteSpace(p, e) - d);
    }
  }
}

// The block-wide masks against the same plain loops, over every block start of the same kind of
// text (bytes from every class of lead byte among them).
TEST(UnitScan, MasksABlockLaneByLane) {
  std::u16string t;
  std::string bytes;
  for (int i = 0; i < 96; ++i) {
    const UCChar kUnits[] = {u'a', u'>', u'"', u'\'', u'&', u' ', u'=', 0x00, 0xFFFF, 0x3E3E};
    t.push_back(kUnits[(i * 7 + i / 5) % 10]);
    bytes.push_back(static_cast<char>((i * 37) & 0xFF));
  }
  for (size_t from = 0; from + 16 <= t.size(); ++from) {
    unsigned marks = 0;
    unsigned space = 0;
    unsigned leads = 0;
    unsigned high = 0;
    UCChar widened[16];
    for (int i = 0; i < 16; ++i) {
      const UCChar u = t[from + static_cast<size_t>(i)];
      const unsigned char b = static_cast<unsigned char>(bytes[from + static_cast<size_t>(i)]);
      marks |= (u == u'>' || u == u'"' || u == u'\'' || u == u'&') ? 1u << i : 0u;
      space |= (u <= 0x20 || u == u'=') ? 1u << i : 0u;
      leads |= b >= 0xC0 ? 1u << i : 0u;
      high |= b >= 0x80 ? 1u << i : 0u;
    }
    const UCChar* p = t.data() + from;
    const unsigned char* q = reinterpret_cast<const unsigned char*>(bytes.data()) + from;
    EXPECT_EQ(marks, TEVLightXmlUnitMask(p, TEVLightXmlUnitIsAmong(u'>', u'"', u'\'', u'&')));
    EXPECT_EQ(space, TEVLightXmlUnitMask(p, TEVLightXmlUnitAtMost(0x20, u'=')));
    EXPECT_EQ(leads, TEVLightXmlBytesFrom(q, 0xC0));
    EXPECT_EQ(high, TEVLightXmlBytesFrom(q, 0x80));
    TEVLightXmlWidenBytes(q, widened);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(q[i], widened[i]) << from;
  }
}

}  // namespace
