#include <gtest/gtest.h>

#include <string>

#include "parser/TEVLightXmlTagAttributes.h"
#include "platform/TEVLightXmlPool.h"
#include "support/ForeignElement.h"
#include "support/TestTrees.h"
#include "tree/TEVLightXmlRecords.h"
#include "tree/TEVLightXmlTreeBuilder.h"

using namespace TEVLightXmlInternal;

namespace {

// <a x="1" y="2">t<b z="1" z="2"/><c/></a>, built as a reader would: unique names appended,
// the repeated one set through the parser's index.
void BuildSample(TEVLightXmlTreeBuilder& builder) {
  ASSERT_NE(nullptr, builder.Open());
  builder.AppendAttribute(Str(u"x"), Str(u"1"));
  builder.AppendAttribute(Str(u"y"), Str(u"2"));
  builder.SetName(Str(u"a"));
  EXPECT_EQ(0, builder.Value().GetLengthInChar());
  builder.SetValue(Str(u"t"));
  ASSERT_NE(nullptr, builder.Open());
  {
    TEVLightXmlTagAttributes unique(builder.Own(), builder.ValuePool());
    builder.SetAttribute(unique, Str(u"z"), Str(u"1"));
    builder.SetAttribute(unique, Str(u"z"), Str(u"2"));
  }
  builder.SetName(Str(u"b"));
  builder.Close();
  EXPECT_TRUE(builder.Value() == Str(u"t"));  // the parent is innermost again
  ASSERT_NE(nullptr, builder.Open());
  builder.SetName(Str(u"c"));
  builder.Close();
  builder.Close();
  EXPECT_EQ(0, builder.Depth());
}

TEST(TreeBuilder, BuildsTheSameTreeOnTheRecordPathAndThroughTheInterface) {
  const std::string expected = DumpTree(Element(u"a", {{u"x", u"1"}, {u"y", u"2"}}, u"t",
                                                {Element(u"b", {{u"z", u"2"}}), Element(u"c")}));
  const TEVLightXmlElementFactory library;
  const ScriptedFactory scripted;  // the library's elements, not in the builder's own slots
  const DerivedFactory derived;    // the interface path
  const TEVLightXmlElementFactory* const kFactories[] = {&library, &scripted, &derived};
  for (const TEVLightXmlElementFactory* factory : kFactories) {
    for (bool pooled : {false, true}) {
      TEVLightXmlPool pool;
      TEVLightXmlElement root;
      {
        TEVLightXmlTreeBuilder builder;
        ASSERT_EQ(1, builder.Start(*factory, pooled ? &pool : nullptr));
        BuildSample(builder);
        // A library root refuses a slot element of another implementation, not a derived one.
        EXPECT_EQ(1, builder.Finish(root));
      }
      EXPECT_EQ(expected, DumpTree(root)) << pooled;
    }
  }
}

TEST(TreeBuilder, ReopensASlotEmptyAndKeepsWhatItsParentTook) {
  for (bool derived : {false, true}) {
    const DerivedFactory derivedFactory;
    const TEVLightXmlElementFactory library;
    TEVLightXmlTreeBuilder builder;
    ASSERT_EQ(1, builder.Start(derived ? derivedFactory : library));
    builder.Open();
    builder.SetName(Str(u"a"));
    builder.Open();
    builder.SetName(Str(u"b"));
    builder.AppendAttribute(Str(u"k"), Str(u"v"));
    builder.SetValue(Str(u"text"));
    builder.Close();
    TEVLightXmlElementItf* reopened = builder.Open();
    ASSERT_EQ(&builder.Slot(1), reopened);
    EXPECT_EQ("-", DumpTree(*reopened));
    EXPECT_EQ(0, builder.Value().GetLengthInChar());
    builder.AppendAttribute(Str(u"k"), Str(u"w"));  // a fresh list, not behind the former one
    builder.SetName(Str(u"c"));
    builder.Close();
    EXPECT_EQ("a (b @k=v 'text' c @k=w)", DumpTree(builder.Slot(0))) << derived;
  }
}

TEST(TreeBuilder, IdentifiesOwnElementsByRecordAndOthersByAddress) {
  const TEVLightXmlElementFactory library;
  TEVLightXmlTreeBuilder builder;
  ASSERT_EQ(1, builder.Start(library));
  builder.Open();
  builder.SetName(Str(u"a"));
  const void* a = builder.Identity();
  EXPECT_EQ(TEVLightXmlRecords::OfCarrier(builder.Slot(0)), a);
  builder.Open();
  EXPECT_EQ(nullptr, builder.Identity());  // no record before the first call that makes one
  builder.SetName(Str(u"b"));
  const void* b = builder.Identity();
  builder.AppendAttribute(Str(u"k"), Str(u"v"));
  EXPECT_EQ(b, builder.Identity());
  builder.Close();
  EXPECT_EQ(a, builder.Identity());
  // The parent's child entry holds the very record b was known by.
  TEVLightXmlChildEntry* entry =
      TEVLightXmlRecords::FirstChild(*TEVLightXmlRecords::OfCarrier(builder.Slot(0)));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(b, TEVLightXmlRecords::Of(TEVLightXmlRecords::ChildOf(*entry)));

  const ForeignFactory foreign;
  TEVLightXmlTreeBuilder other;
  ASSERT_EQ(1, other.Start(foreign));
  other.Open();
  EXPECT_EQ(nullptr, other.Own());
  EXPECT_EQ(&other.Slot(0), other.Identity());
  other.Open();
  EXPECT_EQ(&other.Slot(1), other.Identity());
}

TEST(TreeBuilder, OpensNothingWhenTheFactoryGivesNoElementAndHandsNothingToNullElement) {
  ScriptedFactory factory(21);
  TEVLightXmlTreeBuilder builder;
  ASSERT_EQ(1, builder.Start(factory));
  for (int level = 0; level < 20; ++level) ASSERT_NE(nullptr, builder.Open());
  EXPECT_EQ(nullptr, builder.Open());
  EXPECT_EQ(20, builder.Depth());
  EXPECT_EQ(&builder.Slot(19), builder.Current());
  EXPECT_EQ(0, builder.Finish(NullElement));

  ScriptedFactory none(1);
  TEVLightXmlTreeBuilder empty;
  EXPECT_EQ(0, empty.Start(none));
  EXPECT_EQ(1, none.calls);
}

// A caller's elements that count how many of them are alive.
class CountedElement : public ForeignElement {
 public:
  explicit CountedElement(int& live) : m_live(live) { ++m_live; }
  ~CountedElement() override { --m_live; }

 private:
  int& m_live;
};

class CountingFactory : public TEVLightXmlElementFactory {
 public:
  TEVLightXmlElementItf* CreateElement() const override { return new CountedElement(live); }
  mutable int live = 0;
};

TEST(TreeBuilder, DeletesEveryElementACallersFactoryMade) {
  // The first slots, which the builder keeps in itself, and those of a grown array.
  struct Case {
    int open;
    int made;
  };
  for (const Case c : {Case{1, 20}, Case{21, 40}}) {
    CountingFactory factory;
    {
      TEVLightXmlTreeBuilder builder;
      ASSERT_EQ(1, builder.Start(factory));
      for (int level = 0; level < c.open; ++level) ASSERT_NE(nullptr, builder.Open());
      EXPECT_EQ(c.made, factory.live);
    }
    EXPECT_EQ(0, factory.live) << c.open;
  }
}

}  // namespace
