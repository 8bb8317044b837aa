/*
 * Checks the three decoders that turn escaped UTF-16 units into plain text: one for element text,
 * one for attribute values, one for names. Each of the first three tests feeds a table of inputs
 * and expected results through one shared helper, which takes the decoder as a function pointer.
 * The last test calls two of the decoders directly on long inputs and checks lengths and chosen
 * units instead of whole strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "parser/TEVLightXmlDecode.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

using namespace TEVLightXmlInternal;

namespace {

using Decoder = void (*)(const UCChar*, int, TEVUnicodeString&);

struct DecodeCase {
  std::u16string input;
  std::u16string expected;
};

void ExpectDecodes(Decoder decode, const DecodeCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const DecodeCase& c = cases[i];
    // A result that held something before is replaced, not appended to.
    TEVUnicodeString result("previous contents, long enough for the heap");
    // The length goes along explicitly, so the input's end does not depend on a terminating zero.
    decode(c.input.data(), static_cast<int>(c.input.size()), result);
    EXPECT_EQ(Show(c.expected), Show(result)) << Show(c.input);
  }
}

TEST(Decode, TextKnowsTheFourEntitiesOnly) {
  // Decoding is a single pass: "&amp;lt;" gives "&lt;", because the '&' it produces is not read
  // again as the start of an entity.
  const DecodeCase kCases[] = {
      {u"", u""},
      {u"plain text without escapes", u"plain text without escapes"},
      {u"a&lt;b&gt;c", u"a<b>c"},
      {u"&amp;lt;", u"&lt;"},
      {u"&quot;hi&quot;", u"\"hi\""},
      {u"&lt", u"&lt"},
      {u"a&amp", u"a&amp"},
      {u"&", u"&"},
      {u"x&", u"x&"},
      {u"&&lt;", u"&<"},
      {u"&apos;", u"&apos;"},
      {u"&LT;", u"&LT;"},
      {u"&#xA;&#x9;&#xD;", u"&#xA;&#x9;&#xD;"},
      {u"&quot", u"&quot"},
      {u"&qu;", u"&qu;"},
      // As long as a known entity, one unit off: kept as written.
      {u"&amx;&anp;&bmp;&amp:", u"&amx;&anp;&bmp;&amp:"},
      {u"&lx;&gx;&mt;&quox;", u"&lx;&gx;&mt;&quox;"},
      {u"\u00E9&amp;\xD83D\xDE00", u"\u00E9&\xD83D\xDE00"},
  };
  ExpectDecodes(DecodeText, kCases, sizeof(kCases) / sizeof(kCases[0]));
}

TEST(Decode, AttributeValuesAlsoKnowTabLineFeedAndCarriageReturn) {
  // The hexadecimal digit may be of either case, but the 'x' must be lowercase and no leading zero
  // is accepted.
  const DecodeCase kCases[] = {
      {u"", u""},
      {u"x&#xA;y&#x9;z&#xd;", u"x\ny\tz\r"},
      {u"&#xa;&#xD;", u"\n\r"},
      {u"&#XA;", u"&#XA;"},
      {u"&#x0A;", u"&#x0A;"},
      {u"&#10;", u"&#10;"},
      {u"&#x20;", u"&#x20;"},
      {u"&#xA", u"&#xA"},
      {u"&quot;hi&quot;", u"\"hi\""},
      {u"a&lt;&gt;&amp;b", u"a<>&b"},
      {u"&amp;#xA;", u"&#xA;"},
      {u"&apos;", u"&apos;"},
      {u"&amx;&#xB;&#yA;", u"&amx;&#xB;&#yA;"},
  };
  ExpectDecodes(DecodeAttributeValue, kCases, sizeof(kCases) / sizeof(kCases[0]));
}

TEST(Decode, NamesResolveUnderscoreEscapes) {
  // A failed start costs one unit only: in "__x0041_" the first '_' stays and the second opens the
  // escape, giving "_A". A decoded '_' opens nothing, so "_x005F_x0041_" gives "_x0041_".
  const DecodeCase kCases[] = {
      {u"", u""},
      {u"name", u"name"},
      {u"a_x0020_b", u"a b"},
      {u"_x0041", u"_x0041"},
      {u"_X0041_", u"_X0041_"},
      {u"_x004G_", u"_x004G_"},
      {u"__x0041_", u"_A"},
      {u"_x005F_x0041_", u"_x0041_"},
      {u"_x00e9__x00E9_", u"\u00E9\u00E9"},
      {u"_xD83D__xDE00_", u"\xD83D\xDE00"},
      {u"a_b_c", u"a_b_c"},
      {u"_x0041_", u"A"},
  };
  ExpectDecodes(DecodeName, kCases, sizeof(kCases) / sizeof(kCases[0]));
  // A decoded U+0000 is a unit like any other.
  TEVUnicodeString result;
  const std::u16string zero = u"a_x0000_b";
  DecodeName(zero.data(), static_cast<int>(zero.size()), result);
  EXPECT_EQ("a\\u0000b", Show(result));
}

TEST(Decode, LongValuesDecodeTheSameAtEveryLength) {
  // Around the lengths where a decoder might change its buffer, and with escapes dense enough
  // to shrink the text a lot.
  for (int length : {1023, 1024, 1025, 5000}) {
    // The five units of "&amp;" fill the input up to length. For 1023, 1018 'v' and the entity
    // decode to 1019 units, with '&' at index 1018.
    std::u16string input(static_cast<size_t>(length - 5), u'v');
    input += u"&amp;";
    TEVUnicodeString result;
    DecodeAttributeValue(input.data(), length, result);
    ASSERT_EQ(length - 4, result.GetLengthInChar()) << length;
    EXPECT_EQ(u'&', result.ConvertToUCChar()[length - 5]);
    EXPECT_EQ(u'v', result.ConvertToUCChar()[0]);
  }
  std::u16string dense;
  // Each five-unit piece shrinks to two, so 5000 units become 2000 and the last pair starts at
  // 1998.
  for (int i = 0; i < 1000; ++i) dense += u"&lt;x";
  TEVUnicodeString result;
  DecodeText(dense.data(), static_cast<int>(dense.size()), result);
  ASSERT_EQ(2000, result.GetLengthInChar());
  EXPECT_EQ("<x<x", Show(result.ConvertToUCChar(), 4));
  EXPECT_EQ("<x", Show(result.ConvertToUCChar() + 1998, 2));
}

}  // namespace
