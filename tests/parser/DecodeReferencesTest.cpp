#include <gtest/gtest.h>

#include <string>

#include "TEVLightXml.h"
#include "parser/TEVLightXmlDecode.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

using namespace TEVLightXmlInternal;

namespace {

// The hexadecimal digits at both ends of each of their ranges, and the units just outside.
TEST(DecodeReferences, NameEscapesTakeEveryDigitOfEitherCaseAndNothingElse) {
  struct NameCase {
    std::u16string input;
    std::u16string expected;
  };
  const NameCase kCases[] = {
      {u"_x0039_", u"9"},       {u"_x0030_", u"0"},       {u"_x00AF_", u"\u00AF"},
      {u"_x00af_", u"\u00AF"},  {u"_xFFFF_", u"\uFFFF"},  {u"_xffff_", u"\uFFFF"},
      {u"_xAaFf_", u"\uAAFF"},  {u"_x000/_", u"_x000/_"}, {u"_x000:_", u"_x000:_"},
      {u"_x000@_", u"_x000@_"}, {u"_x000G_", u"_x000G_"}, {u"_x000`_", u"_x000`_"},
      {u"_x000g_", u"_x000g_"}, {u"_x/000_", u"_x/000_"}, {u"_x0:00_", u"_x0:00_"},
      {u"_x00g0_", u"_x00g0_"},
  };
  for (const NameCase& c : kCases) {
    TEVUnicodeString result;
    DecodeName(c.input.data(), static_cast<int>(c.input.size()), result);
    EXPECT_EQ(Show(c.expected), Show(result)) << Show(c.input);
  }
}

// What the checker asks of the decoders: the length of the escape at an '&', in either kind of
// text, with exactly the units left that it needs.
TEST(DecodeReferences, RecognisesTheCharacterReferencesInAttributeValuesOnly) {
  struct ReferenceCase {
    std::u16string units;
    int inText;
    int inAttribute;
  };
  const ReferenceCase kCases[] = {
      {u"&#x9;", 0, 5},  {u"&#xA;", 0, 5},  {u"&#xa;", 0, 5},  {u"&#xD;", 0, 5}, {u"&#xd;", 0, 5},
      {u"&#xB;", 0, 0},  {u"&#xb;", 0, 0},  {u"&#xc;", 0, 0},  {u"&#x8;", 0, 0}, {u"&#X9;", 0, 0},
      {u"&#xa", 0, 0},   {u"&#xaa;", 0, 0}, {u"&lt;", 4, 4},   {u"&gt;", 4, 4},  {u"&amp;", 5, 5},
      {u"&quot;", 6, 6}, {u"&quot", 0, 0},  {u"&apos;", 0, 0}, {u"&lt", 0, 0},   {u"&", 0, 0},
  };
  for (const ReferenceCase& c : kCases) {
    const int left = static_cast<int>(c.units.size());
    EXPECT_EQ(c.inText, RecognisedReference(c.units.data(), left, false)) << Show(c.units);
    EXPECT_EQ(c.inAttribute, RecognisedReference(c.units.data(), left, true)) << Show(c.units);
  }
}

// The lowercase digits of the three references decode wherever an attribute value is read.
TEST(DecodeReferences, LowercaseReferenceDigitsDecodeInAttributesOfAParsedDocument) {
  ScriptedStream stream("<a v=\"1&#xa;2&#xd;3&#x9;4&#xA;5&#xD;\">&#xa;&#xd;</a>");
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  ASSERT_EQ(1, parser.Parse(stream, root));
  EXPECT_EQ(Show(std::u16string(u"1\n2\r3\t4\n5\r")), Show(root.GetAttributeValue("v")));
  // Element text knows the four entities only.
  EXPECT_EQ("&#xa;&#xd;", root.GetValue().ToUtf8());
}

// Names that already look like escapes, at each end of the digit ranges, come back from a
// write and a read as they were.
TEST(DecodeReferences, NamesThatLookLikeEscapesSurviveAWriteAndARead) {
  const std::u16string kNames[] = {u"_x0000_", u"_x9999_", u"_xAFaf_",   u"a_x0030_b",
                                   u"_x000/_", u"_x000g_", u"_x_x0041__"};
  for (const std::u16string& name : kNames) {
    TEVLightXmlElement root;
    ASSERT_EQ(1, root.SetName(Str(name)));
    ASSERT_EQ(1, root.SetAttributeValue(Str(name), "v"));
    RecordingStream written;
    TEVLightXmlParser parser;
    ASSERT_EQ(1, parser.GetXml(root, written)) << Show(name);
    ScriptedStream read(written.bytes);
    TEVLightXmlElement back;
    ASSERT_EQ(1, parser.Parse(read, back)) << written.bytes;
    EXPECT_EQ(Show(name), Show(back.GetName())) << written.bytes;
    void* position = back.GetAttributes();
    ASSERT_NE(nullptr, position) << written.bytes;
    EXPECT_EQ(Show(name), Show(back.GetAttributeName(position))) << written.bytes;
  }
}

}  // namespace
