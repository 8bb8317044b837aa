#include <gtest/gtest.h>

#include <string>

#include "TEVLightXmlParser.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

namespace {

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
    random = random * 1664525u + 1013904223u;
    return (random >> 8) % bound;
  };
  const char* kNames[] = {"a", "_x0061_", "b", "c1", "d", "long-attribute-name"};
  CallerFactory callers;
  for (int round = 0; round < 60; ++round) {
    std::string document = "<r>";
    const int count = static_cast<int>(next(300));
    document += "<t";
    for (int i = 0; i < count; ++i) {
      document += " ";
      document += kNames[next(6)];
      document += std::to_string(next(round + 2)) + "='" + std::to_string(i) + "'";
    }
    document += "/></r>";
    SCOPED_TRACE(document);
    EXPECT_EQ(ParseWith(document, &callers), ParseWith(document, nullptr));
  }
}

}  // namespace
