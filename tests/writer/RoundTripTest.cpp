// Trees written by GetXml and read back by Parse.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVLightXmlParser.h"
#include "TEVLightXmlStreams.h"
#include "support/TempDirectory.h"
#include "support/TestTrees.h"
#include "support/TreeGenerator.h"

namespace {

// Empty when actual reads back as expected: empty attribute values are dropped, and through
// the formatter an element with children and no text holds the line feed and tabs.
std::string Difference(const TEVLightXmlElementItf& expected, const TEVLightXmlElementItf& actual,
                       bool formatted, const std::string& path) {
  std::string where = path + "/" + Show(expected.GetName());
  if (expected.GetName() != actual.GetName()) {
    return where + ": name read back as " + Show(actual.GetName());
  }
  bool indented =
      formatted && expected.GetValue().GetLengthInChar() == 0 && expected.GetChildren() != nullptr;
  if (indented ? !IsFormatterText(actual.GetValue()) : expected.GetValue() != actual.GetValue()) {
    return where + ": value " + Show(expected.GetValue()) + " read back as " +
           Show(actual.GetValue());
  }
  void* want = expected.GetAttributes();
  void* got = actual.GetAttributes();
  while (want != nullptr) {
    // GetAttributeName moves the cursor to the next attribute, or to null after the last. The name
    // must therefore be fetched once per step, and the continue below still makes progress.
    const TEVUnicodeString& name = expected.GetAttributeName(want);
    const TEVUnicodeString& value = expected.GetAttributeValue(name);
    if (value.GetLengthInChar() == 0)
      continue;
    // Both lists are walked in step, so order counts: a="1" b="2" read back as b="2" a="1" is
    // reported at the first attribute. An expected attribute with an empty value is passed over
    // without moving got, since the reader has no counterpart for it.
    if (got == nullptr)
      return where + ": attribute " + Show(name) + " missing";
    const TEVUnicodeString& gotName = actual.GetAttributeName(got);
    if (gotName != name || actual.GetAttributeValue(gotName) != value) {
      return where + ": attribute " + Show(name) + "=" + Show(value) + " read back as " +
             Show(gotName) + "=" + Show(actual.GetAttributeValue(gotName));
    }
  }
  // Anything left here has no expected partner, for instance an attribute with an empty value that
  // was read back after all.
  if (got != nullptr)
    return where + ": extra attribute " + Show(actual.GetAttributeName(got));
  want = expected.GetChildren();
  got = actual.GetChildren();
  // Children are compared pairwise and depth first, and the first difference found ends the whole
  // comparison. The loop stops when either list runs out, so a cursor that is still set afterwards
  // means the counts differ.
  while (want != nullptr && got != nullptr) {
    std::string difference =
        Difference(expected.GetChild(want), actual.GetChild(got), formatted, where);
    if (!difference.empty())
      return difference;
  }
  if (want != nullptr || got != nullptr)
    return where + ": number of children differs";
  return "";
}

// Returns the result of Parse, which is 1 on success. The input gets a pointer and a length, so
// bytes has to stay alive until Parse returns.
int ParseBytes(const std::string& bytes, TEVLightXmlElement& root) {
  TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  TEVLightXmlParser parser;
  return parser.Parse(input, root);
}

// Difference looks only at the root and what lies below it, so the tests that write this also
// require the reader to get past a comment and a processing instruction before the root.
const TEVUnicodeString kPrologue(u"<!-- p --><?pi 'x'?>");

TEST(RoundTrip, GeneratedTreesReadBackAsWritten) {
  // The fixed seed makes each run produce the same trees, so a reported round number can be
  // reproduced.
  TreeGenerator generator(20240601);
  for (int round = 0; round < 400; ++round) {
    TEVLightXmlElement tree = generator.Tree(4);
    TEVLightXmlParser parser;
    TEVLightXmlOutputStreamBuffer output;
    ASSERT_EQ(
        1, generator.Coin() ? parser.GetXml(tree, output) : parser.GetXml(tree, kPrologue, output));
    unsigned char* block = nullptr;
    int length = 0;
    // The caller owns the block and releases it with free, so the bytes are copied out first. The
    // length comes separately, and no terminator is relied on.
    ASSERT_EQ(1, output.GetBuffer(block, length));
    std::string bytes(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
    free(block);

    TEVLightXmlElement read;
    ASSERT_EQ(1, ParseBytes(bytes, read)) << "round " << round;
    std::string difference = Difference(tree, read, false, "");
    ASSERT_EQ("", difference) << "round " << round << "\n" << bytes;
  }
}

TEST(RoundTrip, GeneratedTreesReadBackThroughFormatterAndFile) {
  TempDirectory folder;
  ASSERT_TRUE(folder.Ok());
  TreeGenerator generator(77);
  for (int round = 0; round < 150; ++round) {
    TEVLightXmlElement tree = generator.Tree(4);
    TEVLightXmlParser parser;
    // The formatter writes into sink, so sink is declared first and destroyed last. Both are still
    // in scope when the file is read below, so the document must be complete on disk once GetXml
    // returns.
    TEVLightXmlOutputFile sink(folder.UnicodePath("out.xml"));
    TEVLightXmlOutputFormatter formatter(sink);
    ASSERT_EQ(1, parser.GetXml(tree, kPrologue, formatter));

    TEVLightXmlInputFile input(folder.UnicodePath("out.xml"));
    TEVLightXmlElement read;
    ASSERT_EQ(1, parser.Parse(input, read)) << "round " << round;
    ASSERT_EQ("", Difference(tree, read, true, "")) << "round " << round;
  }
}

// A name the mend keeps apart: without it both would read back as "Ax00E9_".
TEST(RoundTrip, NamesThatLookLikeEscapesStayApart) {
  // Escaping only the last letter would give "_x0041_x00E9_". A reader takes "_x0041_" from that
  // as 'A' and keeps the rest, which yields the second attribute's name.
  TEVLightXmlElement tree = Element(u"_x0041\u00E9", {{u"_x0041\u00E9", u"1"}, {u"Ax00E9_", u"2"}});
  TEVLightXmlParser parser;
  TEVLightXmlOutputStreamBuffer output;
  ASSERT_EQ(1, parser.GetXml(tree, output));
  unsigned char* block = nullptr;
  int length = 0;
  ASSERT_EQ(1, output.GetBuffer(block, length));
  std::string bytes(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
  free(block);
  TEVLightXmlElement read;
  ASSERT_EQ(1, ParseBytes(bytes, read));
  EXPECT_EQ("", Difference(tree, read, false, ""));
}

// What the writer makes of real documents is well-formed to an independent parser.
TEST(RoundTrip, CorpusDocumentsAreWellFormedWhenWritten) {
  const std::filesystem::path corpus = TEVLIGHTXML_CORPUS_DIR;
  // With an error code, a missing directory gives false and a skip instead of an exception.
  std::error_code error;
  if (!std::filesystem::is_directory(corpus, error))
    GTEST_SKIP() << "no corpus at " << corpus;
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no xmllint";
  TempDirectory folder;
  ASSERT_TRUE(folder.Ok());
  // Counts the documents that reached xmllint, so that a corpus in which nothing matches or parses
  // fails at the end instead of passing without a check.
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::string extension = entry.path().extension().string();
    if (extension != ".xml" && extension != ".svg")
      continue;
    std::string source = entry.path().string();
    TEVLightXmlParser parser;
    TEVLightXmlInputFile input(TEVUnicodeString::FromUtf8(source.data(), source.size()));
    TEVLightXmlElement root;
    // base.xml has an apostrophe in a comment, which leaves the parser inside quotes.
    if (parser.Parse(input, root) != 1)
      continue;
    TEVLightXmlOutputFile output(folder.UnicodePath("out.xml"));
    ASSERT_EQ(1, parser.GetXml(root, output)) << source;
    std::string command = "xmllint --noout '" + folder.Path("out.xml") + "'";
    // Only the exit status matters, as --noout suppresses the printed tree. EXPECT lets the
    // remaining documents run after a failure.
    EXPECT_EQ(0, std::system(command.c_str())) << "written from " << source;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
