/*
 * Loads one small catalogue from a file, from text, a FILE, a descriptor and a stream, and expects
 * the same document from each. A table of failing loads then checks status and exact message, and
 * shorter tests cover streams in unusual states and an unreadable file. The last ones check that a
 * document and its views outlive the result they came from, and that a source can be given a name
 * for its messages.
 */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>

#include "TEVLightXmlCompanion.h"
#include "gtest/gtest.h"
#include "support/TempDirectory.h"

namespace {

const char kCatalogue[] =
    "<?xml version=\"1.0\"?><catalogue><book id=\"b1\"><title>Caf\xC3\xA9</title></book>"
    "<book id=\"b2\"/></catalogue>";

// The ASSERT leaves only this helper, so after a failed load the calling test goes on to its next
// source.
void ExpectCatalogue(const TEVLightXmlLoadResult& loaded) {
  ASSERT_TRUE(loaded) << loaded.Message();
  EXPECT_EQ("", loaded.Message());
  TEVLightXmlNode root = loaded.Root();
  EXPECT_EQ("catalogue", root.Name());
  EXPECT_EQ(2u, root.ChildCount("book"));
  EXPECT_EQ("Caf\xC3\xA9", root.Child("book").Child("title").Text());
}

TEST(CompanionLoad, EverySourceGivesTheSameDocument) {
  TempDirectory dir;
  const std::string path = dir.WriteFile("catalogue.xml", kCatalogue);

  ExpectCatalogue(TEVLightXmlLoadFile(path));
  ExpectCatalogue(TEVLightXmlLoadText(kCatalogue));
  ExpectCatalogue(TEVLightXmlLoadText(std::string(kCatalogue)));

  FILE* file = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, file);
  ExpectCatalogue(TEVLightXmlLoadStdio(file));
  EXPECT_EQ(0, fclose(file));  // still the caller's, still open

  int descriptor = open(path.c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  ExpectCatalogue(TEVLightXmlLoadDescriptor(descriptor));
  EXPECT_EQ(0, close(descriptor));

  std::istringstream stream(kCatalogue);
  ExpectCatalogue(TEVLightXmlLoadStream(stream));
}

TEST(CompanionLoad, ReadsFromWhereTheDescriptorStands) {
  int pipeEnds[2];
  ASSERT_EQ(0, pipe(pipeEnds));
  // A pipe cannot be rewound, so the load has to begin after the four bytes already taken. The
  // text is short enough for the pipe's buffer, so the write finishes before anything reads.
  const std::string text = std::string("junk") + kCatalogue;
  ASSERT_EQ(static_cast<ssize_t>(text.size()), write(pipeEnds[1], text.data(), text.size()));
  // With the write end still open, the load would wait for more input and never reach the end.
  close(pipeEnds[1]);
  char skipped[4];
  ASSERT_EQ(4, read(pipeEnds[0], skipped, 4));
  ExpectCatalogue(TEVLightXmlLoadDescriptor(pipeEnds[0]));
  close(pipeEnds[0]);
}

struct FailureCase {
  const char* what;
  // Runs when its case is reached, not when the table is built, so the files it needs are written
  // only then.
  std::function<TEVLightXmlLoadResult(const TempDirectory&)> load;
  TEVLightXmlLoadStatus status;
  const char* message;  // the whole message, with the directory as $
};

TEST(CompanionLoad, SaysWhyItFailed) {
  TempDirectory dir;
  // A missing folder gives the same status as a missing file. A folder can be opened for reading
  // and fails only at the read, as its message shows. Descriptor -1 is refused as such, while 1000
  // gets as far as the read; that case relies on the process having nothing open under that
  // number.
  const FailureCase cases[] = {
      {"missing file", [](const auto& d) { return TEVLightXmlLoadFile(d.Path("none.xml")); },
       TEVLightXmlLoadStatus::kNoSuchFile, "$/none.xml: no such file"},
      {"missing folder", [](const auto& d) { return TEVLightXmlLoadFile(d.Path("no/such.xml")); },
       TEVLightXmlLoadStatus::kNoSuchFile, "$/no/such.xml: no such file"},
      {"a folder", [](const auto& d) { return TEVLightXmlLoadFile(d.Path()); },
       TEVLightXmlLoadStatus::kUnreadable, "$: read failed: Is a directory"},
      {"empty file",
       [](const auto& d) { return TEVLightXmlLoadFile(d.WriteFile("empty.xml", "")); },
       TEVLightXmlLoadStatus::kEmpty, "$/empty.xml: empty"},
      {"empty text", [](const auto&) { return TEVLightXmlLoadText(""); },
       TEVLightXmlLoadStatus::kEmpty, "<text>: empty"},
      {"only a byte-order mark", [](const auto&) { return TEVLightXmlLoadText("\xEF\xBB\xBF"); },
       TEVLightXmlLoadStatus::kEmpty, "<text>: empty"},
      {"no element", [](const auto&) { return TEVLightXmlLoadText("  just text\n"); },
       TEVLightXmlLoadStatus::kNoElement, "<text>: holds no element"},
      {"unclosed tag", [](const auto&) { return TEVLightXmlLoadText("<a><b x=\"1"); },
       TEVLightXmlLoadStatus::kEndsInsideTag,
       "<text>: ends inside a tag (an unclosed tag, comment or quote)"},
      {"bad descriptor", [](const auto&) { return TEVLightXmlLoadDescriptor(-1); },
       TEVLightXmlLoadStatus::kUnreadable, "<descriptor -1>: not an open descriptor"},
      {"closed descriptor", [](const auto&) { return TEVLightXmlLoadDescriptor(1000); },
       TEVLightXmlLoadStatus::kUnreadable, "<descriptor 1000>: read failed: Bad file descriptor"},
      {"null FILE", [](const auto&) { return TEVLightXmlLoadStdio(nullptr); },
       TEVLightXmlLoadStatus::kUnreadable, "<FILE>: no FILE given"},
  };
  for (const FailureCase& c : cases) {
    TEVLightXmlLoadResult loaded = c.load(dir);
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_EQ(c.status, loaded.Status()) << c.what;
    std::string expected = c.message;
    // Only a leading $ is replaced; messages that begin with a label such as <text> are compared
    // as written.
    if (expected[0] == '$')
      expected.replace(0, 1, dir.Path());
    EXPECT_EQ(expected, loaded.Message()) << c.what;
    // A failed result can still be asked for its document and root, and both are empty.
    EXPECT_TRUE(loaded.Document().IsEmpty()) << c.what;
    EXPECT_TRUE(loaded.Root().IsEmpty()) << c.what;
  }
}

TEST(CompanionLoad, UnreadableFileSaysSo) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  TempDirectory dir;
  const std::string path = dir.WriteFile("secret.xml", "<a/>");
  // Mode 0 shuts out the owner too: the file exists but cannot be opened, which must not be
  // reported as a missing file.
  ASSERT_EQ(0, chmod(path.c_str(), 0));
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(path);
  EXPECT_EQ(TEVLightXmlLoadStatus::kUnreadable, loaded.Status());
  EXPECT_EQ(path + ": cannot open: Permission denied", loaded.Message());
}

TEST(CompanionLoad, StreamThatFailsIsUnreadable) {
  std::istringstream stream("<a/>");
  // badbit marks a broken stream, which must be told apart from one that merely has nothing left.
  stream.setstate(std::ios::badbit);
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadStream(stream);
  EXPECT_EQ(TEVLightXmlLoadStatus::kUnreadable, loaded.Status());
  EXPECT_EQ("<stream>: the stream is not readable", loaded.Message());
}

TEST(CompanionLoad, StreamAtItsEndIsEmpty) {
  std::istringstream stream("<a/>");
  // Asking for ten characters of four runs into the end and sets eofbit without failbit, so the
  // stream is used up but has not failed.
  stream.ignore(10);
  ASSERT_TRUE(stream.eof());
  EXPECT_EQ(TEVLightXmlLoadStatus::kEmpty, TEVLightXmlLoadStream(stream).Status());
}

TEST(CompanionLoad, StreamWithExceptionsEnabledLoads) {
  std::istringstream stream(kCatalogue);
  // A block read that comes up short at the end sets failbit, which makes this stream throw; the
  // load still has to return the catalogue.
  stream.exceptions(std::ios::failbit | std::ios::badbit);
  ExpectCatalogue(TEVLightXmlLoadStream(stream));
}

TEST(CompanionLoad, DocumentOutlivesTheResultAndSharesItsTree) {
  TEVLightXmlDocument kept;
  TEVLightXmlNode book;
  {
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(kCatalogue);
    ASSERT_TRUE(loaded);
    kept = loaded.Document();
    book = loaded.Root().Child("book");
  }
  // The view holds the record by itself; the document shares the same tree.
  EXPECT_EQ("b1", book.Attribute("id").value_or("?"));
  book.SetAttribute("id", "changed");
  EXPECT_EQ("changed", kept.Root().FirstChild().Attribute("id").value_or("?"));
}

TEST(CompanionLoad, NamedSourceNamesItsMessages) {
  // The given name takes the place of the <text> label that text sources otherwise carry in their
  // messages.
  TEVLightXmlLoadResult loaded = TEVLightXmlLoad(TEVLightXmlSource::Text("<a").SetName("request"));
  EXPECT_EQ("request: ends inside a tag (an unclosed tag, comment or quote)", loaded.Message());
}

}  // namespace
