/*
 * Checks the functions that store names, attribute values and texts straight into the output
 * buffer, first against tables of expected strings, then against reference functions. The table
 * tests share one helper, which starts with an empty buffer, flushes what is left and returns the
 * bytes the stream received. The randomized test starts both sides from the same buffer fill and
 * compares writes, bytes and what stays buffered. The last test lets the first flush fail and
 * expects the form to stop there.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <new>
#include <random>
#include <string>

#include "support/EscapeReference.h"
#include "support/TestStreams.h"
#include "writer/TEVLightXmlEscape.h"
#include "writer/TEVLightXmlOutputBuffer.h"

using namespace TEVLightXmlInternal;

namespace {

std::string Utf8(const std::u16string& s) {
  return TEVUnicodeString(s.data(), static_cast<int>(s.size())).ToUtf8();
}

enum Form { kName, kValue, kText };

// What the writer's form stores for input, handed on in full.
std::string Written(Form form, const std::u16string& units) {
  const TEVUnicodeString input(units.data(), static_cast<int>(units.size()));
  RecordingStream stream;
  unsigned char bytes[kOutputBufferCapacity];
  int fill = 0;
  int ok = form == kName    ? WriteEncodedName(bytes, fill, kOutputBufferCapacity, input, stream)
           : form == kValue ? WriteAttributeValue(bytes, fill, kOutputBufferCapacity, input, stream)
                            : WriteEscapedText(bytes, fill, kOutputBufferCapacity, input, stream);
  EXPECT_EQ(1, ok);
  // A form hands bytes on only when the buffer runs out of room, so the end of the output is still
  // here; an empty name leaves nothing to flush.
  if (fill > 0)
    FlushBuffer(bytes, fill, stream);
  return stream.bytes;
}

TEST(EncodeName, EncodesWhatCannotStandInAName) {
  struct Case {
    std::u16string name;
    std::u16string encoded;
  };
  // ASCII letters, digits, '_', '-', '.' and ':' are kept, but a digit, '-', '.' or ':' in first
  // place is encoded. Each UTF-16 unit is encoded by itself, so U+1F600 becomes _xD83D_ and
  // _xDE00_. Escapes are written with upper-case digits, yet a lower-case 00e9 also counts as one
  // to protect.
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
    EXPECT_EQ(Utf8(c.encoded), Written(kName, c.name)) << Utf8(c.name);
  }
}

// The '_' of a kept _xHHHH is also encoded when the unit after it is encoded: that unit's
// escape begins with '_' and would otherwise complete an escape the parser decodes.
TEST(EncodeName, EncodesUnderscoreBeforeAnEncodedUnit) {
  struct Case {
    std::u16string name;
    std::u16string encoded;
  };
  // With its '_' kept, the first name would be written _x0041_x00E9_, and a parser would read
  // _x0041_ as 'A' and leave x00E9_ as text. Before a unit that is kept, as in _x0041- above, no
  // such escape arises.
  const Case kCases[] = {
      {u"_x0041\u00E9", u"_x005F_x0041_x00E9_"},
      {u"a_x0041 b", u"a_x005F_x0041_x0020_b"},
      {u"_x0041<", u"_x005F_x0041_x003C_"},
      {u"_xBEEF\U0001F600", u"_x005F_xBEEF_xD83D__xDE00_"},
      {u"_x0041_x0042\u00E9", u"_x005F_x0041_x005F_x0042_x00E9_"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Utf8(c.encoded), Written(kName, c.name)) << Utf8(c.name);
  }
}

TEST(EscapeAttributeValue, ChoosesTheQuoteAndEscapes) {
  struct Case {
    std::u16string value;
    char quote;
    std::u16string out;
  };
  // Single quotes go to the value whose only special character is '"'. Once something else needs
  // an escape, as in "<, or an apostrophe is present, double quotes are used and each '"' becomes
  // &quot;. Tabs and line ends become references because a parser would otherwise normalize them
  // to spaces.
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
    EXPECT_EQ(c.quote + Utf8(c.out) + c.quote, Written(kValue, c.value)) << Utf8(c.value);
  }
}

// Values longer than a buffer, escaped early and at the end.
TEST(EscapeAttributeValue, EscapesLongValues) {
  for (int escapedLength : {1023, 1024, 5000}) {
    // The '&' grows by 4 units and the '<' by 3, so a value 7 units short of escapedLength reaches
    // it exactly; the two quotes come on top.
    std::u16string value(static_cast<size_t>(escapedLength - 7), u'v');
    value[7] = u'&';
    value.back() = u'<';
    const std::string written = Written(kValue, value);
    ASSERT_EQ(static_cast<size_t>(escapedLength) + 2, written.size());
    EXPECT_EQ("\"vvvvvvv&amp;vvv", written.substr(0, 16));
    EXPECT_EQ("v&lt;\"", written.substr(written.size() - 6));
  }
}

TEST(EscapeAttributeValue, LengthBeyondAnIntThrows) {
  // One '"' (&quot;, 5 more units) in a value of INT_MAX - 5 units fits exactly.
  EXPECT_EQ(INT_MAX, LengthWithEscapes(INT_MAX - 5, 5));
  // Double quotes are used here, so the '"' is escaped too: 4 + 5 + 6 + 5 bytes for the four units
  // and 2 for the quotes give 22.
  EXPECT_EQ(22u, Written(kValue, u"<&\"\t").size());
  // The first sum is INT_MAX + 1. The last would wrap to a valid-looking 2147483631 in 32 bits, so
  // the sum has to be formed in a wider type before it is compared with INT_MAX.
  EXPECT_THROW(LengthWithEscapes(INT_MAX - 4, 5), std::bad_alloc);
  EXPECT_THROW(LengthWithEscapes(429496730, int64_t{5} * 429496730), std::bad_alloc);
  EXPECT_THROW(LengthWithEscapes(INT_MAX, int64_t{16} * INT_MAX), std::bad_alloc);
}

TEST(EscapeText, EscapesMarkupCharacters) {
  struct Case {
    std::u16string text;
    std::u16string out;
  };
  // Unlike in values, '>' is escaped in text, and tabs and line ends are stored as they are; '"'
  // is escaped although no quotes surround a text.
  const Case kCases[] = {
      {u"a>b", u"a&gt;b"},
      {u"a<b&c", u"a&lt;b&amp;c"},
      {u"'\t\n\r", u"'\t\n\r"},
      {u"say \"hi\"", u"say &quot;hi&quot;"},
      {u"<>&\"", u"&lt;&gt;&amp;&quot;"},
      {u"plain \u00E9", u"plain \u00E9"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Utf8(c.out), Written(kText, c.text)) << Utf8(c.text);
  }
}

// The writer's direct forms against WriteUtf8 of the plainly escaped strings: the same bytes and
// the same writes, from fills near the start and near the end of the buffer, for names, values and
// texts made of units that each rule treats differently.
TEST(EscapeWriters, MatchWriteUtf8OfTheEscapedStrings) {
  // The order matters: a plain round draws from the first ten units, and those at 2 to 7 fill the
  // open digit of the escape-like stretches. 0x7FF and 0x800 lie on either side of the step from
  // two to three UTF-8 bytes, and the surrogates may come unpaired.
  const char16_t kAlphabet[] = {u'a',  u'Z', u'_',  u'x',  u'0',   u'F',   u'e',   u'-',   u'.',
                                u':',  u' ', u'<',  u'>',  u'&',   u'"',   u'\'',  u'\t',  u'\n',
                                u'\r', 0xE9, 0x7FF, 0x800, 0x20AC, 0xD83D, 0xDE00, 0xFFFF, u'\0'};
  const int kAlphabetSize = sizeof(kAlphabet) / sizeof(kAlphabet[0]);
  std::mt19937 random(17);
  for (int round = 0; round < 1500; ++round) {
    std::u16string units;
    int length = round % 50 == 0 ? 6000 : static_cast<int>(random() % 24);
    bool plain = round % 4 == 1;  // only units that need no change in text and values
    for (int i = 0; i < length; ++i) {
      if (plain) {
        units += kAlphabet[random() % 10];
      } else if (random() % 6 == 0) {
        // Escape-like stretches, often enough to meet the name rules.
        units += u"_x00";
        // '0', 'F' and 'e' complete a hex number such as x00FA, while '_', 'x' and '-' spoil it,
        // so both sides of the name rule are met.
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
      // Zeroed because the bytes before the initial fill are handed on with the first flush and
      // compared as well.
      unsigned char directBytes[kOutputBufferCapacity] = {};
      unsigned char referenceBytes[kOutputBufferCapacity] = {};
      int directFill = initialFill;
      int referenceFill = initialFill;
      TEVUnicodeString out;
      char quote = 0;
      int ok = 1;
      if (form == 0) {
        ok &= WriteEncodedName(directBytes, directFill, kOutputBufferCapacity, input, direct);
        out = escape_reference::EncodeName(input);
      } else if (form == 1) {
        ok &= WriteAttributeValue(directBytes, directFill, kOutputBufferCapacity, input, direct);
        out = escape_reference::EscapeAttributeValue(input, quote);
        ok &= PutByte(referenceBytes, referenceFill, kOutputBufferCapacity,
                      static_cast<unsigned char>(quote), reference);
      } else {
        ok &= WriteEscapedText(directBytes, directFill, kOutputBufferCapacity, input, direct);
        out = escape_reference::EscapeText(input);
      }
      ok &= WriteUtf8(referenceBytes, referenceFill, kOutputBufferCapacity, out.ConvertToUCChar(),
                      out.GetLengthInChar(), reference);
      if (form == 1) {
        ok &= PutByte(referenceBytes, referenceFill, kOutputBufferCapacity,
                      static_cast<unsigned char>(quote), reference);
      }
      ASSERT_EQ(1, ok);
      SCOPED_TRACE("round " + std::to_string(round) + " form " + std::to_string(form));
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
        // A form that went on after the failed flush would store more bytes or write a second
        // time, which the empty fill and the single write rule out.
        EXPECT_EQ(0, result) << form << " " << initialFill;
        EXPECT_EQ(0, fill);
        EXPECT_EQ(1u, stream.writeSizes.size());
      }
    }
  }
}

}  // namespace
