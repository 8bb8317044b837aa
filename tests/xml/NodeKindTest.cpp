/*
 * Pins which node names are reserved: five '#' names match exactly, while near misses such as
 * "#tex" and "#texts", a bare "#", "text" without the mark and the empty name all count as
 * elements.
 */
#include <gtest/gtest.h>

#include "TEVLightXmlDocumentInfo.h"

TEST(NodeKind, OnlyTheReservedNamesAreOtherThanElements) {
  struct Case {
    const char* name;
    TEVLightXmlNodeKind kind;
  };
  const Case kCases[] = {
      {"#text", TEVLightXmlNodeKind::kText},       {"#comment", TEVLightXmlNodeKind::kComment},
      {"#pi", TEVLightXmlNodeKind::kPi},           {"#ref", TEVLightXmlNodeKind::kRef},
      {"#doctype", TEVLightXmlNodeKind::kDoctype}, {"#", TEVLightXmlNodeKind::kElement},
      {"#texts", TEVLightXmlNodeKind::kElement},   {"text", TEVLightXmlNodeKind::kElement},
      {"#tex", TEVLightXmlNodeKind::kElement},     {"", TEVLightXmlNodeKind::kElement},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.kind, TEVLightXmlKindOf(TEVUnicodeString(c.name))) << c.name;
}
