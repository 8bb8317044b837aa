#include <gtest/gtest.h>

#include <string>

#include "parser/TEVLightXmlUnitScan.h"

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
      ASSERT_EQ(first([](UCChar u) { return u > 0x20; }), FindNonWhiteSpace(p, e) - d);
      ASSERT_EQ(first([](UCChar u) { return u <= 0x20; }), FindWhiteSpace(p, e) - d);
    }
  }
}

}  // namespace
