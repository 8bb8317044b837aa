#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/TEVLightXmlUtf8Input.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

using namespace TEVLightXmlInternal;

namespace {

// Decodes the whole stream with one call of the given capacity.
std::u16string Decode(const std::string& bytes, int capacity, ScriptedStream* stream = nullptr) {
  ScriptedStream local(bytes);
  ScriptedStream& in = stream != nullptr ? *stream : local;
  std::vector<UCChar> units(static_cast<size_t>(capacity) + 1, 0xBEEF);
  int count = ReadChars(units.data(), capacity, in);
  if (count < 0)
    return u"<none>";
  EXPECT_LE(count, capacity);
  return std::u16string(units.data(), static_cast<size_t>(count));
}

TEST(Utf8Input, DecodesEveryLeadByteClassPermissively) {
  struct Case {
    const char* bytes;
    std::u16string units;
  };
  const Case kCases[] = {
      {"\x61\x3C", u"a<"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xEF\xBB\xBF<", u"\uFEFF<"},
      {"\xF0\x9F\x98\x80", u"?"},
      {"\xA9", u"\u00A9"},
      {"\x80\xBF", u"\u0080\u00BF"},
      {"\xFF\x80\x80\x80\x80\x80z", u"?z"},
      {"\xF8\x88\x80\x80\x80z", u"?z"},
      {"\xF8\x80\x80\x80\x81", u"\u0001"},  // overlong forms give their small value
      {"\xFC\x80\x80\x80\x80\x80", std::u16string(1, 0)},
      {"\xED\xA0\x80", u"\xD800"},
      {"\xE0\x80\x80", std::u16string(1, 0)},
      {"\xC0\x80", std::u16string(1, 0)},
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00"},  // the writer's form above U+FFFF
      {"\xC3\x3C", u"\u007C"},                        // '<' taken as a following byte
      {"\xF4\x8F\xBF\xBF", u"?"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      // Following bytes out of range go into the value as they are, and may take it out of reach.
      {"\xC0\x01", u"?"},
      {"\xE0\x01\x01", u"?"},
      {"\xEF\xFF\xFF"
       "a",
       u"?a"},
      {"\xDF\xFF", u"\u083F"},
      {"\xC3\xA9\xE2\x82\xAC\xC3\xA9\xF0\x9F\x98\x80\xC3\xA9\xA9",
       u"\u00E9\u20AC\u00E9?\u00E9\u00A9"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Show(c.units), Show(Decode(c.bytes, 64))) << Show(c.units);
  }
}

TEST(Utf8Input, AsksForExactlyTheMissingBytesOfACutSequence) {
  struct Case {
    const char* name;
    std::string bytes;
    int capacity;
    std::vector<int> requests;
    std::u16string units;
  };
  const std::string a4094(4094, 'a');
  const std::string a4095(4095, 'a');
  const Case kCases[] = {
      {"2-byte lead is byte 4096",
       a4095 + "\xC3\xA9",
       5000,
       {4096, 1, 904},
       std::u16string(4095, u'a') + u"\u00E9"},
      {"3-byte cut after its lead",
       a4095 + "\xE2\x82\xAC",
       5000,
       {4096, 2, 904},
       std::u16string(4095, u'a') + u"\u20AC"},
      {"3-byte cut after its second byte",
       a4094 + "\xE2\x82\xAC",
       5000,
       {4096, 1, 905},
       std::u16string(4094, u'a') + u"\u20AC"},
      {"cut by a small capacity", "ab\xE2\x82\xAC", 3, {3, 2}, u"ab\u20AC"},
      {"capacity 1", "\xE2\x82\xAC", 1, {1, 2}, u"\u20AC"},
      {"cut by the end of the input", "a\xE2\x82", 10, {10, 1}, u"a"},
      {"short input fills less", "abc", 4096, {4096, 4093}, u"abc"},
      {"two chunks", std::string(5000, 'b'), 6000, {4096, 1904, 1000}, std::u16string(5000, u'b')},
  };
  for (const Case& c : kCases) {
    ScriptedStream stream(c.bytes);
    EXPECT_EQ(Show(c.units), Show(Decode(c.bytes, c.capacity, &stream))) << c.name;
    EXPECT_EQ(c.requests, stream.requests) << c.name;
  }
}

TEST(Utf8Input, CutsEverySequenceLengthAtEveryChunkBoundary) {
  struct Sequence {
    const char* bytes;
    UCChar unit;
  };
  const Sequence kSequences[] = {{"\xC3\xA9", 0x00E9},
                                 {"\xE2\x82\xAC", 0x20AC},
                                 {"\xF0\x9F\x98\x80", u'?'},
                                 {"\xF8\x80\x80\x80\x81", 0x0001},
                                 {"\xFD\x80\x80\x80\x80\x80", u'?'}};
  for (const Sequence& s : kSequences) {
    const int length = static_cast<int>(strlen(s.bytes));
    for (int inChunk = 1; inChunk < length; ++inChunk) {
      // The chunk of 4096 bytes ends after inChunk bytes of the sequence.
      std::string bytes = std::string(4096 - inChunk, 'a') + s.bytes + "z";
      ScriptedStream stream(bytes);
      std::u16string expected = std::u16string(4096 - inChunk, u'a') + s.unit + u"z";
      EXPECT_EQ(Show(expected), Show(Decode(bytes, 8000, &stream)))
          << length << " bytes, " << inChunk << " in the first chunk";
      ASSERT_GE(stream.requests.size(), 2u);
      EXPECT_EQ(4096, stream.requests[0]);
      EXPECT_EQ(length - inChunk, stream.requests[1]);
    }
  }
}

TEST(Utf8Input, EndsTheCallWhenTheRestOfASequenceDoesNotCome) {
  // A stream that gives one byte where two are missing breaks the sequence: its bytes are
  // dropped and the next call goes on with what follows them.
  ScriptedStream stream(
      "a\xE2\x82\xAC"
      "b",
      ReadMode::kOneByte);
  UCChar units[8];
  ASSERT_EQ(1, ReadChars(units, 8, stream));
  EXPECT_EQ(u'a', units[0]);
  ASSERT_EQ(2, ReadChars(units, 8, stream));
  EXPECT_EQ(0xAC, units[0]);
  EXPECT_EQ(u'b', units[1]);
  EXPECT_EQ(-1, ReadChars(units, 8, stream));
}

TEST(Utf8Input, ReturnsMinusOneWhenNoUnitCanBeWritten) {
  UCChar units[4];
  ScriptedStream empty("");
  EXPECT_EQ(-1, ReadChars(units, 4, empty));
  ScriptedStream bytes("abc");
  EXPECT_EQ(-1, ReadChars(units, 0, bytes));
  EXPECT_EQ(-1, ReadChars(units, -1, bytes));
  EXPECT_TRUE(bytes.requests.empty());
  ScriptedStream cut("\xE2\x82");
  EXPECT_EQ(-1, ReadChars(units, 4, cut));
  EXPECT_EQ((std::vector<int>{4, 1}), cut.requests);
}

TEST(Utf8Input, NeverTrustsAStreamThatClaimsMoreThanItWasAskedFor) {
  // The claimed extra byte is never decoded: the result stays within what was asked.
  ScriptedStream stream(std::string(5000, 'q'), ReadMode::kOverclaim);
  std::vector<UCChar> units(4200, 0);
  EXPECT_EQ(4100, ReadChars(units.data(), 4100, stream));
  EXPECT_EQ((std::vector<int>{4096, 4}), stream.requests);
  EXPECT_EQ(std::u16string(4100, u'q'), std::u16string(units.data(), 4100));
  // Claiming more than the missing bytes of a cut sequence is a failed fetch.
  ScriptedStream cut("a\xE2\x82\xAC", ReadMode::kOverclaim);
  EXPECT_EQ(u"a", Decode("", 2, &cut));
}

}  // namespace
