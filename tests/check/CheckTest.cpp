/*
 * Runs the checker on small documents and compares what it reports with tables of expected kinds,
 * positions and wording. Most tests go through CheckText, which fills a report from a string, then
 * pick a finding with FirstOfKind and print the whole report through Describe when a comparison
 * fails. Further tests call the line counting, the quoting and the shape tree directly, or run the
 * parse with and without the checker's observer and compare the two outcomes. Tests share constant
 * tables but no mutable state, so they can run in any order. The corpus tests read real files from
 * a configured directory and are skipped where it does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TEVLightXmlCheck.h"
#include "TEVLightXmlParser.h"
#include "check/TEVLightXmlCheckDepartures.h"
#include "check/TEVLightXmlCheckFindings.h"
#include "check/TEVLightXmlCheckPositions.h"
#include "check/TEVLightXmlCheckQuote.h"
#include "check/TEVLightXmlCheckShape.h"
#include "parser/TEVLightXmlParse.h"

using namespace TEVLightXmlInternal;

namespace {

// The document goes in by pointer and size, so zero bytes inside a std::string reach the checker,
// which the UTF-16 cases need. A cap of 1000 is far above what the small documents yield, so by
// default a finding missing from the report was not made at all. Check's own result is dropped;
// tests that care about the parse read parseResult from the report.
TEVLightXmlCheckReport CheckText(const std::string& text, size_t cap = 1000) {
  TEVLightXmlChecker checker;
  checker.SetMaxFindings(cap);
  TEVLightXmlCheckReport report;
  checker.Check(reinterpret_cast<const unsigned char*>(text.data()), text.size(), report);
  return report;
}

std::string Describe(const TEVLightXmlCheckReport& report) {
  std::string out;
  for (const TEVLightXmlCheckFinding& f : report.findings) {
    out += std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
           TEVLightXmlCheckKindName(f.kind) + " " + f.message + "\n";
  }
  return out;
}

// The pointer leads into the report's own vector, so the report must outlive it. Callers keep the
// report in a local variable; where a temporary report is passed, the pointer is compared with
// null within the same expression and then dropped.
const TEVLightXmlCheckFinding* FirstOfKind(const TEVLightXmlCheckReport& report,
                                           TEVLightXmlCheckKind kind) {
  for (const TEVLightXmlCheckFinding& f : report.findings) {
    if (f.kind == kind)
      return &f;
  }
  return nullptr;
}

// Lines and columns count from 1, and a column counts characters. In "<a>\n<!-- it's -->\n</a>"
// the second line reads '<' 1, '!' 2, '-' 3 and 4, a space 5, 'i' 6, 't' 7, so the apostrophe is
// expected at 2, 8. The document is a std::string because one case holds zero bytes, which a C
// string would cut short. The name also becomes part of the test's name.
struct FindingCase {
  const char* name;
  std::string document;
  TEVLightXmlCheckKind kind;
  long long line;
  long long column;
};

// One small document per kind of finding, and where the finding must point.
const FindingCase kFindingCases[] = {
    {"apostrophe in comment fails the parse", "<a>\n<!-- it's -->\n</a>",
     kTEVLightXmlCheckParseFails, 2, 8},
    {"apostrophe in comment swallows markup", "<a><!-- it's --><b/><!-- it's --></a>",
     kTEVLightXmlCheckQuoteInMarkup, 1, 11},
    {"quote in processing instruction", "<a><?pi \"x?><b/><?pi \" ?></a>",
     kTEVLightXmlCheckQuoteInMarkup, 1, 11},
    {"processing instruction ended by '>'", "<?pi a > b ?><a/>", kTEVLightXmlCheckMarkupEnd, 1, 8},
    {"comment too short for the parser", "<a><!-->x --></a>", kTEVLightXmlCheckMarkupEnd, 1, 4},
    {"attribute default in the DOCTYPE", "<!DOCTYPE a [\n<!ATTLIST a x CDATA \"1\">\n]>\n<a/>",
     kTEVLightXmlCheckDtdDefault, 2, 1},
    {"fixed attribute in the DOCTYPE's own text",
     "<!DOCTYPE a [ <!ATTLIST a x CDATA #FIXED 'v'> ]><a/>", kTEVLightXmlCheckDtdDefault, 1, 15},
    {"entity declared", "<!DOCTYPE a [\n  <!ENTITY e \"x\">\n]>\n<a>&e;</a>",
     kTEVLightXmlCheckEntityDeclared, 2, 3},
    {"entity reference kept", "<!DOCTYPE a [\n  <!ENTITY e \"x\">\n]>\n<a>&e;</a>",
     kTEVLightXmlCheckReference, 4, 4},
    {"apostrophe entity kept", "<a>it&apos;s</a>", kTEVLightXmlCheckReference, 1, 6},
    {"character reference in text kept", "<a>x&#10;y</a>", kTEVLightXmlCheckReference, 1, 5},
    {"decimal reference in attribute kept", "<a t=\"&#65;\"/>", kTEVLightXmlCheckReference, 1, 7},
    {"second text run dropped", "<a>x<b/>y</a>", kTEVLightXmlCheckTextDropped, 1, 9},
    {"text after a comment dropped", "<a>x<!-- c -->\n  y</a>", kTEVLightXmlCheckTextDropped, 2, 3},
    {"text outside the root", "<a/>\ntext", kTEVLightXmlCheckTextOutsideRoot, 2, 1},
    {"text before the root", "hello <a/>", kTEVLightXmlCheckTextOutsideRoot, 1, 1},
    {"empty attribute value", "<a x=\"\"/>", kTEVLightXmlCheckEmptyAttribute, 1, 4},
    {"attributes without white space", "<a x=\"1\"y=\"2\"/>", kTEVLightXmlCheckAttributeLost, 1, 9},
    {"name without '='", "<a b x=\"1\"/>", kTEVLightXmlCheckAttributeLost, 1, 4},
    {"unquoted value", "<a x=1>t</a>", kTEVLightXmlCheckAttributeLost, 1, 4},
    {"end tag of another name", "<a><b>x</c></a>", kTEVLightXmlCheckEndTagMismatch, 1, 8},
    {"end tag with nothing open", "<a/></b>", kTEVLightXmlCheckStrayEndTag, 1, 5},
    {"CDATA section", "<a>\n  <![CDATA[x < y]]></a>", kTEVLightXmlCheckCData, 2, 3},
    {"tab in an attribute value", "<a x=\"1\t2\"/>", kTEVLightXmlCheckAttributeSpace, 1, 8},
    {"line feed in an attribute value", "<a\n x=\"1\n2\"/>", kTEVLightXmlCheckAttributeSpace, 2, 6},
    {"carriage return in text", "<a>x\r\ny</a>", kTEVLightXmlCheckCarriageReturn, 1, 5},
    {"character above U+FFFF", "<a>x\xF0\x9F\x98\x80</a>", kTEVLightXmlCheckAboveBmp, 1, 5},
    {"escape in an element name", "<a_x0041_/>", kTEVLightXmlCheckNameEscape, 1, 2},
    {"escape in an attribute name", "<a b_x0041_=\"1\"/>", kTEVLightXmlCheckNameEscape, 1, 4},
    {"another encoding declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>caf\xE9</a>",
     kTEVLightXmlCheckEncoding, 1, 31},
    {"encoding unknown to the XML check", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>",
     kTEVLightXmlCheckNotChecked, 1, 31},
    {"UTF-16 byte-order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10), kTEVLightXmlCheckUtf16, 1,
     1},
    {"XML 1.1", "<?xml version=\"1.1\"?><a/>", kTEVLightXmlCheckXml11, 1, 16},
    {"stray continuation byte", "<a>x\x80</a>", kTEVLightXmlCheckInvalidUtf8, 1, 5},
    {"lead byte swallows '<'", "<a>\n\xC3<b/></a>", kTEVLightXmlCheckInvalidUtf8, 2, 1},
    {"overlong form", "<a>\xC0\xAF</a>", kTEVLightXmlCheckInvalidUtf8, 1, 4},
    {"sequence cut by the end", "<a/>\xE2\x82", kTEVLightXmlCheckInvalidUtf8, 1, 5},
    {"elements open at the end", "<a>\n<b>\n<c>", kTEVLightXmlCheckUnclosed, 3, 4},
    {"root open at the end", "<a>x", kTEVLightXmlCheckUnclosed, 1, 5},
    {"several top-level elements", "<a/>\n<b/>", kTEVLightXmlCheckSeveralRoots, 2, 1},
    {"quote left open in a tag", "<a>\n<b t=\"x>\n</a>", kTEVLightXmlCheckParseFails, 2, 6},
    {"input ends inside a tag", "<a><b", kTEVLightXmlCheckParseFails, 1, 4},
    {"no element where XML has one", "<!-- ' --><a/><!-- ' -->", kTEVLightXmlCheckNoElement, 1, 1},
    // The XML reader points at the name of a mismatched end tag.
    {"not well-formed", "<a>\n  <b></c>\n</a>", kTEVLightXmlCheckXmlError, 2, 8},
    // ... and, as expat does, at the character after a bare '&'.
    {"bare ampersand", "<a t=\"x & y\"/>", kTEVLightXmlCheckXmlError, 1, 10},
};

// Shown by name in test reports (the struct's raw bytes hold padding).
void PrintTo(const FindingCase& c, std::ostream* out) { *out << c.name; }

class FindingTest : public ::testing::TestWithParam<FindingCase> {};

// Only the first finding of the expected kind is looked at, so a document may yield others beside
// it. The two entity cases use this: they share one document, and one asks for the declaration at
// 2, 3 while the other asks for the reference at 4, 4.
TEST_P(FindingTest, PointsAtTheConstruct) {
  const FindingCase& c = GetParam();
  const TEVLightXmlCheckReport report = CheckText(c.document);
  const TEVLightXmlCheckFinding* f = FirstOfKind(report, c.kind);
  ASSERT_NE(nullptr, f) << Describe(report);
  EXPECT_EQ(c.line, f->line) << Describe(report);
  EXPECT_EQ(c.column, f->column) << Describe(report);
  EXPECT_FALSE(f->message.empty());
  // The case documents hold no byte 0x01, so one in a message could only be left over from the way
  // the checker put the message together.
  EXPECT_EQ(f->message.find('\x01'), std::string::npos) << f->message;
  // The counters cover findings that the cap leaves out as well, so this sum equals the list's
  // size only because the cap is not reached here.
  EXPECT_EQ(report.errors + report.warnings, static_cast<long long>(report.findings.size()));
}

// A new row in the table becomes a test of its own without further code. Test names must be
// unique, so two rows may not differ in punctuation alone: after the replacement below they would
// get the same name.
INSTANTIATE_TEST_SUITE_P(Kinds, FindingTest, ::testing::ValuesIn(kFindingCases),
                         [](const ::testing::TestParamInfo<FindingCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p != '\0'; ++p) {
                             const char c = *p;
                             // Googletest accepts only letters, digits and underscores in a
                             // parameter's name. "name without '='" therefore becomes
                             // "name_without____", the blank, both quotes and the equals sign each
                             // turning into one underscore.
                             const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                               (c >= '0' && c <= '9');
                             name += keep ? c : '_';
                           }
                           return name;
                         });

// Documents the parse reads exactly as XML does: no finding at all.
const char* const kFaithful[] = {
    "<a/>",
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a x=\"1\">\n  <b>t &amp; u</b>\n  <c/>\n</a>\n",
    "<a>&lt;&gt;&amp;&quot;</a>",
    "\xEF\xBB\xBF<a>caf\xC3\xA9</a>",
    "<!-- c --><a/><!-- d -->\n",
    "<?pi x?><a><?pi y?></a>",
    "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>",
    "<!DOCTYPE a [\n<!ELEMENT a (#PCDATA)>\n<!ATTLIST a x CDATA #IMPLIED>\n]>\n<a>t</a>",
    "<a x='1' y=\"2\" z = \"3\" />",
    "<a t=\"&lt;&amp;&quot;&#xA;\">x</a>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>plain</a>",
    "<a>\n\t<b>it's \"quoted\" &gt; fine</b>\n</a>",
};

// An empty list of findings could also come from a check that got nowhere, so the XML pass must
// call the document well-formed and the parse must return 1 as well.
TEST(FaithfulDocumentTest, GetsNoFinding) {
  for (const char* document : kFaithful) {
    const TEVLightXmlCheckReport report = CheckText(document);
    EXPECT_TRUE(report.findings.empty()) << document << "\n" << Describe(report);
    EXPECT_TRUE(report.wellFormed) << document;
    EXPECT_EQ(1, report.parseResult) << document;
  }
}

// Findings whose whole message matters: what the parse kept and how XML reads it.
TEST(CheckMessageTest, SaysWhatXmlMakesOfTheConstruct) {
  const struct {
    const char* document;
    TEVLightXmlCheckKind kind;
    const char* message;
  } kCases[] = {
      {"<a>&apos;</a>", kTEVLightXmlCheckReference,
       "reference &apos; kept as written; XML reads it as an apostrophe"},
      {"<a t=\"&#xe9;\"/>", kTEVLightXmlCheckReference,
       "reference &#xe9; kept as written; XML reads it as the character it numbers"},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", kTEVLightXmlCheckReference,
       "reference &e; kept as written; XML reads it as the entity's text from the DOCTYPE"},
      {"<a>&nbsp;</a>", kTEVLightXmlCheckReference,
       "reference &nbsp; kept as written; XML reads it as an entity's text (undefined unless a "
       "DTD declares it)"},
      {"<a>\n<b>\n<c>", kTEVLightXmlCheckUnclosed,
       "the input ends with 3 elements open (the innermost <c>, opened at line 3, column 1): all "
       "but the root are missing from the tree"},
      {"<a>\n<b>", kTEVLightXmlCheckUnclosed,
       "the input ends with 2 elements open (the innermost <b>, opened at line 2, column 1): all "
       "but the root are missing from the tree"},
      {"<r>x</r>\n<a>", kTEVLightXmlCheckUnclosed,
       "the input ends before the root element <a> (opened at line 2, column 1) is closed: kept "
       "as read"},
      {"<a t=\"1\n2\"/>", kTEVLightXmlCheckAttributeSpace,
       "a literal line feed in the value of 't': kept; XML reads it as a space"},
      {"<a t=\"1\r2\"/>", kTEVLightXmlCheckAttributeSpace,
       "a literal carriage return in the value of 't': kept; XML reads it as a space"},
      {"<a t=\"1\t2\"/>", kTEVLightXmlCheckAttributeSpace,
       "a literal tab in the value of 't': kept; XML reads it as a space"},
      {"<a>x\ry</a><!-- \r -->", kTEVLightXmlCheckCarriageReturn,
       "carriage return in text: kept as it stands, where XML reads CR LF and CR as a line feed"},
      {"<a>x\ry<b>\r</b><c>\r</c></a>", kTEVLightXmlCheckCarriageReturn,
       "carriage return in text: kept as it stands, where XML reads CR LF and CR as a line feed "
       "(3 text runs hold one; only the first is shown)"},
      {"<a><!-- \" --><!-- \" --></a>", kTEVLightXmlCheckQuoteInMarkup,
       "a quotation mark in a comment: this parser tracks quotes in comments, so the comment runs "
       "on past its end (at line 1, column 11) and the markup up to a later quote is lost"},
      {"<a>\n<!-- ' -->", kTEVLightXmlCheckParseFails,
       "an apostrophe in the comment from line 2, column 1: this parser tracks quotes in comments "
       "too, this one is never closed, so the parse fails and nothing is read"},
      {"<a t=\"x>", kTEVLightXmlCheckParseFails,
       "a quotation mark never closed in the tag from line 1, column 1: the tag never ends, so the "
       "parse fails and nothing is read"},
      {"<a><![CDATA[x]]></a>", kTEVLightXmlCheckCData,
       "CDATA section: its content is passed over as markup and lost"},
      {"<a><![CDATA[x>y]]></a>", kTEVLightXmlCheckCData,
       "CDATA section: this parser ends it at the first '>', so its content up to there is lost "
       "and the rest is read as text"},
      {"<a>x<b/>y</a>z", kTEVLightXmlCheckTextOutsideRoot,
       "text \"z\" outside the root element dropped"},
      {"<a>x<b>y", kTEVLightXmlCheckTextDropped, "text \"y\" at the end of the input dropped"},
      {"<a>x", kTEVLightXmlCheckUnclosed,
       "the input ends before the root element <a> (opened at line 1, column 1) is closed: kept "
       "as read"},
      {"<a/></b >", kTEVLightXmlCheckStrayEndTag, "end tag </b> with no element open: ignored"},
      {"<!DOCTYPE a [<!ATTLIST  a x CDATA '1'>]><a/>", kTEVLightXmlCheckDtdDefault,
       "the DOCTYPE gives attributes of <a> default values: XML adds them where they are missing, "
       "this parser does not"},
      {"<!DOCTYPE a [<!ENTITY\te 'x'>]><a/>", kTEVLightXmlCheckEntityDeclared,
       "entity 'e' declared in the DOCTYPE: this parser does not expand it, references &e; are "
       "kept as written"},
      // Quotations are cut after 40 units.
      {"<a>x<b/>0123456789012345678901234567890123456789</a>", kTEVLightXmlCheckTextDropped,
       "text \"0123456789012345678901234567890123456789\" dropped: an element keeps only its "
       "first text run (text after a child, a comment or a processing instruction is lost)"},
      {"<a>x<b/>0123456789012345678901234567890123456789X</a>", kTEVLightXmlCheckTextDropped,
       "text \"0123456789012345678901234567890123456789...\" dropped: an element keeps only its "
       "first text run (text after a child, a comment or a processing instruction is lost)"},
      // A character above U+FFFF in the writer's form reads back whole and is quoted as it is.
      {"<a>x<b/>\xED\xA0\xBD\xED\xB8\x80</a>", kTEVLightXmlCheckTextDropped,
       "text \"\xF0\x9F\x98\x80\" dropped: an element keeps only its first text run (text after a "
       "child, a comment or a processing instruction is lost)"},
  };
  // Messages are compared whole, so a change of wording in the checker has to be repeated in the
  // table. Only the first finding of the kind counts: in the case with carriage returns in three
  // text runs, the one finding's message carries the number of runs.
  for (const auto& c : kCases) {
    const TEVLightXmlCheckReport report = CheckText(c.document);
    const TEVLightXmlCheckFinding* f = FirstOfKind(report, c.kind);
    ASSERT_NE(nullptr, f) << c.document << "\n" << Describe(report);
    EXPECT_EQ(c.message, f->message) << c.document;
  }
}

// Only '&', a name or '#' and digits, and ';' make a reference XML resolves; the parse's own
// escapes stand for what XML reads too.
TEST(CheckMessageTest, TakesOnlyReferencesForReferences) {
  // The first two documents hold the escapes that the parse decodes itself, in text and in
  // attribute values, the hexadecimal ones in both letter cases. The other four each break the
  // form in one way: no name at all, a blank after '&', a blank inside the name, and a second '&'
  // before any ';'.
  const char* const kNoReference[] = {
      "<a>&lt;&gt;&amp;&quot;</a>",
      "<a t=\"&#x9;&#xA;&#xD;&#xa;&#xd;\"/>",
      "<a>&;</a>",
      "<a>& b;</a>",
      "<a>&b c;</a>",
      "<a>&b&amp;</a>",
  };
  // A name of more than 63 units is not taken for one.
  const std::string name63(63, 'n');
  // Both sides of the length limit: 63 letters between '&' and ';' still count as a reference, and
  // the next check adds one letter, making 64, which does not.
  EXPECT_NE(nullptr, FirstOfKind(CheckText("<a>&" + name63 + ";</a>"), kTEVLightXmlCheckReference));
  EXPECT_EQ(nullptr,
            FirstOfKind(CheckText("<a>&" + name63 + "n;</a>"), kTEVLightXmlCheckReference));
  for (const char* document : kNoReference) {
    const TEVLightXmlCheckReport report = CheckText(document);
    EXPECT_EQ(nullptr, FirstOfKind(report, kTEVLightXmlCheckReference)) << document << "\n"
                                                                        << Describe(report);
  }
  // In text the attribute forms are not read: XML resolves them, the parse keeps them.
  const TEVLightXmlCheckReport report = CheckText("<!DOCTYPE a [<!ENTITY c 'x'>]><a>&#x9;&c;</a>");
  // Collects the columns of every reference finding instead of the first, because the document
  // holds two and both must be reported, in document order.
  std::vector<long long> columns;
  for (const TEVLightXmlCheckFinding& f : report.findings) {
    if (f.kind == kTEVLightXmlCheckReference)
      columns.push_back(f.column);
  }
  // The DOCTYPE takes 30 characters (13 up to and including '[', 15 for the entity declaration, 2
  // for "]>") and "<a>" takes 3, so "&#x9;" starts at column 34. It is 5 characters long, which
  // puts "&c;" at 39.
  EXPECT_EQ((std::vector<long long>{34, 39}), columns) << Describe(report);
}

// UTF-16 is told by a byte-order mark or by a '<' in either byte order; anything shorter or
// otherwise is read as the UTF-8 it may be.
TEST(CheckEncodingTest, TellsUtf16WithOrWithoutAMark) {
  // Without a mark, the first four bytes must hold '<' and a second character with their zero
  // bytes in the same half: "\0<\0a" and "<\0a\0" pass, while "\0<a\0" and "<a\0\0" do not. Two or
  // three bytes are too few. A mark needs both of its bytes, so FE FE and FF FF are not taken for
  // one. The explicit lengths keep the zero bytes in the strings.
  const struct {
    std::string document;
    bool utf16;
  } kCases[] = {
      {std::string("\xFE\xFF\0<", 4), true},   {std::string("\xFF\xFE<\0", 4), true},
      {std::string("\0<\0a", 4), true},        {std::string("<\0a\0", 4), true},
      {std::string("<\0", 2), false},          {std::string("\0<\0", 3), false},
      {std::string("\0<a\0", 4), false},       {std::string("<\0a", 3), false},
      {std::string("<a\0\0", 4), false},       {std::string("\xFE\xFE<a/>", 6), false},
      {std::string("\xFF\xFF<a/>", 6), false}, {"<a/>", false},
  };
  for (const auto& c : kCases) {
    const TEVLightXmlCheckReport report = CheckText(c.document);
    const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckUtf16);
    // The size is printed rather than the text, since these documents hold zero bytes and read
    // badly in a failure message.
    EXPECT_EQ(c.utf16, f != nullptr) << c.document.size() << "\n" << Describe(report);
    if (f != nullptr) {
      // The finding concerns the document as a whole, so it stands at the very first byte, and it
      // counts as an error, not a warning.
      EXPECT_EQ(0, f->byteOffset);
      EXPECT_EQ(kTEVLightXmlCheckError, f->severity);
    }
  }
}

// A line ends at LF, CR LF or CR, as editors count them; a CR at the very end ends one too.
TEST(CheckPositionTest, EndsLinesAtLfCrLfAndCr) {
  const struct {
    const char* document;
    long long line;
    long long column;
  } kCases[] = {
      {"<r/>\n<b/>", 2, 1},     {"<r/>\r\n<b/>", 2, 1},   {"<r/>\r<b/>", 2, 1},
      {"<r/>\n\r<b/>", 3, 1},   {"<r/>\r\r\n<b/>", 3, 1}, {"<r/>\r\n\r\n <b/>", 3, 2},
      {"<r/>\n\n\n<b/>", 4, 1}, {"<r/> \t <b/>", 1, 8},
  };
  for (const auto& c : kCases) {
    const TEVLightXmlCheckReport report = CheckText(c.document);
    const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckSeveralRoots);
    ASSERT_NE(nullptr, f) << c.document << "\n" << Describe(report);
    EXPECT_EQ(c.line, f->line) << c.document;
    EXPECT_EQ(c.column, f->column) << c.document;
  }
  const TEVLightXmlCheckReport atEnd = CheckText("<a>x\r");
  const TEVLightXmlCheckFinding* f = FirstOfKind(atEnd, kTEVLightXmlCheckUnclosed);
  ASSERT_NE(nullptr, f) << Describe(atEnd);
  EXPECT_EQ(2, f->line);
  EXPECT_EQ(1, f->column);
  EXPECT_EQ(5, f->byteOffset);
}

// Every offset of a mixture of line ends and multi-byte characters, asked all at once, against
// a byte-by-byte count: the LF of a CR LF stands on the line it ends, after the CR.
TEST(CheckPositionTest, PlacesEveryOffsetAsAByteByByteCount) {
  const std::string pieces[] = {"a", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\t"};
  std::string text;
  for (int i = 0; i < 300; ++i) text += pieces[(i * 5 + i / 4) % 7];
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  // The list starts with -1 and runs to one past the text's size, so both out-of-range sides are
  // asked too. The loop below expects -1 to get the place of offset 0, and size + 1 to get the
  // place of the end.
  std::vector<long long> offsets = {-1};
  for (size_t at = 0; at <= text.size() + 1; ++at) offsets.push_back(static_cast<long long>(at));
  const std::vector<TEVLightXmlLineColumn> found = BytesToLines(bytes, text.size(), offsets);
  ASSERT_EQ(offsets.size(), found.size());
  long long line = 1;
  long long column = 1;
  for (size_t k = 0; k < offsets.size(); ++k) {
    const size_t at = offsets[k] < 0 ? 0 : static_cast<size_t>(offsets[k]);
    if (k > 1 && at <= text.size()) {
      const unsigned char c = bytes[at - 1];
      // A CR ends a line unless an LF follows; the pair's line then ends at the LF. Comparing at
      // with the size first keeps the look at the next byte inside the text when the CR is the
      // last one.
      if (c == '\n' || (c == '\r' && (at == text.size() || bytes[at] != '\n'))) {
        ++line;
        column = 1;
      } else if ((c & 0xC0) != 0x80) {
        // Continuation bytes (binary 10xxxxxx) add no column, so a character is counted at its
        // lead byte. For "a" followed by the three-byte euro sign, offset 1 is column 2 and
        // offsets 2, 3 and 4 are all column 3.
        ++column;
      }
    }
    ASSERT_EQ(line, found[k].line) << offsets[k];
    ASSERT_EQ(column, found[k].column) << offsets[k];
  }
}

// The byte offset of a finding the parse places by units, wherever multi-byte characters stand
// before it: the document's own bytes say where the construct is.
TEST(CheckPositionTest, CountsUnitsAsThePartDecodes) {
  // Characters of one, two and three bytes, mixed with 'x' in runs of 0 to 19 characters, so that
  // the bytes counted differ from the units counted by a growing amount and the markup starts at
  // many different offsets.
  const char* const kCharacters[] = {"e", "\xC3\xA9", "\xE2\x82\xAC"};
  for (const char* character : kCharacters) {
    for (int count = 0; count < 20; ++count) {
      std::string run;
      for (int i = 0; i < count; ++i) run += i % 3 == 1 ? "x" : character;
      // The run stands both before and after <b/>. The 'y' makes sure that there is text to drop
      // even when the run is empty: "<a>t<b/>y</a>" has <b/> at offset 4, so the dropped text is
      // expected at 8.
      const std::string document = "<a>t" + run + "<b/>" + run + "y</a>";
      const TEVLightXmlCheckReport report = CheckText(document);
      const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckTextDropped);
      ASSERT_NE(nullptr, f) << document << "\n" << Describe(report);
      EXPECT_EQ(static_cast<long long>(document.find("<b/>") + 4), f->byteOffset) << document;
    }
  }
}

// Every finding of a document, in order, with where it points: for constructs whose findings
// depend on what else the document holds.
TEST(CheckReportTest, FindsWhatTheDocumentHolds) {
  // An empty expectation means no finding at all. After a DOCTYPE's declarations "]>" alone gives
  // none, but with an 'x' behind it the text finding starts at the ']' in column 30, not at the
  // 'x' in column 32. In "<?\?>" the backslash keeps the source from spelling a trigraph; the
  // document itself holds two plain question marks.
  const struct {
    const char* document;
    const char* findings;
  } kCases[] = {
      {"<!DOCTYPE a [<!ENTITY e \"x\"><!ATTLIST a b CDATA \"d\">]><a/>",
       "1:14 entity-declared\n1:29 dtd-default\n"},
      {"<!DOCTYPE a [<!ENTITY % p \"x\"><!ATTLIST a b CDATA #IMPLIED>]><a/>", ""},
      {"<!DOCTYPE a [\n<!ELEMENT a ANY>\n]>\n<a/>", ""},
      {"<!DOCTYPE a [\n<!ELEMENT a ANY>\n] >\n<a/>", ""},
      {"<!DOCTYPE a [<!ELEMENT a ANY>]>x<a/>", "1:30 text-outside-root\n1:33 xml-error\n"},
      {"<!DOCTYPE a [\n<!ELEMENT a ANY>\n]>  x<a/>", "3:1 text-outside-root\n3:6 xml-error\n"},
      {"<?xml version = '1.1'?><a/>", "1:18 xml-1.1\n"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>", ""},
      {"<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>plain</a>", ""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", "1:31 encoding\n"},
      {"<?xmlfoo version='1.1'?><a/>", ""},
      {"<a x=\"1\" y/>", "1:10 attribute-lost\n1:11 xml-error\n"},
      {"<a x=\"1\"\ty=\"2\"\n/>", ""},
      {"<a x=\"1\" y = 'b' />", ""},
      {"<a_x0041_>t</a_x0041_>", "1:2 name-escape\n"},
      {"<aa>t</a_x0061_>", "1:8 xml-error\n"},
      {"<a>t</b_x0061_>", "1:5 end-tag-mismatch\n1:7 xml-error\n"},
      {"<!-- c -->", "1:11 xml-error\n"},
      {"<a><?\?></a>", "1:6 xml-error\n"},
      {"<?xml version=x1.1x?><a/>", "1:15 xml-error\n"},
      {"<a><![CDATA[]]></a>", ""},
      {"<a/><!-- ' -->", "1:10 parse-fails\n"},
      {"<a><b x=\"\" /><c x=\"\"/></a></d>",
       "1:7 empty-attribute\n1:17 empty-attribute\n1:27 stray-end-tag\n1:28 xml-error\n"},
  };
  for (const auto& c : kCases) {
    const TEVLightXmlCheckReport report = CheckText(c.document);
    // The whole list is compared as one string, so a finding too many, one too few or a changed
    // order fails. One construct can be reported by both passes at different places: in the last
    // case the end tag </d> is stray at column 27, where it starts, and an XML error at 28, where
    // its name does.
    std::string found;
    for (const TEVLightXmlCheckFinding& f : report.findings) {
      found += std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
               TEVLightXmlCheckKindName(f.kind) + "\n";
    }
    EXPECT_EQ(c.findings, found) << c.document << "\n" << Describe(report);
  }
}

// The parse reads no element where XML has one, or where XML could not tell; where XML has no
// root either, its own error says so.
TEST(CheckReportTest, SaysNoElementOnlyWhereXmlDisagrees) {
  // In the first two cases the apostrophes of the two comments pair up, and the <a/> between them
  // is passed over. The second declares an encoding that the XML pass does not check, so nothing
  // contradicts the parse, yet the finding is still expected. The UTF-16 case gets its own finding
  // instead of this one.
  const struct {
    std::string document;
    bool noElement;
  } kCases[] = {
      {"<!-- ' --><a/><!-- ' -->", true},
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><!-- ' --><a/><!-- ' -->", true},
      {"<!-- c -->", false},
      {"text", false},
      {std::string("\xFF\xFE<\0!\0-\0-\0 \0-\0-\0>\0", 18), false},
  };
  for (const auto& c : kCases) {
    const TEVLightXmlCheckReport report = CheckText(c.document);
    const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckNoElement);
    EXPECT_EQ(c.noElement, f != nullptr) << c.document << "\n" << Describe(report);
  }
}

// Errors pass the cap, each counted once; what the cap leaves out is counted.
TEST(CheckReportTest, KeepsErrorsBeyondTheCap) {
  // The document yields three warnings (two empty attributes and the stray end tag) and one XML
  // error. With a cap of 1 the first warning fills the list, the other two are only counted as
  // omitted, and the error is added all the same: 2 findings kept, 2 omitted, 4 counted.
  const TEVLightXmlCheckReport report = CheckText("<a><b x=\"\" /><c x=\"\"/></a></d>", 1);
  ASSERT_EQ(2u, report.findings.size()) << Describe(report);
  EXPECT_EQ(kTEVLightXmlCheckEmptyAttribute, report.findings[0].kind);
  EXPECT_EQ(kTEVLightXmlCheckXmlError, report.findings[1].kind);
  EXPECT_EQ(1, report.errors);
  EXPECT_EQ(3, report.warnings);
  EXPECT_EQ(2, report.omitted);
  EXPECT_TRUE(report.xmlChecked);
  EXPECT_FALSE(report.wellFormed);
}

TEST(CheckReportTest, NamesEveryKind) {
  const struct {
    TEVLightXmlCheckKind kind;
    const char* name;
    TEVLightXmlCheckSeverity severity;
  } kCases[] = {
      {kTEVLightXmlCheckXmlError, "xml-error", kTEVLightXmlCheckError},
      {kTEVLightXmlCheckParseFails, "parse-fails", kTEVLightXmlCheckError},
      {kTEVLightXmlCheckNoElement, "no-element", kTEVLightXmlCheckError},
      {kTEVLightXmlCheckUtf16, "utf-16", kTEVLightXmlCheckError},
      {kTEVLightXmlCheckNotChecked, "not-checked", kTEVLightXmlCheckWarning},
      {kTEVLightXmlCheckAboveBmp, "above-u+ffff", kTEVLightXmlCheckWarning},
      {kTEVLightXmlCheckSeveralRoots, "several-roots", kTEVLightXmlCheckWarning},
  };
  for (const auto& c : kCases) {
    // Compares the characters of the two names; EXPECT_EQ on C strings would compare their
    // addresses.
    EXPECT_STREQ(c.name, TEVLightXmlCheckKindName(c.kind));
    EXPECT_EQ(c.severity, SeverityOf(c.kind)) << c.name;
  }
}

// Quotations show what could hide or forge the text around them as escapes, and bytes that
// standard UTF-8 does not allow as bytes.
TEST(QuotationTest, ShowsHiddenCharactersAndBadBytesEscaped) {
  // Most rows put a value just inside a limit next to one just outside it. U+009F is escaped and
  // U+00A0 is not; U+202A to U+202E and U+2066 to U+2069 are escaped while their neighbours stay.
  // For broken UTF-8 every byte is shown on its own: E0 9F BF is an overlong form, E0 A0 80 the
  // first valid one after it, and ED A0 80 would be a surrogate. The '(' after a lone C3 is not
  // swallowed.
  const struct {
    const char* text;
    const char* shown;
  } kCases[] = {
      {"a\nb\r\tc ~", "a\\nb\\r\\tc ~"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"\xC2\x80\xC2\x85\xC2\x9F\xC2\xA0", "\\u0080\\u0085\\u009F\xC2\xA0"},
      {"\xE2\x80\xA9\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF",
       "\xE2\x80\xA9\\u202A\\u202E\xE2\x80\xAF"},
      {"\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA",
       "\xE2\x81\xA5\\u2066\\u2069\xE2\x81\xAA"},
      {"\xC0\x80\xC1\xBF\xC2\xBF", "\\xC0\\x80\\xC1\\xBF\xC2\xBF"},
      {"\xE0\x9F\xBF\xE0\xA0\x80", "\\xE0\\x9F\\xBF\xE0\xA0\x80"},
      {"\xED\x9F\xBF\xED\xA0\x80\xEE\x80\x80", "\xED\x9F\xBF\\xED\\xA0\\x80\xEE\x80\x80"},
      {"\xF0\x8F\xBF\xBF\xF0\x90\x80\x80", "\\xF0\\x8F\\xBF\\xBF\xF0\x90\x80\x80"},
      {"\xF4\x8F\xBF\xBF\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF\\xF4\\x90\\x80\\x80"},
      {"\xF5\x80\xFF", "\\xF5\\x80\\xFF"},
      {"\xC3(\xE2\x82", "\\xC3(\\xE2\\x82"},
      {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.shown, TEVLightXmlShowText(c.text)) << c.shown;
  // With true as second argument, quotation marks and backslashes are escaped too, which keeps a
  // quoted text unambiguous; by default both stay as they are.
  EXPECT_EQ("a\\\"b\\\\c", TEVLightXmlShowText("a\"b\\c", true));
  EXPECT_EQ("a\"b\\c", TEVLightXmlShowText("a\"b\\c"));
}

// Depth counts the root as 1, so <c/> inside <b> inside <a> gives 3, while the sibling <d/> adds
// an element but no depth. The 22 bytes are the input's length.
TEST(CheckReportTest, CountsTheTreeAndTheParse) {
  const TEVLightXmlCheckReport report = CheckText("<a><b><c/></b><d/></a>");
  EXPECT_EQ(4, report.elements);
  EXPECT_EQ(3, report.depth);
  EXPECT_EQ(1, report.parseResult);
  EXPECT_EQ(22, report.bytes);
}

// Warnings counts what was found and not what was kept: 10 findings in the list and 40 omitted
// make the 50 empty attributes.
TEST(CheckReportTest, KeepsAtMostTheCapAndCountsTheRest) {
  std::string document = "<a>";
  for (int i = 0; i < 50; ++i) document += "<b x=\"\"/>";
  document += "</a>";
  const TEVLightXmlCheckReport report = CheckText(document, 10);
  EXPECT_EQ(10u, report.findings.size());
  EXPECT_EQ(40, report.omitted);
  EXPECT_EQ(50, report.warnings);
}

TEST(CheckReportTest, EmptyInputIsAnError) {
  const TEVLightXmlCheckReport report = CheckText("");
  EXPECT_GT(report.errors, 0);
  EXPECT_EQ(0, report.parseResult);
  // No bytes at all are an empty document, whatever the length says.
  TEVLightXmlCheckReport none;
  // The null pointer wins over the length, so the five bytes are not read. Check still returns 1
  // although such a document has errors: its result says that the check was carried out, not that
  // the document is good.
  EXPECT_EQ(1, TEVLightXmlChecker().Check(nullptr, 5, none));
  EXPECT_EQ(0, none.bytes);
  EXPECT_EQ(report.errors, none.errors);
}

TEST(CheckReportTest, ColumnsCountCharacters) {
  // Two-byte and three-byte characters count one column each, a tab one.
  const TEVLightXmlCheckReport report = CheckText("<a>\t\xC3\xA9\xE2\x82\xAC<b/>x</a>");
  const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckTextDropped);
  ASSERT_NE(nullptr, f) << Describe(report);
  // Columns: "<a>" takes 1 to 3, the tab 4, the two characters 5 and 6, <b/> 7 to 10, so 'x' is at
  // 11. Bytes: 3 + 1 + 2 + 3 + 4 = 13, which is its offset counted from 0.
  EXPECT_EQ(11, f->column);
  EXPECT_EQ(13, f->byteOffset);
}

TEST(CheckReportTest, DocumentTextInAMessageStaysAsWritten) {
  // A name that looks like a message's own placeholder is quoted, not filled in.
  const TEVLightXmlCheckReport report = CheckText("<r>\n<a{at}b>x</c{at}d></r>");
  const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckEndTagMismatch);
  ASSERT_NE(nullptr, f) << Describe(report);
  // The line and column in brackets are filled in by the checker, while both "{at}" come from the
  // document's names. Finding them side by side shows that filling in the one did not touch the
  // other.
  EXPECT_NE(f->message.find("</c{at}d> closes <a{at}b> (opened at line 2, column 1)"),
            std::string::npos)
      << f->message;
}

TEST(CheckReportTest, XmlErrorsNameTheConstructAndItsNames) {
  // Only part of each message is given, and it is searched for with find, so the rest of the
  // wording stays free. What must be there are the names and lines that the checker adds to the
  // bare error.
  const struct {
    const char* document;
    const char* words;
  } kCases[] = {
      {"<a>\n  <b></c>\n</a>", "end tag </c> does not match the start tag <b> of line 2"},
      {"<a x='1' x='2'/>", "attribute \"x\" appears twice in the start tag <a>"},
      {"<a x='1<2'/>", "'<' in the value of attribute \"x\" of <a>"},
      {"<a><!-- x -- y --></a>", "\"--\" inside a comment"},
      {"<a>\n<b>", "the document ends before the end tag </b> of the element opened at line 2"},
  };
  for (const auto& c : kCases) {
    const TEVLightXmlCheckReport report = CheckText(c.document);
    const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckXmlError);
    ASSERT_NE(nullptr, f) << c.document << "\n" << Describe(report);
    EXPECT_NE(std::string::npos, f->message.find(c.words)) << f->message;
  }
}

// From some size on the XML pass runs on a second thread: its findings count once.
TEST(CheckReportTest, ChecksALargeDocumentOnce) {
  std::string document = "<a>";
  long long empty = 0;
  // Each element adds 9 bytes to the 3 of "<a>", so the loop passes one mebibyte (1,048,576 bytes)
  // after 116,509 elements. The number is counted here rather than written down, so the
  // expectations below follow when the size or the element changes.
  for (; document.size() < (size_t{1} << 20); ++empty) document += "<b x=\"\"/>";
  document += "</c>";
  const TEVLightXmlCheckReport report = CheckText(document, 10);
  EXPECT_EQ(1, report.errors);
  EXPECT_EQ(empty + 1, report.warnings);  // and the end tag of another name
  // Ten warnings fill the cap and the one XML error comes on top. It is the last finding because
  // the wrong end tag is at the document's end. Were the second thread's findings merged twice,
  // there would be two errors and twelve findings.
  ASSERT_EQ(11u, report.findings.size());
  EXPECT_EQ(kTEVLightXmlCheckXmlError, report.findings.back().kind);
  EXPECT_TRUE(report.xmlChecked);
  EXPECT_FALSE(report.wellFormed);
}

// A pass that called itself once per level would run out of stack at this depth, so this holds the
// parse, the XML pass and the clean-up of their data to working without such recursion.
TEST(CheckReportTest, ChecksAMillionDeepDocument) {
  const int depth = 1000000;
  std::string document;
  // Each level takes 7 bytes, 3 for "<a>" and 4 for "</a>", so the string is built without being
  // moved as it grows.
  document.reserve(7 * static_cast<size_t>(depth));
  for (int i = 0; i < depth; ++i) document += "<a>";
  for (int i = 0; i < depth; ++i) document += "</a>";
  const TEVLightXmlCheckReport report = CheckText(document);
  EXPECT_TRUE(report.findings.empty()) << Describe(report);
  EXPECT_EQ(depth, report.depth);
}

TEST(CheckStreamTest, ReadsTheStreamWhole) {
  const std::string text = "<a>x<b/>y</a>";
  TEVLightXmlInputStreamBuffer in(reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
  TEVLightXmlChecker checker;
  TEVLightXmlCheckReport report;
  ASSERT_EQ(1, checker.Check(in, report));
  ASSERT_EQ(1u, report.findings.size());
  EXPECT_EQ(kTEVLightXmlCheckTextDropped, report.findings[0].kind);

  // A document longer than one read comes whole.
  std::string longer = "<a>";
  for (int i = 0; i < 20000; ++i) longer += "<b>x</b>";
  longer += "<c>y<d/>z</c></a>";
  TEVLightXmlInputStreamBuffer longIn(reinterpret_cast<const unsigned char*>(longer.data()),
                                      static_cast<int>(longer.size()));
  // The same report is used again, and exactly one finding is expected afterwards: a check
  // replaces what an earlier one left in the report and does not add to it.
  ASSERT_EQ(1, checker.Check(longIn, report));
  EXPECT_EQ(static_cast<long long>(longer.size()), report.bytes);
  // The root, 20,000 <b>, and then <c> and <d/> make 20,003 elements. The dropped 'z' is followed
  // by "</c></a>", 8 characters, so it lies 9 bytes before the end.
  EXPECT_EQ(20003, report.elements);
  ASSERT_EQ(1u, report.findings.size()) << Describe(report);
  EXPECT_EQ(static_cast<long long>(longer.size()) - 9, report.findings[0].byteOffset);

  // Over a null block the stream version returns 0 and leaves the report alone, which the 7 set
  // beforehand shows. This differs from the version taking bytes, which treats null as an empty
  // document, fills the report and returns 1.
  TEVLightXmlInputStreamBuffer closed(nullptr, 0);
  TEVLightXmlCheckReport untouched;
  untouched.bytes = 7;
  EXPECT_EQ(0, checker.Check(closed, untouched));
  EXPECT_EQ(7, untouched.bytes);
}

// Parses with or without the checker's observer (findings go to findings); the parse's result.
int ParseObserved(const std::string& document, bool observed, TEVLightXmlFindingList& findings,
                  TEVLightXmlElementItf& root, int maxWindow = kTEVLightXmlMaxWindow,
                  const TEVLightXmlElementFactory& factory = TEVLightXmlElementFactory()) {
  // The observer gets the document's bytes directly, besides the stream that the parse reads from.
  // It is built in either case, so that the two kinds of run differ only in the pointer given to
  // ParseDocument; null there means that nobody listens.
  TEVLightXmlDepartures departures(reinterpret_cast<const unsigned char*>(document.data()),
                                   document.size(), findings);
  TEVLightXmlInputStreamBuffer in(reinterpret_cast<const unsigned char*>(document.data()),
                                  static_cast<int>(document.size()));
  TEVLightXmlNameTable* table = nullptr;
  return ParseDocument(table, in, factory, root, maxWindow, observed ? &departures : nullptr);
}

// The names of a tree as nested brackets, "a(b()c())", and "+" after an element with a text.
std::string Outline(const TEVLightXmlElementItf& root) {
  std::string out;
  // Each entry holds an open element and the position of its next child; a null position means
  // that its children are done and the bracket can be closed. The explicit stack replaces
  // recursion. "<a>x<b/></a>" gives "a+(b())".
  std::vector<std::pair<const TEVLightXmlElementItf*, void*>> stack;
  auto enter = [&](const TEVLightXmlElementItf& element) {
    out += element.GetName().ToUtf8() + (element.GetValue().GetLengthInChar() > 0 ? "+(" : "(");
    stack.emplace_back(&element, element.GetChildren());
  };
  enter(root);
  while (!stack.empty()) {
    if (stack.back().second == nullptr) {
      out += ")";
      stack.pop_back();
      continue;
    }
    // GetChild moves the position stored in the top entry on to the next sibling before enter
    // pushes the child. The order matters because the push may move the stack's storage; by then
    // only the child element is still referred to, not the entry.
    enter(stack.back().first->GetChild(stack.back().second));
  }
  return out;
}

// Shows the findings as the observer recorded them, with the kind as a number and places in units
// instead of lines and columns. Two parses give equal strings only if the kinds, places, messages
// and order all agree.
std::string Findings(TEVLightXmlFindingList& findings) {
  std::string out;
  for (const TEVLightXmlRawFinding& f : findings.Items()) {
    out += std::to_string(f.kind) + "@" + std::to_string(f.unit) + "/" + std::to_string(f.related) +
           " " + f.message + "\n";
  }
  return out;
}

// The shape's elements keep the interface's rules for what they do hold.
TEST(ShapeTreeTest, KeepsTheInterfacesRules) {
  TEVLightXmlShapeTree tree;
  TEVLightXmlShapeElement a(tree);
  TEVLightXmlShapeElement b(tree);
  EXPECT_TRUE(a.IsBare());
  EXPECT_EQ(0, a.AddChild(b));  // b has no node yet
  a.SetName("a");
  b.SetName("b");
  EXPECT_EQ(0, a.AddChild(a));
  EXPECT_EQ(1, a.AddChild(b));
  EXPECT_EQ(0, a.AddChild(b));  // a node joins one list once
  TEVLightXmlElement other;
  other.SetName("o");
  // An element of the library's own class cannot join a shape tree: AddChild refuses it with 0,
  // and Assign returns NullElement. That is one shared object, so it is recognised by its address.
  EXPECT_EQ(0, a.AddChild(other));
  EXPECT_EQ(&NullElement, &a.Assign(other));
  // GetChild returns the child and moves the position on, which becomes null after the last one.
  // Asking again with the null position gives NullElement rather than failing, so a caller has to
  // test the position to know when to stop.
  void* position = a.GetChildren();
  EXPECT_EQ("b", a.GetChild(position).GetName().ToUtf8());
  EXPECT_EQ(nullptr, position);
  EXPECT_EQ(&NullElement, &a.GetChild(position));

  TEVLightXmlShapeElement c(tree);
  EXPECT_EQ(&c, &c.Assign(b));
  EXPECT_EQ("b", c.GetName().ToUtf8());
  c.Reset();
  EXPECT_TRUE(c.IsBare());
  // Setting an attribute is enough to end the bare state, even without a name. This lets the
  // checker tell an element that the parse has written to from one it has left untouched.
  c.SetAttributeValue("x", "1");
  EXPECT_FALSE(c.IsBare());
  EXPECT_EQ(0, c.GetValue().GetLengthInChar());
  c.SetValue("t");
  EXPECT_EQ(1, c.GetValue().GetLengthInChar());
  c.SetValue("");
  EXPECT_EQ(0, c.GetValue().GetLengthInChar());
}

// The check parses into a tree that keeps only names, nesting and whether a text was kept:
// the parse tells the same and gives a tree of the same shape as with the library's elements.
TEST(ShapeTreeTest, ParsesAsTheLibrarysElements) {
  std::vector<std::string> documents;
  for (const FindingCase& c : kFindingCases) documents.push_back(c.document);
  for (const char* d : kFaithful) documents.push_back(d);
  // These documents add elements without a name to the shared tables, together with nested and
  // repeated text and a second root. For them the name alone cannot tell whether the parse has
  // read an element.
  for (const char* d : {"<a>x<b>y<c/>z</b><d></d>w</a><e/>", "< x=\"1\"/>", "<>t</>", "< />"})
    documents.push_back(d);
  for (const std::string& document : documents) {
    TEVLightXmlFindingList ownFindings(100);
    TEVLightXmlElement own;
    const int ownResult = ParseObserved(document, true, ownFindings, own);
    TEVLightXmlFindingList shapeFindings(100);
    // The tree serves as the element factory too, so the children that the parser creates come
    // from the same tree as the root passed in.
    TEVLightXmlShapeTree tree;
    TEVLightXmlShapeElement shape(tree);
    const int shapeResult =
        ParseObserved(document, true, shapeFindings, shape, kTEVLightXmlMaxWindow, tree);
    EXPECT_EQ(ownResult, shapeResult) << document;
    EXPECT_EQ(Outline(own), Outline(shape)) << document;
    // The library's element has no IsBare, so the same state is put together from what it does
    // offer: no attributes, no name and no children.
    EXPECT_EQ(own.GetAttributes() == nullptr && own.GetName().GetLengthInChar() == 0 &&
                  own.GetChildren() == nullptr,
              shape.IsBare())
        << document;
    EXPECT_EQ(Findings(ownFindings), Findings(shapeFindings)) << document;
  }
}

// The observer only listens: the tree and the result are those of a parse without one.
TEST(ObserverTest, ChangesNothingInTheParse) {
  std::vector<std::string> documents;
  for (const FindingCase& c : kFindingCases) documents.push_back(c.document);
  for (const char* d : kFaithful) documents.push_back(d);
  for (const std::string& document : documents) {
    // Index 0 holds the run without the observer and index 1 the run with it. Each run has its own
    // list, root and output, so nothing of the first can leak into the second.
    std::string results[2];
    int parsed[2];
    for (int observed = 0; observed < 2; ++observed) {
      TEVLightXmlFindingList findings(100);
      TEVLightXmlElement root;
      parsed[observed] = ParseObserved(document, observed != 0, findings, root);
      TEVLightXmlOutputStreamBuffer out;
      TEVLightXmlParser parser;
      // The trees are compared by writing them out. A root without a name is not written, and its
      // string stays empty; for such documents only the parse results are compared, along with the
      // fact that both runs left the root nameless.
      if (root.GetName().GetLengthInChar() > 0 && parser.GetXml(root, out)) {
        unsigned char* bytes = nullptr;
        int length = 0;
        out.GetBuffer(bytes, length);
        results[observed].assign(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
        // GetBuffer hands over a block that belongs to the caller and has to be released with
        // free, not delete.
        free(bytes);
      }
    }
    EXPECT_EQ(parsed[0], parsed[1]) << document;
    EXPECT_EQ(results[0], results[1]) << document;
  }
}

TEST(ObserverTest, ToldOfATagTooLongForTheWindow) {
  // The tag is 5,009 characters long: 6 up to the opening quote, 5,000 in the value and 3 at the
  // end. That is less than the window of 8192 given below, but more than half of it, and the parse
  // fails with 0.
  const std::string document = "<a t=\"" + std::string(5000, 'x') + "\"/>";
  TEVLightXmlFindingList findings(100);
  TEVLightXmlElement root;
  EXPECT_EQ(0, ParseObserved(document, true, findings, root, 8192));
  ASSERT_EQ(1u, findings.Items().size());
  EXPECT_EQ(kTEVLightXmlCheckParseFails, findings.Items()[0].kind);
  // The message gives the checker's own limit, half the parser's largest window.
  EXPECT_EQ("a text run or tag longer than 536,870,912 characters: the parse fails",
            findings.Items()[0].message);
}

// Binary mode keeps the line ends as they are in the file, since the checker counts them and
// reports carriage returns. A file that cannot be opened gives an empty vector, which the checker
// then reports as an empty document.
std::vector<unsigned char> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// The directory comes from a macro that the build must define. Skipping in SetUp keeps the test
// bodies from running, so a checkout without the corpus shows skipped tests instead of failures.
class CorpusCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(m_corpus))
      GTEST_SKIP() << "no corpus at " << m_corpus;
  }
  TEVLightXmlCheckReport CheckCorpusFile(const char* name) {
    const std::vector<unsigned char> bytes = ReadFile(m_corpus / name);
    TEVLightXmlCheckReport report;
    TEVLightXmlChecker().Check(bytes.data(), bytes.size(), report);
    return report;
  }
  const std::filesystem::path m_corpus = TEVLIGHTXML_CORPUS_DIR;
};

TEST_F(CorpusCheckTest, BaseFailsAtTheApostropheInAComment) {
  const TEVLightXmlCheckReport report = CheckCorpusFile("base.xml");
  const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckParseFails);
  ASSERT_NE(nullptr, f) << Describe(report);
  // The line belongs to the corpus file as it stands and has to be adapted when that file is
  // replaced. The document is well-formed all the same: the XML pass and the parse reach their
  // verdicts separately.
  EXPECT_EQ(7332, f->line);
  EXPECT_TRUE(report.wellFormed);
}

TEST_F(CorpusCheckTest, BareAmpersandIsAnXmlError) {
  const TEVLightXmlCheckReport report = CheckCorpusFile("iso_3166-2.xml");
  const TEVLightXmlCheckFinding* f = FirstOfKind(report, kTEVLightXmlCheckXmlError);
  ASSERT_NE(nullptr, f) << Describe(report);
  EXPECT_EQ(6747, f->line);
}

TEST_F(CorpusCheckTest, OtherWellFormedFilesHaveNoError) {
  for (const char* name : {"freedesktop.org.xml", "iso_639-3.xml", "requests-logo.svg"}) {
    const TEVLightXmlCheckReport report = CheckCorpusFile(name);
    // Only errors are ruled out. Real files may well use constructs that the parse reads
    // differently from XML, and such warnings are allowed here.
    EXPECT_EQ(0, report.errors) << name << "\n" << Describe(report);
    EXPECT_TRUE(report.wellFormed) << name;
  }
}

}  // namespace
