#include <gtest/gtest.h>

#include <string>

#include "TEVLightXmlParser.h"
#include "parser/TEVLightXmlTagAttributes.h"
#include "support/ForeignElement.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace {

// prefix followed by the digits of number.
std::u16string Numbered(const char16_t* prefix, int number) {
  std::u16string units(prefix);
  for (char digit : std::to_string(number)) units.push_back(static_cast<UCChar>(digit));
  return units;
}

// A null factory selects the Parse overload without one, which builds the library's own elements.
std::string ParseWith(const std::string& document, const TEVLightXmlElementFactory* factory) {
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  ScriptedStream stream(document);
  int result =
      factory != nullptr ? parser.Parse(stream, *factory, root) : parser.Parse(stream, root);
  EXPECT_EQ(1, result);
  return DumpTree(root);
}

TEST(ManyAttributes, RepeatedNamesKeepTheirFirstPlaceAndLastValue) {
  // The repeats come after the index of names takes over from walking the list.
  std::string tag = "<e";
  for (int i = 0; i < 40; ++i) tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  // Names are compared after decoding, so _x0061_5 repeats a5 and changes its value in place. a40
  // is new and goes to the end.
  tag += " a3=\"x\" _x0061_5=\"y\" a39=\"z\" a40=\"w\"/>";
  std::string expected = "e";
  for (int i = 0; i < 40; ++i) {
    std::string value = i == 3 ? "x" : i == 5 ? "y" : i == 39 ? "z" : std::to_string(i);
    expected += " @a" + std::to_string(i) + "=" + value;
  }
  expected += " @a40=w";
  EXPECT_EQ(expected, ParseWith(tag, nullptr));
}

TEST(ManyAttributes, OwnElementsAgreeWithCallersElements) {
  // Seeded tags with up to 300 attributes drawn from a small set of names, so that repeats and
  // names that decode alike are common on both sides of the switch to the index.
  uint32_t random = 7;
  auto next = [&random](uint32_t bound) {
    // The product wraps modulo 2^32, which leaves the low bits with short periods, so the low 8
    // are dropped. The seed is fixed, and a failure repeats on every run.
    random = random * 1664525u + 1013904223u;
    return (random >> 8) % bound;
  };
  const char* kNames[] = {"a", "_x0061_", "b", "c1", "d", "long-attribute-name"};
  DerivedFactory callers;
  for (int round = 0; round < 60; ++round) {
    std::string document = "<r>";
    const int count = static_cast<int>(next(300));
    document += "<t";
    for (int i = 0; i < count; ++i) {
      document += " ";
      document += kNames[next(6)];
      // The suffix range grows with the round: two suffixes in round 0 make repeats dense, 61 in
      // the last make them rarer. Each value is the attribute's number, so the tree shows which
      // occurrence won.
      document += std::to_string(next(round + 2)) + "='" + std::to_string(i) + "'";
    }
    document += "/></r>";
    SCOPED_TRACE(document);
    EXPECT_EQ(ParseWith(document, &callers), ParseWith(document, nullptr));
  }
}

TEST(ManyAttributes, NamesThatShareOneHashTurnTheIndexToTheKeyedHash) {
  struct Case {
    bool colliding;
    int count;
  };
  const Case kCases[] = {{true, 3000}, {false, 3000}, {true, 20}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.colliding << " " << c.count);
    TEVLightXmlElement element;
    std::vector<TEVUnicodeString> names;
    for (int i = 0; i < c.count; ++i) {
      std::u16string name = c.colliding ? CollidingName(i, 12) : Numbered(u"attribute", i);
      names.emplace_back(name.data(), static_cast<int>(name.size()));
    }
    TEVLightXmlTagAttributes attributes(&element);
    for (int i = 0; i < c.count; ++i) attributes.Set(names[i], TEVUnicodeString("first"));
    // Every other name again: the value changes in place.
    for (int i = 0; i < c.count; i += 2) attributes.Set(names[i], TEVUnicodeString("second"));
    // Twenty colliding names are enough to switch to the keyed hash, while 3000 ordinary ones are
    // not.
    EXPECT_EQ(c.colliding && c.count > 16, attributes.Keyed());
    int index = 0;
    // GetAttributeName moves position on, so the loop header advances just the index.
    for (void* position = element.GetAttributes(); position != nullptr; ++index) {
      ASSERT_LT(index, c.count);
      EXPECT_EQ(names[index], element.GetAttributeName(position));
      EXPECT_EQ(index % 2 == 0 ? "second" : "first",
                element.GetAttributeValue(names[index]).ToUtf8());
    }
    EXPECT_EQ(c.count, index);
  }
}

TEST(ManyAttributes, CollidingNamesGiveWhatCallersElementsGive) {
  std::string tag = "<e";
  for (int i = 0; i < 600; ++i) {
    // The first 200 names come twice: name 0 gets value 0 and later 400.
    std::u16string name = CollidingName(i % 400, 10);
    tag.push_back(' ');
    for (char16_t unit : name) tag.push_back(static_cast<char>(unit));
    tag.append("='").append(std::to_string(i)).push_back('\'');
  }
  tag += "/>";
  DerivedFactory callers;
  EXPECT_EQ(ParseWith(tag, &callers), ParseWith(tag, nullptr));
}

TEST(ManyAttributes, ParsedListsTakeEditsAsCallersListsDo) {
  // The parse leaves its own elements without index and a caller's with the one their
  // SetAttributeValue calls built; removals and sets afterwards agree either way, on entries
  // carved out of the parse's pool or not.
  std::string tag = "<e";
  for (int i = 0; i < 300; ++i) tag += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  tag += "/>";
  DerivedFactory callers;
  std::string dumps[2];
  for (int own = 0; own < 2; ++own) {
    TEVLightXmlParser parser;
    TEVLightXmlElement root;
    ScriptedStream stream(tag);
    ASSERT_EQ(1, own ? parser.Parse(stream, root) : parser.Parse(stream, callers, root));
    EXPECT_EQ(own == 0, TEVLightXmlRecords::AttributesIndexed(*TEVLightXmlRecords::Of(root)));
    auto name = [](int i) {
      std::u16string units = Numbered(u"a", i);
      return TEVUnicodeString(units.data(), static_cast<int>(units.size()));
    };
    for (int i : {0, 150, 299, 7}) root.RemoveAttribute(name(i));
    for (int i : {1, 150, 298, 300, 0}) root.SetAttributeValue(name(i), "x");
    EXPECT_EQ("x", root.GetAttributeValue("a298").ToUtf8());
    EXPECT_EQ("", root.GetAttributeValue("a7").ToUtf8());
    dumps[own] = DumpTree(root);
  }
  EXPECT_EQ(dumps[0], dumps[1]);
}

}  // namespace
