/*
 * Drives the parser with byte streams cut in different ways and compares the resulting tree,
 * written out as a string, with an expected one. Most tests go through two helpers: ParseAs runs
 * one parse on a root named "old", and ExpectInEveryMode repeats it for two element factories and
 * the list of read modes. The others set up the stream, factory, root or observer themselves to
 * look at refused roots, reference counts, requested read sizes, failures and exceptions. The
 * root's name ties them together: a parse that gives 0 must leave the root as it was, so "old"
 * must still be there.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "TEVLightXmlParser.h"
#include "parser/TEVLightXmlParse.h"
#include "support/ForeignElement.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace {

// What one parse leaves behind. In these tests result is 1 when the tree, or its absence, was
// delivered and 0 when the root was left alone; closes counts how often the parser closed the
// stream.
struct Outcome {
  int result;
  std::string tree;
  int closes;
};

// Parses into a root that starts out named "old", so that an untouched root shows.
Outcome ParseAs(const std::string& document, ReadMode mode, uint32_t seed = 7,
                int maxWindow = kTEVLightXmlMaxWindow,
                const TEVLightXmlElementFactory& factory = TEVLightXmlElementFactory()) {
  ScriptedStream stream(document, mode, seed);
  TEVLightXmlElement root;
  root.SetName("old");
  TEVLightXmlNameTable* table = nullptr;
  int result = ParseDocument(table, stream, factory, root, maxWindow);
  // The table goes in as null and must come back null, so the parse may not leave its name table
  // with the caller. Standing in the helper, this check covers each document that passes through
  // it.
  EXPECT_EQ(nullptr, table);
  EXPECT_EQ(1, stream.opens);
  return {result, DumpTree(root), stream.closes};
}

struct ModeCase {
  ReadMode mode;
  uint32_t seed;
  const char* name;
};

// The tree must not depend on how the stream cuts its reads.
const ModeCase kModes[] = {
    {ReadMode::kWhole, 1, "whole"},   {ReadMode::kOneByte, 1, "1 byte"},
    {ReadMode::kShort, 1, "short 1"}, {ReadMode::kShort, 2, "short 2"},
    {ReadMode::kShort, 3, "short 3"}, {ReadMode::kOverclaim, 1, "overclaim"}};

// Also with elements of the caller's class, which the parser fills through the interface: the
// same rules (the first text run, the attributes) must come out.
void ExpectInEveryMode(const std::string& document, int result, const std::string& tree,
                       bool threeByteSequences = false, int maxWindow = kTEVLightXmlMaxWindow) {
  const TEVLightXmlElementFactory own;
  const DerivedFactory caller;
  // The expected tree is the same for both factories, so a rule that held only for the library's
  // own elements would show as a difference here.
  const TEVLightXmlElementFactory* const factories[] = {&own, &caller};
  for (const TEVLightXmlElementFactory* factory : factories) {
    const char* const kind = factory == &own ? "own elements, " : "caller's elements, ";
    for (const ModeCase& m : kModes) {
      // One byte per Read cannot complete a sequence of three bytes or more.
      if (threeByteSequences && m.mode == ReadMode::kOneByte)
        continue;
      Outcome outcome = ParseAs(document, m.mode, m.seed, maxWindow, *factory);
      // The message carries only the first 60 bytes, because some documents run to hundreds of
      // thousands.
      EXPECT_EQ(result, outcome.result) << kind << m.name << ": " << document.substr(0, 60);
      EXPECT_EQ(tree, outcome.tree) << kind << m.name << ": " << document.substr(0, 60);
      // One Close is expected whether the parse gave 1 or 0. The cases where it is not reached, a
      // failed Open and an exception, have tests of their own.
      EXPECT_EQ(1, outcome.closes) << kind << m.name << ": " << document.substr(0, 60);
    }
  }
}

TEST(Parse, ReadsDocumentsIntoTheSameTreeWhateverTheReads) {
  struct Case {
    // A std::string rather than a char pointer, because one case holds a zero byte: its length of
    // 8 is given explicitly, and a pointer would end the document after "<a>".
    std::string document;
    int result;
    const char* tree;
    // Set for documents with a sequence of three or four bytes, which skip the one-byte mode. The
    // two-byte \xC3\xA9 leaves it false and runs in that mode too.
    bool threeByteSequences;
  };
  // Rules the cases fix: a later top-level element replaces an earlier one; an element keeps only
  // its first text run, even one after a child; elements left open at the end are accepted, but
  // input ending inside a tag gives 0. Quotes count inside comments as well. In "it's -->" the
  // apostrophe hides the '>', so the input ends inside the markup; with a second apostrophe after
  // <b/>, the comment ends at the "-->" behind it and <b/> is swallowed. CDATA has no special end:
  // it stops at the first '>', leaving "y]]>z" as text.
  const Case kCases[] = {
      {"<a>x</a>", 1, "a 'x'", false},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" ?><a/>", 1, "a", false},
      {"just text", 1, "-", false},
      {"<a/><b/>", 1, "b", false},
      {"<a><b>", 1, "a", false},
      {"<a>x", 1, "a", false},
      {"<a>text</a>tail", 1, "a 'text'", false},
      {"<a", 0, "old", false},
      {"<a t=\"1", 0, "old", false},
      {"<a t=\"1>2\"/>", 1, "a @t=1>2", false},
      {"<a>\n  <b/>\n</a>", 1, "a '\\u000A  ' (b)", false},
      {"<r><a>x<b>y</b>z</a>w</r>", 1, "r 'w' (a 'x' (b 'y'))", false},
      {"<r><a></a>w<b/>v</r>", 1, "r 'w' (a b)", false},
      {"<a>x<!--c-->y</a>", 1, "a 'x'", false},
      {"<a><!-- it's --></a>", 0, "old", false},
      {"<a><!-- it's --><b/>'--></a>", 1, "a", false},
      {"<a><!-- a -> b > c --><b/></a>", 1, "a (b)", false},
      {"<!DOCTYPE r [ <!ENTITY x 'y'> ]><r/>", 1, "r", false},
      {"<r><![CDATA[x>y]]>z</r>", 1, "r 'y]]>z'", false},
      {"</x><a/></y><b>t</b>", 1, "b 't'", false},
      {"<a>&lt;&amp;&gt;&quot;&apos;&#xA;</a>", 1, "a '<&>\"&apos;&#xA;'", false},
      {"<a v='&#x9;&quot;&lt;'/>", 1, "a @v=\\u0009\"<", false},
      {"<r><a>1</a><b x='2'>t<c/>u</b></r>", 1, "r (a '1' b @x=2 't' (c))", false},
      {"<r>\r\n</r>", 1, "r '\\u000D\\u000A'", false},
      {"<\xC3\xA9 a=\"\xC3\xA9\">\xC3\xA9</\xC3\xA9>", 1, "\\u00E9 @a=\\u00E9 '\\u00E9'", false},
      {"<a_x0020_b/>", 1, "a b", false},
      {"\xEF\xBB\xBF<a/>", 1, "a", true},
      {"<a>\xED\xA0\xBD\xED\xB8\x80</a>", 1, "a '\\uD83D\\uDE00'", true},
      {"<a>\xF0\x9F\x98\x80</a>", 1, "a '?'", true},
      {"<a>\xE2\x82\xAC</a>", 1, "a '\\u20AC'", true},
      {"<>x</>", 1, " 'x'", false},
      {std::string("<a>\0</a>", 8), 1, "a '\\u0000'", false},
  };
  for (const Case& c : kCases)
    ExpectInEveryMode(c.document, c.result, c.tree, c.threeByteSequences);
}

// A repeated name keeps its first place and takes the last value, however either occurrence is
// spelt, before and after the list grows long enough for an index.
TEST(Parse, GivesARepeatedAttributeNameItsFirstPlaceAndLastValue) {
  // Builds n0 to n17, each valued with its own number. The cases then append n2='x' and n16='y',
  // so the tree has x in third place and y in seventeenth, with still 18 attributes and nothing
  // added at the end.
  std::string many = "<a";
  std::string tree = "a";
  for (int i = 0; i < 18; ++i) {
    many += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
    tree += " @n" + std::to_string(i) + "=" + (i == 2 ? "x" : i == 16 ? "y" : std::to_string(i));
  }
  // Names are compared decoded: _x0078_ is x and _x006E_2 is n2, so a raw spelling that differs
  // still counts as the same attribute. x_y is the counterpart, an underscore that starts no
  // escape.
  const struct {
    std::string document;
    std::string tree;
  } kCases[] = {
      {"<a x='1' y='2' x='3'/>", "a @x=3 @y=2"},
      {"<a _x0078_='1' x='2' y='3'/>", "a @x=2 @y=3"},
      {"<a x='1' y='2' _x0078_='3'/>", "a @x=3 @y=2"},
      {"<a x_y='1' z='2' x_y='3'/>", "a @x_y=3 @z=2"},
      {many + " n2='x' n16='y'/>", tree},
      {many + " _x006E_2='x' n16='y'/>", tree},
  };
  for (const auto& c : kCases) ExpectInEveryMode(c.document, 1, c.tree);
}

// Gives 0 when not a single unit comes out of the stream. The bytes E2 82 begin a three-byte
// sequence that never completes, so they count as no input. Once Open has succeeded the stream
// must be closed even then; after a failed Open it must be neither read nor closed.
TEST(Parse, FailsWithoutTouchingTheRootWhenNothingCanBeRead) {
  struct Case {
    const char* name;
    std::string document;
    int openResult;
    int closes;
  };
  const Case kCases[] = {
      {"Open fails", "<a/>", 0, 0},
      {"empty input", "", 1, 1},
      {"only a cut sequence", "\xE2\x82", 1, 1},
  };
  for (const Case& c : kCases) {
    ScriptedStream stream(c.document);
    stream.openResult = c.openResult;
    TEVLightXmlElement root;
    root.SetName("old");
    TEVLightXmlParser parser;
    EXPECT_EQ(0, parser.Parse(stream, root)) << c.name;
    EXPECT_EQ(c.closes, stream.closes) << c.name;
    EXPECT_EQ("old", DumpTree(root)) << c.name;
    if (c.openResult == 0) {
      EXPECT_TRUE(stream.requests.empty()) << c.name;
    }
  }
}

TEST(Parse, LeavesTheRootAloneWithTheTree) {
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  root.SetName("old");
  // The copy shares the record of root, which makes the count 2. It also keeps that record alive
  // after root lets go, so its count can still be read below.
  TEVLightXmlElement other(root);
  TEVLightXmlElementData* former = TEVLightXmlRecords::OfCarrier(root);
  ASSERT_EQ(2, TEVLightXmlRecords::References(*former));

  // Text without an element is a successful parse with an empty tree: root drops its record
  // altogether, and the count falls from 2 to the 1 held by the copy.
  ScriptedStream text("only text");
  EXPECT_EQ(1, parser.Parse(text, root));
  EXPECT_EQ(nullptr, TEVLightXmlRecords::OfCarrier(root));
  EXPECT_EQ(1, TEVLightXmlRecords::References(*former));

  ScriptedStream document("<a><b/></a>");
  EXPECT_EQ(1, parser.Parse(document, root));
  TEVLightXmlElementData* data = TEVLightXmlRecords::OfCarrier(root);
  ASSERT_NE(nullptr, data);
  // A count of 1 here and on the child shows that root alone holds the new tree. A reference kept
  // by the parser, for instance in its stack of elements, would make it 2.
  EXPECT_EQ(1, TEVLightXmlRecords::References(*data));
  ASSERT_NE(nullptr, TEVLightXmlRecords::FirstChild(*data));
  EXPECT_EQ(1, TEVLightXmlRecords::References(*TEVLightXmlRecords::OfCarrier(
                   TEVLightXmlRecords::ChildOf(*TEVLightXmlRecords::FirstChild(*data)))));
}

// The document is well formed in each case, so the 0 comes from handing over the finished tree. By
// then the input has been read to its end, which is why one Close is still expected.
TEST(Parse, GivesZeroWhenTheRootDoesNotTakeTheTree) {
  const TEVLightXmlElementFactory library;
  const ForeignFactory foreign;
  const DerivedFactory derived;
  struct Case {
    const char* what;
    const TEVLightXmlElementFactory* factory;
    bool nullRoot;
  };
  const Case kCases[] = {
      {"a library root and elements of another implementation", &foreign, false},
      {"NullElement as root", &library, true},
      {"NullElement as root, derived elements", &derived, true},
      {"NullElement as root, elements of another implementation", &foreign, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TEVLightXmlParser parser;
    TEVLightXmlElement own;
    own.SetName("old");
    // The casts give both branches of the conditional one common type, the interface, so that root
    // binds to the chosen object itself.
    TEVLightXmlElementItf& root = c.nullRoot ? static_cast<TEVLightXmlElementItf&>(NullElement)
                                             : static_cast<TEVLightXmlElementItf&>(own);
    const TEVLightXmlElementData* before = TEVLightXmlRecords::OfCarrier(root);
    ScriptedStream stream("<a x=\"1\">t<b/></a>");
    EXPECT_EQ(0, parser.Parse(stream, *c.factory, root));
    EXPECT_EQ(1, stream.closes);
    EXPECT_EQ(before, TEVLightXmlRecords::OfCarrier(root));
    EXPECT_EQ("old", DumpTree(own));
    // NullElement is used by several cases, so a record left on it by one would spoil the next.
    EXPECT_EQ(nullptr, TEVLightXmlRecords::OfCarrier(NullElement));
  }
}

TEST(Parse, DeliversToRootsAndFromFactoriesThatCarryRecords) {
  const TEVLightXmlElementFactory library;
  const DerivedFactory derived;
  for (const TEVLightXmlElementFactory* factory :
       {&library, static_cast<const TEVLightXmlElementFactory*>(&derived)}) {
    TEVLightXmlParser parser;
    TEVLightXmlElement own;
    DerivedElement caller;
    for (TEVLightXmlElementItf* root : {static_cast<TEVLightXmlElementItf*>(&own),
                                        static_cast<TEVLightXmlElementItf*>(&caller)}) {
      ScriptedStream stream("<a x=\"1\">t<b/></a>");
      EXPECT_EQ(1, parser.Parse(stream, *factory, *root));
      EXPECT_EQ("a @x=1 't' (b)", DumpTree(*root));
    }
  }
  // A root of another implementation decides for itself: this one takes anything.
  TEVLightXmlParser parser;
  ForeignElement foreignRoot;
  ScriptedStream stream("<a/>");
  EXPECT_EQ(1, parser.Parse(stream, ForeignFactory(), foreignRoot));
  // The tree arrives in a single assignment, not piece by piece as the elements are read.
  EXPECT_EQ(1, foreignRoot.assigns);
}

// The second document fails inside a tag, and the parser is then used again, so leftovers of an
// abandoned parse would show in the third. The second round repeats this on a parser that has been
// through all four. A fresh parser on the same bytes supplies the expected result.
TEST(Parse, GivesTheSameResultsTwiceOnOneParser) {
  const std::string kDocuments[] = {"<a x='1'>t<b/></a>", "<a", "<c><d>u</d></c>", "<c/>"};
  TEVLightXmlParser reused;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& document : kDocuments) {
      ScriptedStream first(document);
      ScriptedStream second(document);
      TEVLightXmlElement reusedRoot;
      TEVLightXmlElement freshRoot;
      TEVLightXmlParser fresh;
      EXPECT_EQ(fresh.Parse(first, freshRoot), reused.Parse(second, reusedRoot)) << document;
      EXPECT_EQ(DumpTree(freshRoot), DumpTree(reusedRoot)) << document;
    }
  }
}

TEST(Parse, AsksForChunksAndGrowsTheWindowOnlyWhenMoreThanHalfIsPending) {
  struct Case {
    const char* name;
    std::string document;
    // Sizes passed to Read, in order. For "<a/>" the first Read asks for 4096 and gets 4 bytes,
    // the second asks for the 4092 units still free, and once the four are used up the whole
    // window is free again.
    std::vector<int> requests;  // the first requests
  };
  // The window starts at 4096 units. With 2048 pending they move to the front and 2048 are free;
  // the run then fills the window, which doubles, and 4096 are free. With 2049 pending the window
  // doubles at once to 8192, leaving 6143 free: one chunk of 4096 is asked for, then the remaining
  // 2047.
  const Case kCases[] = {
      {"small document", "<a/>", {4096, 4092, 4096}},
      // The text run starts at unit 2048: 2048 pending units move to the front.
      {"2048 pending",
       "<r" + std::string(2045, ' ') + ">" + std::string(6000, 'x') + "</r>",
       {4096, 2048, 4096}},
      // The text run starts at unit 2047: 2049 pending units double the window.
      {"2049 pending, text",
       "<r" + std::string(2044, ' ') + ">" + std::string(2049, 'x') + std::string(8000, 'x') +
           "</r>",
       {4096, 4096, 2047}},
      // The same for a tag whose text starts at unit 2047.
      {"2049 pending, tag",
       "<r" + std::string(2043, ' ') + "><s" + std::string(8000, ' ') + "/></r>",
       {4096, 4096, 2047}},
  };
  for (const Case& c : kCases) {
    ScriptedStream stream(c.document);
    TEVLightXmlParser parser;
    TEVLightXmlElement root;
    EXPECT_EQ(1, parser.Parse(stream, root)) << c.name;
    // Must stop the test when there are too few requests, since the range built next would
    // otherwise run past the end of the vector.
    ASSERT_GE(stream.requests.size(), c.requests.size()) << c.name;
    std::vector<int> first(stream.requests.begin(),
                           stream.requests.begin() + static_cast<long>(c.requests.size()));
    EXPECT_EQ(c.requests, first) << c.name;
  }
}

TEST(Parse, HoldsLongTextRunsAndTagsWhereverTheyFall) {
  // 2049 is one more than half of the first window, 4097 one more than the whole of it, and 100000
  // needs several doublings. The offsets shift where the runs fall: at 4090 the text of v starts
  // at unit 3 + 4090 + 3 = 4096, the first unit after a full first chunk.
  for (int length : {2049, 4097, 100000}) {
    for (int offset : {0, 1, 2044, 2045, 4090, 5000}) {
      const std::string pad(static_cast<size_t>(offset), 'p');
      const std::string run(static_cast<size_t>(length), 'x');
      // A tag text of exactly length units: t, space, a, =, quote, the value, quote, '/'.
      const std::string value(static_cast<size_t>(length - 7), 'y');
      std::string document =
          "<r>" + pad + "<v>" + run + "</v><t a=\"" + value + "\"/>" + run + "</r>";
      // Without a pad, r's first run is the one after t.
      std::string tree =
          "r '" + (offset > 0 ? pad : run) + "' (v '" + run + "' t @a=" + value + ")";
      SCOPED_TRACE(std::to_string(length) + " units after " + std::to_string(offset));
      ExpectInEveryMode(document, 1, tree);
    }
  }
}

TEST(Parse, DecodesTextWhoseEntitiesLieBeforeOrAfterARefill) {
  // Longer than one chunk of 4096, so a refill falls inside each run. What was noticed about an
  // entity before the refill must survive it, an entity after it must still be noticed, and the
  // third run, which has none, must come out unchanged.
  const std::string run(5000, 'x');
  ExpectInEveryMode("<r><v>&amp;" + run + "</v><w>" + run + "&lt;</w><u>" + run + "</u></r>", 1,
                    "r (v '&" + run + "' w '" + run + "<' u '" + run + "')");
}

TEST(Parse, FollowsCommentsAcrossRefillsAndTheirInnerMarks) {
  std::string inner = " start";
  // Each round adds 11 units, 33000 in all, so the comment spans many refills. None of its '>'
  // follows two hyphens, so none may end it. A round leaves one double quote open and the next
  // closes it; 3000 is even, so no quote is open when the real "-->" comes.
  for (int i = 0; i < 3000; ++i) inner += "x> -> '-' \"";
  ExpectInEveryMode("<r><!--" + inner + "-->after<s/></r>", 1, "r 'after' (s)");
  // The quote state of a comment carries over its refused '>': this one never ends.
  ExpectInEveryMode("<r><!--" + inner + "'--></r>", 0, "old");
}

TEST(Parse, NestsDeeperThanTheStackStarts) {
  std::string document;
  std::string tree;
  // One level more than the 20 elements the stack begins with, so the last <e> forces it to grow
  // while 20 elements are open.
  for (int level = 0; level < 21; ++level) {
    document += "<e>";
    tree += level == 0 ? "e" : " (e";
  }
  for (int level = 0; level < 21; ++level) document += "</e>";
  // The outermost element is written without parentheses, so 21 levels close only 20.
  tree += std::string(20, ')');
  ExpectInEveryMode(document, 1, tree);
}

// Depth may cost heap memory but not call stack: a parse that called itself once per level would
// be likely to overflow here. The same goes for releasing the tree when root is destroyed at the
// end of the test.
TEST(Parse, NestsAMillionLevelsDeep) {
  const int kDepth = 1000000;
  std::string document;
  // Each level takes 7 bytes, three for "<e>" and four for "</e>".
  document.reserve(7 * kDepth);
  for (int level = 0; level < kDepth; ++level) document += "<e>";
  document += "leaf";
  for (int level = 0; level < kDepth; ++level) document += "</e>";
  ScriptedStream stream(document);
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  ASSERT_EQ(1, parser.Parse(stream, root));
  int depth = 1;
  const TEVLightXmlElementItf* element = &root;
  // Follows the first child of each element until one has no children. Counting from 1 for the
  // root, the innermost element is reached at exactly kDepth.
  for (;;) {
    void* position = element->GetChildren();
    if (position == nullptr)
      break;
    element = &element->GetChild(position);
    ++depth;
  }
  EXPECT_EQ(kDepth, depth);
  EXPECT_EQ("leaf", Show(element->GetValue()));
}

std::string Nested(int depth) {
  std::string document;
  for (int level = 0; level < depth; ++level) document += "<e>";
  for (int level = 0; level < depth; ++level) document += "</e>";
  return document;
}

// The calls show when elements are made: the first 20 are requested up front, so even "<a/>" fails
// when the fifth is null, and more are requested only when the stack grows. Twenty levels
// therefore never reach the 21st call, while 21 levels fail at the 30th.
TEST(Parse, FailsCleanlyWhenTheFactoryGivesNoElement) {
  struct Case {
    const char* name;
    std::string document;
    int nullFrom;
    int result;
    int calls;
  };
  const Case kCases[] = {
      {"one of the first slots", "<a/>", 5, 0, 5},
      {"a slot of the grown stack", Nested(21), 30, 0, 30},
      {"not needed", Nested(20), 21, 1, 20},
  };
  for (const Case& c : kCases) {
    ScriptedStream stream(c.document);
    // The first number is the call from which the factory gives null, the second the one from
    // which it throws; 0 turns that failure off.
    ScriptedFactory factory(c.nullFrom, 0);
    TEVLightXmlParser parser;
    TEVLightXmlElement root;
    root.SetName("old");
    EXPECT_EQ(c.result, parser.Parse(stream, factory, root)) << c.name;
    EXPECT_EQ(1, stream.closes) << c.name;
    EXPECT_EQ(c.calls, factory.calls) << c.name;
    if (c.result == 0) {
      EXPECT_EQ("old", DumpTree(root)) << c.name;
    }
  }
}

// Throws std::bad_alloc from the given Read on (counted from 1).
class ThrowingStream : public ScriptedStream {
 public:
  ThrowingStream(const std::string& bytes, int throwFrom)
      : ScriptedStream(bytes, ReadMode::kShort), m_throwFrom(throwFrom) {}
  // Throws before handing on to the base class, so a failing Read delivers no bytes and is not
  // entered in requests.
  int Read(unsigned char* buffer, int length) override {
    if (++m_reads >= m_throwFrom)
      throw std::bad_alloc();
    return ScriptedStream::Read(buffer, length);
  }

 private:
  int m_throwFrom;
  int m_reads = 0;
};

// An exception must reach the caller with the name table released and the root unchanged. Close is
// not called on this path, so the tests expect 0 closes, unlike a parse that returns 0.
TEST(Parse, LetsAllocationFailurePassAndReleasesEverything) {
  // r and 30 levels below it need 31 elements, so the stack has to grow; the long text at the end
  // adds further reads.
  const std::string document = "<r a='1'>" + Nested(30) + std::string(3000, 't') + "</r>";
  ScriptedStream counted(document, ReadMode::kShort);
  TEVLightXmlElement ignored;
  ASSERT_EQ(1, TEVLightXmlParser().Parse(counted, ignored));
  // The number of Reads in an undisturbed parse. ThrowingStream cuts its reads in the same mode,
  // so running throwFrom up to this number makes each of them fail once, the last included.
  const int reads = static_cast<int>(counted.requests.size());
  ASSERT_GT(reads, 3);
  for (int throwFrom = 1; throwFrom <= reads; ++throwFrom) {
    ThrowingStream stream(document, throwFrom);
    ScriptedFactory factory(0, 0);
    TEVLightXmlElement root;
    root.SetName("old");
    TEVLightXmlNameTable* table = nullptr;
    try {
      ParseDocument(table, stream, factory, root, kTEVLightXmlMaxWindow);
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(nullptr, table) << throwFrom;
    EXPECT_EQ(0, stream.closes) << throwFrom;
    EXPECT_EQ("old", DumpTree(root)) << throwFrom;
  }
  // The first and last of the 20 elements made at the start, the first one made for the grown
  // stack, and one further into that growth.
  for (int throwFrom : {1, 20, 21, 35}) {
    ScriptedStream stream(document);
    ScriptedFactory factory(0, throwFrom);
    TEVLightXmlElement root;
    root.SetName("old");
    TEVLightXmlNameTable* table = nullptr;
    EXPECT_THROW(ParseDocument(table, stream, factory, root, kTEVLightXmlMaxWindow), std::bad_alloc)
        << throwFrom;
    EXPECT_EQ(nullptr, table) << throwFrom;
    EXPECT_EQ(0, stream.closes) << throwFrom;
    EXPECT_EQ("old", DumpTree(root)) << throwFrom;
  }
}

TEST(Parse, EndsInOrderWhenARunOrTagOutgrowsTheLargestWindow) {
  // With the largest window at 8192 units, 4096 is the longest run or tag that can be held.
  const int kMaxWindow = 8192;
  struct Case {
    const char* name;
    std::string document;
    int result;
  };
  // The text between '<' and '>' counts: five units up to the opening quote, the value, then the
  // closing quote and the slash. 5 + 4089 + 2 is 4096, and one more y makes 4097.
  const std::string tag4096 = "<t a=\"" + std::string(4089, 'y') + "\"/>";
  const std::string tag4097 = "<t a=\"" + std::string(4090, 'y') + "\"/>";
  // A tag that starts at unit 2001 doubles the window at the first refill; the run after it then
  // ends within the window, without another refill.
  const std::string grown = "<r>" + std::string(1997, 'p') + "<s" + std::string(2997, ' ') + "/>";
  // More than 4096 pending units would call for a window of 16384, which is over the limit. In the
  // grown window the run starts 3000 units in and ends at 7097, well inside 8192, yet 4097 must
  // still be refused: the limit is on the length and may not depend on whether a refill happened.
  // The comment's text is 5 units, the '>' marks and 2 hyphens, so 4089 marks give 4096.
  const Case kCases[] = {
      {"run of 4096", "<r>" + std::string(4096, 'x') + "</r>", 1},
      {"run of 4097", "<r>" + std::string(4097, 'x') + "</r>", 0},
      {"tag of 4096", "<r>" + tag4096 + "</r>", 1},
      {"tag of 4097", "<r>" + tag4097 + "</r>", 0},
      {"trailing run of 4096", "<r/>" + std::string(4096, 'x'), 1},
      {"trailing run of 4097", "<r/>" + std::string(4097, 'x'), 0},
      // After the long tag the window has grown, and the run ends before the window does.
      {"run of 4097 in a grown window", grown + std::string(4097, 'x') + "</r>", 0},
      {"run of 4096 in a grown window", grown + std::string(4096, 'x') + "</r>", 1},
      // Handed over at every '>', the comment's text grows to 4096 or 4097 units.
      {"comment of 4096", "<r><!--  " + std::string(4089, '>') + "--></r>", 1},
      {"comment of 4097", "<r><!--  " + std::string(4090, '>') + "--></r>", 0},
  };
  for (const Case& c : kCases) {
    // Accepting or refusing a length must not depend on how the reads are cut, so each case runs
    // in all the modes. Refusal is an ordinary failure: result 0, one Close and an untouched root.
    for (const ModeCase& m : kModes) {
      Outcome outcome = ParseAs(c.document, m.mode, m.seed, kMaxWindow);
      EXPECT_EQ(c.result, outcome.result) << c.name << ", " << m.name;
      EXPECT_EQ(1, outcome.closes) << c.name << ", " << m.name;
      if (c.result == 0) {
        EXPECT_EQ("old", outcome.tree) << c.name << ", " << m.name;
      }
    }
  }
}

}  // namespace

namespace {

// Hears only of the failure.
class FailureObserver : public TEVLightXmlParseObserver {
 public:
  void ByteSequence(Utf8, long long) override {}
  void TextRun(Text, long long, const UCChar*, int) override {}
  void Markup(long long, const UCChar*, int) override {}
  void Attribute(long long, const UCChar*, const TEVLightXmlAttributeSpan&, const TEVUnicodeString&,
                 bool) override {}
  void TopLevelReplaced(long long, const TEVLightXmlElementItf&) override {}
  void StartTag(long long, const UCChar*, int, int, int, const TEVUnicodeString&, int) override {}
  void EndTag(long long, const UCChar*, int, const TEVLightXmlElementItf*) override {}
  void InputEnded(long long, const TEVLightXmlElementItf*, int) override {}
  // Keeps the two offsets, both counted from the start of the input, and ignores the tag's text,
  // which is handed over only as a pointer and a length.
  void ParseFailed(long long tagOffset, const UCChar*, int, long long quote, bool) override {
    tag = tagOffset;
    quoteAt = quote;
  }
  // Differs from each real offset and from the -1 that stands for no open quote, so a missing
  // ParseFailed call cannot pass for a result.
  long long tag = -2;
  long long quoteAt = -2;
};

// An input that ends inside a tag names the quotation mark whose part was still open, wherever
// it stands in the tag, the tag's first unit included.
TEST(Parse, TellsAnObserverWhichQuoteWasStillOpenAtTheEnd) {
  // Offsets count from 0, and tag is the unit after '<'. In the second case the quotes at 5 and 7
  // close each other, leaving the one at 11 open; in the third nothing is open, hence -1. A mark
  // of the other kind inside a quoted part does not count: in the last case the apostrophe at 6
  // lies between the double quotes at 5 and 7, so the answer is again 11.
  const struct {
    const char* document;
    long long tag;
    long long quoteAt;
  } kCases[] = {
      {"<\"abc", 1, 1},  {"<r a='1' b=\"2", 1, 11},  {"<r a='1'", 1, -1},
      {"x<'a\"b", 2, 2}, {"<r a=\"'\" b='x", 1, 11},
  };
  for (const auto& c : kCases) {
    ScriptedStream stream(c.document);
    TEVLightXmlElement root;
    TEVLightXmlNameTable* table = nullptr;
    FailureObserver observer;
    EXPECT_EQ(0, ParseDocument(table, stream, TEVLightXmlElementFactory(), root,
                               kTEVLightXmlMaxWindow, &observer));
    EXPECT_EQ(c.tag, observer.tag) << c.document;
    EXPECT_EQ(c.quoteAt, observer.quoteAt) << c.document;
  }
}

}  // namespace
