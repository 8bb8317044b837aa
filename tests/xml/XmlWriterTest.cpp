/*
 * Checks the XML writer from two sides: tables of small trees with the exact bytes or the refusal
 * they must give, and random or corpus trees that expat must read back to the same content. Write
 * runs the writer into a string and pairs its outcome with the output; the stream and depth tests
 * hand the writer a stream instead. Trees are built with Element, Node and Pi, and ExpectRoundTrip
 * joins writing, reading and comparing for the larger inputs. Random trees come from fixed seeds,
 * so a run repeats the same cases.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlParser.h"
#include "TEVLightXmlStreams.h"
#include "TEVLightXmlWriter.h"
#include "support/ForeignElement.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"
#include "support/TreeGenerator.h"
#include "xml/XmlWriterExpat.h"

namespace {

using Status = TEVLightXmlWriteStatus;

// A node of the full shape: #text, #comment, #ref or #doctype.
TEVLightXmlElement Node(const char* kind, const std::u16string& value) {
  TEVLightXmlElement node;
  node.SetName(kind);
  node.SetValue(Str(value));
  return node;
}

// A PI keeps its target in an attribute and its data in the value, so unlike the nodes that Node
// builds it needs Element to set both.
TEVLightXmlElement Pi(const std::u16string& target, const std::u16string& value) {
  return Element(u"#pi", {{u"target", target}}, value);
}

struct Written {
  TEVLightXmlWriteResult result;
  std::string xml;
};

// Options come before the document info here, the other way round from TEVLightXmlWriteXmlString,
// so that a test can give options alone.
Written Write(const TEVLightXmlElementItf& root, const TEVLightXmlWriteOptions& options = {},
              const TEVLightXmlDocumentInfo& info = {}) {
  Written written;
  written.result = TEVLightXmlWriteXmlString(root, info, written.xml, options);
  return written;
}

TEVLightXmlWriteOptions Indented(int spaces) {
  TEVLightXmlWriteOptions options;
  options.indent = spaces;
  return options;
}

// Writes, reads back with expat and compares; the document's outside parts too.
void ExpectRoundTrip(const TEVLightXmlElementItf& root, const TEVLightXmlDocumentInfo& info,
                     const std::string& label) {
  // Default options, because indentation would come back as extra text and spoil the comparison.
  // An ASSERT that fails here leaves this helper but not the calling test, so a loop over seeds or
  // files goes on with the next one.
  Written written = Write(root, {}, info);
  ASSERT_TRUE(written.result) << label << ": " << written.result.message;
  ExpatDocument back = ExpatTreeBuilder::Read(written.xml);
  ASSERT_TRUE(back.wellFormed) << label << ": " << back.error << "\n" << written.xml;
  EXPECT_EQ(Canonical(root), Canonical(back.root)) << label << "\n" << written.xml;
  // The sizes have to agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(info.prolog.size(), back.info.prolog.size()) << label;
  for (size_t i = 0; i < info.prolog.size(); ++i)
    EXPECT_EQ(Canonical(info.prolog[i]), Canonical(back.info.prolog[i])) << label;
  ASSERT_EQ(info.epilog.size(), back.info.epilog.size()) << label;
  for (size_t i = 0; i < info.epilog.size(); ++i)
    EXPECT_EQ(Canonical(info.epilog[i]), Canonical(back.info.epilog[i])) << label;
}

}  // namespace

// Text and attribute values need different escapes. In text a carriage return becomes &#xD;, since
// a parser would turn a bare one into a line feed, while tab and line feed stay. In an attribute
// those two become references as well, because a parser normalizes them to spaces there; the
// double quote is escaped as it is the delimiter, and ' and > stay. The output ends with a line
// feed after the root.
TEST(XmlWriter, EscapesWhatXmlNeedsAndWritesWholeCharacters) {
  struct Case {
    TEVLightXmlElement root;
    const char* expected;
  };
  // The strings are UTF-16, the output UTF-8: U+1F600 is two char16_t units in the tree but must
  // come out as the single four-byte sequence F0 9F 98 80, not as two encoded surrogates.
  const Case kCases[] = {
      {Element(u"r", {}, u"a<b&c>d\re\tf\ng\"h'"), "<r>a&lt;b&amp;c&gt;d&#xD;e\tf\ng\"h'</r>\n"},
      {Element(u"r", {}, u"x]]>y"), "<r>x]]&gt;y</r>\n"},
      {Element(u"r", {{u"a", u"<&\"'>\t\n\r"}}), "<r a=\"&lt;&amp;&quot;'>&#x9;&#xA;&#xD;\"/>\n"},
      {Element(u"r", {{u"a", u"\U0001F600"}}, u"\U0001F600\u00E9\u20AC"),
       "<r a=\"\xF0\x9F\x98\x80\">\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC</r>\n"},
      // Each length of UTF-8 at its first and last character.
      {Element(u"r", {}, u"\u0080\u07FF\u0800\uFFFD\U00010000\U0010FFFF"),
       "<r>\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF</r>\n"},
      // XML's characters at the ends of their ranges.
      {Element(u"r", {}, u"\x20\uD7FF\uE000"), "<r> \xED\x9F\xBF\xEE\x80\x80</r>\n"},
      {Element(u"caf\u00E9", {{u"\u00E9t\u00E9", u"1"}}),
       "<caf\xC3\xA9 \xC3\xA9t\xC3\xA9=\"1\"/>\n"},
      {Element(u"a:b-c.d_e\u00B7", {{u"_x", u""}}), "<a:b-c.d_e\xC2\xB7 _x=\"\"/>\n"},
      {Element(u"\u4E2D\u6587", {{u"x\u0301-\u0663", u""}}),
       "<\xE4\xB8\xAD\xE6\x96\x87 x\xCC\x81-\xD9\xA3=\"\"/>\n"},
      {Element(u"r", {}, u"", {Element(u"s", {}, u"t")}), "<r><s>t</s></r>\n"},
  };
  for (const Case& c : kCases) {
    Written written = Write(c.root);
    EXPECT_TRUE(written.result) << written.result.message;
    EXPECT_EQ(c.expected, written.xml);
    // The expected bytes were typed by hand, so expat confirms that they are XML at all.
    EXPECT_TRUE(ExpatTreeBuilder::Read(written.xml).wellFormed) << written.xml;
  }
}

// Each case pairs a status with a piece of the message, which may be the path, the code point or
// the part of the node at fault. The table covers names, characters, node contents and node
// places.
TEST(XmlWriter, RefusesWhatXmlCannotHoldAndSaysWhere) {
  // The path counts siblings of the same name from 1. Among book, shelf, book, book3, book the
  // shelf does not count, so this one is book[3]; title has no sibling of its name and gets no
  // number.
  TEVLightXmlElement book3 = Element(u"book", {}, u"", {Element(u"title", {}, u"a\x01")});
  TEVLightXmlElement catalog =
      Element(u"catalog", {}, u"",
              {Element(u"book"), Element(u"shelf"), Element(u"book"), book3, Element(u"book")});
  struct Case {
    TEVLightXmlElement root;
    Status status;
    const char* where;  // in the message
  };
  const Case kCases[] = {
      {catalog, Status::kCharacterNotXml, " at /catalog/book[3]/title"},
      {Element(u"1a"), Status::kNameNotXml, " at /1a"},
      {Element(u"r", {}, u"", {Element(u"a b")}), Status::kNameNotXml, " at /r/a b"},
      {Element(u"r", {{u"-x", u""}}), Status::kNameNotXml, "attribute"},
      {Element(u"#foo"), Status::kNameNotXml, " at /#foo"},
      // XML names for the fifth edition only, which expat and the readers on it refuse.
      {Element(u"r", {}, u"", {Element(u"a\U00010000")}), Status::kNameNotXml,
       "(U+10000) at /r/a\xF0\x90\x80\x80"},
      {Element(u"r", {}, u"", {Element(u"\u3400")}), Status::kNameNotXml,
       "(U+3400) at /r/\xE3\x90\x80"},
      {Element(u"r", {{u"d\u0221", u""}}), Status::kNameNotXml, "(U+0221) at /r"},
      {Element(u"\u0301a"), Status::kNameNotXml,
       "(U+0301) at /\xCC\x81"
       "a"},
      {Element(u"r", {}, u"", {Pi(u"p\U00010000", u"")}), Status::kNodeNotXml, "target"},
      {Element(u"r", {}, u"\uFFFE"), Status::kCharacterNotXml, "U+FFFE"},
      {Element(u"r", {}, u"\uFFFF"), Status::kCharacterNotXml, "U+FFFF"},
      {Element(u"r", {}, u"\x1F"), Status::kCharacterNotXml, "U+001F"},
      {Element(u"r", {}, std::u16string(1, u'\0')), Status::kCharacterNotXml, "U+0000"},
      {Element(u"r", {{u"a", std::u16string(1, char16_t{0xD800})}}), Status::kCharacterNotXml,
       "attribute \"a\": the value holds a lone surrogate U+D800, which XML cannot carry at /r"},
      {Element(u"r", {}, std::u16string(1, char16_t{0xDC00}) + u"x"), Status::kCharacterNotXml,
       "U+DC00"},
      {Element(std::u16string(1, char16_t{0xD800})), Status::kNameNotXml, "U+D800"},
      {Element(u"r", {{u"", u"v"}}), Status::kEmptyName, "at /r"},
      {TEVLightXmlElement(), Status::kEmptyName, "without data"},
      {Element(u"r", {}, u"", {Node("#comment", u"a--b")}), Status::kNodeNotXml, "at /r/#comment"},
      {Element(u"r", {}, u"", {Node("#comment", u"a-")}), Status::kNodeNotXml, "--"},
      {Element(u"r", {}, u"", {Pi(u"t", u"a?>b")}), Status::kNodeNotXml, "?>"},
      {Element(u"r", {}, u"", {Pi(u"XmL", u"")}), Status::kNodeNotXml, "XmL"},
      {Element(u"r", {}, u"", {Pi(u"1", u"")}), Status::kNodeNotXml, "target"},
      {Element(u"r", {}, u"", {Node("#ref", u"a b")}), Status::kNodeNotXml, "#ref"},
      {Element(u"r", {}, u"", {Node("#doctype", u"<!DOCTYPE r>")}), Status::kMisplacedNode,
       "inside"},
      {Node("#text", u"t"), Status::kMisplacedNode, "root"},
      {Element(u"r", {}, u"", {Element(u"#text", {}, u"t", {Element(u"a")})}), Status::kNodeNotXml,
       "children"},
      {Element(u"r", {}, u"", {Element(u"#comment", {{u"a", u"1"}}, u"t")}), Status::kNodeNotXml,
       "attributes"},
  };
  for (const Case& c : kCases) {
    Written written = Write(c.root);
    EXPECT_EQ(c.status, written.result.status) << written.result.message;
    // A search for a substring, so the rest of the wording may change without breaking the table.
    EXPECT_NE(std::string::npos, written.result.message.find(c.where)) << written.result.message;
  }
}

// Encoding replaces a character with _xHHHH_: the leading 1 becomes _x0031_, the space _x0020_,
// and the é _x00E9_ although XML allows it in a name. Without the option the same name would be
// refused for its first character.
TEST(XmlWriter, EncodesNamesOnRequestAsTheCoreWriterDoes) {
  TEVLightXmlWriteOptions options;
  options.encodeNames = true;
  // The #text child shows that encoding leaves node kinds alone: it is still written as the text
  // t, not as an element with an encoded name.
  TEVLightXmlElement root = Element(u"1 caf\u00E9", {{u"a b", u"v"}}, u"", {Node("#text", u"t")});
  Written written = Write(root, options);
  ASSERT_TRUE(written.result) << written.result.message;
  EXPECT_EQ("<_x0031__x0020_caf_x00E9_ a_x0020_b=\"v\">t</_x0031__x0020_caf_x00E9_>\n",
            written.xml);
  // Characters are refused all the same.
  EXPECT_EQ(Status::kCharacterNotXml, Write(Element(u"a", {}, u"\x02"), options).result.status);
}

// An element's own value comes before its children, so the a stands ahead of the comment. A PI
// without data has no space after its target, and an empty #text still makes the element open and
// close as <r></r> rather than <r/>.
TEST(XmlWriter, WritesTheFullShapesNodesAsWhatTheyStandFor) {
  struct Case {
    TEVLightXmlElement root;
    const char* expected;
  };
  // In the last case "\r\r\n" holds two line ends, a lone carriage return and a CR LF pair, and so
  // gives two line feeds.
  const Case kCases[] = {
      {Element(u"r", {}, u"a",
               {Node("#comment", u" c "), Node("#text", u"b<"), Pi(u"t", u"v w"), Pi(u"e", u""),
                Node("#ref", u"nbsp"), Element(u"s"), Node("#text", u"]]>")}),
       "<r>a<!-- c -->b&lt;<?t v w?><?e?>&nbsp;<s/>]]&gt;</r>\n"},
      {Element(u"r", {}, u"", {Node("#comment", u"")}), "<r><!----></r>\n"},
      {Element(u"r", {}, u"", {Node("#text", u"")}), "<r></r>\n"},
      // Line ends as a reader gives them back, where no reference can keep a carriage return.
      {Element(u"r", {}, u"", {Node("#comment", u"a\r\nb\rc"), Pi(u"p", u"\r\r\n")}),
       "<r><!--a\nb\nc--><?p \n\n?></r>\n"},
  };
  for (const Case& c : kCases) {
    Written written = Write(c.root);
    EXPECT_TRUE(written.result) << written.result.message;
    EXPECT_EQ(c.expected, written.xml);
  }
}

// White space may be added only where it changes no text. A child with visible text or a reference
// makes its parent mixed, and the whole subtree then stays on one line. White space alone is
// replaced if there are child nodes to indent, but kept when it is the element's entire content,
// as in <r> </r>.
TEST(XmlWriter, IndentsOnlyBetweenNodesOfElementsWithoutText) {
  struct Case {
    TEVLightXmlElement root;
    int indent;
    const char* expected;
  };
  // In the xml:space case, d turns indentation back on for its own content: e sits at depth 2 and
  // gets 2 * 2 = 4 spaces, </d> gets 2. No line break stands before <d> or </r>, since those
  // places belong to r, which preserves.
  const Case kCases[] = {
      {Element(u"r", {}, u"", {Element(u"a", {}, u"", {Element(u"b")}), Element(u"c", {}, u"t")}),
       2, "<r>\n  <a>\n    <b/>\n  </a>\n  <c>t</c>\n</r>\n"},
      {Element(u"r", {}, u"", {Element(u"a")}), 0, "<r><a/></r>\n"},
      // Mixed content stays as it is, down to its deepest element.
      {Element(u"p", {}, u"x", {Element(u"b", {}, u"", {Element(u"i", {}, u"y")})}), 2,
       "<p>x<b><i>y</i></b></p>\n"},
      {Element(u"p", {}, u"", {Element(u"b"), Node("#text", u" y "), Element(u"c")}), 2,
       "<p><b/> y <c/></p>\n"},
      {Element(u"p", {}, u"", {Element(u"b"), Node("#ref", u"amp")}), 2, "<p><b/>&amp;</p>\n"},
      // White space between nodes gives way to the indentation.
      {Element(u"r", {}, u"\n    ", {Element(u"a"), Node("#text", u"\n  "), Element(u"b")}), 1,
       "<r>\n <a/>\n <b/>\n</r>\n"},
      {Element(u"r", {}, u" "), 2, "<r> </r>\n"},
      // Never inside comments and PIs; each on its own line.
      {Element(u"r", {}, u"", {Node("#comment", u"a\n b"), Pi(u"p", u"d"), Element(u"a")}), 2,
       "<r>\n  <!--a\n b-->\n  <?p d?>\n  <a/>\n</r>\n"},
      // xml:space="preserve" holds for the whole subtree, until "default".
      {Element(u"r", {{u"xml:space", u"preserve"}}, u"",
               {Element(u"a", {}, u"", {Element(u"b")}),
                Element(u"d", {{u"xml:space", u"default"}}, u"", {Element(u"e")})}),
       2, "<r xml:space=\"preserve\"><a><b/></a><d xml:space=\"default\">\n    <e/>\n  </d></r>\n"},
  };
  for (const Case& c : kCases) {
    Written written = Write(c.root, Indented(c.indent));
    EXPECT_TRUE(written.result) << written.result.message;
    EXPECT_EQ(c.expected, written.xml);
  }
  // indent is left at its default here: indentWithTab is enough to turn indentation on, with one
  // tab for each level.
  TEVLightXmlWriteOptions tabs;
  tabs.indentWithTab = true;
  EXPECT_EQ("<r>\n\t<a>\n\t\t<b/>\n\t</a>\n</r>\n",
            Write(Element(u"r", {}, u"", {Element(u"a", {}, u"", {Element(u"b")})}), tabs).xml);
}

// The prolog and epilog are lists in the document info, outside the tree. Their nodes are written
// one to a line around the root, and a doctype's value is the whole declaration, copied as it
// stands.
TEST(XmlWriter, WritesThePrologTheEpilogAndTheDeclarationWhereThereWasOne) {
  TEVLightXmlDocumentInfo info;
  info.declaration.present = true;
  info.declaration.version = "1.0";
  // Given in lower case but expected as "UTF-8": the declaration names the encoding being written,
  // not the spelling from the input.
  info.declaration.encoding = "utf-8";
  info.declaration.standalone = 1;
  info.prolog = {Pi(u"style", u"href=\"s.css\""),
                 Node("#doctype", u"<!DOCTYPE r [<!ENTITY e \"x\">]>"), Node("#comment", u"c")};
  info.epilog = {Node("#comment", u"e"), Pi(u"end", u"")};
  TEVLightXmlElement root = Element(u"r", {}, u"", {Element(u"a")});
  Written written = Write(root, Indented(2), info);
  ASSERT_TRUE(written.result) << written.result.message;
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?style href=\"s.css\"?>\n"
      "<!DOCTYPE r [<!ENTITY e \"x\">]>\n<!--c-->\n<r>\n  <a/>\n</r>\n<!--e-->\n<?end?>\n",
      written.xml);
  // Compares the root, the prolog and the epilog; the declaration is covered by the exact text
  // above.
  ExpectRoundTrip(root, info, "prolog");

  // No declaration unless the input had one or the caller asks.
  TEVLightXmlDocumentInfo none;
  EXPECT_EQ("<r/>\n", Write(Element(u"r"), {}, none).xml);
  TEVLightXmlWriteOptions ask;
  ask.declaration = true;
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n", Write(Element(u"r"), ask).xml);

  // Nodes are counted from 1 within their own list: in the second case the comment is allowed and
  // the #text after it is node 2. White space is refused there too, when it comes as a #text node.
  struct Misplaced {
    std::vector<TEVLightXmlElement> prolog;
    std::vector<TEVLightXmlElement> epilog;
    const char* where;
  };
  const Misplaced kMisplaced[] = {
      {{Element(u"x")}, {}, "node 1 of the prolog"},
      {{Node("#comment", u"c"), Node("#text", u" ")}, {}, "node 2 of the prolog"},
      {{}, {Node("#doctype", u"<!DOCTYPE r>")}, "node 1 of the epilog"},
      {{Node("#doctype", u"<!DOCTYPE r>"), Node("#doctype", u"<!DOCTYPE r>")}, {}, "second"},
  };
  for (const Misplaced& m : kMisplaced) {
    TEVLightXmlDocumentInfo parts;
    parts.prolog = m.prolog;
    parts.epilog = m.epilog;
    Written refused = Write(Element(u"r"), {}, parts);
    EXPECT_EQ(Status::kMisplacedNode, refused.result.status);
    EXPECT_NE(std::string::npos, refused.result.message.find(m.where)) << refused.result.message;
  }
  // A doctype in the right place whose value does not start a DOCTYPE is bad content, hence
  // kNodeNotXml and not kMisplacedNode.
  TEVLightXmlDocumentInfo badDoctype;
  badDoctype.prolog = {Node("#doctype", u"<!ELEMENT r>")};
  EXPECT_EQ(Status::kNodeNotXml, Write(Element(u"r"), {}, badDoctype).result.status);
}

TEST(XmlWriter, ReportsStreamsThatFailAndEncodingsItLacks) {
  // Long enough to need several writes, so that a failure can strike in the middle of the output
  // and not just at its start.
  TEVLightXmlElement big = Element(u"r", {}, std::u16string(10000, u'x'));
  struct Case {
    int failOpenAt, failWriteAt, failCloseAt;
  };
  // One failure per case: at opening, at the first write, at the third and last write, and at
  // closing. The last one matters because all bytes have been handed over by then, and the result
  // must still be a failure.
  for (Case c : {Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 3, 0}, Case{0, 0, 1}}) {
    RecordingStream stream;
    stream.failOpenAt = c.failOpenAt;
    stream.failWriteAt = c.failWriteAt;
    stream.failCloseAt = c.failCloseAt;
    TEVLightXmlWriteResult result = TEVLightXmlWriteXml(big, stream);
    EXPECT_EQ(Status::kStreamFailed, result.status) << stream.log;
    EXPECT_FALSE(result.message.empty());
  }
  RecordingStream stream;
  ASSERT_TRUE(TEVLightXmlWriteXml(big, stream));
  // The output is 3 + 10000 + 4 + 1 = 10008 bytes for <r>, the text, </r> and the line feed. In
  // blocks of 4096 that leaves 10008 - 2 * 4096 = 1816 for the last write.
  EXPECT_EQ("Open;Write 4096;Write 4096;Write 1816;Close", stream.log);

  TEVLightXmlWriteOptions options;
  // UTF-7 and IBM037 are real encodings, yet they get the same status as a made-up name, so a
  // caller cannot tell the two apart by the status.
  for (const char* refused : {"EBCDIC-NOWHERE", "UTF-7", "IBM037"}) {
    options.encoding = refused;
    EXPECT_EQ(Status::kUnknownEncoding, Write(Element(u"r"), options).result.status) << refused;
  }
  options.encoding = "utf8";
  EXPECT_TRUE(Write(Element(u"r"), options).result);
}

// Where the encoding lacks a character, text and attribute values can fall back on a reference.
// U+1F600 gives one reference, &#x1F600;, not one for each surrogate. The alias latin1 is declared
// by its registered name, ISO-8859-1.
TEST(XmlWriter, WritesOtherEncodingsWithReferencesForWhatTheyLack) {
  TEVLightXmlWriteOptions latin1;
  latin1.encoding = "latin1";
  // Needed for reading back: without a declaration expat would take the bytes as UTF-8, where a
  // lone E9 is malformed.
  latin1.declaration = true;
  TEVLightXmlElement root = Element(u"caf\u00E9", {{u"a", u"\u20AC\u00E9"}},
                                    u"\u00E9\u20AC\U0001F600", {Node("#comment", u"\u00E9")});
  Written written = Write(root, latin1);
  ASSERT_TRUE(written.result) << written.result.message;
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<caf\xE9 a=\"&#x20AC;\xE9\">"
      "\xE9&#x20AC;&#x1F600;<!--\xE9--></caf\xE9>\n",
      written.xml);
  ExpatDocument back = ExpatTreeBuilder::Read(written.xml);
  ASSERT_TRUE(back.wellFormed) << back.error;
  EXPECT_EQ(Canonical(root), Canonical(back.root));

  // In names, comments and PIs no reference can stand.
  struct Case {
    TEVLightXmlElement root;
    const char* what;
  };
  // Each character here would have a reference in text or in an attribute value; it is the place
  // that makes it kNotEncodable.
  const Case kCases[] = {
      {Element(u"\u03A9"), "name"},
      {Element(u"r", {{u"\u03A9", u""}}), "attribute"},
      {Element(u"r", {}, u"", {Node("#comment", u"\u20AC")}), "comment"},
      {Element(u"r", {}, u"", {Pi(u"p", u"\u20AC")}), "PI"},
  };
  for (const Case& c : kCases) {
    Written refused = Write(c.root, latin1);
    EXPECT_EQ(Status::kNotEncodable, refused.result.status) << c.what;
    EXPECT_NE(std::string::npos, refused.result.message.find("ISO-8859-1"))
        << refused.result.message;
  }

  // UTF-16 holds every character; expat reads it by its byte-order mark.
  TEVLightXmlWriteOptions utf16;
  utf16.encoding = "UTF-16";
  for (unsigned seed = 1; seed <= 20; ++seed) {
    TreeGenerator generator(seed);
    TEVLightXmlElement tree = generator.Tree(3);
    TEVLightXmlWriteOptions encoded = utf16;
    encoded.encodeNames = true;
    Written wide = Write(tree, encoded);
    // The generator also makes trees that XML cannot hold; these say nothing about the encoding.
    if (!wide.result)
      continue;
    ExpatDocument read = ExpatTreeBuilder::Read(wide.xml);
    ASSERT_TRUE(read.wellFormed) << read.error;
    // The same tree in UTF-8 is the yardstick, not the tree itself: expat reports the encoded
    // names as they are spelled, so they would differ from the original ones. The lambda builds
    // options that set encodeNames alone.
    Written narrow = Write(tree, [] {
      TEVLightXmlWriteOptions o;
      o.encodeNames = true;
      return o;
    }());
    EXPECT_EQ(Canonical(ExpatTreeBuilder::Read(narrow.xml).root), Canonical(read.root));
  }
}

TEST(XmlWriter, RefusesATreeThatContainsItself) {
  TEVLightXmlElement a = Element(u"a");
  TEVLightXmlElement b = Element(u"b");
  a.AddChild(Element(u"x"));
  a.AddChild(b);
  // b was added to a before it got a as its own child, so the loop closes only because AddChild
  // keeps a handle to the same element. The writer must notice at /a/b, where the next step would
  // lead back to a.
  b.AddChild(a);
  Written written = Write(a);
  EXPECT_EQ(Status::kCycle, written.result.status);
  EXPECT_NE(std::string::npos, written.result.message.find("at /a/b")) << written.result.message;
  // Opens the loop again, so that the elements no longer hold each other when the test ends.
  b.RemoveChild(a);
}

TEST(XmlWriter, WalksOtherImplementationsThroughTheInterface) {
  // The foreign element keeps a name and a value only.
  ForeignElement foreign;
  foreign.SetName(Str(u"f\u00E9"));
  foreign.SetValue(Str(u"<\U0001F600"));
  Written written = Write(foreign);
  ASSERT_TRUE(written.result) << written.result.message;
  EXPECT_EQ("<f\xC3\xA9>&lt;\xF0\x9F\x98\x80</f\xC3\xA9>\n", written.xml);
  // Refusals must work through the interface as well: the path is built from the foreign element's
  // name.
  foreign.SetName(Str(u"1"));
  EXPECT_NE(std::string::npos, Write(foreign).result.message.find("at /1"));

  // Nothing keeps another implementation's attribute names unique.
  class Twice : public ForeignElement {
   public:
    // Positions are opaque to the caller, so this class uses small numbers in place of pointers
    // and follows none of them. A non-null start means that there are attributes.
    void* GetAttributes() const override { return reinterpret_cast<void*>(1); }
    // Returns the name at the position and moves the position on, with null for the end. From 1
    // the walk goes a (next 2), b (next 3), a (null): the repeated name is not next to its twin,
    // so comparing neighbours would miss it.
    const TEVUnicodeString& GetAttributeName(void*& position) const override {
      uintptr_t at = reinterpret_cast<uintptr_t>(position);
      position = at < 3 ? reinterpret_cast<void*>(at + 1) : nullptr;
      return at == 2 ? m_b : m_a;
    }

   private:
    TEVUnicodeString m_a{"a"};
    TEVUnicodeString m_b{"b"};
  };
  Twice twice;
  twice.SetName(Str(u"t"));
  Written refused = Write(twice);
  EXPECT_EQ(Status::kDuplicateAttribute, refused.result.status);
  EXPECT_EQ("the attribute \"a\" given twice at /t", refused.result.message);
}

// A writer that called itself for each level would run out of stack at this depth, so the test
// holds the writer to a walk that does not recurse.
TEST(XmlWriter, WritesAMillionDeepTree) {
  constexpr int kDepth = 1000000;
  TEVLightXmlElement root = Element(u"e");
  TEVLightXmlElement node = root;
  for (int i = 1; i < kDepth; ++i) {
    TEVLightXmlElement child = Element(u"e");
    // Handles share their element, so child can be added first and filled later: node moves down
    // the tree, and the value set after the loop lands in the innermost element.
    node.AddChild(child);
    node = child;
  }
  node.SetValue(Str(u"x"));
  CountingStream stream;
  ASSERT_TRUE(TEVLightXmlWriteXml(root, stream));
  // Each of the outer kDepth - 1 elements takes 7 bytes, <e> and </e>. The innermost has 8 with
  // its x, and the final line feed adds 1: 7 * (kDepth - 1) + 8 + 1 = 7 * kDepth + 2. The x keeps
  // the innermost element from shrinking to <e/>.
  EXPECT_EQ(7u * kDepth + 2u, stream.m_count);
}

namespace {

// Trees whose names are XML names (that expat knows too) and whose texts are XML characters,
// built of the full shape's nodes, with every escape and the look-alikes of the markup.
class XmlTreeGenerator {
 public:
  explicit XmlTreeGenerator(unsigned seed) : m_random(seed) {}

  // Makes up to three attributes, a value half of the time and up to four children. At depth 0
  // there are no children, which ends the recursion, so Tree(4) has at most five levels of
  // elements.
  TEVLightXmlElement Tree(int depth) {
    TEVLightXmlElement element;
    element.SetName(Str(Name()));
    for (int i = Below(4); i > 0; --i) element.SetAttributeValue(Str(Name()), Str(Text()));
    if (Below(2) == 0)
      element.SetValue(Str(Text()));
    for (int i = depth == 0 ? 0 : Below(5); i > 0; --i) element.AddChild(Child(depth - 1));
    return element;
  }

  TEVLightXmlElement Comment() {
    std::u16string text = WithoutCarriageReturns(Text());
    // Takes out one hyphen at a time and searches again, as a removal can leave another pair:
    // "----" shrinks to "-". What remains may still end in a hyphen, which would run into the
    // closing --> and is therefore followed by a space.
    for (size_t at; (at = text.find(u"--")) != std::u16string::npos;) text.erase(at, 1);
    if (!text.empty() && text.back() == u'-')
      text += u' ';
    return Node("#comment", text);
  }

  TEVLightXmlElement ProcessingInstruction() {
    std::u16string text = WithoutCarriageReturns(Text());
    // Erases the question mark and keeps the >, searching anew each time, so that the data cannot
    // end the PI early.
    for (size_t at; (at = text.find(u"?>")) != std::u16string::npos;) text.erase(at, 1);
    // The white space after the target is not part of the data.
    while (!text.empty() &&
           (text[0] == u' ' || text[0] == u'\t' || text[0] == u'\n' || text[0] == u'\r')) {
      text.erase(0, 1);
    }
    std::u16string target = Name();
    if (target.size() >= 3 && (target[0] | 0x20) == u'x')
      target = u"p" + target;
    return Pi(target, text);
  }

 private:
  // A reader gives a line feed for each line end in comments and PIs (see the table).
  static std::u16string WithoutCarriageReturns(std::u16string text) {
    // Replaces one for one, so "\r\n" becomes two line feeds. That is enough here: with no
    // carriage return left, the reader has nothing to change and the comparison can be exact.
    for (char16_t& u : text) u = u == u'\r' ? u'\n' : u;
    return text;
  }

  TEVLightXmlElement Child(int depth) {
    // Text, comment and PI have one chance in eight each, an element the other five. The depth
    // passed in has already been lowered by Tree.
    switch (Below(8)) {
      case 0:
        return Node("#text", Text());
      case 1:
        return Comment();
      case 2:
        return ProcessingInstruction();
      default:
        return Tree(depth);
    }
  }

  std::u16string Name() {
    static const std::u16string kStart[] = {u"a",      u"Zq",     u"_",     u":",
                                            u"\u00E9", u"\u4E2D", u"\u03A9"};
    // The _x0041_ piece looks like an encoded name. It must survive unchanged, since these trees
    // are written with encodeNames off.
    static const std::u16string kLater[] = {u"0",      u"-",       u".",     u"b",
                                            u"\u00B7", u"_x0041_", u"\u0301"};
    // The bounds 7 here and 24 in Text are the sizes of the tables and have to change with them.
    std::u16string name = kStart[Below(7)];
    for (int i = Below(3); i > 0; --i) name += kLater[Below(7)];
    return name;
  }

  std::u16string Text() {
    // Pieces can also join into markup, such as "]]" followed by ">". "&amp;" is meant literally:
    // its ampersand must be escaped again, or the reader would give back a bare &.
    static const std::u16string kPieces[] = {
        u"v",      u"<",          u">",    u"&",  u"\"",    u"'",
        u"\t",     u"\n",         u"\r",   u" ",  u"]]>",   u"\u00E9",
        u"\u20AC", u"\U0001F600", u"--",   u"?>", u"&amp;", u"&#x9;",
        u"\uFFFD", u"\U0010FFFD", u"<!--", u"]]", u"\r\n",  u"_x0041_"};
    std::u16string text;
    for (int i = Below(6); i > 0; --i) text += kPieces[Below(24)];
    return text;
  }

  // Gives 0 to bound - 1 and needs a bound above 0. Plain remainder is used on purpose of
  // repeatability: std::mt19937 yields the same sequence everywhere, while the standard
  // distributions may differ between libraries.
  int Below(int bound) { return static_cast<int>(m_random() % static_cast<unsigned>(bound)); }

  std::mt19937 m_random;
};

// Every element's and attribute's name, in document order, without attributes that the core
// parser drops (empty ones).
std::string Names(const TEVLightXmlElementItf& root) {
  std::string names;
  // An explicit stack instead of recursion. It holds pointers into the tree, which must not change
  // during the walk.
  std::vector<const TEVLightXmlElementItf*> work{&root};
  while (!work.empty()) {
    const TEVLightXmlElementItf& e = *work.back();
    work.pop_back();
    names += '<';
    names += e.GetName().ToUtf8();
    for (void* p = e.GetAttributes(); p != nullptr;) {
      // This call also moves p to the next attribute, which is why the loop has no step of its
      // own; GetChild below does the same.
      const TEVUnicodeString& name = e.GetAttributeName(p);
      if (e.GetAttributeValue(name).GetLengthInChar() > 0) {
        names += ' ';
        names += name.ToUtf8();
      }
    }
    std::vector<const TEVLightXmlElementItf*> children;
    for (void* p = e.GetChildren(); p != nullptr;) children.push_back(&e.GetChild(p));
    // Pushed in reverse so that the first child is on top and comes out next, which gives document
    // order. The result shows order but not nesting: "<r<a<b" fits b inside a as well as b after
    // a.
    work.insert(work.end(), children.rbegin(), children.rend());
  }
  return names;
}

// The reasons for which a tree from the core may be refused. Another status, such as kCycle or
// kStreamFailed, would be a failure of the writer and must fail the test.
bool IsRefusal(Status status) {
  return status == Status::kNameNotXml || status == Status::kCharacterNotXml ||
         status == Status::kEmptyName;
}

}  // namespace

TEST(XmlWriter, WhatItWritesIsWellFormedAndReadsBackToTheSameTree) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    XmlTreeGenerator generator(seed);
    TEVLightXmlDocumentInfo info;
    // Every third seed, 100 of the 300, also gets nodes outside the root.
    if (seed % 3 == 0) {
      info.prolog = {generator.Comment(), generator.ProcessingInstruction()};
      info.epilog = {generator.ProcessingInstruction(), generator.Comment()};
    }
    TEVLightXmlElement root = generator.Tree(4);
    ExpectRoundTrip(root, info, "seed " + std::to_string(seed));
    // Indented, it is XML all the same.
    Written indented = Write(root, Indented(2), info);
    // Indented output is checked for being well-formed but not compared with the tree, as the
    // added white space reads back as text.
    ASSERT_TRUE(indented.result) << indented.result.message;
    EXPECT_TRUE(ExpatTreeBuilder::Read(indented.xml).wellFormed) << indented.xml;
  }
}

TEST(XmlWriter, OnTheCoresTreesWritesXmlOrRefusesWithAReason) {
  // Names and texts that XML often cannot hold: a refusal or XML, never anything else. With
  // the names encoded, the core parser reads the names back.
  TEVLightXmlWriteOptions encoded;
  encoded.encodeNames = true;
  int written = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    TreeGenerator generator(seed, seed % 10 == 0);
    TEVLightXmlElement root = generator.Tree(3);
    // Trees with nameless elements are left out here; the refusal table covers the empty name.
    if (!AllNamed(root))
      continue;
    // Each tree is written twice, first with its names as they are and then encoded, so a name
    // refused in the first round may pass in the second.
    for (const TEVLightXmlWriteOptions& options : {TEVLightXmlWriteOptions(), encoded}) {
      Written out = Write(root, options);
      if (!out.result) {
        EXPECT_TRUE(IsRefusal(out.result.status)) << out.result.message;
        // A refusal has to name the place, and a path starts with a slash at the root.
        EXPECT_NE(std::string::npos, out.result.message.find(" at /")) << out.result.message;
        continue;
      }
      ++written;
      ExpatDocument back = ExpatTreeBuilder::Read(out.xml);
      ASSERT_TRUE(back.wellFormed) << back.error << "\n" << out.xml;
      // With plain names expat's tree can be compared whole. With encoded names expat gives back
      // spellings such as _x0020_, so the core parser, which decodes them, takes over below.
      if (!options.encodeNames) {
        EXPECT_EQ(Canonical(root), Canonical(back.root)) << out.xml;
        continue;
      }
      TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(out.xml.data()),
                                         static_cast<int>(out.xml.size()));
      TEVLightXmlElement parsed;
      TEVLightXmlParser parser;
      ASSERT_EQ(1, parser.Parse(input, parsed)) << out.xml;
      // The core parser reads characters beyond U+FFFF and some references its own way; the
      // names are what the encoding is for.
      EXPECT_EQ(Names(root), Names(parsed)) << out.xml;
    }
  }
  // Guards against a test that passes because nearly everything was refused. The count takes in
  // both rounds, so one tree can add 2.
  EXPECT_GT(written, 30);
}

TEST(XmlWriter, CorpusDocumentsReadBackToTheSameDocument) {
  const std::string folder = TEVLIGHTXML_CORPUS_DIR;
  DIR* directory = opendir(folder.c_str());
  // A missing corpus skips the test instead of failing it.
  if (directory == nullptr)
    GTEST_SKIP() << "no corpus at " << folder;
  std::vector<std::string> names;
  while (dirent* entry = readdir(directory)) {
    // Copied at once, because the next readdir call may overwrite the entry.
    std::string name = entry->d_name;
    // The length test comes first: for a name shorter than four characters size() - 4 would wrap
    // around, and compare would throw. It also leaves out a file called just ".xml".
    if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".xml") == 0 ||
                            name.compare(name.size() - 4, 4, ".svg") == 0))
      names.push_back(name);
  }
  closedir(directory);
  for (const std::string& name : names) {
    // Binary mode hands expat the bytes as stored, with their line ends and byte-order mark.
    std::ifstream file(folder + "/" + name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    ExpatDocument document = ExpatTreeBuilder::Read(content.str());
    // A file that expat refuses gives no tree to start from, so it is passed over and does not
    // count as a failure.
    if (!document.wellFormed)
      continue;
    ExpectRoundTrip(document.root, document.info, name);
    // Written a second time because ExpectRoundTrip keeps its output to itself and does not look
    // at the declaration.
    Written again = Write(document.root, {}, document.info);
    EXPECT_EQ(document.info.declaration.present, again.xml.compare(0, 5, "<?xml") == 0) << name;
  }
}
