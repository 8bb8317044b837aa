/*
 * Feeds ProcessTag tag texts one at a time and checks its result, the stack's top and the tree
 * hanging from slot 0. Each case gets a fresh factory and TagFixture, since open elements carry
 * over from one tag to the next. The later tests turn to the slots themselves: references to a
 * closed child, growth by doubling, and a factory that gives no element.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "parser/TEVLightXmlTag.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace {

constexpr TEVLightXmlTagResult kDone = TEVLightXmlTagResult::kDone;
// The '>' handed over lies inside a comment, so the caller has to go on to a later one.
constexpr TEVLightXmlTagResult kMore = TEVLightXmlTagResult::kUnfinishedComment;

// A stack and a name table as a parse has them, fed tag texts one by one.
class TagFixture {
 public:
  explicit TagFixture(const ScriptedFactory& factory) {
    EXPECT_EQ(1, stack.Start(factory));
    InitNameTable(table);
  }
  ~TagFixture() { ReleaseNameTable(table); }

  // Processes text as the units between '<' and '>'.
  TEVLightXmlTagResult Process(const std::u16string& text) {
    // The copy puts '>' right after the text while the length passed on leaves it out, so the
    // closing unit can be read just past the tag.
    std::u16string window(text);
    window.push_back(u'>');
    return ProcessTag(&table, window.data(), static_cast<int>(text.size()), stack,
                      TEVLightXmlUnobserved{}, 0);
  }
  TEVLightXmlElementItf& Slot(int index) { return stack.Slot(index); }

  TEVLightXmlTreeBuilder stack;
  TEVLightXmlNameTable table;
};

TEST(Tag, PassesOverMarkupAndAsksForMoreOfUnfinishedComments) {
  struct Case {
    std::u16string text;
    TEVLightXmlTagResult result;
  };
  // The dashes of the opening may serve as those of the end, so "!--" and "!---" are whole
  // comments, while "!-- -" has a single dash after the blank and goes on.
  const Case kCases[] = {
      {u"?xml version=\"1.0\" encoding=\"utf-8\" ?", kDone},
      {u"?pi data?", kDone},
      {u"!DOCTYPE root", kDone},
      {u"![CDATA[ x ", kDone},
      {u"!-- a --", kDone},
      {u"!-- a ", kMore},
      {u"!-- a > b --", kDone},
      {u"!--", kDone},
      {u"!---", kDone},
      {u"!----", kDone},
      {u"!-----", kDone},
      {u"!-- -", kMore},
      {u"!--x-", kMore},
      {u"!-x--", kDone},  // not a comment: '!' markup that this '>' ends
  };
  for (const Case& c : kCases) {
    ScriptedFactory factory;
    TagFixture fixture(factory);
    EXPECT_EQ(c.result, fixture.Process(c.text)) << Show(c.text);
    EXPECT_EQ(-1, fixture.stack.top) << Show(c.text);
    EXPECT_EQ("-", DumpTree(fixture.Slot(0))) << Show(c.text);
  }
}

TEST(Tag, BuildsElementsFromSequencesOfTags) {
  struct Case {
    std::vector<std::u16string> tags;
    // Index of the innermost open element, -1 when none is open.
    int top;
    const char* slot0;
  };
  // An end tag closes the innermost element whatever its name, and changes nothing when none is
  // open. A child joins its parent when it closes: after "a", "b" slot 0 still dumps as "a". The
  // first character of a value acts as its quote, so a=xyx gives y. A '/' with a blank behind it
  // leaves the element open.
  const Case kCases[] = {
      {{u"a"}, 0, "a"},
      {{u"a/"}, -1, "a"},
      {{u"a", u"b/", u"/a"}, -1, "a (b)"},
      {{u"a", u"b", u"/b", u"c/", u"/a"}, -1, "a (b c)"},
      {{u"a", u"b", u"/x", u"/y"}, -1, "a (b)"},
      {{u"a", u"b"}, 1, "a"},
      {{u"/x", u"/y", u"a/"}, -1, "a"},
      {{u"a", u"/a", u"/a", u"b"}, 0, "b"},
      {{u"a / "}, 0, "a"},
      {{u"a b=\"1\"/"}, -1, "a @b=1"},
      {{u"a b=\"1\" /"}, -1, "a @b=1"},
      {{u""}, 0, ""},
      {{u"/"}, -1, "-"},
      {{u" a=\"1\""}, 0, " @a=1"},
      {{u"a=\"x\""}, 0, "a=\"x\""},
      {{u"a x=\"1\" x=\"2\""}, 0, "a @x=2"},
      {{u"a x=\"\""}, 0, "a"},
      {{u"a x = '1'"}, 0, "a @x=1"},
      {{u"t a=xyx"}, 0, "t @a=y"},
      {{u"t a b=\"x\""}, 0, "t @a=x"},
      {{u"t a=\"1\"b=\"2\""}, 0, "t @a=1"},
      {{u"a t=\"1&lt;2&#xA;\""}, 0, "a @t=1<2\\u000A"},
      {{u"a_x0020_b c_x003A_d=\"v\""}, 0, "a b @c:d=v"},
      {{u"a", u"b x=\"1\"", u"/b", u"b y=\"2\"/", u"/a"}, -1, "a (b @x=1 b @y=2)"},
  };
  for (const Case& c : kCases) {
    ScriptedFactory factory;
    TagFixture fixture(factory);
    std::string sequence;
    for (const std::u16string& tag : c.tags) {
      sequence += '<';
      sequence += Show(tag);
      sequence += '>';
      EXPECT_EQ(kDone, fixture.Process(tag)) << sequence;
    }
    EXPECT_EQ(c.top, fixture.stack.top) << sequence;
    EXPECT_EQ(c.slot0, DumpTree(fixture.Slot(0))) << sequence;
  }
}

TEST(Tag, ReusesSlotsAndKeepsClosedChildrenAlive) {
  ScriptedFactory factory;
  TagFixture fixture(factory);
  fixture.Process(u"a");
  fixture.Process(u"b/");
  // This pointer adds no reference; it stays valid after slot 1 is reset because a's child entry
  // still holds the data.
  TEVLightXmlElementData* b = TEVLightXmlRecords::OfCarrier(fixture.Slot(1));
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(2, TEVLightXmlRecords::References(*b));  // the slot and a's child entry
  fixture.Process(u"c/");
  EXPECT_EQ(1, TEVLightXmlRecords::References(*b));  // slot 1 was reset for c
  EXPECT_EQ("a (b c)", DumpTree(fixture.Slot(0)));
  // All 20 calls come from Start; closing and reusing slots asks the factory for nothing.
  EXPECT_EQ(20, factory.calls);
}

TEST(Tag, GrowsTheStackByDoublingWhenNestingOutgrowsIt) {
  struct Case {
    int depth;
    int capacity;
    int calls;
  };
  // Calls equal capacity because each slot is filled as it is made: depth 41 outgrows 20, then 40,
  // and ends with 80 of each.
  const Case kCases[] = {{20, 20, 20}, {21, 40, 40}, {40, 40, 40}, {41, 80, 80}, {81, 160, 160}};
  for (const Case& c : kCases) {
    ScriptedFactory factory;
    TagFixture fixture(factory);
    for (int level = 0; level < c.depth; ++level) ASSERT_EQ(kDone, fixture.Process(u"e"));
    EXPECT_EQ(c.depth - 1, fixture.stack.top) << c.depth;
    EXPECT_EQ(c.capacity, fixture.stack.capacity) << c.depth;
    EXPECT_EQ(c.calls, factory.calls) << c.depth;
    for (int level = 0; level < c.depth; ++level) fixture.Process(u"/e");
    std::string chain = DumpTree(fixture.Slot(0));
    // Each element with a child writes one '(' and the innermost has none, hence depth - 1.
    EXPECT_EQ(static_cast<size_t>(c.depth - 1), std::count(chain.begin(), chain.end(), '('));
  }
}

TEST(Tag, ReportsAFactoryThatGivesNoElementForANewSlot) {
  // Start uses up 20 calls, so the null comes with the 21st, when the stack first grows.
  ScriptedFactory factory(21);
  TagFixture fixture(factory);
  for (int level = 0; level < 20; ++level) ASSERT_EQ(kDone, fixture.Process(u"e"));
  EXPECT_EQ(TEVLightXmlTagResult::kNoElement, fixture.Process(u"e"));
  EXPECT_EQ(19, fixture.stack.top);
  EXPECT_EQ(21, factory.calls);  // the first null ends the filling
}

}  // namespace
