// The acceptance run of the XML reader and writer against expat, document by document: the W3C
// conformance suite's XML 1.0 documents that need no outside entity, the corpus and the XML
// files of this system.
//
// For a document that expat accepts: the reader's full shape is expat's tree, its elements
// shape is that tree's elements with their first text runs (the rest counted as losses), and
// what the writer writes of expat's tree reads back, by expat and by libxml2, to the same tree.
// For a document that expat refuses: the reader refuses it too, at expat's line and column.

#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "xml/conformance/ConformanceTree.h"
#include "xml/conformance/ExpatReading.h"
#include "xml/conformance/Libxml2Reading.h"
#include "xml/conformance/XmlAdapter.h"

namespace {

namespace fs = std::filesystem;

// A check that fails for a known reason: expat's, libxml2's, the document's own, or a fault of
// the reader or writer not mended yet (its reason says so). A failure is excepted when its
// check, its document (null: any) and a search of its detail (null: any) match. The summary
// prints each exception with the documents it covered, and those that covered none.
struct KnownException {
  const char* check;
  const char* document;  // the suite's test ID, or the file name
  const char* detail;    // an ECMAScript pattern searched for in the failure's detail
  const char* reason;
};
const KnownException kExceptions[] = {
    {"oracles-agree", "valid-sa-068", nullptr,
     "libxml2 turns the carriage return of an entity's replacement text (&#13;) into a line "
     "feed"},
    {"oracles-agree", "uri01", nullptr,
     "libxml2 refuses a system identifier with a fragment (\"#\"), which XML 1.0 only "
     "discourages"},
    {"oracles-agree", "ibm-not-wf-P69-ibm69n05.xml", nullptr,
     "libxml2 refuses a reference to an undeclared parameter entity in the internal subset, "
     "which expat (reading no external DTD) lets pass"},
    {"oracles-agree", "hst-bh-005", nullptr,
     "libxml2 drops the attribute xmlns:xml, the reserved declaration of the xml prefix"},
    // The document type declaration is written back as it was read, so libxml2 meets it again.
    {"writer-libxml2", "uri01", nullptr,
     "libxml2 refuses a system identifier with a fragment (\"#\"), which XML 1.0 only "
     "discourages"},
    {"writer-libxml2", "ibm-not-wf-P69-ibm69n05.xml", nullptr,
     "libxml2 refuses a reference to an undeclared parameter entity in the internal subset, "
     "which expat (reading no external DTD) lets pass"},
    {"writer-libxml2", "hst-bh-005", nullptr,
     "libxml2 drops the attribute xmlns:xml, the reserved declaration of the xml prefix"},
    // The suite calls it not well-formed; expat alone lets it pass.
    {"reader-full", "hst-lhs-007", nullptr,
     "expat accepts a UTF-8 byte-order mark before a declaration of ISO-8859-1; the reader "
     "refuses it, as the suite says"},
    {"reader-elements", "hst-lhs-007", nullptr,
     "expat accepts a UTF-8 byte-order mark before a declaration of ISO-8859-1; the reader "
     "refuses it, as the suite says"},
};

const char* const kChecks[] = {"oracles-agree", "reader-full",  "reader-elements",
                               "refusal",       "writer-expat", "writer-libxml2"};

// A byte-order mark of UTF-16, or the '<' that starts a UTF-16 document without one.
bool IsUtf16(const std::string& bytes) {
  if (bytes.size() < 2)
    return false;
  const unsigned char a = static_cast<unsigned char>(bytes[0]);
  const unsigned char b = static_cast<unsigned char>(bytes[1]);
  return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF) || (a == '<' && b == 0) ||
         (a == 0 && b == '<');
}

// A byte-order mark (UTF-8, UTF-16 or UTF-32) at the start.
bool HasByteOrderMark(const std::string& bytes) {
  return bytes.rfind("\xEF\xBB\xBF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0 ||
         bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind(std::string("\0\0\xFE\xFF", 4), 0) == 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What libxml2's reading can be compared on.
DumpOptions ForLibxml2() {
  DumpOptions options;
  options.declaration = false;
  options.doctypeText = false;
  options.sortAttributes = true;
  return options;
}

// The first few of a list of documents.
std::string Abbreviated(const std::vector<std::string>& ids) {
  std::string out;
  for (size_t i = 0; i < ids.size() && i < 4; ++i) out += (i > 0 ? " " : "") + ids[i];
  if (ids.size() > 4)
    out += " ...";
  return out;
}

class AcceptanceRun {
 public:
  explicit AcceptanceRun(std::string title) : m_title(std::move(title)) {}

  void Document(const std::string& id, const std::string& bytes) {
    ++m_documents;
    XmlReading oracle = ReadWithExpat(bytes);
    if (oracle.accepted)
      Accepted(id, bytes, oracle);
    else
      Rejected(id, bytes, oracle);
  }

  bool LastAccepted() const { return m_lastAccepted; }

  // Prints the summary, with the exceptions that covered nothing when listUnused; false when a
  // check failed outside the exceptions.
  bool Report(bool listUnused = false) const {
    std::printf("%s: %d documents, expat accepts %d and rejects %d\n", m_title.c_str(), m_documents,
                m_accepted, m_rejected);
    for (const char* check : kChecks) {
      auto found = m_counts.find(check);
      if (found == m_counts.end()) {
        std::printf("  %-16s not run\n", check);
        continue;
      }
      const Counts& c = found->second;
      std::printf("  %-16s %d of %d pass, %d exceptions, %d fail\n", check, c.passed, c.run,
                  c.excepted, c.run - c.passed - c.excepted);
    }
    if (m_documentLosses > 0)
      std::printf("  elements shape: %lld nodes lost in %d documents, as expected\n", m_lossTotal,
                  m_documentLosses);
    for (const KnownException& exception : kExceptions) {
      auto used = m_exceptionUses.find(&exception);
      if (used != m_exceptionUses.end())
        std::printf("  exception (%s, %zu documents: %s): %s\n", exception.check,
                    used->second.size(), Abbreviated(used->second).c_str(), exception.reason);
      else if (listUnused && m_counts.count(exception.check))
        std::printf("  exception not needed here (%s%s%s): %s\n", exception.check,
                    exception.document != nullptr ? ", " : "",
                    exception.document != nullptr ? exception.document : "", exception.reason);
    }
    size_t shown = 0;
    for (const std::string& failure : m_failures) {
      if (++shown > 40) {
        std::printf("  ... and %zu more failures\n", m_failures.size() - 40);
        break;
      }
      std::printf("  FAIL %s\n", failure.c_str());
    }
    std::fflush(stdout);
    return m_failures.empty();
  }

 private:
  struct Counts {
    int run = 0;
    int passed = 0;
    int excepted = 0;
  };

  void Accepted(const std::string& id, const std::string& bytes, const XmlReading& oracle) {
    ++m_accepted;
    m_lastAccepted = true;
    const std::string expected = DumpReading(oracle);
    // The harness's own check: libxml2 reads the document to the oracle's tree.
    const DumpOptions libxml2Options = ForLibxml2();
    XmlReading second = ReadWithLibxml2(bytes);
    const std::string expectedSecond = DumpReading(oracle, libxml2Options);
    const std::string secondDump = DumpReading(second, libxml2Options);
    if (!second.accepted && !Libxml2ConvertsEncodings() &&
        second.message.find("Unsupported encoding") != std::string::npos) {
      std::printf("  not compared with libxml2 here: %s (built without iconv: %s)\n", id.c_str(),
                  second.message.c_str());
    } else {
      Check(id, "oracles-agree", secondDump == expectedSecond,
            second.accepted ? FirstDifference(expectedSecond, secondDump)
                            : "libxml2 refuses it: " + second.message);
    }
    if (HaveXmlReader()) {
      XmlReading full = ReadWithXmlReader(bytes, /*fullShape=*/true);
      std::string dump = DumpReading(full);
      Check(id, "reader-full", dump == expected,
            full.accepted ? FirstDifference(expected, dump) : "refused: " + full.message);

      XmlReading shape = ElementsShapeOf(oracle);
      XmlReading elements = ReadWithXmlReader(bytes, /*fullShape=*/false);
      DumpOptions rootOnly;
      rootOnly.outside = false;
      std::string expectedElements = DumpReading(shape, rootOnly);
      std::string elementsDump = DumpReading(elements, rootOnly);
      bool same = elementsDump == expectedElements && elements.losses == shape.losses;
      Check(id, "reader-elements", same,
            elementsDump != expectedElements ? FirstDifference(expectedElements, elementsDump)
                                             : "losses " + std::to_string(elements.losses) +
                                                   ", expected " + std::to_string(shape.losses));
      if (shape.losses > 0) {
        ++m_documentLosses;
        m_lossTotal += shape.losses;
      }
    }
    if (HaveXmlWriter()) {
      XmlWriting writing = WriteWithXmlWriter(oracle);
      if (!writing.written) {
        Check(id, "writer-expat", false, "the writer refuses: " + writing.message);
        Check(id, "writer-libxml2", false, "the writer refuses: " + writing.message);
        return;
      }
      const std::string& written = writing.bytes;
      DumpOptions withoutDeclaration;
      withoutDeclaration.declaration = false;
      XmlReading again = ReadWithExpat(written);
      std::string expectedAgain = DumpReading(oracle, withoutDeclaration);
      std::string dump = DumpReading(again, withoutDeclaration);
      Check(id, "writer-expat", dump == expectedAgain,
            again.accepted ? FirstDifference(expectedAgain, dump)
                           : "expat refuses the output: " + again.message + " at " +
                                 std::to_string(again.line) + ":" + std::to_string(again.column));

      XmlReading other = ReadWithLibxml2(written);
      std::string expectedOther = DumpReading(oracle, libxml2Options);
      std::string otherDump = DumpReading(other, libxml2Options);
      Check(id, "writer-libxml2", otherDump == expectedOther,
            other.accepted ? FirstDifference(expectedOther, otherDump)
                           : "libxml2 refuses the output: " + other.message);
    }
  }

  void Rejected(const std::string& id, const std::string& bytes, const XmlReading& oracle) {
    ++m_rejected;
    m_lastAccepted = false;
    if (!HaveXmlReader())
      return;
    // Expat counts a byte-order mark as the first character of line 1; the reader, as in its
    // element positions, does not.
    const uint64_t column =
        oracle.column - (oracle.line == 1 && oracle.column > 1 && HasByteOrderMark(bytes) ? 1 : 0);
    for (bool fullShape : {true, false}) {
      XmlReading reading = ReadWithXmlReader(bytes, fullShape);
      bool same = !reading.accepted && reading.line == oracle.line && reading.column == column;
      std::string detail = std::string(fullShape ? "full" : "elements") + " shape: ";
      if (reading.accepted)
        detail += "accepted";
      else
        detail += "refused at " + std::to_string(reading.line) + ":" +
                  std::to_string(reading.column) + " (" + reading.message + ")";
      detail += ", expat refuses at " + std::to_string(oracle.line) + ":" +
                std::to_string(oracle.column) + " (" + oracle.message + ")";
      if (IsUtf16(bytes))
        detail += ", UTF-16 document";
      else if (!reading.accepted && reading.line == oracle.line)
        detail += ", column " +
                  std::to_string(static_cast<long long>(reading.column) -
                                 static_cast<long long>(column)) +
                  " from expat's";
      Check(id, "refusal", same, detail);
    }
  }

  void Check(const std::string& id, const char* check, bool passed, const std::string& detail) {
    Counts& counts = m_counts[check];
    ++counts.run;
    if (passed) {
      ++counts.passed;
      return;
    }
    for (const KnownException& exception : kExceptions) {
      if (check != std::string(exception.check) ||
          (exception.document != nullptr && id != exception.document) ||
          (exception.detail != nullptr && !std::regex_search(detail, std::regex(exception.detail))))
        continue;
      ++counts.excepted;
      std::vector<std::string>& uses = m_exceptionUses[&exception];
      if (uses.empty() || uses.back() != id)
        uses.push_back(id);
      return;
    }
    m_failures.push_back(id + " " + check + ": " + detail);
  }

 private:
  std::string m_title;
  int m_documents = 0;
  int m_accepted = 0;
  int m_rejected = 0;
  bool m_lastAccepted = false;
  int m_documentLosses = 0;
  long long m_lossTotal = 0;
  std::map<std::string, Counts> m_counts;
  std::map<const KnownException*, std::vector<std::string>> m_exceptionUses;
  std::vector<std::string> m_failures;
};

// One document of the suite's catalogue.
struct SuiteTest {
  std::string id;
  std::string type;  // valid, invalid, not-wf or error
  std::string path;  // below the suite's xmlconf folder
};

// The catalogue's TEST elements that this library's reader is for: XML 1.0 (editions one to
// four and their errata, not the namespace recommendations, not XML 1.1) with no outside
// entity needed. The
// catalogue's DTD is not read, so its defaults are applied here.
std::vector<SuiteTest> SelectTests(const std::string& catalogue) {
  struct State {
    std::vector<std::string> bases{""};
    std::vector<SuiteTest> tests;
  } state;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        State& s = *static_cast<State*>(data);
        std::map<std::string, std::string> a = {
            {"ENTITIES", "none"}, {"RECOMMENDATION", "XML1.0"}, {"VERSION", "1.0"}};
        for (const XML_Char** p = attributes; *p != nullptr; p += 2) a[p[0]] = p[1];
        std::string element = name;
        if (element == "TESTCASES") {
          s.bases.push_back(s.bases.back() + a["xml:base"]);
        } else if (element == "TEST") {
          const std::string& recommendation = a["RECOMMENDATION"];
          std::string versions = " " + a["VERSION"] + " ";
          // expat takes names by the rules of the first four editions; the fifth's wider
          // names are documents it refuses.
          std::string editions = a.count("EDITION") ? a["EDITION"] : "1";
          if (recommendation.rfind("XML1.0", 0) == 0 && a["ENTITIES"] == "none" &&
              versions.find(" 1.0 ") != std::string::npos &&
              editions.find_first_of("1234") != std::string::npos)
            s.tests.push_back({a["ID"], a["TYPE"], s.bases.back() + a["URI"]});
        }
      },
      [](void* data, const XML_Char* name) {
        if (std::string(name) == "TESTCASES")
          static_cast<State*>(data)->bases.pop_back();
      });
  std::string text = ReadFile(catalogue);
  if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR)
    return {};
  return state.tests;
}

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

TEST(Conformance, W3cSuiteOfXml10) {
  const fs::path suite = TEVLIGHTXML_XMLCONF_DIR;
  const fs::path catalogue = suite / "cleaned" / "xmlconf-flattened.xml";
  if (!fs::exists(catalogue)) {
    const std::string how = "the W3C suite is not installed in " + suite.string() +
                            ": tests/xml/conformance/install-suite.sh " + suite.string() +
                            " installs it";
    if (InCi())
      FAIL() << how;
    GTEST_SKIP() << how;
  }
  std::vector<SuiteTest> tests = SelectTests(catalogue.string());
  // The suite's version is pinned: a change in this count is a change in the selection.
  ASSERT_EQ(1612u, tests.size());

  AcceptanceRun run("W3C XML 1.0 suite");
  std::map<std::string, std::pair<int, int>> byType;  // accepted, rejected
  std::vector<std::string> disagreements;
  for (const SuiteTest& test : tests) {
    run.Document(test.id, ReadFile(suite / "xmlconf" / test.path));
    auto& [accepted, rejected] = byType[test.type];
    (run.LastAccepted() ? accepted : rejected)++;
    bool expected = test.type == "not-wf" ? false : true;
    if (test.type != "error" && run.LastAccepted() != expected)
      disagreements.push_back(test.id);
  }
  for (const auto& [type, counts] : byType)
    std::printf("  %-8s %4d documents: expat accepts %d, rejects %d\n", type.c_str(),
                counts.first + counts.second, counts.first, counts.second);
  std::printf("  expat departs from the catalogue on %zu documents:", disagreements.size());
  for (const std::string& id : disagreements) std::printf(" %s", id.c_str());
  std::printf("\n");
  EXPECT_TRUE(run.Report(/*listUnused=*/true));
}

// What the suite has little of, in documents small enough to read: references to entities of
// an unread DTD (#ref nodes, and the text runs around them), CDATA beside text, defaults after
// written attributes, markup from an entity, the outside parts, characters above U+FFFF, runs
// of white space only; and refusals after multibyte characters and tabs. expat is the oracle,
// as everywhere.
TEST(Conformance, EdgeDocuments) {
  const char* const kDocuments[] = {
      "<!DOCTYPE html SYSTEM \"x.dtd\"><p>a&nbsp;b&copy;<b/>&amp;c&nbsp;</p>",
      "<!DOCTYPE r SYSTEM \"x.dtd\"><r>&x;</r>",
      "<r>one<![CDATA[<two>]]>three<!--c-->four<?p d?>five<e/>six</r>",
      "<!DOCTYPE r [<!ATTLIST r b CDATA 'B' a CDATA 'A'><!ATTLIST e z CDATA 'Z'>]>"
      "<r c='C' a='written'><e/></r>",
      "<!DOCTYPE r [<!ENTITY m '<i>in</i> tail'><!ENTITY t 'text'>]><r>&t;&m;&t;</r>",
      "<?xml version='1.0' standalone='yes'?>\n<!--before--><?pi data?>\n<r/>\n<!--after-->"
      "<?end?>\n",
      "<r a='&#x10000;\t&#9;&#10;&#13;'>\xF0\x9F\x98\x80&#x10FFFF;\r\n\r</r>",
      "<r>\n  <a> </a>\n  <b>\n  </b>\n</r>",
      "<r><a/>&#32;<![CDATA[]]><b/></r>",
      // Refused: expat's line and column are the reader's.
      "",
      "\n\n  <r>\n\t</x>",
      "<r a='1' a='2'/>",
      "<r>\xC3(</r>",
      "<r>\xE2\x82\xAC&#0;</r>",
      "<r/>\n<r/>",
      "<r>&undeclared;</r>",
      "<r><!-- a -- b --></r>",
  };
  AcceptanceRun run("edge documents");
  int index = 0;
  for (const char* document : kDocuments) run.Document("edge-" + std::to_string(++index), document);
  EXPECT_TRUE(run.Report(/*listUnused=*/false));
}

// Every file of a folder tree with one of the extensions, sorted, at most limit of them and
// none above maxBytes.
std::vector<fs::path> FilesBelow(const fs::path& root, const std::set<std::string>& extensions,
                                 size_t limit, uintmax_t maxBytes) {
  std::vector<fs::path> files;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code statError;
    if (it->is_regular_file(statError) && !it->is_symlink(statError) &&
        extensions.count(it->path().extension().string()) && it->file_size(statError) <= maxBytes)
      files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  if (files.size() > limit)
    files.resize(limit);
  return files;
}

TEST(Conformance, CorpusDocuments) {
  const fs::path corpus = TEVLIGHTXML_CORPUS_DIR;
  std::vector<fs::path> files = FilesBelow(corpus, {".xml", ".svg"}, 1000, 64u << 20);
  if (files.empty())
    GTEST_SKIP() << "no corpus in " << corpus;
  AcceptanceRun run("corpus " + corpus.string());
  for (const fs::path& file : files) {
    run.Document(file.filename().string(), ReadFile(file));
  }
  EXPECT_TRUE(run.Report());
}

// What a stock system installs: catalogues, schemas, D-Bus interfaces, translations and the
// like, up to 2000 files of up to 4 MB, so that the run stays short.
TEST(Conformance, SystemXmlFiles) {
  std::vector<fs::path> files = FilesBelow("/usr/share", {".xml"}, 2000, 4u << 20);
  if (files.empty())
    GTEST_SKIP() << "no XML file below /usr/share";
  AcceptanceRun run("/usr/share");
  for (const fs::path& file : files) {
    run.Document(file.string(), ReadFile(file));
  }
  EXPECT_TRUE(run.Report());
}

}  // namespace
