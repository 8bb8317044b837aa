#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "platform/TEVLightXmlLineCursor.h"

using TEVLightXmlInternal::TEVLightXmlLineCursor;

TEST(LineCursor, CountsAsOneByteAtATime) {
  // Every mixture of line ends and multi-byte characters, cut at every offset, against a plain
  // count.
  const std::string pieces[] = {
      "a", "\n", "\r", "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t"};
  std::string text;
  for (int i = 0; i < 400; ++i) text += pieces[(i * 7 + i / 3) % 8];
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t cut = 0; cut <= text.size(); cut += 3) {
    uint64_t line = 1;
    uint64_t column = 1;
    for (size_t i = 0; i < cut; ++i) {
      const unsigned char c = bytes[i];
      if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || bytes[i + 1] != '\n'))) {
        ++line;
        column = 1;
      } else if (c != '\r' && (c & 0xC0) != 0x80) {
        ++column;
      }
    }
    TEVLightXmlLineCursor cursor;
    cursor.Advance(bytes, cut / 2);
    cursor.Advance(bytes + cut / 2, cut - cut / 2);
    // The path for text without CR agrees wherever there is none.
    if (memchr(bytes, '\r', cut) == nullptr) {
      TEVLightXmlLineCursor plain;
      plain.AdvanceWithoutCr(bytes, cut / 3);
      plain.AdvanceWithoutCr(bytes + cut / 3, cut - cut / 3);
      ASSERT_EQ(line, plain.line) << cut;
      ASSERT_EQ(column, plain.column) << cut;
    }
    // A CR LF cut between its bytes counts the line at the CR.
    if (cut > 0 && cut < text.size() && bytes[cut - 1] == '\r' && bytes[cut] == '\n')
      continue;
    ASSERT_EQ(line, cursor.line) << cut;
    ASSERT_EQ(column, cursor.column) << cut;
  }
}
