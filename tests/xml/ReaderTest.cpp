/*
 * Reads small documents, generated large ones and real ones, and compares the resulting tree,
 * losses, positions and error messages with expected values. Trees are compared as the text
 * DumpTree makes of them, where "-" stands for a root that was given nothing. Two outside judges
 * back the tables: xmllint for whether a document is well-formed, and expat driven directly for
 * where elements and errors lie. Several tests read the same bytes once from memory and once
 * through a stream, since both ways must give the same result.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "platform/TEVLightXmlConfig.h"
#if !TEVLIGHTXML_WINDOWS
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <string>
#include <vector>

#include "TEVLightXmlReader.h"
#include "TEVLightXmlStreams.h"
#include "support/ForeignElement.h"
#include "support/TestTrees.h"
#include "xml/TEVLightXmlExpat.h"

namespace {

const char kT[] =
    "<?xml version=\"1.0\"?>\n"
    "<!-- keep me -->\n"
    "<!DOCTYPE r [<!ATTLIST r v CDATA \"d\">]>\n"
    "<r a=\"\" b=\"x&#233;y&apos;\">caf\xC3\xA9 <![CDATA[a>b]]> &#x1F600;<i>t</i> tail<?pi "
    "x?></r>";

// Uses a new reader per call, so no state passes from one case to the next. Without options the
// full shape is read, as FullShapeKeepsEverything relies on.
TEVLightXmlReadResult ReadText(const std::string& text, TEVLightXmlElement& root,
                               const TEVLightXmlReadOptions& options = TEVLightXmlReadOptions()) {
  TEVLightXmlReader reader;
  return reader.Read(text.data(), text.size(), root, options);
}

TEVLightXmlReadOptions Shape(TEVLightXmlShape shape) {
  TEVLightXmlReadOptions options;
  options.shape = shape;
  return options;
}

// xmllint as the oracle of well-formedness: 1 well-formed, 0 not, -1 not at hand.
int XmllintAccepts(const std::string& text) {
#if TEVLIGHTXML_WINDOWS
  // No xmllint under wine; the reader's half of the comparison still runs.
  static bool told = false;
  // The static flag keeps the notice to one line, although the function runs once per document.
  if (!told)
    printf("not run here: xmllint, which wine has not (only the reader's side is checked)\n");
  told = true;
  (void)text;
  // Callers compare with EXPECT_NE against the answer they must not get, so -1 passes both for
  // documents that must be refused and for those that must be accepted.
  return -1;
#else
  // An array and not a pointer to a literal, because mkstemp writes the chosen name over the X's.
  char path[] = "/tmp/readertestXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    return -1;
  FILE* file = fdopen(fd, "wb");
  fwrite(text.data(), 1, text.size(), file);
  // Flushes the text and closes fd as well; xmllint must not start before this, or it could read a
  // file that is still empty.
  fclose(file);
  const std::string command = std::string("xmllint --noout --nonet '") + path + "' 2>/dev/null";
  const int status = system(command.c_str());
  remove(path);
  // The shell exits with 127 when it cannot find the command, which means "not at hand" and must
  // not be taken for a refusal.
  if (status == -1 || WEXITSTATUS(status) == 127)
    return -1;
  // Whatever other status xmllint ends with counts as a refusal.
  return status == 0 ? 1 : 0;
#endif
}

// Latin-1 text as UTF-16LE after a byte-order mark.
std::string Utf16Le(const std::string& latin1) {
  // Latin-1 bytes equal their code points, so a zero high byte after each one is the whole
  // conversion: E9 becomes E9 00.
  std::string out = "\xFF\xFE";
  for (const char c : latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

}  // namespace

// In this shape an element holds one run of text beside its child elements. The run before <i> is
// kept; " tail" and the PI have no place in the tree and are reported as losses, in document
// order.
TEST(Reader, ElementsShapeKeepsFirstRunAndReportsTheRest) {
  TEVLightXmlElement root;
  const TEVLightXmlReadResult result = ReadText(kT, root, Shape(TEVLightXmlShape::kElements));
  ASSERT_TRUE(result) << result.message;
  EXPECT_EQ("r @a= @b=x\\u00E9y' @v=d 'caf\\u00E9 a>b \\uD83D\\uDE00' (i 't')", DumpTree(root));
  ASSERT_EQ(2u, result.losses.size());
  EXPECT_EQ(TEVLightXmlLossKind::kText, result.losses[0].kind);
  EXPECT_EQ(" tail", result.losses[0].excerpt);
  EXPECT_EQ(4u, result.losses[0].position.line);
  // The text of <r> starts at column 28: 5 characters of "café ", 15 of CDATA, a space and 9 of
  // the reference put <i> at 58, and its 8 characters put " tail" at 66.
  EXPECT_EQ(66u, result.losses[0].position.column);
  EXPECT_EQ(TEVLightXmlLossKind::kPi, result.losses[1].kind);
  EXPECT_EQ(4u, result.losses[1].position.line);
  // Five characters of " tail" after column 66.
  EXPECT_EQ(71u, result.losses[1].position.column);
  EXPECT_EQ(0, result.lossesPastCap);
}

// The comment is no node in this shape, yet it still counts as content: the whitespace after it is
// dropped as indentation. An element with whitespace alone keeps it, as the "<r>  </r>" case of
// ShapesOfMixedContent shows.
TEST(Reader, ElementsShapeDropsIndentationAfterACommentToo) {
  TEVLightXmlReadOptions options = Shape(TEVLightXmlShape::kElements);
  options.dropIndentation = true;
  TEVLightXmlElement root;
  const TEVLightXmlReadResult result = ReadText("<r><a><!--c-->\n  </a></r>", root, options);
  ASSERT_TRUE(result) << result.message;
  EXPECT_EQ("r (a)", DumpTree(root));
}

// What the other shape loses becomes child nodes here: text after the first child is a #text node,
// and a PI is a #pi node with its target as an attribute and its data as the value.
TEST(Reader, FullShapeKeepsEverything) {
  TEVLightXmlElement root;
  const TEVLightXmlReadResult result = ReadText(kT, root);
  ASSERT_TRUE(result) << result.message;
  EXPECT_EQ(
      "r @a= @b=x\\u00E9y' @v=d 'caf\\u00E9 a>b \\uD83D\\uDE00' (i 't' #text ' tail' #pi "
      "@target=pi 'x')",
      DumpTree(root));
  EXPECT_TRUE(result.losses.empty());
  const TEVLightXmlDocumentInfo& info = result.info;
  EXPECT_TRUE(info.declaration.present);
  EXPECT_EQ("1.0", info.declaration.version);
  // An encoding that is not declared is reported as an empty string, and standalone as -1, which
  // keeps "not stated" apart from a stated yes or no.
  EXPECT_EQ("", info.declaration.encoding);
  EXPECT_EQ(-1, info.declaration.standalone);
  // The XML declaration is not among the prolog nodes; it is reported through info.declaration
  // alone.
  ASSERT_EQ(2u, info.prolog.size());
  EXPECT_EQ("#comment ' keep me '", DumpTree(info.prolog[0]));
  EXPECT_EQ("#doctype '<!DOCTYPE r [<!ATTLIST r v CDATA \"d\">]>'", DumpTree(info.prolog[1]));
  EXPECT_TRUE(info.epilog.empty());
}

// Inside the DOCTYPE a comment or PI is part of its text only: a second node would be written
// back twice.
TEST(Reader, CommentsAndPisOfTheInternalSubsetStayInTheDoctype) {
  const struct {
    const char* text;
    const char* prolog;
  } kCases[] = {
      {"<!DOCTYPE r [<!-- c --><?p x?>]><r/>", "#doctype '<!DOCTYPE r [<!-- c --><?p x?>]>'"},
      {"<!--a--><!DOCTYPE r [\n<!ELEMENT r ANY><!--b-->\n]><?q?><r/>",
       "#comment 'a' | #doctype '<!DOCTYPE r [\\u000A<!ELEMENT r ANY><!--b-->\\u000A]>' | #pi "
       "@target=q"},
  };
  for (const auto& c : kCases) {
    // The prolog must be the same in both shapes: its comments and PIs are kept even where those
    // inside the root would be losses.
    for (const TEVLightXmlShape shape : {TEVLightXmlShape::kFull, TEVLightXmlShape::kElements}) {
      TEVLightXmlElement root;
      const TEVLightXmlReadResult result = ReadText(c.text, root, Shape(shape));
      ASSERT_TRUE(result) << c.text << ": " << result.message;
      std::string prolog;
      for (const TEVLightXmlElement& node : result.info.prolog)
        prolog += (prolog.empty() ? "" : " | ") + DumpTree(node);
      EXPECT_EQ(c.prolog, prolog) << c.text;
    }
  }
}

// Lines and columns count from 1, offsets from 0. Attribute positions are asked for by option and
// looked up by element and name.
TEST(Reader, PositionsOfElementsChildrenAndAttributes) {
  TEVLightXmlElement root;
  TEVLightXmlReadOptions options;
  options.attributePositions = true;
  const TEVLightXmlReadResult result = ReadText(kT, root, options);
  ASSERT_TRUE(result) << result.message;
  const TEVLightXmlPosition r = result.PositionOf(root);
  EXPECT_EQ(4u, r.line);
  EXPECT_EQ(1u, r.column);
  EXPECT_EQ(79u, r.offset);
  // A cursor that GetChild moves on: the first call below gives <i>, the second the #text node
  // after it. Each call thus counts, and their order matters.
  void* position = root.GetChildren();
  const TEVLightXmlPosition i = result.PositionOf(root.GetChild(position));
  EXPECT_EQ(4u, i.line);
  EXPECT_EQ(58u, i.column);
  const TEVLightXmlPosition text = result.PositionOf(root.GetChild(position));
  EXPECT_EQ(66u, text.column);
  const TEVLightXmlPosition b = result.AttributePositionOf(root, TEVUnicodeString("b"));
  EXPECT_EQ(4u, b.line);
  EXPECT_EQ(9u, b.column);
  // A default from the DOCTYPE has no place in the start tag, so its position tests false although
  // the attribute is in the tree.
  EXPECT_FALSE(result.AttributePositionOf(root, TEVUnicodeString("v")));  // defaulted
  // The nodes r, i, #text and #pi; attributes are not counted among these.
  EXPECT_EQ(4u, result.positions.size());

  // Attributes on lines of their own, and the same names on another element.
  const std::string lines = "<r>\n<e a='1'\n\tb='2'/>\n<e b='3' \xC3\xA9='4'/></r>";
  TEVLightXmlElement other;
  options.shape = TEVLightXmlShape::kElements;
  options.dropIndentation = true;
  const TEVLightXmlReadResult second = ReadText(lines, other, options);
  ASSERT_TRUE(second) << second.message;
  void* at = other.GetChildren();
  TEVLightXmlElementItf& first = other.GetChild(at);
  TEVLightXmlElementItf& next = other.GetChild(at);
  // Both <e> elements have a b, so a lookup by name alone would mix them up.
  const TEVLightXmlPosition firstB = second.AttributePositionOf(first, TEVUnicodeString("b"));
  EXPECT_EQ(3u, firstB.line);
  EXPECT_EQ(2u, firstB.column);
  // "<r>" and its line end take 4 bytes, "<e a='1'" and its line end 9, and the tab 1. The tab is
  // also one column, hence column 2.
  EXPECT_EQ(14u, firstB.offset);
  const TEVLightXmlPosition nextB = second.AttributePositionOf(next, TEVUnicodeString("b"));
  EXPECT_EQ(4u, nextB.line);
  EXPECT_EQ(4u, nextB.column);
  // Nine characters, "<e b='3' ", come before the name. The lookup takes a name beyond ASCII like
  // any other.
  const TEVLightXmlPosition accented =
      second.AttributePositionOf(next, TEVUnicodeString::FromUtf8("\xC3\xA9", 2));
  EXPECT_EQ(4u, accented.line);
  EXPECT_EQ(10u, accented.column);
  // The first <e> has an a, this one has not; nothing may be found through the other element.
  EXPECT_FALSE(second.AttributePositionOf(next, TEVUnicodeString("a")));
}

// A character is one column whatever its size: "é€" is 5 bytes but moves <b> from column 4 to 6,
// and three emoji, each 4 bytes or two UTF-16 units, move it to 7. CR LF ends one line, while two
// CRs end two, and a tab is a single column.
TEST(Reader, ColumnsCountCharactersAndLinesEndAtCrLfOrCr) {
  const struct {
    const char* text;
    uint64_t line;
    uint64_t column;
  } kCases[] = {
      {"<r>\xC3\xA9\xE2\x82\xAC<b/></r>", 1, 6},
      {"<r>\r\n<b/></r>", 2, 1},
      {"<r>\r\r<b/></r>", 3, 1},
      {"<r>\n\t <b/></r>", 2, 3},
      {"<r>\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80<b/></r>", 1, 7},
  };
  for (const auto& c : kCases) {
    TEVLightXmlElement root;
    const TEVLightXmlReadResult result = ReadText(c.text, root);
    ASSERT_TRUE(result) << c.text;
    // Text before <b> is the value of <r> and not a node, so the first child is <b> in all of
    // these cases.
    void* position = root.GetChildren();
    const TEVLightXmlPosition b = result.PositionOf(root.GetChild(position));
    EXPECT_EQ(c.line, b.line) << c.text;
    EXPECT_EQ(c.column, b.column) << c.text;
  }
}

// Each fault must be refused with a position and a message. The position is that of the offending
// character: in "<a x='1' y='2' x='3'/>" the second x follows 15 characters and so is at column
// 16, and a wrong end tag is reported at its name, two characters after the tag begins.
TEST(Reader, RefusesWhatIsNotWellFormedWithWhereAndWhy) {
  const struct {
    const char* text;
    uint64_t line;
    uint64_t column;
    // Only a part of the message, searched for in the whole; an entry may leave out the trailing
    // words that name the open element.
    const char* message;
  } kCases[] = {
      {"<r>\n<a x='1' y='2' x='3'/></r>", 2, 16,
       "attribute \"x\" appears twice in the start tag <a>"},
      {"<r>\n<a x='1<2'/></r>", 2, 8, "'<' in the value of attribute \"x\" of <a>"},
      {"<r>\n<!-- a -- b --></r>", 2, 10, "\"--\" inside a comment"},
      {"<r>\n<a>\n</b></r>", 3, 3, "end tag </b> does not match the start tag <a> of line 2"},
      {"", 1, 1, "the document is empty"},
      {"<!-- c -->\n", 2, 1, "the document has no root element"},
      {"<r>\n<a>", 2, 4,
       "the document ends before the end tag </a> of the element opened at line 2"},
      // At the character that breaks the construct, where expat points, not at its start.
      {"<r>a & b</r>", 1, 7, "a bare '&'"},
      {"<r a='x & y'/>", 1, 10, "a bare '&' in the value of attribute \"a\" of <r>"},
      {"<r>a\n&;</r>", 2, 2, "a bare '&'"},
      {"<r/><s/>", 1, 5, "a second root element <s> after </r>"},
      {"<r/>x", 1, 5, "text after the end of the root element </r>"},
      {"<r>&foo;</r>", 1, 4, "reference to an undeclared entity &foo;"},
      {"<r>\x01</r>", 1, 4, "character U+0001 is not allowed in XML"},
      {"<r><b\n", 1, 4, "the document ends inside the start tag <b"},
      {"<r a/>", 1, 5, "attribute \"a\" of <r> needs '=' and a value in quotes"},
      {"<r a=1/>", 1, 6, "the value of attribute \"a\" of <r> is not in quotes"},
      {"</r>", 1, 2, "end tag </r> with no element open"},
      {"<r>]]></r>", 1, 6, "\"]]>\" in text"},
      {"<r>x\xC3\xA9]]>y</r>", 1, 8, "\"]]>\" in text"},
      {"<r>\xED\xA0\x80</r>", 1, 4, "bytes ED A0 80 encode the surrogate U+D800"},
      {"<r>\xED\xA0\xBD\xED\xB8\x80</r>", 1, 4,
       "a character above U+FFFF written as two three-byte surrogates (bytes ED A0 BD ED B8 80)"},
      {"<r>\xC0\xAF</r>", 1, 4, "bytes C0 AF are an overlong form"},
      {"<r>\xC3(</r>", 1, 4, "byte 0xC3 is not UTF-8 here"},
      {"<r>\xE0\x80\xAF</r>", 1, 4, "bytes E0 80 AF are an overlong form"},
      {"<r>\n  <a>\n    <b>x</c>\n  </a>\n</r>", 3, 11,
       "end tag </c> does not match the start tag <b> of line 3"},
      // Whole messages: the open element named after what is wrong.
      {"<a>\n<b>x & y</b></a>", 2, 7, "a bare '&' (write it as &amp;) (inside <b> of line 2)"},
      {"<a>\x80</a>", 1, 4, "byte 0x80 is not UTF-8 here (inside <a> of line 1)"},
      {"<a>\xF8\x80\x80\x80</a>", 1, 4, "byte 0xF8 is not UTF-8 here"},
      {"<r><a<b/></r>", 1, 6, "malformed start tag <a> (inside <r> of line 1)"},
      // A name quoted in a message stops at a control character, which no message carries.
      {"<r>\n<a\x02"
       "b x='1'/></r>",
       2, 3, "character U+0002 is not allowed in XML"},
  };
  for (const auto& c : kCases) {
    TEVLightXmlElement root;
    const TEVLightXmlReadResult result = ReadText(c.text, root);
    EXPECT_EQ(TEVLightXmlReadStatus::kNotWellFormed, result.status) << c.text;
    EXPECT_NE(std::string::npos, result.message.find(c.message))
        << c.text << "\n  got: " << result.message;
    // Messages must stay on one line and printable even when the document has control characters.
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 on would be negative and
    // fail the test.
    for (unsigned char b : result.message) EXPECT_TRUE(b >= 0x20 && b != 0x7F) << result.message;
    EXPECT_EQ(c.line, result.errorPosition.line) << c.text << ": " << result.message;
    EXPECT_EQ(c.column, result.errorPosition.column) << c.text << ": " << result.message;
    // A failed read must not leave a half-built tree in the caller's root, even where elements had
    // already been read before the fault.
    EXPECT_EQ("-", DumpTree(root)) << c.text;
    // Keeps the table honest: a document that xmllint accepts does not belong here. Passes when
    // xmllint is not at hand.
    EXPECT_NE(1, XmllintAccepts(c.text)) << c.text;
  }
}

// The encoding may come from the declaration or from a byte-order mark. The tree must be the same
// in all cases, and info must tell which encoding was read and whether a mark was there.
TEST(Reader, ReadsOtherEncodingsThroughTheTranscoder) {
  const struct {
    // A std::string and not a char pointer, because the UTF-16 text has a zero byte after each
    // character.
    std::string bytes;
    const char* encoding;
    bool byteOrderMark;
  } kCases[] = {
      {"<?xml version='1.0' encoding='ISO-8859-1'?>\n<r a='\xE9'>caf\xE9<b/></r>", "ISO-8859-1",
       false},
      {Utf16Le("<r a='\xE9'>caf\xE9<b/></r>"), "UTF-16LE", true},
      {"\xEF\xBB\xBF<r a='\xC3\xA9'>caf\xC3\xA9<b/></r>", "UTF-8", true},
  };
  for (const auto& c : kCases) {
    // The stream overload has to find out the encoding from what it reads, so it is checked
    // against the same expectations as the one that is given all bytes at once.
    for (const bool stream : {false, true}) {
      TEVLightXmlReader reader;
      TEVLightXmlElement root;
      TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                         static_cast<int>(c.bytes.size()));
      const TEVLightXmlReadResult result =
          stream ? reader.Read(input, root) : reader.Read(c.bytes.data(), c.bytes.size(), root);
      ASSERT_TRUE(result) << c.encoding << ": " << result.message;
      EXPECT_EQ("r @a=\\u00E9 'caf\\u00E9' (b)", DumpTree(root)) << c.encoding;
      EXPECT_EQ(c.encoding, result.info.encoding);
      EXPECT_EQ(c.byteOrderMark, result.info.byteOrderMark) << c.encoding;
      void* position = root.GetChildren();
      // "<r a='é'>" is 9 characters and "café" 4, so <b> is at 14. Counting source bytes would
      // give 16 for UTF-8, and counting the mark would give 15.
      EXPECT_EQ(14u, result.PositionOf(root.GetChild(position)).column) << c.encoding;
    }
  }
}

// Where expat points, the byte-order mark aside: at the character of the declaration at fault,
// or at the start for a declaration that does not end.
TEST(Reader, EncodingFaultsAreRefusedWithTheTranscodersWordsAndWhere) {
  // The length is passed because the text has zero bytes; without it the string would end after
  // the first '<'.
  const std::string utf16WithUtf8Declared(
      "\xFF\xFE<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0'\0\x31\0.\0\x30\0'\0 "
      "\0e\0n\0c\0o\0d\0i\0n\0g\0=\0'\0U\0T\0F\0-\0\x38\0'\0?\0>\0<\0r\0/\0>\0",
      82);
  const struct {
    std::string text;
    uint64_t line;
    uint64_t column;
    const char* message;
  } kCases[] = {
      {utf16WithUtf8Declared, 1, 31, "UTF-8"},
      {"<?xml version='1.0' encoding='UTF-7'?><r/>", 1, 31, "UTF-7"},
      // At the name's first character that cannot be in one.
      {"<?xml version='1.0' encoding='a b'?><r/>", 1, 32, "a b"},
      {"<?xml version='1.0' encoding='no-such-thing'?><r/>", 1, 31, "no-such-thing"},
      {"<?xml version='1.0' encoding='a/b'?><r/>", 1, 32, "not a possible encoding name"},
      {"<?xml version='1.0' encoding='aZ/b'?><r/>", 1, 33, "not a possible encoding name"},
      {"<?xml version='1.0'\r\nencoding='8-UTF'?><r/>", 2, 11, "not a possible encoding name"},
      {"<?xml version='1.0' <r/>", 1, 1, "does not end"},
      // UTF-16 begins with a byte-order mark; single bytes that declare it are no UTF-16.
      {"<?xml version='1.0' encoding='UTF-16'?><r/>", 1, 31, "byte-order mark"},
      {"<?xml version='1.0' encoding='utf-32le'?><r/>", 1, 31, "single bytes"},
  };
  for (const auto& c : kCases) {
    for (const bool stream : {false, true}) {
      TEVLightXmlReader reader;
      TEVLightXmlElement root;
      TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(c.text.data()),
                                         static_cast<int>(c.text.size()));
      const TEVLightXmlReadResult result =
          stream ? reader.Read(input, root) : reader.Read(c.text.data(), c.text.size(), root);
      // A status of its own, apart from kNotWellFormed, lets a caller tell an encoding fault from
      // faulty markup.
      EXPECT_EQ(TEVLightXmlReadStatus::kEncoding, result.status) << c.text;
      EXPECT_NE(std::string::npos, result.message.find(c.message))
          << c.text << "\n  got: " << result.message;
      EXPECT_EQ(c.line, result.errorPosition.line) << c.text << ": " << result.message;
      EXPECT_EQ(c.column, result.errorPosition.column) << c.text << ": " << result.message;
      EXPECT_EQ("-", DumpTree(root));
    }
  }
}

// Refusals of UTF-16 documents where expat reading their bytes refuses them, in characters;
// expat counts the byte-order mark as the first line's first character, the reader (as in its
// element positions) does not. A fault of markup before bytes the transcoder refuses comes
// first.
TEST(Reader, RefusalsOfUtf16DocumentsAtExpatsPosition) {
  // Here the expected positions are not written down but taken from expat at run time, so a
  // document can be added without counting columns by hand.
  const std::string kDocuments[] = {
      Utf16Le("<r>caf\xE9\x01</r>"),
      Utf16Le("<r a='\xE9\xE9'>\n\xE9\xE9 & </r>"),
      Utf16Le("<r>\r\n\xE9\xE9]]></r>"),
      Utf16Le("<r>\xE9</s>"),
      std::string("\xFE\xFF<?xml encoding='utf-8'?><x/>\n"),  // UTF-8 after a UTF-16 mark
      Utf16Le("<r>\xE9") + std::string("\x00\xDC", 2) + "<\0/\0r\0>\0",  // a lone surrogate
  };
  for (const std::string& text : kDocuments) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    // XML_TRUE marks the only piece as the last one, so that expat also reports what is wrong at
    // the end of the document.
    ASSERT_EQ(XML_STATUS_ERROR,
              XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE));
    // Line and column must be fetched before the parser is freed.
    const uint64_t line = XML_GetCurrentLineNumber(parser);
    const uint64_t column = XML_GetCurrentColumnNumber(parser) + (line == 1 ? 0 : 1);
    XML_ParserFree(parser);
    for (const bool stream : {false, true}) {
      TEVLightXmlReader reader;
      TEVLightXmlElement root;
      TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<int>(text.size()));
      const TEVLightXmlReadResult result =
          stream ? reader.Read(input, root) : reader.Read(text.data(), text.size(), root);
      EXPECT_FALSE(result) << text;
      EXPECT_EQ(line, result.errorPosition.line) << text << ": " << result.message;
      EXPECT_EQ(column, result.errorPosition.column) << text << ": " << result.message;
    }
  }
}

// The counterpart of the refusals: documents that must be read, among them one whose entity brings
// in markup and one with a comment and a PI after the root.
TEST(Reader, AcceptsWhatXmllintAccepts) {
  const char* const kDocuments[] = {
      "<r/>",
      "\xEF\xBB\xBF<r/>",
      "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><r/>",
      "<!DOCTYPE r [<!ENTITY e 'v<b/>w'>]><r>x&e;y</r>",
      "<r xmlns:p='u'><p:a p:b='1'/></r>",
      "<r>\n  <a> x </a>\n</r>\n<!-- after -->\n<?after pi?>",
  };
  for (const char* text : kDocuments) {
    // Fails only when xmllint refuses the document; -1 for a missing xmllint passes.
    EXPECT_NE(0, XmllintAccepts(text)) << text;
    TEVLightXmlElement root;
    const TEVLightXmlReadResult result = ReadText(text, root);
    EXPECT_TRUE(result) << text << ": " << result.message;
  }
}

// The same content read in both shapes, with and without indentation. A tab or line end in an
// attribute value becomes a space, and spaces at its ends stay; names such as r_x0041_ are kept as
// written. An entity that may be declared in the external DTD is no error: it becomes a #ref node
// in the full shape and a loss in the other, where the text on both sides joins to 'ab'.
TEST(Reader, ShapesOfMixedContent) {
  const struct {
    const char* text;
    bool full;
    // Whitespace between elements goes only when this is set, and then it is not a loss. Without
    // it the elements shape keeps the first "\n  " as the value of <r> and reports the two later
    // runs, hence 2 losses.
    bool dropIndentation;
    // In "<r><a/>text</r>" the elements shape takes 'text' as the value of <r> although it follows
    // a child, because it is the first run; the full shape keeps its place with a #text node.
    const char* tree;
    size_t losses;
  } kCases[] = {
      {"<r>\n  <a>x</a>\n  <b/>\n</r>", true, false,
       "r '\\u000A  ' (a 'x' #text '\\u000A  ' b #text '\\u000A')", 0},
      {"<r>\n  <a>x</a>\n  <b/>\n</r>", true, true, "r (a 'x' b)", 0},
      {"<r>\n  <a>x</a>\n  <b/>\n</r>", false, true, "r (a 'x' b)", 0},
      {"<r>\n  <a>x</a>\n  <b/>\n</r>", false, false, "r '\\u000A  ' (a 'x' b)", 2},
      {"<r>  </r>", false, true, "r '  '", 0},
      {"<r><a/>text</r>", false, false, "r 'text' (a)", 0},
      {"<r><a/>text</r>", true, false, "r (a #text 'text')", 0},
      {"<r><!--c-->t</r>", true, false, "r (#comment 'c' #text 't')", 0},
      {"<r><!--c-->t</r>", false, false, "r 't'", 1},
      {"<r>a&amp;b&#10;<![CDATA[<&>]]>\r\nc</r>", false, false, "r 'a&b\\u000A<&>\\u000Ac'", 0},
      {"<r a=' x\ty\nz '/>", false, false, "r @a= x y z ", 0},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r>a&nbsp;b</r>", true, false, "r 'a' (#ref 'nbsp' #text 'b')",
       0},
      {"<!DOCTYPE r SYSTEM 'r.dtd'><r>a&nbsp;b</r>", false, false, "r 'ab'", 1},
      {"<r_x0041_ x_x0042_='1'/>", false, false, "r_x0041_ @x_x0042_=1", 0},
  };
  for (const auto& c : kCases) {
    TEVLightXmlElement root;
    TEVLightXmlReadOptions options;
    options.shape = c.full ? TEVLightXmlShape::kFull : TEVLightXmlShape::kElements;
    options.dropIndentation = c.dropIndentation;
    const TEVLightXmlReadResult result = ReadText(c.text, root, options);
    ASSERT_TRUE(result) << c.text << ": " << result.message;
    EXPECT_EQ(c.tree, DumpTree(root)) << c.text;
    EXPECT_EQ(c.losses, result.losses.size()) << c.text;
  }
}

// A document with many comments must not grow the list without end: of 150 losses the first 100
// are listed and the other 50 only counted.
TEST(Reader, LossesPastTheCapAreCounted) {
  std::string text = "<r>";
  for (int i = 0; i < 150; ++i) text += "<!--c-->";
  text += "</r>";
  TEVLightXmlElement root;
  TEVLightXmlReadOptions options = Shape(TEVLightXmlShape::kElements);
  const TEVLightXmlReadResult result = ReadText(text, root, options);
  ASSERT_TRUE(result);
  EXPECT_EQ(100u, result.losses.size());
  EXPECT_EQ(50, result.lossesPastCap);
}

// The hook runs at each end tag and decides what becomes of the element just finished. One reader
// serves all three parts, so a stopped read must not disturb the one after it.
TEST(Reader, ElementEndedHookKeepsDropsOrStops) {
  const std::string text = "<r><a>1</a><b>2</b><a>3</a><c/></r>";
  TEVLightXmlReader reader;
  {
    TEVLightXmlElement root;
    TEVLightXmlReadOptions options;
    std::string seen;
    options.elementEnded = [&seen](TEVLightXmlElementItf& element, int depth) {
      seen += Show(element.GetName()) + std::to_string(depth) + " ";
      return element.GetName() == TEVUnicodeString("a") ? TEVLightXmlEnded::kDrop
                                                        : TEVLightXmlEnded::kKeep;
    };
    const TEVLightXmlReadResult result = reader.Read(text.data(), text.size(), root, options);
    ASSERT_TRUE(result) << result.message;
    // Children end before their parent, so the root comes last, at depth 0; its children are at
    // depth 1.
    EXPECT_EQ("a1 b1 a1 c1 r0 ", seen);
    EXPECT_EQ("r (b '2' c)", DumpTree(root));
    // Only b, c and r are left: a dropped element takes its position with it, so that no entry
    // refers to an element that is gone.
    EXPECT_EQ(3u, result.positions.size());
    EXPECT_EQ(1u, result.PositionOf(root).line);
  }
  {
    TEVLightXmlElement root;
    TEVLightXmlReadOptions options;
    options.elementEnded = [](TEVLightXmlElementItf& element, int) {
      return element.GetName() == TEVUnicodeString("b") ? TEVLightXmlEnded::kStop
                                                        : TEVLightXmlEnded::kKeep;
    };
    const TEVLightXmlReadResult result = reader.Read(text.data(), text.size(), root, options);
    // Stopping is not a failure that discards the tree. The root gets what was read so far,
    // including the b that asked to stop, but not the a and c after it.
    EXPECT_EQ(TEVLightXmlReadStatus::kStopped, result.status);
    EXPECT_EQ("r (a '1' b '2')", DumpTree(root));
  }
  {
    // Everything dropped: the root stays as it was; what follows is still the epilog.
    TEVLightXmlElement root;
    TEVLightXmlReadOptions options;
    options.elementEnded = [](TEVLightXmlElementItf&, int) { return TEVLightXmlEnded::kDrop; };
    const std::string withEpilog = text + "<!--after-->";
    const TEVLightXmlReadResult result =
        reader.Read(withEpilog.data(), withEpilog.size(), root, options);
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ("-", DumpTree(root));
    // Dropping the root element must not make the reader take the comment after it for prolog.
    EXPECT_EQ(1u, result.info.epilog.size());
    EXPECT_TRUE(result.positions.empty());
  }
}

// An exception from the hook has to reach the caller of Read with its type intact, leave the root
// alone and leave the reader fit for use.
TEST(Reader, WhatTheHookThrowsComesOutAndTheReaderGoesOn) {
  TEVLightXmlReader reader;
  const std::string text = "<r><a/><b/></r>";
  TEVLightXmlElement root;
  TEVLightXmlReadOptions options;
  options.elementEnded = [](TEVLightXmlElementItf& element, int) {
    if (element.GetName() == TEVUnicodeString("b"))
      throw std::bad_alloc();
    return TEVLightXmlEnded::kKeep;
  };
  EXPECT_THROW(reader.Read(text.data(), text.size(), root, options), std::bad_alloc);
  // <a/> had been kept before the throw, but nothing of the unfinished tree may reach the root.
  EXPECT_EQ("-", DumpTree(root));
  // No options this time, so no hook: the whole tree must come out, with nothing left over from
  // the interrupted read.
  EXPECT_TRUE(reader.Read(text.data(), text.size(), root));
  EXPECT_EQ("r (a b)", DumpTree(root));
}

// Good and bad documents alternate, so from the second round on a good one is read right after a
// failure that left elements open.
TEST(Reader, OneReaderReadsManyDocuments) {
  TEVLightXmlReader reader;
  const std::string good = "<r><a x='1'/></r>";
  const std::string bad = "<r><a></r>";
  for (int i = 0; i < 3; ++i) {
    TEVLightXmlElement root;
    EXPECT_TRUE(reader.Read(good.data(), good.size(), root));
    EXPECT_EQ("r (a @x=1)", DumpTree(root));
    TEVLightXmlElement other;
    EXPECT_FALSE(reader.Read(bad.data(), bad.size(), other));
    EXPECT_EQ("-", DumpTree(other));
  }
}

// Expat sees the document in pieces when it comes from a stream, so tags, entities and characters
// can be cut at any point. Tree and positions must not show where the cuts were.
TEST(Reader, StreamInPiecesGivesTheSameTreeAndPositions) {
  std::string text = "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY e 'x'>]>\n<r>";
  // A start tag far longer than a piece: expat is given it in pieces that grow with it.
  text += "\n <long";
  // Each value begins with an entity reference, so expansion too is at work within the oversized
  // tag; the last attribute is checked by its value further down.
  for (int i = 0; i < 12000; ++i)
    text += " a" + std::to_string(i) + "='&e;" + std::to_string(i) + "'";
  text += "/>";
  for (int i = 0; i < 20000; ++i)
    text +=
        "\n <item n='" + std::to_string(i) + "'>caf\xC3\xA9 &e; " + std::to_string(i) + "</item>";
  text += "\n</r>";
  TEVLightXmlReader reader;
  TEVLightXmlElement fromBytes;
  const TEVLightXmlReadResult a = reader.Read(text.data(), text.size(), fromBytes);
  ASSERT_TRUE(a) << a.message;
  TEVLightXmlInputStreamBuffer stream(reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  TEVLightXmlElement fromStream;
  const TEVLightXmlReadResult b = reader.Read(stream, fromStream);
  ASSERT_TRUE(b) << b.message;
  EXPECT_EQ(DumpTree(fromBytes), DumpTree(fromStream));
  // Compared before the loop, which uses the index of one list for both.
  ASSERT_EQ(a.positions.size(), b.positions.size());
  for (size_t i = 0; i < a.positions.size(); ++i) {
    EXPECT_EQ(a.positions[i].offset, b.positions[i].offset) << i;
    EXPECT_EQ(a.positions[i].line, b.positions[i].line) << i;
    ASSERT_EQ(a.positions[i].column, b.positions[i].column) << i;
  }
  EXPECT_EQ(1u, b.info.prolog.size());
  // The whitespace before <long> is the value of <r>, so the first child is <long> itself.
  void* position = fromStream.GetChildren();
  const TEVLightXmlElementItf& longTag = fromStream.GetChild(position);
  EXPECT_EQ(TEVUnicodeString("x11999"), longTag.GetAttributeValue(TEVUnicodeString("a11999")));
  // An error far into the stream keeps its line.
  std::string broken = text.substr(0, text.size() - 5) + "</x>";
  TEVLightXmlInputStreamBuffer brokenStream(reinterpret_cast<const unsigned char*>(broken.data()),
                                            static_cast<int>(broken.size()));
  TEVLightXmlElement none;
  const TEVLightXmlReadResult c = reader.Read(brokenStream, none);
  EXPECT_EQ(TEVLightXmlReadStatus::kNotWellFormed, c.status);
  EXPECT_EQ(20004u, c.errorPosition.line) << c.message;
  EXPECT_NE(std::string::npos, c.message.find("</x> does not match the start tag <r> of line 3"))
      << c.message;
}

// With a factory the caller supplies the elements, and the root has to accept what was built from
// them. Both that refusal and a factory that yields no element have a status of their own.
TEST(Reader, FactoryElementsAndRefusingRoot) {
  TEVLightXmlReader reader;
  const std::string text = "<r a='1'>v<b>w</b><!--c--></r>";
  DerivedFactory derived;
  TEVLightXmlElement root;
  const TEVLightXmlReadResult result = reader.Read(text.data(), text.size(), derived, root);
  ASSERT_TRUE(result) << result.message;
  EXPECT_EQ("r @a=1 'v' (b 'w' #comment 'c')", DumpTree(root));
  // The nodes r, b and #comment; the text 'v' is the value of <r> and has no entry.
  EXPECT_EQ(3u, result.positions.size());
  ForeignFactory foreign;
  ForeignElement foreignRoot;
  EXPECT_TRUE(reader.Read(text.data(), text.size(), foreign, foreignRoot));
  // The finished content is handed to the root in one step and not piece by piece.
  EXPECT_EQ(1, foreignRoot.assigns);
  TEVLightXmlElement own;
  // The same factory, but a root of the library's own class, which does not take over the foreign
  // elements: the document is fine, yet the read fails.
  const TEVLightXmlReadResult refused = reader.Read(text.data(), text.size(), foreign, own);
  EXPECT_EQ(TEVLightXmlReadStatus::kRootRefused, refused.status);
  ScriptedFactory failing(2);
  TEVLightXmlElement none;
  const TEVLightXmlReadResult noElement = reader.Read(text.data(), text.size(), failing, none);
  EXPECT_EQ(TEVLightXmlReadStatus::kNoElement, noElement.status);
  EXPECT_EQ("-", DumpTree(none));
}

// A million nested elements would exhaust the stack if reading or freeing took one call level per
// element.
TEST(Reader, MillionDeepDocumentReadsAndFrees) {
  const int kDepth = 1000000;
  std::string text;
  // Seven bytes per level, 3 for the start tag and 4 for the end tag, plus the text.
  text.reserve(static_cast<size_t>(kDepth) * 7 + 8);
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  TEVLightXmlReader reader;
  TEVLightXmlReadOptions options;
  // Spares the list a million entries that this test does not look at.
  options.positions = false;
  {
    // The inner block ends the life of the root within the test, so freeing the tree is tested as
    // well as building it.
    TEVLightXmlElement root;
    const TEVLightXmlReadResult result = reader.Read(text.data(), text.size(), root, options);
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ(TEVUnicodeString("a"), root.GetName());
  }
}

// Ten levels that each name the one below ten times would make 10^10 copies of "ha", some 20 GB,
// from a document of a few hundred bytes. The reader must refuse it with a message and not run out
// of memory.
TEST(Reader, BillionLaughsIsRefused) {
  std::string text = "<?xml version='1.0'?>\n<!DOCTYPE r [\n<!ENTITY l0 'ha'>\n";
  for (int i = 1; i <= 10; ++i) {
    text += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) text += "&l" + std::to_string(i - 1) + ";";
    text += "'>\n";
  }
  text += "]>\n<r>&l10;</r>";
  TEVLightXmlElement root;
  const TEVLightXmlReadResult result = ReadText(text, root);
  EXPECT_EQ(TEVLightXmlReadStatus::kNotWellFormed, result.status);
  EXPECT_NE(std::string::npos, result.message.find("expand to more than 100 times"))
      << result.message;
  EXPECT_EQ(15u, result.errorPosition.line);
}

// Expat itself as the oracle on real documents: the same elements at the same offsets, lines
// and columns, and the same number of attributes.
TEST(Reader, CorpusPositionsAgreeWithExpat) {
  struct Seen {
    // The handler gets nothing but the user data, so the parser it must ask for positions travels
    // in there.
    XML_Parser parser;
    std::vector<TEVLightXmlElementPosition> starts;
    size_t attributes = 0;
  };
  struct Handlers {
    static void XMLCALL Start(void* data, const XML_Char*, const XML_Char** atts) {
      Seen& seen = *static_cast<Seen*>(data);
      // No element exists on expat's side, hence the null pointer; only offset, line and column
      // are compared. The 1 turns expat's columns from 0 into the reader's from 1.
      seen.starts.push_back(TEVLightXmlElementPosition{
          nullptr, static_cast<uint64_t>(XML_GetCurrentByteIndex(seen.parser)),
          static_cast<uint32_t>(XML_GetCurrentLineNumber(seen.parser)),
          static_cast<uint32_t>(XML_GetCurrentColumnNumber(seen.parser) + 1)});
      // The array alternates names and values and ends with a null, so a step of two counts
      // attributes.
      for (const XML_Char** a = atts; *a != nullptr; a += 2) ++seen.attributes;
    }
  };
  int read = 0;
  for (const char* name :
       {"freedesktop.org.xml", "iso_639-3.xml", "requests-logo.svg", "base.xml"}) {
    FILE* file = fopen((std::string(TEVLIGHTXML_CORPUS_DIR) + "/" + name).c_str(), "rb");
    // A missing file is passed over; the test is skipped as a whole only when none could be
    // opened.
    if (file == nullptr)
      continue;
    std::string text;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    fclose(file);
    ++read;

    Seen seen;
    seen.parser = XML_ParserCreate(nullptr);
    // Must come before the parse, since the handler dereferences this pointer at the first start
    // tag.
    XML_SetUserData(seen.parser, &seen);
    XML_SetStartElementHandler(seen.parser, Handlers::Start);
    ASSERT_EQ(XML_STATUS_OK, XML_Parse(seen.parser, text.data(), static_cast<int>(text.size()), 1));
    XML_ParserFree(seen.parser);

    TEVLightXmlReadOptions options;
    // In this shape text, comments and PIs get no nodes, so the positions list has one entry per
    // element in the order of the start tags, just like seen.starts.
    options.shape = TEVLightXmlShape::kElements;
    options.dropIndentation = true;
    TEVLightXmlElement root;
    const TEVLightXmlReadResult result = ReadText(text, root, options);
    ASSERT_TRUE(result) << name << ": " << result.message;
    // An assertion that ends the test, because the loop indexes both lists up to the length of the
    // first.
    ASSERT_EQ(seen.starts.size(), result.positions.size()) << name;
    for (size_t i = 0; i < seen.starts.size(); ++i) {
      ASSERT_EQ(seen.starts[i].offset, result.positions[i].offset) << name << " " << i;
      ASSERT_EQ(seen.starts[i].line, result.positions[i].line) << name << " " << i;
      ASSERT_EQ(seen.starts[i].column, result.positions[i].column) << name << " " << i;
    }
    // Attributes of the whole tree, walked without recursion.
    size_t attributes = 0;
    // Takes the last entry each time, so elements are not visited in document order; for a count
    // that makes no difference.
    std::vector<const TEVLightXmlElementItf*> pending{&root};
    while (!pending.empty()) {
      const TEVLightXmlElementItf* e = pending.back();
      pending.pop_back();
      for (void* a = e->GetAttributes(); a != nullptr;) {
        // Called to move the cursor on, not for the name; without it the loop would not end.
        e->GetAttributeName(a);
        ++attributes;
      }
      // GetChild moves c to the next child and leaves it null after the last one.
      for (void* c = e->GetChildren(); c != nullptr;) pending.push_back(&e->GetChild(c));
    }
    EXPECT_EQ(seen.attributes, attributes) << name;
  }
  if (read == 0)
    GTEST_SKIP() << "no corpus at " << TEVLIGHTXML_CORPUS_DIR;
}
