/*
 * Checks the test for a single angle bracket on all 256 byte values, then the scan that looks for
 * the first one in a range, with brackets at varying offsets and with ranges that hold none.
 */
#include <gtest/gtest.h>

#include <vector>

#include "streams/TEVLightXmlAngleBracketScan.h"

using namespace TEVLightXmlInternal;

namespace {

TEST(AngleBracketScan, MatchesOnlyAngleBrackets) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(byte == '<' || byte == '>', IsAngleBracket(static_cast<unsigned char>(byte))) << byte;
  }
}

TEST(AngleBracketScan, FindsFirstBracketAtEveryOffset) {
  for (unsigned char bracket : {'<', '>'}) {
    for (size_t at = 0; at < 40; ++at) {
      std::vector<unsigned char> bytes(41, 'x');
      bytes[at] = bracket;
      // A second bracket at the end: the scan must return the earlier one.
      bytes[40] = '<';
      for (size_t from = 0; from <= at; from += 3) {
        EXPECT_EQ(bytes.data() + at, FindAngleBracket(bytes.data() + from, bytes.data() + 41))
            << bracket << " at " << at << " from " << from;
      }
    }
  }
}

TEST(AngleBracketScan, PassesOverNeighbouringBytes) {
  // Each differs from '<' or '>' in one bit.
  const unsigned char kNeighbours[] = {0x3D, 0x3F, 0x38, 0x34, 0x2C, 0x1C, 0x7C,
                                       0xBC, 0xBE, 0x3A, 0x36, 0x2E, 0x1E, 0x7E};
  // Lengths just below, at and above 8 and 16 leave tails of different sizes, and 0 is the empty
  // range.
  for (size_t length : {0, 1, 7, 8, 15, 16, 17, 33}) {
    std::vector<unsigned char> bytes(length + 1);
    for (size_t i = 0; i < length; ++i) bytes[i] = kNeighbours[i % sizeof kNeighbours];
    bytes[length] = '>';
    // Without a bracket in the range the result is its end pointer.
    EXPECT_EQ(bytes.data() + length, FindAngleBracket(bytes.data(), bytes.data() + length))
        << length;
  }
}

}  // namespace
