#include <gtest/gtest.h>

#include <string>

#include "platform/TEVLightXmlUtf8Strict.h"

using TEVLightXmlInternal::TEVLightXmlReadUtf8Strict;
using TEVLightXmlInternal::TEVLightXmlUtf8Fault;
using TEVLightXmlInternal::TEVLightXmlUtf8Sequence;

// What the strict reading makes of the bytes at hand: the character, or why there is none, how
// far reading goes on and how many bytes a message names.
TEST(Utf8Strict, SaysWhyNoCharacterStarts) {
  using F = TEVLightXmlUtf8Fault;
  const struct {
    std::string bytes;
    size_t length;
    size_t taken;
    uint32_t character;
    F fault;
    size_t named;
  } kCases[] = {
      {"A", 1, 1, 0x41, F::kNone, 1},
      {"\xC2\x80", 2, 2, 0x80, F::kNone, 2},
      {"\xED\x9F\xBF", 3, 3, 0xD7FF, F::kNone, 3},
      {"\xEE\x80\x80", 3, 3, 0xE000, F::kNone, 3},
      {"\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF, F::kNone, 4},
      {"\xF0\x90\x80\x80", 4, 4, 0x10000, F::kNone, 4},
      // A byte that starts nothing.
      {"\x80", 0, 1, 0, F::kInvalid, 1},
      {"\xC1\xBF", 0, 1, 0, F::kInvalid, 1},
      {"\xF5\x80\x80\x80", 0, 1, 0, F::kInvalid, 1},
      // A byte that continues nothing ends the sequence and is read again.
      {"\xC3"
       "A",
       0, 1, 0, F::kInvalid, 1},
      {"\xE2\x82"
       "A",
       0, 2, 0, F::kInvalid, 2},
      {"\xF0\x9F\x98"
       "A",
       0, 3, 0, F::kInvalid, 3},
      // A continuation byte outside the lead's range is named with the lead.
      {"\xE0\x9F\xBF", 0, 1, 0, F::kInvalid, 2},
      {"\xF0\x8F\xBF\xBF", 0, 1, 0, F::kInvalid, 2},
      {"\xF4\x90\x80\x80", 0, 1, 0, F::kInvalid, 2},
      // Surrogates: the third byte tells the three-byte form from bytes that are no character.
      {"\xED\xA0\x80", 0, 1, 0, F::kSurrogate, 3},
      {"\xED\xBF\xBF", 0, 1, 0, F::kSurrogate, 3},
      {"\xED\xA0"
       "A",
       0, 1, 0, F::kInvalid, 2},
      {"\xED\xA0", 0, 1, 0, F::kCut, 2},
      // Cut by the end of the bytes.
      {"\xC3", 0, 1, 0, F::kCut, 1},
      {"\xE2\x82", 0, 2, 0, F::kCut, 2},
      {"\xF0\x9F\x98", 0, 3, 0, F::kCut, 3},
  };
  for (const auto& c : kCases) {
    const TEVLightXmlUtf8Sequence s = TEVLightXmlReadUtf8Strict(
        reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(c.length, s.length) << c.bytes;
    EXPECT_EQ(c.taken, s.taken) << c.bytes;
    EXPECT_EQ(c.character, s.character) << c.bytes;
    EXPECT_EQ(static_cast<int>(c.fault), static_cast<int>(s.fault)) << c.bytes;
    EXPECT_EQ(c.named, s.named) << c.bytes;
  }
}
