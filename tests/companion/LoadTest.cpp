/*
 * Loads small documents from files, text, FILE pointers, descriptors and streams, and checks the
 * tree or the failure that results. ExpectCatalogue is the shared check for a good load, while the
 * failure cases compare the status and the message and expect an empty document. Forgiving() and
 * Xml() pick the parser by name; a load without options takes the default. Further tests cover
 * what a document carries besides its tree, such as declaration, prolog, positions and losses, and
 * how documents and views live on once the load result is gone.
 */
#include <fcntl.h>
#include <stdio.h>
#if defined(_WIN32)
#  include <io.h>
#else
#  include <unistd.h>
#endif

#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "TEVLightXmlCompanion.h"
#include "gtest/gtest.h"
#include "support/TempDirectory.h"

namespace {

// The library's forgiving parser, whose own behaviour these cases are about.
TEVLightXmlLoadOptions Forgiving() {
  TEVLightXmlLoadOptions options;
  options.forgiving = true;
  return options;
}

const char kCatalogue[] =
    "<?xml version=\"1.0\"?><catalogue><book id=\"b1\"><title>Caf\xC3\xA9</title></book>"
    "<book id=\"b2\"/></catalogue>";

// The ASSERT inside needs a void function and leaves just this helper when it fails, so the
// calling test runs on with its next source. A good load must also have an empty message.
void ExpectCatalogue(const TEVLightXmlLoadResult& loaded) {
  ASSERT_TRUE(loaded) << loaded.Message();
  EXPECT_EQ("", loaded.Message());
  TEVLightXmlNode root = loaded.Root();
  EXPECT_EQ("catalogue", root.Name());
  EXPECT_EQ(2u, root.ChildCount("book"));
  EXPECT_EQ("Caf\xC3\xA9", root.Child("book").Child("title").Text());
}

// Every source through both parsers: the forgiving one and the XML reader.
TEST(CompanionLoad, EverySourceGivesTheSameDocument) {
  TempDirectory dir;
  const std::string path = dir.WriteFile("catalogue.xml", kCatalogue);
  for (bool forgiving : {true, false}) {
    // Failures inside ExpectCatalogue would otherwise not show which of the two parsers was in
    // use.
    SCOPED_TRACE(forgiving ? "forgiving" : "XML");
    TEVLightXmlLoadOptions options;
    options.forgiving = forgiving;
    ExpectCatalogue(TEVLightXmlLoadFile(path, options));
    ExpectCatalogue(TEVLightXmlLoadText(kCatalogue, options));
    ExpectCatalogue(TEVLightXmlLoadText(std::string(kCatalogue), options));

    // Binary mode hands the loader the file's bytes unchanged on Windows as well, where text mode
    // would translate line ends.
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    ExpectCatalogue(TEVLightXmlLoadStdio(file, options));
    EXPECT_EQ(0, fclose(file));  // still the caller's, still open

    int descriptor = open(path.c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    ExpectCatalogue(TEVLightXmlLoadDescriptor(descriptor, options));
    // A result of 0 shows that the load left the descriptor open; had it closed it, this close
    // would fail.
    EXPECT_EQ(0, close(descriptor));

    std::istringstream stream(kCatalogue);
    ExpectCatalogue(TEVLightXmlLoadStream(stream, options));
  }
}

// Sets forgiving to false outright, so these tests keep using the XML reader whatever the default
// is.
TEVLightXmlLoadOptions Xml(TEVLightXmlShape shape = TEVLightXmlShape::kFull) {
  TEVLightXmlLoadOptions options;
  options.forgiving = false;
  options.shape = shape;
  return options;
}

// The XML reader's document: the full shape's nodes in place, what lies outside the root, and
// where each node starts.
TEST(CompanionLoad, XmlKeepsTheFullShapeTheOutsideAndPositions) {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(
      "<?xml version=\"1.0\"?>\n<!--c-->\n<a>t<b/>u<?p d?></a>\n<!--e-->", Xml());
  ASSERT_TRUE(loaded) << loaded.Message();
  const TEVLightXmlDocument& doc = loaded.Document();
  EXPECT_TRUE(doc.Info().declaration.present);
  EXPECT_EQ("1.0", doc.Info().declaration.version);
  // The declaration is kept apart from the prolog, and the line breaks are not counted: comment c
  // is the one prolog entry and comment e the one epilog entry.
  EXPECT_EQ(1u, doc.Info().prolog.size());
  EXPECT_EQ(1u, doc.Info().epilog.size());
  TEVLightXmlNode a = loaded.Root();
  // Text before the first child is the element's own value. The later "u" cannot go there without
  // losing its place after <b/>, so it becomes a #text node in the list below.
  EXPECT_EQ("t", a.Text());
  EXPECT_EQ(1u, a.ChildCount());
  std::string nodes;
  for (TEVLightXmlNode node : a.Nodes()) nodes += node.Name() + "=" + node.Text() + " ";
  EXPECT_EQ("b= #text=u #pi=d ", nodes);
#if defined(_WIN32)
  // The companion's DLL has its own copy of the element type's type_info, which the tree's test
  // for the library's own elements (an address comparison) does not take as the core's.
  printf(
      "not compared here: CompanionLoad positions of read elements (the DLLs' type_info "
      "copies differ)\n");
#else
  TEVLightXmlPosition b = doc.PositionOf(a.Child("b"));
  EXPECT_EQ(3u, b.line);
  EXPECT_EQ(5u, b.column);
  EXPECT_EQ(35u, b.offset);
  EXPECT_EQ(1u, doc.PositionOf(a).column);
#endif
  // A document that was not read knows no positions, and has the defaults outside its root.
  TEVLightXmlDocument built("x");
  EXPECT_FALSE(built.PositionOf(built.Root()));
  EXPECT_EQ("UTF-8", built.Info().encoding);
  EXPECT_FALSE(built.Info().declaration.present);
}

// What was read around the tree is shared by the copies of a document, outlives the load, and
// passes whole to a document moved or assigned; one not read gets defaults of its own.
TEST(CompanionLoad, CopiesShareWhatWasReadAroundTheTree) {
  TEVLightXmlDocument copy;
  {
    TEVLightXmlLoadResult loaded = TEVLightXmlLoadText("<?xml version='1.0'?><!--c--><r/>");
    ASSERT_TRUE(loaded) << loaded.Message();
    copy = loaded.Document();
    // The change is made through the copy and read through the original, which proves that both
    // look at one record and not at equal ones.
    copy.Info().encoding = "ISO-8859-1";
    EXPECT_EQ("ISO-8859-1", loaded.Document().Info().encoding);
  }
  // This is a second name for copy itself, so the next line is a self-assignment. It must not
  // release the shared record before taking it again.
  const TEVLightXmlDocument& same = copy;
  copy = same;
  EXPECT_EQ(1u, copy.Info().prolog.size());
  TEVLightXmlDocument moved(std::move(copy));
  EXPECT_TRUE(moved.Info().declaration.present);

  TEVLightXmlDocument plain("r");
  TEVLightXmlDocument other = plain;
  // Neither document was read, so there is no record to share: the change stays with other, and
  // plain keeps the default UTF-8.
  other.Info().encoding = "UTF-16";
  EXPECT_EQ("UTF-8", plain.Info().encoding);
  // The target had a tree and defaults of its own; both give way to what moved brings, as the
  // prolog entry shows.
  plain = std::move(moved);
  EXPECT_EQ(1u, plain.Info().prolog.size());
  EXPECT_EQ("r", plain.Root().Name());
}

TEST(CompanionLoad, XmlRefusesWhatIsNotWellFormedWithWhereAndWhy) {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText("<a>\n  <b></c></a>", Xml());
  EXPECT_EQ(TEVLightXmlLoadStatus::kNotWellFormed, loaded.Status());
  EXPECT_EQ(2u, loaded.ErrorPosition().line);
  // Finding the text at index 0 means that the message starts with the source's name and the line
  // of the error.
  EXPECT_EQ(0u, loaded.Message().find("<text>:2:")) << loaded.Message();
  EXPECT_TRUE(loaded.Document().IsEmpty());
  // What the forgiving parser takes, the XML reader may not.
  EXPECT_TRUE(TEVLightXmlLoadText("<a>\n  <b></c></a>", Forgiving()));

  // Empty input has a status of its own and is not reported as badly formed. An unknown encoding
  // is kBadEncoding from this reader, where the forgiving load reports kUnsupportedEncoding.
  struct Case {
    std::string text;
    TEVLightXmlLoadStatus status;
  } const kCases[] = {
      {"", TEVLightXmlLoadStatus::kEmpty},
      {"<a>", TEVLightXmlLoadStatus::kNotWellFormed},
      {"just text", TEVLightXmlLoadStatus::kNotWellFormed},
      {"<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><a/>",
       TEVLightXmlLoadStatus::kBadEncoding},
  };
  for (const Case& c : kCases) {
    TEVLightXmlLoadResult result = TEVLightXmlLoadText(c.text, Xml());
    EXPECT_EQ(c.status, result.Status()) << c.text << ": " << result.Message();
    EXPECT_FALSE(result.Message().empty());
  }
  EXPECT_EQ(TEVLightXmlLoadStatus::kNoSuchFile,
            TEVLightXmlLoadFile("/no/such/file.xml", Xml()).Status());
}

TEST(CompanionLoad, XmlElementsShapeReportsItsLosses) {
  TEVLightXmlLoadResult loaded =
      TEVLightXmlLoadText("<a>t<b/>u<!--c--></a>", Xml(TEVLightXmlShape::kElements));
  ASSERT_TRUE(loaded) << loaded.Message();
  // The leading "t" survives as the element's value. The "u" after <b/> and the comment have no
  // place in this shape, so they are dropped and listed as losses in document order.
  EXPECT_EQ("t", loaded.Root().Text());
  std::string nodes;
  for (TEVLightXmlNode node : loaded.Root().Nodes()) nodes += node.Name() + " ";
  EXPECT_EQ("b ", nodes);
  ASSERT_EQ(2u, loaded.Losses().size());
  EXPECT_EQ(TEVLightXmlLossKind::kText, loaded.Losses()[0].kind);
  EXPECT_EQ("u", loaded.Losses()[0].excerpt);
  EXPECT_EQ(TEVLightXmlLossKind::kComment, loaded.Losses()[1].kind);
  // Zero, as both losses fit in the list.
  EXPECT_EQ(0, loaded.LossesPastCap());
}

// Other encodings are the reader's own to decode: the same document and the same name as the
// forgiving load's conversion gives.
TEST(CompanionLoad, XmlReadsOtherEncodings) {
  // FF FE is the little-endian mark. Code points up to U+00FF equal their Latin-1 byte, so adding
  // a zero byte after each character gives UTF-16LE: E9 becomes E9 00, which is U+00E9.
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<a>\xE9</a>")) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  TEVLightXmlLoadResult xml = TEVLightXmlLoadText(utf16, Xml());
  TEVLightXmlLoadResult forgiving = TEVLightXmlLoadText(utf16);
  ASSERT_TRUE(xml) << xml.Message();
  ASSERT_TRUE(forgiving) << forgiving.Message();
  EXPECT_EQ("\xC3\xA9", xml.Root().Text());
  EXPECT_EQ(forgiving.Encoding(), xml.Encoding());
  EXPECT_TRUE(xml.Document().Info().byteOrderMark);
}

// A pipe cannot seek, so a load that tried to go back to the start would fail or see "junk". The
// four junk bytes are consumed first and the document begins right where the descriptor then
// stands.
TEST(CompanionLoad, ReadsFromWhereTheDescriptorStands) {
  int pipeEnds[2];
#if defined(_WIN32)
  ASSERT_EQ(0, _pipe(pipeEnds, 4096, _O_BINARY));
#else
  ASSERT_EQ(0, pipe(pipeEnds));
#endif
  const std::string text = std::string("junk") + kCatalogue;
  // Nothing reads the pipe yet, so the text has to fit in its buffer or this write would block for
  // good. The few hundred bytes at most are far below the 4096 asked for on Windows.
  ASSERT_EQ(static_cast<int>(text.size()),
            static_cast<int>(write(pipeEnds[1], text.data(), static_cast<unsigned>(text.size()))));
  // The writing end has to be closed before the load, or the reader would wait for more input and
  // not see the end.
  close(pipeEnds[1]);
  char skipped[4];
  ASSERT_EQ(4, read(pipeEnds[0], skipped, 4));
  ExpectCatalogue(TEVLightXmlLoadDescriptor(pipeEnds[0]));
  close(pipeEnds[0]);
}

struct FailureCase {
  const char* what;
  // Runs when the case is tried, not when the table is built, and gets the directory so that a
  // case can write its own file there first.
  std::function<TEVLightXmlLoadResult(const TempDirectory&)> load;
  TEVLightXmlLoadStatus status;
  const char* message;  // the whole message, with the directory as $
};

// Windows opens no folder; POSIX opens it and fails to read it.
#if defined(_WIN32)
constexpr const char* kFolderMessage = "$: cannot open: Is a directory";
#else
constexpr const char* kFolderMessage = "$: read failed: Is a directory";
#endif

TEST(CompanionLoad, SaysWhyItFailed) {
  TempDirectory dir;
  // A byte-order mark alone counts as empty, while text without a tag is kNoElement. The
  // descriptor -1 is refused before any read, whereas 1000 gets as far as the system's own error;
  // that row holds as long as the test process has no descriptor 1000 open.
  const FailureCase cases[] = {
      {"missing file",
       [](const auto& d) { return TEVLightXmlLoadFile(d.Path("none.xml"), Forgiving()); },
       TEVLightXmlLoadStatus::kNoSuchFile, "$/none.xml: no such file"},
      {"missing folder",
       [](const auto& d) { return TEVLightXmlLoadFile(d.Path("no/such.xml"), Forgiving()); },
       TEVLightXmlLoadStatus::kNoSuchFile, "$/no/such.xml: no such file"},
      {"a folder", [](const auto& d) { return TEVLightXmlLoadFile(d.Path(), Forgiving()); },
       TEVLightXmlLoadStatus::kUnreadable, kFolderMessage},
      {"empty file",
       [](const auto& d) { return TEVLightXmlLoadFile(d.WriteFile("empty.xml", ""), Forgiving()); },
       TEVLightXmlLoadStatus::kEmpty, "$/empty.xml: empty"},
      {"empty text", [](const auto&) { return TEVLightXmlLoadText("", Forgiving()); },
       TEVLightXmlLoadStatus::kEmpty, "<text>: empty"},
      {"only a byte-order mark",
       [](const auto&) { return TEVLightXmlLoadText("\xEF\xBB\xBF", Forgiving()); },
       TEVLightXmlLoadStatus::kEmpty, "<text>: empty"},
      {"no element", [](const auto&) { return TEVLightXmlLoadText("  just text\n", Forgiving()); },
       TEVLightXmlLoadStatus::kNoElement, "<text>: holds no element"},
      {"unclosed tag", [](const auto&) { return TEVLightXmlLoadText("<a><b x=\"1", Forgiving()); },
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
    // Just a leading $ stands for the directory, so "$/none.xml" becomes its path plus
    // "/none.xml", and messages that start with <text> or <FILE> stay as they are.
    if (expected[0] == '$')
      expected.replace(0, 1, dir.Path());
    EXPECT_EQ(expected, loaded.Message()) << c.what;
    EXPECT_TRUE(loaded.Document().IsEmpty()) << c.what;
    EXPECT_TRUE(loaded.Root().IsEmpty()) << c.what;
  }
}

#if defined(_WIN32)
// Takes the place of the permission test on Windows and prints its name, so the output shows what
// did not run.
TEST(CompanionLoad, PosixCasesAreNamed) {
  printf(
      "not run here: CompanionLoad.UnreadableFileSaysSo (Windows has no mode that denies its owner "
      "reading)\n");
}
#else
TEST(CompanionLoad, UnreadableFileSaysSo) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  TempDirectory dir;
  const std::string path = dir.WriteFile("secret.xml", "<a/>");
  // Mode 0 denies even the owner. The file can still be found, so the status has to be kUnreadable
  // and not kNoSuchFile.
  ASSERT_EQ(0, chmod(path.c_str(), 0));
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(path);
  EXPECT_EQ(TEVLightXmlLoadStatus::kUnreadable, loaded.Status());
  EXPECT_EQ(path + ": cannot open: Permission denied", loaded.Message());
}

#endif

TEST(CompanionLoad, StreamThatFailsIsUnreadable) {
  std::istringstream stream("<a/>");
  // The characters are still in the buffer; the stream's state alone has to make the load refuse.
  stream.setstate(std::ios::badbit);
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadStream(stream);
  EXPECT_EQ(TEVLightXmlLoadStatus::kUnreadable, loaded.Status());
  EXPECT_EQ("<stream>: the stream is not readable", loaded.Message());
}

TEST(CompanionLoad, StreamAtItsEndIsEmpty) {
  std::istringstream stream("<a/>");
  // Skipping ten of four characters runs into the end and sets eofbit but not failbit. Such a
  // stream is sound with nothing left in it, hence kEmpty and not kUnreadable.
  stream.ignore(10);
  ASSERT_TRUE(stream.eof());
  EXPECT_EQ(TEVLightXmlLoadStatus::kEmpty, TEVLightXmlLoadStream(stream).Status());
}

TEST(CompanionLoad, StreamWithExceptionsEnabledLoads) {
  std::istringstream stream(kCatalogue);
  // Reading past the end commonly sets failbit, which now throws. The load has to cope with that
  // and still return an ordinary result.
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
  // The change made through the view shows up in the document, so both refer to one element and
  // neither has a copy.
  EXPECT_EQ("changed", kept.Root().FirstChild().Attribute("id").value_or("?"));
}

TEST(CompanionLoad, NamedSourceNamesItsMessages) {
  // The name given here replaces <text> at the start of the message; the rest of the wording is
  // the same as for an unnamed source.
  TEVLightXmlLoadResult loaded =
      TEVLightXmlLoad(TEVLightXmlSource::Text("<a").SetName("request"), Forgiving());
  EXPECT_EQ("request: ends inside a tag (an unclosed tag, comment or quote)", loaded.Message());
}

}  // namespace
