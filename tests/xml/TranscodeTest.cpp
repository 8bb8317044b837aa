/*
 * Feeds the transcoder known byte strings and checks the encoding found, the UTF-8 or target bytes
 * made, and the status, place and message of each failure. Most tests walk a table of cases, and
 * the decoder tests send their input through DecodeInPieces, since cutting a document differently
 * must not change its result. NotOnThisSystem lets a case be left out where Windows has no
 * conversion for it. iconv and expat serve as independent judges for tables too large to write by
 * hand. The round-trip table is shared by a decoding and an encoding test, so each row must hold
 * in both directions.
 */
#include <expat.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include "platform/TEVLightXmlConfig.h"
#if !TEVLIGHTXML_WINDOWS
#  include <iconv.h>
#endif

#include <string>

#include "xml/TEVLightXmlTranscode.h"

// Who converts encodings here, as the transcoder's messages name it.
#if TEVLIGHTXML_WINDOWS
#  define kConverter "Windows"
#else
// A string literal in a macro, not a constant, because the expected messages below paste it
// between neighbouring literals at compile time.
#  define kConverter "iconv on this system"
#endif

namespace {

using Status = TEVLightXmlTranscodeStatus;
using Source = TEVLightXmlEncodingSource;

// An encoding the system has no conversion for: Windows lacks some that iconv has (GB18030
// under wine, the EBCDIC and ISO 646 variants). Said and left out there, never elsewhere.
bool NotOnThisSystem(const TEVLightXmlTranscodeResult& result, const std::string& what) {
#if TEVLIGHTXML_WINDOWS
  // Asks about this one status alone, so that a wrong conversion or a conflict still fails on
  // Windows.
  if (result.status == Status::kUnknownEncoding) {
    printf("not run here: %s (%s)\n", what.c_str(), result.message.c_str());
    return true;
  }
#else
  (void)result;
  (void)what;
#endif
  // Reached on every other system, where an unknown encoding therefore goes on to fail the
  // caller's own checks.
  return false;
}

// The size is given because these texts hold zero bytes: built from the pointer alone, the string
// for "\xFF\xFE<\0a\0" would end after three bytes.
std::string Bytes(const char* text, size_t size) { return std::string(text, size); }

// ASCII text in UTF-16 or UTF-32, after mark (which may be empty).
std::string Wide(const std::string& mark, const char* text, int width, bool bigEndian) {
  // Each character becomes width zero bytes with one of them overwritten, the last for big-endian
  // and the first for little-endian. '<' at width 2 gives 00 3C or 3C 00, and at width 4
  // big-endian 00 00 00 3C. Works for ASCII text alone, since one char fills one unit.
  std::string out = mark;
  for (const char* p = text; *p != '\0'; ++p) {
    std::string unit(static_cast<size_t>(width), '\0');
    unit[bigEndian ? unit.size() - 1 : 0] = *p;
    out += unit;
  }
  return out;
}

// The whole input in pieces cut at the given offsets, as a reader feeds it.
TEVLightXmlTranscodeResult DecodeInPieces(const std::string& input, const std::vector<size_t>& cuts,
                                          std::string* out,
                                          TEVLightXmlEncodingInfo* info = nullptr) {
  // Makes one more Feed call than there are cuts: 10 bytes with cuts {3, 7} go in as 3, 4 and 3
  // bytes, the final call marked as the last. Cuts must ascend and stay within the input, or to -
  // from wraps around. Equal cuts, or a cut at 0 or at the end, give an empty piece, which the
  // decoder must accept.
  TEVLightXmlDecoder decoder;
  out->clear();
  size_t from = 0;
  TEVLightXmlTranscodeResult result;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    const size_t to = i < cuts.size() ? cuts[i] : input.size();
    // Goes on feeding after a failure and keeps the last call's result, so callers see the first
    // failure because the decoder repeats it, as StopsAtItsFirstFailure checks.
    result = decoder.Feed(input.data() + from, to - from, i == cuts.size(), out);
    from = to;
  }
  if (info != nullptr)
    *info = decoder.Info();
  return result;
}

// Each row gives the encoding found and what it was found by. A mark counts before the pattern of
// the first bytes, that before the declaration, and UTF-8 is the default. The declaration's own
// fields are checked beside it, as the name written there (latin1) can differ from the encoding
// reported (ISO-8859-1).
TEST(TranscodeDetection, FindsTheEncodingByMarkPatternAndDeclaration) {
  struct Case {
    std::string input;
    const char* encoding;
    Source source;
    size_t markLength;
    const char* declared;
    const char* version;
    // 1 for yes, 0 for no, -1 where the declaration does not say or there is none.
    int standalone;
  };
  // Several rows guard against a near miss. "<?xml-stylesheet" starts like a declaration and is
  // none. FF FE 00 00 starts with the UTF-16LE mark, so the four-byte mark must be tried first or
  // UTF-32LE would be taken for UTF-16LE. The UTF-16 name under a big-endian mark is reported as
  // UTF-16BE, the order coming from the mark.
  const Case kCases[] = {
      {"", "UTF-8", Source::kDefault, 0, "", "", -1},
      {"<a/>", "UTF-8", Source::kDefault, 0, "", "", -1},
      {"<?xml-stylesheet href='s'?><a/>", "UTF-8", Source::kDefault, 0, "", "", -1},
      {"\xEF\xBB\xBF<a/>", "UTF-8", Source::kByteOrderMark, 3, "", "", -1},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a/>", "UTF-8", Source::kByteOrderMark, 3,
       "utf-8", "1.0", -1},
      {Bytes("\xFF\xFE<\0a\0/\0>\0", 10), "UTF-16LE", Source::kByteOrderMark, 2, "", "", -1},
      {Bytes("\xFE\xFF\0<\0a\0/\0>", 10), "UTF-16BE", Source::kByteOrderMark, 2, "", "", -1},
      {Wide("\xFE\xFF", "<?xml version='1.0' encoding='UTF-16'?>", 2, true), "UTF-16BE",
       Source::kByteOrderMark, 2, "UTF-16", "1.0", -1},
      {Bytes("\xFF\xFE\0\0<\0\0\0", 8), "UTF-32LE", Source::kByteOrderMark, 4, "", "", -1},
      {Bytes("\0\0\xFE\xFF\0\0\0<", 8), "UTF-32BE", Source::kByteOrderMark, 4, "", "", -1},
      {Wide("", "<?xml version='1.0'?>", 2, false), "UTF-16LE", Source::kBytePattern, 0, "", "1.0",
       -1},
      {Wide("", "<?xml encoding='UTF-16'?>", 2, true), "UTF-16BE", Source::kBytePattern, 0,
       "UTF-16", "", -1},
      {Bytes("<\0\0\0?\0\0\0", 8), "UTF-32LE", Source::kBytePattern, 0, "", "", -1},
      {Bytes("\0\0\0<\0\0\0?", 8), "UTF-32BE", Source::kBytePattern, 0, "", "", -1},
      {"<?xml version=\"1.0\" encoding='ISO-8859-1' standalone=\"yes\"?><a/>", "ISO-8859-1",
       Source::kDeclaration, 0, "ISO-8859-1", "1.0", 1},
      {"<?xml version='1.1'\n\tencoding = \"latin1\" standalone='no' ?><a/>", "ISO-8859-1",
       Source::kDeclaration, 0, "latin1", "1.1", 0},
      {"<?xml version='1.0' encoding='Shift_JIS'?><a/>", "Shift_JIS", Source::kDeclaration, 0,
       "Shift_JIS", "1.0", -1},
      {"<?xml version='1.0' encoding='us-ascii'?><a/>", "US-ASCII", Source::kDeclaration, 0,
       "us-ascii", "1.0", -1},
      {"<?xml version='1.0' encoding='ASMO-708'?><a/>", "ASMO-708", Source::kDeclaration, 0,
       "ASMO-708", "1.0", -1},
  };
  for (const Case& c : kCases) {
    TEVLightXmlEncodingInfo info;
    // The true says that no more bytes will come, so even the empty input must be decided here
    // instead of answered with kNeedMore.
    TEVLightXmlTranscodeResult result = TEVLightXmlDetectEncoding(
        reinterpret_cast<const unsigned char*>(c.input.data()), c.input.size(), true, &info);
    if (NotOnThisSystem(result, c.input))
      continue;
    ASSERT_TRUE(result.Ok()) << c.input << ": " << result.message;
    EXPECT_EQ(c.encoding, info.encoding) << c.input;
    EXPECT_EQ(c.source, info.source) << c.input;
    EXPECT_EQ(c.markLength, info.byteOrderMarkLength) << c.input;
    EXPECT_EQ(c.markLength != 0, info.byteOrderMark) << c.input;
    EXPECT_EQ(c.declared, info.declaration.encoding) << c.input;
    EXPECT_EQ(c.version, info.declaration.version) << c.input;
    EXPECT_EQ(c.standalone, info.declaration.standalone) << c.input;
  }
}

// Every row must fail before any output is made, with the exact message a user reads. The conflict
// rows set the declared name against the mark or the unit width seen in the bytes; the others name
// an encoding that is refused, unknown, misspelt or cut off.
TEST(TranscodeDetection, RefusesConflictsAndEncodingsInWhichMarkupHides) {
  struct Case {
    std::string input;
    Status status;
    const char* message;
  };
  const Case kCases[] = {
      {Wide("\xFF\xFE", "<?xml encoding='UTF-8'?>", 2, false), Status::kConflict,
       "the document begins with a UTF-16LE byte-order mark, but its declaration names encoding "
       "UTF-8"},
      {Wide("\xFF\xFE", "<?xml encoding='UTF-16BE'?>", 2, false), Status::kConflict,
       "the document begins with a UTF-16LE byte-order mark, but its declaration names encoding "
       "UTF-16BE"},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?>", Status::kConflict,
       "the document begins with a UTF-8 byte-order mark, but its declaration names encoding "
       "ISO-8859-1"},
      {Wide("", "<?xml encoding='UTF-8'?>", 2, false), Status::kConflict,
       "the document's first bytes are \"<?xml\" in UTF-16LE, but its declaration names encoding "
       "UTF-8"},
      // UTF-16 and UTF-32 begin with a byte-order mark or "<?xml" in their own units.
      {"<?xml version='1.0' encoding='UTF-16'?><a/>", Status::kConflict,
       "the document declares encoding UTF-16, but it begins without a byte-order mark and is "
       "written in single bytes: declare the encoding it is written in"},
      {"<?xml version='1.0' encoding='UTF-7'?><a/>", Status::kRefusedEncoding,
       "the document declares encoding UTF-7, a stateful encoding in which markup can hide: "
       "convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='ISO-2022-JP'?><a/>", Status::kRefusedEncoding,
       "the document declares encoding ISO-2022-JP, a stateful encoding in which markup can "
       "hide: convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='HZ-GB-2312'?><a/>", Status::kRefusedEncoding,
       "the document declares encoding HZ-GB-2312, a stateful encoding in which markup can hide: "
       "convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='IBM037'?><a/>", Status::kRefusedEncoding,
       "the document declares encoding IBM037, an EBCDIC encoding, in which markup characters "
       "are not their ASCII bytes: convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='CP1047'?><a/>", Status::kRefusedEncoding,
       "the document declares encoding CP1047, an EBCDIC encoding, in which markup characters "
       "are not their ASCII bytes: convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='NF_Z_62-010'?><a/>", Status::kRefusedEncoding,
       "the document declares encoding NF_Z_62-010, in which markup characters are not their "
       "ASCII bytes: convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='x-no-such-thing'?><a/>", Status::kUnknownEncoding,
       "the document declares encoding x-no-such-thing, which " kConverter
       " does not know: convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='UTF-8//TRANSLIT'?><a/>", Status::kBadDeclaration,
       "the document declares encoding UTF-8//TRANSLIT, which is not a possible encoding name"},
      {"\x4C\x6F\xA7\x94\x93\x40", Status::kRefusedEncoding,
       "the document begins with \"<?xm\" in EBCDIC, in which markup characters are not their "
       "ASCII bytes: convert it to UTF-8 first"},
      {Bytes("\0\0<\0\0\0?\0", 8), Status::kRefusedEncoding,
       "the document is in UCS-4 with an unusual byte order (2143 or 3412), which is not "
       "supported: convert it to UTF-8 first"},
      {"<?xml version='1.0' encoding='ISO-8859-1'", Status::kBadDeclaration,
       "the XML declaration does not end (no \"?>\" within its first 1024 characters)"},
  };
  for (const Case& c : kCases) {
    std::string out;
    TEVLightXmlTranscodeResult result = TEVLightXmlDecodeAll(c.input, &out, nullptr);
    // A row that expects kUnknownEncoding must still be compared on Windows, so only the other
    // rows may be left out for that status.
    if (c.status != Status::kUnknownEncoding && NotOnThisSystem(result, c.input))
      continue;
    EXPECT_EQ(c.status, result.status) << c.input;
    EXPECT_EQ(c.message, result.message) << c.input;
    // At the declaration's character at fault (the reader's tests say where); an encoding
    // refused from the first bytes alone has no position.
    const bool firstBytes = std::string(c.message).find("declar") == std::string::npos;
    // The message tells the two kinds apart: the EBCDIC and the UCS-4 row are the ones without
    // "declar" in theirs, and must have line and column 0. The others must have both set.
    EXPECT_EQ(firstBytes, result.line == 0) << c.input;
    EXPECT_EQ(firstBytes, result.column == 0) << c.input;
    EXPECT_EQ("", out) << c.input;
  }
}

// With false for the last piece, a start that could still become a declaration must ask for more
// instead of settling for UTF-8. The last head is a UTF-16LE mark and half of a '<': the mark is
// known, but whether a declaration follows is not.
TEST(TranscodeDetection, WaitsForTheBytesThatDecide) {
  const char* const kNotYet[] = {
      "", "<", "<?x", "<?xml", "<?xml version='1.0' encoding='IS", "\xFF\xFE<"};
  for (const char* head : kNotYet) {
    EXPECT_EQ(Status::kNeedMore,
              TEVLightXmlDetectEncoding(reinterpret_cast<const unsigned char*>(head), strlen(head),
                                        false, nullptr)
                  .status)
        << head;
  }
  // 1121 characters in all. It must fail although more input is announced, since no later byte
  // could bring its end within the limit.
  const std::string longDeclaration = "<?xml version='1.0'" + std::string(1100, ' ') + "?>";
  EXPECT_EQ(
      Status::kBadDeclaration,
      TEVLightXmlDetectEncoding(reinterpret_cast<const unsigned char*>(longDeclaration.data()),
                                longDeclaration.size(), false, nullptr)
          .status);
  // The declaration may take 1024 characters, "?>" included, and not one more.
  for (const auto& [spaces, status] :
       {std::pair<size_t, Status>{1003, Status::kOk}, {1004, Status::kBadDeclaration}}) {
    // 19 characters stand before the spaces and 2 after them: 1003 spaces make 19 + 1003 + 2 =
    // 1024, which passes, and 1004 make 1025, which fails.
    const std::string input = "<?xml version='1.0'" + std::string(spaces, ' ') + "?><a/>";
    std::string out;
    EXPECT_EQ(status, TEVLightXmlDecodeAll(input, &out, nullptr).status) << spaces;
  }
}

TEST(TranscodeNames, GivesTheNameToDeclare) {
  // An alias is replaced by the name to write in a declaration, whatever its case. A name that is
  // not known comes back exactly as given, as x-unknown does. The numbered ISO family is bounded:
  // iso8859-16 is rewritten, while iso8859-0 and iso8859-17 are left alone.
  const std::pair<const char*, const char*> kCases[] = {
      {"utf8", "UTF-8"},
      {"ascii", "US-ASCII"},
      {"ANSI_X3.4-1968", "US-ASCII"},
      {"latin1", "ISO-8859-1"},
      {"iso8859-1", "ISO-8859-1"},
      {"ISO_8859-1:1987", "ISO-8859-1"},
      {"iso-8859-15", "ISO-8859-15"},
      {"ISO-8859-12", "ISO-8859-12"},
      {"cp1252", "windows-1252"},
      {"WINDOWS-1251", "windows-1251"},
      {"sjis", "Shift_JIS"},
      {"cp932", "Windows-31J"},
      {"euc-jp", "EUC-JP"},
      {"gb18030", "GB18030"},
      {"big5", "Big5"},
      {"koi8-r", "KOI8-R"},
      {"iso8859-16", "ISO-8859-16"},
      {"utf-16le", "UTF-16LE"},
      {"x-unknown", "x-unknown"},
      {"iso_8859-12", "iso_8859-12"},
      {"iso8859-17", "iso8859-17"},
      {"iso8859-0", "iso8859-0"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.second, TEVLightXmlCanonicalEncodingName(c.first));
}

// The span holds offsets from the start of the text, so that a caller can replace the name or the
// whole attribute in place. Where nothing is found the span is not looked at.
TEST(TranscodeNames, FindsTheDeclaredEncodingAsDetectionReadsIt) {
  struct SpanCase {
    const char* text;
    bool found;
    // Offset of the word "encoding" itself. In the first row 19 characters and a space precede it,
    // giving 20.
    size_t name;
    // Offset of the first character inside the quotes: 20 + 8 for the word, 1 for '=' and 1 for
    // the quote make 30.
    size_t value;
    // Offset just past the closing quote, so the value is end - 1 - value long: 37 - 1 - 30 = 6
    // for latin1, and 17 - 1 - 16 = 0 for the empty one.
    size_t end;
  };
  // The rows not found each break one rule: the attribute lies outside the declaration, the word
  // is only the tail of another name, an earlier attribute has no value, the closing quote or both
  // quotes are missing, or the target is not exactly "<?xml". An unknown attribute with a value,
  // z='1', is stepped over.
  const SpanCase kCases[] = {
      {"<?xml version='1.0' encoding='latin1'?><a/>", true, 20, 30, 37},
      {"<?xml\tencoding = \"x\" ?>", true, 6, 18, 20},
      {"<?xml encoding=''?>", true, 6, 16, 17},
      {"<?xml version='1.0'?><a encoding='latin1'/>", false, 0, 0, 0},
      {"<?xml myencoding='latin1'?>", false, 0, 0, 0},
      {"<?xml version encoding='latin1'?>", false, 0, 0, 0},
      {"<?xml encoding='latin1?>", false, 0, 0, 0},
      {"<?xmlx encoding='latin1'?>", false, 0, 0, 0},
      {"<?xml", false, 0, 0, 0},
      {"<?xml z='1' encoding='x'?>", true, 12, 22, 24},
      {"<?xml encoding=abca?>", false, 0, 0, 0},
  };
  for (const SpanCase& c : kCases) {
    TEVLightXmlEncodingSpan span;
    // ASSERT, because the offsets below mean nothing if the answer itself is wrong.
    ASSERT_EQ(c.found, TEVLightXmlFindDeclaredEncoding(c.text, &span)) << c.text;
    if (!c.found)
      continue;
    EXPECT_EQ(c.name, span.name) << c.text;
    EXPECT_EQ(c.value, span.value) << c.text;
    EXPECT_EQ(c.end, span.end) << c.text;
  }
}

TEST(TranscodeNames, SortsNamesForEveryReaderOfADeclaration) {
  struct NameCase {
    const char* name;
    // Whether the name has the form of an encoding name at all: a letter first, no spaces or
    // slashes, at most 64 characters. It says nothing about whether the encoding exists.
    bool possible;
    // True for US-ASCII and its aliases too, since ASCII bytes are already UTF-8.
    bool utf8;
    // Bytes in a unit, 2 or 4, and 0 for an encoding written in single bytes or not known. "utf-1"
    // guards against taking the start of "utf-16" for the name.
    int width;
  };
  const NameCase kCases[] = {
      {"UTF-8", true, true, 0},
      {"Utf8", true, true, 0},
      {"utf_8", true, true, 0},
      {"US-ASCII", true, true, 0},
      {"ascii", true, true, 0},
      {"ANSI_X3.4-1968", true, true, 0},
      {"utf-16", true, false, 2},
      {"UTF16", true, false, 2},
      {"UTF-16LE", true, false, 2},
      {"ISO-10646-UCS-2", true, false, 2},
      {"utf-32be", true, false, 4},
      {"UCS-2", true, false, 2},
      {"ucs-4LE", true, false, 4},
      {"ISO_8859-1:1987", true, false, 0},
      {"AZaz09", true, false, 0},
      {"utf-1", true, false, 0},
      {"", false, false, 0},
      {"8859-1", false, false, 0},
      {"a-name-of-sixty-four-characters-in-all-0000000000000000000000064", true, false, 0},
      {"a-name-of-sixty-five-characters-in-all-00000000000000000000000065", false, false, 0},
      {"../etc", false, false, 0},
      {"latin 1", false, false, 0},
  };
  for (const NameCase& c : kCases) {
    EXPECT_EQ(c.possible, TEVLightXmlIsEncodingName(c.name)) << c.name;
    EXPECT_EQ(c.utf8, TEVLightXmlIsUtf8CompatibleName(c.name)) << c.name;
    EXPECT_EQ(c.width, TEVLightXmlWideEncodingWidth(c.name)) << c.name;
  }
}

// Known byte strings of each encoding and their UTF-8, both ways.
struct RoundTrip {
  // Must be the canonical spelling, because the decoder test compares it with the name that
  // detection reports as well as writing it into the declaration.
  const char* encoding;
  std::string bytes;  // the text in encoding
  std::string utf8;
};

// The rows mix character lengths so that cuts fall inside them. GB18030 has two four-byte
// characters and one of two: 94 39 FC 36 is U+1F600, 81 30 81 30 is U+0080 and D6 D0 is U+4E2D. In
// Shift_JIS the second bytes 7B and 41 are also ASCII '{' and 'A', so a converter that lost its
// place at a cut would show them as characters of their own.
const RoundTrip kRoundTrips[] = {
    {"ISO-8859-1", "caf\xE9 \xA0\xFF", "caf\xC3\xA9 \xC2\xA0\xC3\xBF"},
    {"windows-1252", "\x80 \x93x\x94", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
    {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"Shift_JIS", "\x93\xFA\x96\x7B<\x83\x41>", "\xE6\x97\xA5\xE6\x9C\xAC<\xE3\x82\xA2>"},
    {"GB18030", "\x94\x39\xFC\x36\x81\x30\x81\x30\xD6\xD0", "\xF0\x9F\x98\x80\xC2\x80\xE4\xB8\xAD"},
    {"EUC-JP", "\xC6\xFC\xCB\xDC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"Big5", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87"},
};

TEST(TranscodeDecoder, ConvertsDeclaredEncodingsAtEverySplit) {
  for (const RoundTrip& r : kRoundTrips) {
    const std::string declaration =
        std::string("<?xml version=\"1.0\" encoding=\"") + r.encoding + "\"?>";
    const std::string input = declaration + "<a>" + r.bytes + "</a>";
    // The declaration comes through as written: the output is UTF-8, yet it still names the
    // original encoding.
    const std::string expected = declaration + "<a>" + r.utf8 + "</a>";
    // Runs from 0 to the full size inclusive, so the first or the last piece is also tried empty.
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      std::string out;
      TEVLightXmlEncodingInfo info;
      TEVLightXmlTranscodeResult result = DecodeInPieces(input, {cut}, &out, &info);
      // Leaves the whole encoding, not just this cut: every other cut would fail the same way and
      // print the same line.
      if (NotOnThisSystem(result, r.encoding))
        break;
      ASSERT_TRUE(result.Ok()) << r.encoding << " cut " << cut << ": " << result.message;
      EXPECT_EQ(expected, out) << r.encoding << " cut " << cut;
      EXPECT_EQ(r.encoding, info.encoding);
    }
  }
}

// windows-1255 keeps a letter back for a point that may follow: the end passes it on.
TEST(TranscodeDecoder, PassesOnWhatIconvHeldBackAtTheEnd) {
  const std::string declaration = "<?xml version='1.0' encoding='windows-1255'?><a/>";
  // The upper bound is the size of the whole input, one byte more than the declaration. At that
  // cut the last Feed brings no bytes at all and must still give out the held letter, 0xE0, as D7
  // 90 (U+05D0).
  for (size_t cut = 0; cut <= declaration.size() + 1; ++cut) {
    std::string out;
    ASSERT_TRUE(DecodeInPieces(declaration + "\xE0", {cut}, &out).Ok()) << cut;
    EXPECT_EQ(declaration + "\xD7\x90", out) << cut;
  }
}

// iconv itself as the oracle for every byte of the single-byte encodings.
TEST(TranscodeDecoder, ReadsEveryByteAsIconvDoes) {
#if TEVLIGHTXML_WINDOWS
  GTEST_SKIP() << "no iconv on Windows to compare with";
#else
  // EUC-KR and GBK also have two-byte characters, so there a high byte is tried as the first half
  // of one, with the 'x' behind it as the second: GBK allows 0x78 in that place, EUC-KR does not.
  for (const char* encoding :
       {"ISO-8859-1", "ISO-8859-2", "ISO-8859-7", "ISO-8859-8", "ISO-8859-15", "windows-1250",
        "windows-1251", "windows-1252", "windows-1253", "windows-1255", "windows-1258", "KOI8-R",
        "KOI8-U", "CP437", "TIS-620", "EUC-KR", "GBK"}) {
    iconv_t cd = iconv_open("UTF-8", encoding);
    ASSERT_NE(reinterpret_cast<iconv_t>(-1), cd) << encoding;
    const std::string declaration =
        std::string("<?xml version='1.0' encoding='") + encoding + "'?><a>";
    for (int byte = 0x80; byte < 0x100; ++byte) {
      // The text after the byte matters: the direct iconv call below is not flushed, so it is the
      // 'x' that brings out a letter held back for a following point, as in windows-1255.
      const std::string input = declaration + static_cast<char>(byte) + "x</a>";
      // Null arguments put the descriptor back into its initial state, since it is used for all
      // 128 bytes and a failed conversion may leave something behind.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // The longest input here is 54 bytes, so its UTF-8 fits and a failure below comes from the
      // input, not from a full buffer.
      char buffer[256];
      char* in = const_cast<char*>(input.data());
      size_t inLeft = input.size();
      char* to = buffer;
      size_t toLeft = sizeof buffer;
      // Any other return is a count of inexact conversions and still a success; just (size_t)-1 is
      // a failure.
      const bool converts = iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<size_t>(-1);
      std::string out;
      TEVLightXmlTranscodeResult result = TEVLightXmlDecodeAll(input, &out, nullptr);
      EXPECT_EQ(converts, result.Ok()) << encoding << " " << byte << ": " << result.message;
      if (converts) {
        EXPECT_EQ(std::string(buffer, to), out) << encoding << " " << byte;
      } else {
        // On failure iconv leaves in at the start of the sequence it could not convert, which is
        // the offset the decoder has to report.
        EXPECT_EQ(static_cast<uint64_t>(in - input.data()), result.inputOffset)
            << encoding << " " << byte;
      }
    }
    iconv_close(cd);
  }
#endif
}

// The reverse of the decoder's table test, without a declaration: the encoder gets its target by
// name. The cuts fall inside UTF-8 sequences too, so the encoder has to keep an unfinished one
// from the first call to the second. A new encoder for each cut keeps the runs apart.
TEST(TranscodeEncoder, WritesEachEncodingBackAtEverySplit) {
  for (const RoundTrip& r : kRoundTrips) {
    for (size_t cut = 0; cut <= r.utf8.size(); ++cut) {
      TEVLightXmlEncoder encoder;
      const TEVLightXmlTranscodeResult opened = encoder.Open(r.encoding);
      if (NotOnThisSystem(opened, r.encoding))
        break;
      ASSERT_TRUE(opened.Ok()) << r.encoding;
      std::string out;
      EXPECT_TRUE(encoder.Encode(r.utf8.data(), cut, false, &out).Ok());
      // The true ends the text, so anything still held must be written or reported now.
      EXPECT_TRUE(encoder.Encode(r.utf8.data() + cut, r.utf8.size() - cut, true, &out).Ok());
      EXPECT_EQ(r.bytes, out) << r.encoding << " cut " << cut;
    }
  }
}

// The same five kinds of content in each input: ASCII, a two-byte and a four-byte UTF-8 character,
// and a mark that must not reach the output. In UTF-16 the last character is the surrogate pair
// D83D DE00, that is 0x10000 + (0x3D << 10) + 0x200 = U+1F600, so a cut may fall between its
// halves as well as inside a unit.
TEST(TranscodeDecoder, ReadsWideEncodingsAtEverySplitWithoutTheMark) {
  const std::string expected = "<a>\xC3\xA9\xF0\x9F\x98\x80</a>";
  const std::string kInputs[] = {
      Bytes("\xFF\xFE<\0a\0>\0\xE9\0\x3D\xD8\x00\xDE<\0/\0a\0>\0", 22),
      Bytes("\xFE\xFF\0<\0a\0>\0\xE9\xD8\x3D\xDE\x00\0<\0/\0a\0>", 22),
      Bytes("\xFF\xFE\0\0<\0\0\0a\0\0\0>\0\0\0\xE9\0\0\0\x00\xF6\x01\0<\0\0\0/\0\0\0a\0\0\0>\0\0\0",
            40),
      Bytes("\xEF\xBB\xBF<a>\xC3\xA9\xF0\x9F\x98\x80</a>", 16),
  };
  for (const std::string& input : kInputs) {
    for (size_t cut = 0; cut <= input.size(); ++cut) {
      // Three pieces, the middle one empty when second equals cut. A step of 3 shares no factor
      // with the unit sizes 2 and 4, so over the loop the second cut meets every position in a
      // unit.
      for (size_t second = cut; second <= input.size(); second += 3) {
        std::string out;
        TEVLightXmlTranscodeResult result = DecodeInPieces(input, {cut, second}, &out);
        ASSERT_TRUE(result.Ok()) << cut << "," << second << ": " << result.message;
        EXPECT_EQ(expected, out) << cut << "," << second;
      }
    }
  }
}

// One document that must fail, and the place where it must. Lines and columns count from 1, and a
// column is a character, not a byte: after "<a>", a two-byte and a three-byte character, the fault
// is in column 6.
struct Fault {
  std::string input;
  Status status;
  // Counts the bytes as they came in, a byte-order mark included.
  uint64_t inputOffset;
  // Counts the UTF-8 made before the fault, without the mark: a fault straight after a UTF-8 mark
  // and "<a>" is at input offset 6 and output offset 3. In the Shift_JIS row the two input bytes
  // 93 FA become three, so 45 in the input is 46 in the output.
  uint64_t outputOffset;
  uint64_t line;
  uint64_t column;
  const char* message;  // "" to check only the place
};

// The same failure wherever the pieces are cut: two pieces at every split, and byte by byte.
void ExpectFaultAtEverySplit(const Fault& f) {
  std::vector<std::vector<size_t>> splits;
  for (size_t cut = 0; cut <= f.input.size(); ++cut) splits.push_back({cut});
  std::vector<size_t> everyByte;
  // Offsets 1 to size - 1 cut the input into single bytes, with no empty piece at either end.
  for (size_t i = 1; i < f.input.size(); ++i) everyByte.push_back(i);
  splits.push_back(everyByte);
  for (const std::vector<size_t>& cuts : splits) {
    std::string out;
    TEVLightXmlTranscodeResult result = DecodeInPieces(f.input, cuts, &out);
    const std::string where = f.input + " in " + std::to_string(cuts.size() + 1) + " pieces";
    // A sequence that stops at the end of a piece may still be finished by the next, so kTruncated
    // must wait for the last piece, and an invalid sequence must be named in full even if its
    // bytes came in separate calls.
    EXPECT_EQ(f.status, result.status) << where << ": " << result.message;
    EXPECT_EQ(f.inputOffset, result.inputOffset) << where;
    EXPECT_EQ(f.outputOffset, result.outputOffset) << where;
    // Everything before the fault has been written and nothing after it, so a reader can use out
    // up to that point.
    EXPECT_EQ(f.outputOffset, out.size()) << where;
    EXPECT_EQ(f.line, result.line) << where;
    EXPECT_EQ(f.column, result.column) << where;
    if (*f.message != '\0') {
      EXPECT_EQ(f.message, result.message) << where;
    }
  }
}

TEST(TranscodeDecoder, NamesTheInvalidUtf8ByteAndWhereItIs) {
  // A message names the bytes that could still begin a sequence: F0 9F 98 before an 'A' is three
  // bytes, C0 just one. F4 90 is two, because F4 allows no second byte above 8F. The spoilt
  // sequences are split into several literals since 'A' is a hex digit and "\xF0A" would be read
  // as a single escape. ED A0 alone is plain invalid UTF-8; the third byte makes it the
  // three-plus-three form.
  const Fault kFaults[] = {
      {"<a>\ncaf\xE9</a>", Status::kInvalidUtf8, 7, 7, 2, 4,
       "byte 0xE9 at offset 7 (line 2, column 4) is not UTF-8, and the document declares no "
       "encoding (add encoding=\"ISO-8859-1\" if that is what it is)"},
      {"<a>\x93quoted\x94</a>", Status::kInvalidUtf8, 3, 3, 1, 4,
       "byte 0x93 at offset 3 (line 1, column 4) is not UTF-8, and the document declares no "
       "encoding (add encoding=\"windows-1252\" if that is what it is)"},
      {"\n<a>\xE9</a>", Status::kInvalidUtf8, 4, 4, 2, 4, ""},
      {"<a>\xA0</a>", Status::kInvalidUtf8, 3, 3, 1, 4,
       "byte 0xA0 at offset 3 (line 1, column 4) is not UTF-8, and the document declares no "
       "encoding (add encoding=\"ISO-8859-1\" if that is what it is)"},
      {"<?xml version='1.0' encoding='UTF-8'?>\r\n<a>\xC3\xA9\xE2\x82\xAC\xFF</a>",
       Status::kInvalidUtf8, 48, 48, 2, 6,
       "byte 0xFF at offset 48 (line 2, column 6) is not UTF-8, which the document declares"},
      {"\xEF\xBB\xBF<a>\xC0\xAF</a>", Status::kInvalidUtf8, 6, 3, 1, 4,
       "byte 0xC0 at offset 6 (line 1, column 4) is not UTF-8, which the document's byte-order "
       "mark announces"},
      {"<?xml version='1.0' encoding='US-ASCII'?><a>\xC3\xA9</a>", Status::kInvalidUtf8, 44, 44, 1,
       45,
       "byte 0xC3 at offset 44 (line 1, column 45) is not US-ASCII, which the document declares"},
      // Each position of a four-byte sequence spoilt in turn, then sequences out of range.
      {"<a>\r\rab"
       "A\x9F\x98\x80</a>",
       Status::kInvalidUtf8, 8, 8, 3, 4, ""},
      {"<a>\r\rab"
       "\xF0"
       "A\x98\x80</a>",
       Status::kInvalidUtf8, 7, 7, 3, 3, ""},
      {"<a>\r\rab"
       "\xF0\x9F"
       "A\x80</a>",
       Status::kInvalidUtf8, 7, 7, 3, 3, ""},
      {"<a>\r\rab"
       "\xF0\x9F\x98"
       "A</a>",
       Status::kInvalidUtf8, 7, 7, 3, 3,
       "bytes 0xF0 0x9F 0x98 at offset 7 (line 3, column 3) are not UTF-8, and the document "
       "declares no encoding (add encoding=\"ISO-8859-1\" if that is what it is)"},
      {"<a>\xE0\x80\x80</a>", Status::kInvalidUtf8, 3, 3, 1, 4, ""},
      {"<a>\xF0\x8F\xBF\xBF</a>", Status::kInvalidUtf8, 3, 3, 1, 4, ""},
      {"<a>\xF4\x90\x80\x80</a>", Status::kInvalidUtf8, 3, 3, 1, 4,
       "bytes 0xF4 0x90 at offset 3 (line 1, column 4) are not UTF-8, and the document declares "
       "no encoding (add encoding=\"ISO-8859-1\" if that is what it is)"},
      {"<a>\xF5\x80\x80\x80</a>", Status::kInvalidUtf8, 3, 3, 1, 4, ""},
      {"<a>\xED\xA0</a>", Status::kInvalidUtf8, 3, 3, 1, 4, ""},
      // The form of characters above U+FFFF that the core writer writes.
      {"<a>x\xED\xA0\xBD\xED\xB8\x80</a>", Status::kThreePlusThree, 4, 4, 1, 5,
       "bytes 0xED 0xA0 0xBD at offset 4 (line 1, column 5) are half of a character above "
       "U+FFFF in the three-plus-three form (each surrogate as a three-byte sequence), which "
       "standard UTF-8 does not allow; the forgiving reading (--forgiving in the tool) reads it"},
      // Cut by the end of the input.
      {"<a>\xE2\x82", Status::kTruncated, 3, 3, 1, 4,
       "the input ends inside a character: bytes 0xE2 0x82 at offset 3 (line 1, column 4) begin "
       "a UTF-8 sequence that does not finish"},
      {"<a>\xF0", Status::kTruncated, 3, 3, 1, 4,
       "the input ends inside a character: byte 0xF0 at offset 3 (line 1, column 4) begins a "
       "UTF-8 sequence that does not finish"},
      // Converted encodings: offsets in the input and in the UTF-8 made of it.
      {"<?xml version='1.0' encoding='Shift_JIS'?>\n\x93\xFA\x81\x20", Status::kInvalidBytes, 45,
       46, 2, 2,
       "byte 0x81 at offset 45 (line 2, column 2) is not valid Shift_JIS, which the document "
       "declares"},
      {"<?xml version='1.0' encoding='windows-1252'?>\n\x80\x81", Status::kInvalidBytes, 47, 49, 2,
       2,
       "byte 0x81 at offset 47 (line 2, column 2) is not valid windows-1252, which the document "
       "declares"},
      {Bytes("\xFF\xFE<\0a\0>\0\x00\xD8<\0", 12), Status::kInvalidBytes, 8, 3, 1, 4, ""},
      {Bytes("\xFF\xFE<\0a\0>\0\xE9", 9), Status::kTruncated, 8, 3, 1, 4,
       "the input ends inside a character: byte 0xE9 at offset 8 (line 1, column 4) begins a "
       "character of UTF-16LE that does not finish"},
  };
  for (const Fault& f : kFaults) ExpectFaultAtEverySplit(f);
}

// Follows one decoder through its states: undecided, decoding, failed. Once failed it keeps its
// first status and takes in nothing more, which lets a caller feed on and look at the result at
// the end.
TEST(TranscodeDecoder, StopsAtItsFirstFailure) {
  TEVLightXmlDecoder decoder;
  std::string out;
  // Three bytes could still begin a declaration, so they are held and nothing is written.
  EXPECT_TRUE(decoder.Feed("<?x", 3, false, &out).Ok());
  EXPECT_FALSE(decoder.Detected());
  EXPECT_EQ("", out);
  // The held bytes come out together with these: 3 + 21 = 24 bytes of output.
  EXPECT_TRUE(decoder.Feed("ml version='1.0'?><a>", 21, false, &out).Ok());
  EXPECT_TRUE(decoder.Detected());
  EXPECT_EQ("1.0", decoder.Info().declaration.version);
  EXPECT_EQ("<?xml version='1.0'?><a>", out);
  // The valid 'b' before the bad byte is still written, which makes 25.
  EXPECT_EQ(Status::kInvalidUtf8, decoder.Feed("b\xFF", 2, false, &out).status);
  // These bytes are valid by themselves, but must change neither the output nor the status.
  EXPECT_EQ(Status::kInvalidUtf8, decoder.Feed("</a>", 4, true, &out).status);
  EXPECT_EQ(Status::kInvalidUtf8, decoder.Result().status);
  EXPECT_EQ("<?xml version='1.0'?><a>b", out);
  EXPECT_EQ(25u, decoder.OutputBytes());
}

// expat as the oracle of what standard UTF-8 is: over strings of the bytes around the edges
// of the ranges, the valid prefix ends where expat finds its first invalid token.
TEST(TranscodeUtf8, ValidPrefixEndsWhereExpatStops) {
  // 80 and BF bound the continuation bytes; 8F, 90, 9F and A0 lie at the tighter limits for the
  // second byte after E0, ED, F0 and F4; C0, C1, F5 and FF begin nothing. 0x41 is the one ASCII
  // byte, so no markup arises and a parse error must come from the encoding.
  const unsigned char kAlphabet[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                     0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
  // A fixed seed gives the same strings on each run, so a round number printed on failure can be
  // found again.
  uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int length = 1 + round % 7;
    for (int i = 0; i < length; ++i) {
      // The product wraps modulo 2^32, which is defined for unsigned arithmetic. The index is
      // taken from the upper half because the low bits of such a generator repeat after short
      // periods.
      seed = seed * 1103515245u + 12345u;
      text.push_back(static_cast<char>(kAlphabet[(seed >> 16) % sizeof kAlphabet]));
    }
    const std::string document = "<a>" + text + "</a>";
    XML_Parser parser = XML_ParserCreate("UTF-8");
    const bool wellFormed =
        XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    // Has to be read before the parser is freed. The index counts from the start of the document,
    // "<a>" included, just as the prefix does.
    const long long expatStop = wellFormed ? -1 : XML_GetCurrentByteIndex(parser);
    XML_ParserFree(parser);
    const size_t prefix = TEVLightXmlValidUtf8Prefix(
        reinterpret_cast<const unsigned char*>(document.data()), document.size());
    const long long expected = wellFormed ? static_cast<long long>(document.size()) : expatStop;
    EXPECT_EQ(expected, static_cast<long long>(prefix)) << text.size() << " bytes";
    // Stops at the first mismatch, which would otherwise be followed by thousands more.
    if (HasFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

TEST(TranscodeUtf8, LongRunsAroundTheBlockEdges) {
  // Blocks of 16: the fault at each place in and around a block of ASCII.
  for (size_t at = 0; at < 40; ++at) {
    // Three blocks of 16, so places 0 to 39 cover two blocks fully and half of the third, with
    // ASCII left behind each.
    std::string text(48, 'x');
    // 0xE9 begins a three-byte sequence and an 'x' cannot continue it, so the valid part ends
    // exactly at this place.
    text[at] = '\xE9';
    EXPECT_EQ(at, TEVLightXmlValidUtf8Prefix(reinterpret_cast<const unsigned char*>(text.data()),
                                             text.size()));
    // One byte becomes three, so the text is 50 bytes and valid throughout. At place 14 the
    // sequence takes bytes 14, 15 and 16 and crosses a block edge, which must not be taken for a
    // fault.
    text.replace(at, 1, "\xE2\x82\xAC");
    EXPECT_EQ(text.size(), TEVLightXmlValidUtf8Prefix(
                               reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  }
}

// The document is built together with its expected place: line and column always describe the next
// character to be added. It ends in one bad byte, because a result carries a position where it has
// a failure to report.
TEST(TranscodeUtf8, CountsLinesAndColumnsAsTheCheckerDoes) {
  // Over long lines and many line ends, so that both the blocks and the bytes count.
  std::string document = "<a>";
  uint64_t line = 1;
  // The three characters of "<a>" are already behind it.
  uint64_t column = 4;
  const char* const kLineEnds[] = {"\n", "\r\n", "\r"};
  for (int i = 0; i < 60; ++i) {
    // Line i gets i characters, every fifth of them two bytes long but one column wide. No line
    // but the first has length 0, so a lone "\r" is always followed by a character and cannot join
    // a later "\n" into one line end.
    for (int k = 0; k < i; ++k) {
      document += k % 5 == 0 ? "\xD0\x96" : "x";
      ++column;
    }
    document += kLineEnds[i % 3];
    ++line;
    column = 1;
  }
  document += "x\xD0\x96y\xE9";
  column += 3;
  // Every cut, so that each line end falls at each place of a block.
  for (size_t cut = 0; cut <= document.size(); ++cut) {
    std::string out;
    // A cut between "\r" and "\n" must still count one line end, so the decoder has to remember
    // the "\r" from the piece before.
    TEVLightXmlTranscodeResult result = DecodeInPieces(document, {cut}, &out);
    EXPECT_EQ(line, result.line) << cut;
    EXPECT_EQ(column, result.column) << cut;
    EXPECT_EQ(document.size() - 1, result.inputOffset) << cut;
  }
}

TEST(TranscodeEncoder, KnowsWhichCharactersEachEncodingHas) {
  struct Case {
    const char* encoding;
    char32_t c;
    bool has;
  };
  // The refusals come from different causes: a character the encoding lacks, a code with no
  // character (0x81, where windows-1252 has a gap), a lone surrogate, which is not a character
  // even for UTF-16, and a value beyond U+10FFFF.
  const Case kCases[] = {
      {"ISO-8859-1", U'A', true},     {"ISO-8859-1", 0xE9, true},     {"ISO-8859-1", 0x20AC, false},
      {"ISO-8859-1", 0x1F600, false}, {"windows-1252", 0x20AC, true}, {"windows-1252", 0x81, false},
      {"Shift_JIS", 0x65E5, true},    {"Shift_JIS", 0xE9, false},     {"KOI8-R", 0x0416, true},
      {"KOI8-R", 0xE9, false},        {"GB18030", 0x1F600, true},     {"US-ASCII", 0x7F, true},
      {"US-ASCII", 0xE9, false},      {"UTF-8", 0x10FFFF, true},      {"UTF-16", 0x1F600, true},
      {"UTF-16", 0xD800, false},      {"UTF-8", 0x110000, false},
  };
  for (const Case& c : kCases) {
    TEVLightXmlEncoder encoder;
    const TEVLightXmlTranscodeResult opened = encoder.Open(c.encoding);
    if (NotOnThisSystem(opened, c.encoding))
      continue;
    ASSERT_TRUE(opened.Ok()) << c.encoding;
    EXPECT_EQ(c.has, encoder.CanEncode(c.c)) << c.encoding << " " << static_cast<uint32_t>(c.c);
    // Asked again because an answer kept from the first call must agree with it.
    EXPECT_EQ(c.has, encoder.CanEncode(c.c)) << "remembered: " << c.encoding;
  }
  TEVLightXmlEncoder closed;
  // With no target opened the answer is no, even for ASCII.
  EXPECT_FALSE(closed.CanEncode(U'A'));
}

// A name without a byte order, utf-16 or utf-32, is written little-endian behind a mark, while
// UTF-16BE states its order and gets none: 16 bytes for eight characters, against 18 with the
// mark.
TEST(TranscodeEncoder, NamesTheTargetAndWritesItsMark) {
  struct Case {
    const char* asked;
    const char* name;
    std::string bytes;  // of "<a>\u00E9</a>"
  };
  const Case kCases[] = {
      {"latin1", "ISO-8859-1", "<a>\xE9</a>"},
      {"cp1252", "windows-1252", "<a>\xE9</a>"},
      {"utf8", "UTF-8", "<a>\xC3\xA9</a>"},
      {"utf-16", "UTF-16", Bytes("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18)},
      {"UTF-16BE", "UTF-16BE", Bytes("\0<\0a\0>\0\xE9\0<\0/\0a\0>", 16)},
      {"utf-32", "UTF-32", Bytes("\xFF\xFE\0\0<\0\0\0\xE9\0\0\0", 12)},
  };
  for (const Case& c : kCases) {
    TEVLightXmlEncoder encoder;
    ASSERT_TRUE(encoder.Open(c.asked).Ok()) << c.asked;
    EXPECT_EQ(c.name, encoder.Name());
    // The UTF-32 row uses this shorter text: a four-byte mark and two characters of four bytes
    // make its 12.
    const std::string text = std::string(c.name) == "UTF-32" ? "<\xC3\xA9" : "<a>\xC3\xA9</a>";
    std::string out;
    EXPECT_TRUE(TEVLightXmlEncodeAll(text, c.asked, &out).Ok()) << c.asked;
    EXPECT_EQ(c.bytes, out) << c.asked;
    // What was written reads back as the text.
    std::string back;
    // Reading back needs the declaration: without it the latin1 bytes would be taken for UTF-8,
    // and UTF-16BE, which has no mark, is recognised by its "<?xml".
    const std::string declared =
        std::string("<?xml version='1.0' encoding='") + encoder.Name() + "'?>";
    std::string withDeclaration;
    ASSERT_TRUE(TEVLightXmlEncodeAll(declared + text, c.asked, &withDeclaration).Ok());
    TEVLightXmlTranscodeResult read = TEVLightXmlDecodeAll(withDeclaration, &back, nullptr);
    EXPECT_TRUE(read.Ok()) << c.asked << ": " << read.message;
    EXPECT_EQ(declared + text, back) << c.asked;
  }
}

// Two kinds of failure: a character the target lacks, found while writing and placed by its byte
// offset in the UTF-8 text, and a target that cannot be opened. The second kind has an empty text,
// so the name alone must be enough to fail, at offset 0.
TEST(TranscodeEncoder, RefusesWhatItCannotWrite) {
  struct Case {
    const char* encoding;
    const char* text;
    Status status;
    uint64_t inputOffset;
    const char* message;
  };
  const Case kCases[] = {
      {"ISO-8859-1", "<a>\xE2\x82\xAC</a>", Status::kUnencodable, 3,
       "the character U+20AC at byte 3 of the text cannot be written in ISO-8859-1"},
      {"KOI8-R", "<a>\xF0\x9F\x98\x80</a>", Status::kUnencodable, 3,
       "the character U+1F600 at byte 3 of the text cannot be written in KOI8-R"},
      {"US-ASCII", "<a>\xC3\xA9</a>", Status::kUnencodable, 3,
       "a character that is not ASCII (byte 0xC3) at byte 3 of the text cannot be written in "
       "US-ASCII"},
      {"UCS-2", "", Status::kRefusedEncoding, 0,
       "the encoding UCS-2 is not written: choose UTF-16 or UTF-32 (or UTF-8)"},
      {"UTF-7", "", Status::kRefusedEncoding, 0,
       "the output encoding UTF-7, a stateful encoding in which markup can hide: write UTF-8 "
       "instead"},
      {"IBM037", "", Status::kRefusedEncoding, 0,
       "the output encoding IBM037, an EBCDIC encoding, in which markup characters are not their "
       "ASCII bytes: write UTF-8 instead"},
      {"x-no-such-thing", "", Status::kUnknownEncoding, 0,
       "the output encoding x-no-such-thing, which " kConverter
       " does not know: write UTF-8 instead"},
  };
  for (const Case& c : kCases) {
    std::string out;
    TEVLightXmlTranscodeResult result = TEVLightXmlEncodeAll(c.text, c.encoding, &out);
    EXPECT_EQ(c.status, result.status) << c.encoding;
    EXPECT_EQ(c.inputOffset, result.inputOffset) << c.encoding;
    EXPECT_EQ(c.message, result.message) << c.encoding;
  }
}

// Every corpus file reads through unchanged, whatever the pieces.
TEST(TranscodeDecoder, CorpusFilesPassThroughUnchanged) {
  for (const char* name : {"base.xml", "freedesktop.org.xml", "requests-logo.svg"}) {
    const std::string path = std::string(TEVLIGHTXML_CORPUS_DIR) + "/" + name;
    // Binary mode, or Windows would turn "\r\n" into "\n" before the decoder saw it.
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
      GTEST_SKIP() << "no corpus at " << TEVLIGHTXML_CORPUS_DIR;
    std::string input;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) input.append(buffer, got);
    fclose(file);
    std::vector<size_t> cuts;
    // Cuts at 65535, 131072 and 196609: one byte before a multiple of 64 KiB, on one, then one
    // after, so each cut shifts against the power of two.
    for (size_t at = 65535; at < input.size(); at += 65537) cuts.push_back(at);
    std::string out;
    TEVLightXmlTranscodeResult result = DecodeInPieces(input, cuts, &out);
    EXPECT_TRUE(result.Ok()) << name << ": " << result.message;
    // Holds for files in UTF-8 without a byte-order mark, as the decoder drops the mark and
    // converts the rest. Compared inside EXPECT_TRUE so that a failure does not print two whole
    // files.
    EXPECT_TRUE(out == input) << name;
  }
}

}  // namespace
