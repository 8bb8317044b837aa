/*
 * Checks how names, attribute values and texts are turned into XML-ready form, in two ways. The
 * string forms are run against tables of input and expected output, with the length arithmetic
 * probed at the limit of an int. The direct forms, which put their result straight into the output
 * buffer, are then compared with the string forms followed by WriteUtf8, over seeded random input.
 * Each comparison starts both buffers at the same fill, so the bytes and the places where a flush
 * falls must both agree. The last test makes the first flush fail and checks that writing stops
 * there.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <new>
#include <random>
#include <string>

#include "support/TestStreams.h"
#include "writer/TEVLightXmlEscape.h"
#include "writer/TEVLightXmlOutputBuffer.h"

namespace {

// Takes the length from the string instead of looking for a terminator, so a zero unit inside the
// result stays visible to the comparison.
std::u16string Units(const TEVUnicodeString& s) {
  return std::u16string(s.ConvertToUCChar(), static_cast<size_t>(s.GetLengthInChar()));
}

// Goes through c_str(), so the text ends at the first zero unit. The expected results in the
// tables contain none; a name such as a, zero, b only shows up shortened in the failure message.
std::string Utf8(const std::u16string& s) { return TEVUnicodeString(s.c_str()).ToUtf8(); }

TEST(EncodeName, EncodesWhatCannotStandInAName) {
  struct Case {
    std::u16string name;
    std::u16string encoded;
  };
  const Case kCases[] = {
      {u"", u""},
      {u"a:b-c.d_e", u"a:b-c.d_e"},
      {u"_a", u"_a"},
      {u"my name", u"my_x0020_name"},
      {u"1st", u"_x0031_st"},
      {u":a", u"_x003A_a"},
      {u"-a", u"_x002D_a"},
      {u".a", u"_x002E_a"},
      {u"a1", u"a1"},
      {u"caf\u00E9", u"caf_x00E9_"},
      {u"\U0001F600", u"_xD83D__xDE00_"},
      {u"a\u00FFb\uABCD", u"a_x00FF_b_xABCD_"},
      {u"a\tb<c", u"a_x0009_b_x003C_c"},
      {std::u16string(u"a\0b", 3), u"a_x0000_b"},
      // Sequences that the parser would decode: their '_' is encoded.
      {u"_x0041_", u"_x005F_x0041_"},
      {u"A_x00e9_", u"A_x005F_x00e9_"},
      {u"_x0041_x0042_", u"_x005F_x0041_x005F_x0042_"},
      {u"__x0041_", u"__x005F_x0041_"},
      // Not escape-like: unchanged.
      {u"_x004G_", u"_x004G_"},
      {u"_x0041", u"_x0041"},
      {u"_y0041_", u"_y0041_"},
      {u"_X0041_", u"_X0041_"},
      {u"_x0041a", u"_x0041a"},
      {u"_x0041-", u"_x0041-"},
      {u"_x0041:", u"_x0041:"},
  };
  for (const Case& c : kCases) {
    // The output starts with old content, so an encoder that appends, or that returns early for
    // the empty name, fails here.
    TEVUnicodeString out("stale");
    // The length is passed explicitly because one name has a zero unit in the middle; a plain
    // pointer would deliver only its first letter.
    EncodeName(TEVUnicodeString(c.name.data(), static_cast<int>(c.name.size())), out);
    EXPECT_EQ(Utf8(c.encoded), Utf8(Units(out))) << Utf8(c.name);
  }
}

// The '_' of a kept _xHHHH is also encoded when the unit after it is encoded: that unit's
// escape begins with '_' and would otherwise complete an escape the parser decodes.
TEST(EncodeName, EncodesUnderscoreBeforeAnEncodedUnit) {
  struct Case {
    std::u16string name;
    std::u16string encoded;
  };
  const Case kCases[] = {
      {u"_x0041\u00E9", u"_x005F_x0041_x00E9_"},
      {u"a_x0041 b", u"a_x005F_x0041_x0020_b"},
      {u"_x0041<", u"_x005F_x0041_x003C_"},
      {u"_xBEEF\U0001F600", u"_x005F_xBEEF_xD83D__xDE00_"},
      {u"_x0041_x0042\u00E9", u"_x005F_x0041_x005F_x0042_x00E9_"},
  };
  for (const Case& c : kCases) {
    TEVUnicodeString out;
    EncodeName(TEVUnicodeString(c.name.c_str()), out);
    EXPECT_EQ(Utf8(c.encoded), Utf8(Units(out))) << Utf8(c.name);
  }
}

TEST(EscapeAttributeValue, ChoosesTheQuoteAndEscapes) {
  struct Case {
    std::u16string value;
    char quote;
    std::u16string out;
  };
  // The single quote is expected only where the value holds a double quote, no apostrophe and
  // nothing else to escape; with '<' beside the double quote the answer is the double quote and
  // &quot;. Tab, line feed and carriage return become character references because an XML parser
  // turns the raw ones in an attribute into spaces.
  const Case kCases[] = {
      {u"", '"', u""},
      {u"a>b", '"', u"a>b"},
      {u"it's", '"', u"it's"},
      {u"say \"hi\"", '\'', u"say \"hi\""},
      {u"say \"hi\" it's", '"', u"say &quot;hi&quot; it's"},
      {u"\"<", '"', u"&quot;&lt;"},
      {u"a&b", '"', u"a&amp;b"},
      {u"\n", '"', u"&#xA;"},
      {u"\t", '"', u"&#x9;"},
      {u"\r", '"', u"&#xD;"},
      {u"'<'", '"', u"'&lt;'"},
      {u"\u00E9>&", '"', u"\u00E9>&amp;"},
  };
  for (const Case& c : kCases) {
    TEVUnicodeString out("stale");
    EXPECT_EQ(c.quote, EscapeAttributeValue(TEVUnicodeString(c.value.c_str()), out))
        << Utf8(c.value);
    EXPECT_EQ(Utf8(c.out), Utf8(Units(out))) << Utf8(c.value);
  }
}

// 1023 escaped units fit the local buffer, 1024 take an allocated one; the results agree.
TEST(EscapeAttributeValue, EscapesLongValues) {
  for (int escapedLength : {1023, 1024, 5000}) {
    // The one '&' grows by four units into &amp;, so 1019 units give 1023 and 1020 give 1024. At
    // index 7 it falls within the 15 units compared below: 7 + 5 + 3.
    std::u16string value(static_cast<size_t>(escapedLength - 4), u'v');
    value[7] = u'&';
    TEVUnicodeString out;
    EXPECT_EQ('"', EscapeAttributeValue(TEVUnicodeString(value.c_str()), out));
    // Must stop the test on a mismatch, since back() below needs a string that is not empty.
    ASSERT_EQ(escapedLength, out.GetLengthInChar());
    EXPECT_EQ(u"vvvvvvv&amp;vvv", Units(out).substr(0, 15));
    EXPECT_EQ(u'v', Units(out).back());
  }
}

TEST(EscapeAttributeValue, LengthBeyondAnIntThrows) {
  // One '"' (&quot;, 5 more units) in a value of INT_MAX - 5 units fits exactly.
  EXPECT_EQ(INT_MAX, LengthWithEscapes(INT_MAX - 5, 5));
  TEVUnicodeString out;
  EscapeAttributeValue(TEVUnicodeString(u"<&\"\t"), out);
  // &lt; has 4 units, &amp; 5, &quot; 6 and &#x9; 5, together 20.
  EXPECT_EQ(20, out.GetLengthInChar());
  // One unit more than the fitting case above: the sum is INT_MAX + 1.
  EXPECT_THROW(LengthWithEscapes(INT_MAX - 4, 5), std::bad_alloc);
  // The extra units alone come to 2147483650, three above INT_MAX. The int64_t factor keeps the
  // multiplication in the test itself from overflowing.
  EXPECT_THROW(LengthWithEscapes(429496730, int64_t{5} * 429496730), std::bad_alloc);
  // The sum is 17 times INT_MAX. Cut to 32 bits it would be 2147483631, a believable positive
  // length, so a test for a negative result would miss it.
  EXPECT_THROW(LengthWithEscapes(INT_MAX, int64_t{16} * INT_MAX), std::bad_alloc);
}

TEST(EscapeText, EscapesMarkupCharacters) {
  struct Case {
    std::u16string text;
    std::u16string out;
  };
  // Text follows other rules than attribute values: '>' is escaped, tab and line ends stay raw,
  // and the double quote is escaped even when no apostrophe is present, since there is no quote to
  // choose.
  const Case kCases[] = {
      {u"a>b", u"a&gt;b"},
      {u"a<b&c", u"a&lt;b&amp;c"},
      {u"'\t\n\r", u"'\t\n\r"},
      {u"say \"hi\"", u"say &quot;hi&quot;"},
      {u"<>&\"", u"&lt;&gt;&amp;&quot;"},
      {u"plain \u00E9", u"plain \u00E9"},
  };
  for (const Case& c : kCases) {
    TEVUnicodeString out("stale");
    EscapeText(TEVUnicodeString(c.text.c_str()), out);
    EXPECT_EQ(Utf8(c.out), Utf8(Units(out))) << Utf8(c.text);
  }
}

// The writer's direct forms against WriteUtf8 of the string forms: the same bytes and the same
// writes, from fills near the start and near the end of the buffer, for names, values and texts
// made of units that each rule treats differently.
TEST(EscapeWriters, MatchWriteUtf8OfTheStringForms) {
  // The order matters. The first ten entries are the ones plain rounds draw from, and entries 2 to
  // 7 (_ x 0 F e -) fill the gap in the escape-like stretches below.
  const char16_t kAlphabet[] = {u'a',  u'Z', u'_',  u'x',  u'0',   u'F',   u'e',   u'-',   u'.',
                                u':',  u' ', u'<',  u'>',  u'&',   u'"',   u'\'',  u'\t',  u'\n',
                                u'\r', 0xE9, 0x7FF, 0x800, 0x20AC, 0xD83D, 0xDE00, 0xFFFF, u'\0'};
  const int kAlphabetSize = sizeof(kAlphabet) / sizeof(kAlphabet[0]);
  // A fixed seed repeats the same inputs on every run, so a round number from a failure can be
  // reproduced.
  std::mt19937 random(17);
  for (int round = 0; round < 1500; ++round) {
    std::u16string units;
    // Every fiftieth round makes at least 6000 units, more than the 4096 bytes of a buffer, so
    // flushes also fall in the middle of the input.
    int length = round % 50 == 0 ? 6000 : static_cast<int>(random() % 24);
    bool plain = round % 4 == 1;  // only units that need no change in text and values
    for (int i = 0; i < length; ++i) {
      if (plain) {
        units += kAlphabet[random() % 10];
      } else if (random() % 6 == 0) {
        // Escape-like stretches, often enough to meet the name rules.
        units += u"_x00";
        // Drawing '0' gives _x000A, still without its closing '_', which the next unit or its
        // escape may supply. Drawing '-' gives _x00-A, which is no escape at all.
        units += kAlphabet[random() % 6 + 2];
        units += u"A";
      } else {
        units += kAlphabet[random() % kAlphabetSize];
      }
    }
    TEVUnicodeString input(units.data(), static_cast<int>(units.size()));
    // Far from the end the usual cases take shortcuts; near it every unit meets the room rule.
    int initialFill =
        round % 3 == 0 ? static_cast<int>(random() % 64) : 4096 - static_cast<int>(random() % 40);

    for (int form = 0; form < 3; ++form) {
      RecordingStream direct;
      RecordingStream reference;
      unsigned char directBytes[kOutputBufferCapacity] = {};
      unsigned char referenceBytes[kOutputBufferCapacity] = {};
      int directFill = initialFill;
      int referenceFill = initialFill;
      TEVUnicodeString out;
      char quote = 0;
      int ok = 1;
      // Form 0 is a name, form 1 an attribute value and form 2 a text.
      if (form == 0) {
        ok &= WriteEncodedName(directBytes, directFill, kOutputBufferCapacity, input, direct);
        EncodeName(input, out);
      } else if (form == 1) {
        ok &= WriteAttributeValue(directBytes, directFill, kOutputBufferCapacity, input, direct);
        quote = EscapeAttributeValue(input, out);
        // WriteAttributeValue puts both quotes itself, while the string form only returns the
        // quote, so the reference side adds it before and after.
        ok &= PutByte(referenceBytes, referenceFill, kOutputBufferCapacity,
                      static_cast<unsigned char>(quote), reference);
      } else {
        ok &= WriteEscapedText(directBytes, directFill, kOutputBufferCapacity, input, direct);
        EscapeText(input, out);
      }
      ok &= WriteUtf8(referenceBytes, referenceFill, kOutputBufferCapacity, out.ConvertToUCChar(),
                      out.GetLengthInChar(), reference);
      if (form == 1) {
        ok &= PutByte(referenceBytes, referenceFill, kOutputBufferCapacity,
                      static_cast<unsigned char>(quote), reference);
      }
      ASSERT_EQ(1, ok);
      SCOPED_TRACE("round " + std::to_string(round) + " form " + std::to_string(form));
      // The log holds the size of each write, so equal logs mean that the flushes fell at the same
      // places. The fills are compared before the memory, as one length serves for both buffers.
      ASSERT_EQ(reference.log, direct.log);
      ASSERT_EQ(reference.bytes, direct.bytes);
      ASSERT_EQ(referenceFill, directFill);
      ASSERT_EQ(0, memcmp(referenceBytes, directBytes, static_cast<size_t>(directFill)));
    }
  }
}

TEST(EscapeWriters, StopAtAFailedFlush) {
  const TEVUnicodeString kInput(u"_x0041\u00E9 <&>\"'\n");
  for (int form = 0; form < 3; ++form) {
    for (int initialFill = 4080; initialFill <= 4096; ++initialFill) {
      RecordingStream stream;
      // Makes the very first flush the failing one, whichever unit or quote happens to need the
      // room.
      stream.failWriteAt = 1;
      unsigned char bytes[kOutputBufferCapacity] = {};
      int fill = initialFill;
      int result = form == 0 ? WriteEncodedName(bytes, fill, kOutputBufferCapacity, kInput, stream)
                   : form == 1
                       ? WriteAttributeValue(bytes, fill, kOutputBufferCapacity, kInput, stream)
                       : WriteEscapedText(bytes, fill, kOutputBufferCapacity, kInput, stream);
      if (stream.log.empty()) {
        EXPECT_EQ(1, result);
      } else {
        EXPECT_EQ(0, result) << form << " " << initialFill;
        // A failed flush still empties the buffer, and the single recorded write shows that
        // nothing tried the stream again afterwards.
        EXPECT_EQ(0, fill);
        EXPECT_EQ(1u, stream.writeSizes.size());
      }
    }
  }
}

}  // namespace
