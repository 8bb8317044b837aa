/*
 * Feeds byte strings in several encodings to the loader and checks the text that comes out, the
 * encoding reported, and the status and message when conversion fails. Loads without options go to
 * the XML reader and loads with Forgiving() to the other parser, so the choice of call decides
 * whose rules a case tests. Results are compared as UTF-8 through the node view and, where
 * surrogate pairs matter, as UTF-16 units through Units(). The last test drives the converting
 * input by hand: Open, then Read until it returns nothing more, with Stop in between.
 */
#include <string>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "Utf16Text.h"
#include "gtest/gtest.h"

namespace {

// The library's forgiving parser, whose own behaviour these cases are about.
TEVLightXmlLoadOptions Forgiving() {
  TEVLightXmlLoadOptions options;
  options.forgiving = true;
  return options;
}

// The value's UTF-16 units, to see surrogate pairs as the tree holds them.
std::u16string Units(const TEVUnicodeString& text) {
  // The length counts UTF-16 units, so U+1F600 shows up as the two units D83D and DE00, and a lost
  // half or a '?' fails the comparison.
  return std::u16string(text.ConvertToUCChar(), static_cast<size_t>(text.GetLengthInChar()));
}

struct EncodingCase {
  const char* what;
  std::string bytes;
  const char* encoding;  // as the result reports it
};

TEST(CompanionEncoding, ConvertsToUtf8OnTheWayIn) {
  // The declaration names UTF-16 without a byte order, so the LE or BE in the result has to come
  // from the mark or, without one, from how the first bytes are laid out.
  const std::u16string doc =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a t=\"\u00E9\u20AC\">"
      u"caf\u00E9 \U0001F600</a>";
  const EncodingCase cases[] = {
      {"UTF-16LE with mark", Utf16(doc, false, true), "UTF-16LE"},
      {"UTF-16BE with mark", Utf16(doc, true, true), "UTF-16BE"},
      {"UTF-16LE without mark", Utf16(doc, false, false), "UTF-16LE"},
      {"UTF-16BE without mark", Utf16(doc, true, false), "UTF-16BE"},
      {"UTF-8 with mark",
       "\xEF\xBB\xBF<a t=\"\xC3\xA9\xE2\x82\xAC\">caf\xC3\xA9 \xF0\x9F\x98\x80</a>", "UTF-8"},
      {"UTF-8 declared",
       "<?xml version='1.0' encoding='utf-8'?><a t=\"\xC3\xA9\xE2\x82\xAC\">caf\xC3\xA9 "
       "\xF0\x9F\x98\x80</a>",
       "UTF-8"},
  };
  for (const EncodingCase& c : cases) {
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(c.bytes);
    ASSERT_TRUE(loaded) << c.what << ": " << loaded.Message();
    EXPECT_EQ(c.encoding, loaded.Encoding()) << c.what;
    // A missing attribute becomes "?" and fails as a plain mismatch; value() would throw instead.
    EXPECT_EQ("\xC3\xA9\xE2\x82\xAC", loaded.Root().Attribute("t").value_or("?")) << c.what;
    EXPECT_EQ("caf\xC3\xA9 \xF0\x9F\x98\x80", loaded.Root().Text()) << c.what;
    // The character above U+FFFF is the surrogate pair, not '?'.
    EXPECT_EQ(u"caf\u00E9 \U0001F600", Units(loaded.Root().Element().GetValue())) << c.what;
  }
}

// The name reported is the declaration's own spelling: latin1 stays latin1 and does not become
// ISO-8859-1. In each row the bytes E9 74 E9 must turn into C3 A9 74 C3 A9, so one expected text
// serves the whole table.
TEST(CompanionEncoding, ReadsTheEncodingTheDeclarationNames) {
  const EncodingCase cases[] = {
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"\xE9\">\xE9t\xE9</a>",
       "ISO-8859-1"},
      {"windows-1252, apostrophes",
       "<?xml version='1.0' encoding='windows-1252' ?><a t='\x80'>\xE9t\xE9</a>", "windows-1252"},
      {"spaces around =", "<?xml version=\"1.0\" encoding = \"latin1\"?><a t=\"x\">\xE9t\xE9</a>",
       "latin1"},
  };
  for (const EncodingCase& c : cases) {
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(c.bytes, Forgiving());
    ASSERT_TRUE(loaded) << c.what << ": " << loaded.Message();
    EXPECT_EQ(c.encoding, loaded.Encoding()) << c.what;
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", loaded.Root().Text()) << c.what;
  }
  // Taken by index, so the windows-1252 row has to stay second. Byte 80 is the euro sign there but
  // a control character in ISO-8859-1, which tells the two conversions apart.
  EXPECT_EQ("\xE2\x82\xAC",
            TEVLightXmlLoadText(cases[1].bytes, Forgiving()).Root().Attribute("t").value());
}

// One index runs through the three arrays, so a new case needs an entry at the same place in each.
// The encoding column is blank because this loop does not read it. The cut character row has 18
// bytes of UTF-16 (the mark and eight units) and then a 19th byte, which is half a unit.
TEST(CompanionEncoding, UnconvertibleInputIsAClearError) {
  const EncodingCase cases[] = {
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"klingon-8\"?><a/>", ""},
      {"not a name", "<?xml version=\"1.0\" encoding=\"../../etc\"?><a/>", ""},
      {"invalid bytes", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a>\xFF\xFF</a>", ""},
      {"cut character", Utf16(u"<a>x</a>", false, true) + "<", ""},
      {"mark and declaration disagree",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", ""},
  };
  const TEVLightXmlLoadStatus expected[] = {
      TEVLightXmlLoadStatus::kUnsupportedEncoding, TEVLightXmlLoadStatus::kUnsupportedEncoding,
      TEVLightXmlLoadStatus::kBadEncoding, TEVLightXmlLoadStatus::kBadEncoding,
      TEVLightXmlLoadStatus::kBadEncoding};
  // The offset counts from zero: the EUC-JP declaration takes 39 bytes and <a> three more, so the
  // first FF stands at 42.
  const char* messages[] = {
      "<text>: the encoding klingon-8 cannot be converted",
      "<text>: the declaration names an unknown encoding",
      "<text>: bytes that are not valid EUC-JP at offset 42",
      "<text>: the input ends inside a character of UTF-16LE",
      "<text>: a UTF-8 byte-order mark, but the declaration names ISO-8859-1",
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(cases[i].bytes, Forgiving());
    EXPECT_FALSE(loaded) << cases[i].what;
    EXPECT_EQ(expected[i], loaded.Status()) << cases[i].what;
    EXPECT_EQ(messages[i], loaded.Message()) << cases[i].what;
  }
}

// The forgiving input reads a document that declares a wide encoding in single bytes as the
// UTF-8 it evidently is; the XML reader refuses it and says why.
TEST(CompanionEncoding, MislabelledWideEncodingReadsAsUtf8) {
  for (const char* name : {"UTF-16", "utf-16le", "UTF-32BE", "UCS-2", "ucs-4"}) {
    const std::string mislabelled =
        std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?><a>\xC3\xA9</a>";
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(mislabelled, Forgiving());
    ASSERT_TRUE(loaded) << name << ": " << loaded.Message();
    EXPECT_EQ("UTF-8", loaded.Encoding()) << name;
    EXPECT_EQ("\xC3\xA9", loaded.Root().Text()) << name;
    TEVLightXmlLoadResult refused = TEVLightXmlLoadText(mislabelled);
    EXPECT_EQ(TEVLightXmlLoadStatus::kBadEncoding, refused.Status()) << name;
    // The refusal has to quote the name as the declaration spells it, lower case included.
    EXPECT_NE(std::string::npos, refused.Message().find(name)) << refused.Message();
  }
}

// Large enough for several of the layer's chunks, with multi-unit characters across their
// boundaries, converted and not.
TEST(CompanionEncoding, LongDocumentsSurviveChunkBoundaries) {
  std::u16string text;
  // The 70000 steps add 10000 surrogate pairs and 60000 two-character strings: 140000 units in
  // UTF-16, 220000 bytes in UTF-8. Mixing characters of four, two and one bytes shifts where they
  // fall against a chunk's end.
  for (int i = 0; i < 70000; ++i) text += (i % 7 == 0) ? u"\U0001F600" : u"\u00E9x";
  const std::u16string doc = u"<a>" + text + u"</a>";
  std::string utf8;
  for (size_t i = 0; i < doc.size(); ++i) {
    char32_t cp = doc[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // The ++i takes the low surrogate too, so the loop relies on pairs being complete. For D83D
      // DE00 the sum is 10000 + (3D << 10) + 200 = 1F600 in hex, written as F0 9F 98 80.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (doc[++i] - 0xDC00);
      utf8 += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 63)),
               static_cast<char>(0x80 | ((cp >> 6) & 63)), static_cast<char>(0x80 | (cp & 63))};
    } else if (cp >= 0x80) {
      // Two bytes reach no further than U+07FF. That is enough because U+00E9, which gives C3 A9,
      // is the one character of this text that comes here; a three-byte character would need a
      // branch of its own.
      utf8 += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 63))};
    } else {
      utf8 += static_cast<char>(cp);
    }
  }
  for (const std::string& bytes : {utf8, Utf16(doc, false, true), Utf16(doc, true, true)}) {
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(bytes);
    ASSERT_TRUE(loaded) << loaded.Message();
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of 140000 units.
    EXPECT_TRUE(Units(loaded.Root().Element().GetValue()) == text) << loaded.Encoding();
  }
}

// The input reads its source once: a second Open is refused, and so is a source that cannot
// be read. Stopped, it hands over what it has already converted and nothing more.
TEST(CompanionEncoding, InputOpensOnceAndEndsWhenStopped) {
  const TEVLightXmlSource kUnreadable[] = {TEVLightXmlSource::Path("/nonexistent/a.xml"),
                                           TEVLightXmlSource::Stdio(nullptr),
                                           TEVLightXmlSource::Descriptor(-1)};
  for (const TEVLightXmlSource& source : kUnreadable) {
    TEVLightXmlConvertingInput unreadable(source);
    EXPECT_EQ(0, unreadable.Open());
    EXPECT_NE(TEVLightXmlLoadStatus::kOk, unreadable.Status());
  }
  std::string document = "<log>";
  while (document.size() < 300000) document += "<line/>";
  document += "</log>";
  TEVLightXmlConvertingInput input(TEVLightXmlSource::Text(document));
  ASSERT_EQ(1, input.Open());
  EXPECT_EQ(0, input.Open());
  std::vector<unsigned char> buffer(4096);
  ASSERT_EQ(4096, input.Read(buffer.data(), 4096));
  input.Stop();
  long long total = 4096;
  for (int got; (got = input.Read(buffer.data(), 4096)) > 0;) total += got;
  // The document is 300010 bytes long, so a smaller total shows that Stop cut the reading short.
  // The count of delivered bytes includes the 4096 read before the stop, and being stopped is not
  // reported as an error.
  EXPECT_LT(total, static_cast<long long>(document.size()));
  EXPECT_EQ(static_cast<uint64_t>(total), input.DeliveredBytes());
  EXPECT_EQ(TEVLightXmlLoadStatus::kOk, input.Status());
}

}  // namespace
