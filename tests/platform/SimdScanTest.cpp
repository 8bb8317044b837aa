/*
 * Runs four byte scans over small buffers and checks them against answers known from how each
 * buffer was filled. The pattern is the same throughout: fill with bytes that must not match, put
 * one special byte at a chosen offset, and expect exactly that offset, bit or refusal back. Moving
 * the offset through the whole buffer brings the special byte into each position of a block and
 * into the tail after the last one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TEVLightXmlSimd.h"

using namespace TEVLightXmlInternal;

namespace {

// The scans built with and without blocks (the portable preset) against the plain loops they
// stand for: a byte at every offset of runs longer than a few blocks, seen from several starts.
const size_t kRun = 70;

TEST(SimdScan, FindsEitherByteAtEveryOffset) {
  // '<' and '>' differ in one bit, 'a' and 'z' in several; each neighbour in one bit from one.
  const unsigned char kPairs[][2] = {{'<', '>'}, {'a', 'z'}, {0x80, 0xFF}};
  const unsigned char kNeighbours[] = {0x3D, 0x3F, 0x38, 0xBC, 0x60, 0x7B, 'y', 0x81, 0x7F};
  for (const auto& pair : kPairs) {
    // At 70 no byte is planted, so the scan must come back with its end pointer.
    for (size_t at = 0; at <= kRun; ++at) {
      std::vector<unsigned char> bytes(kRun);
      for (size_t i = 0; i < kRun; ++i) bytes[i] = kNeighbours[i % sizeof kNeighbours];
      // Even offsets get the first byte of the pair and odd ones the second, so both are looked
      // for.
      if (at < kRun)
        bytes[at] = pair[at % 2];
      // Starting at 1, 7 or 17 shifts where the blocks fall over the same bytes.
      for (size_t from : {size_t{0}, size_t{1}, size_t{7}, size_t{17}}) {
        // A start past the planted byte could not find it, and the expected offset would no longer
        // hold.
        if (from > at)
          continue;
        const unsigned char* found =
            TEVLightXmlFindEitherByte(bytes.data() + from, bytes.data() + kRun, pair[0], pair[1]);
        EXPECT_EQ(at, static_cast<size_t>(found - bytes.data()))
            << int{pair[0]} << " at " << at << " from " << from;
      }
    }
  }
}

TEST(SimdScan, SkipsAsciiUpToTheFirstOtherByte) {
  for (unsigned char other : {0x80, 0xC3, 0xFF}) {
    for (size_t at = 0; at <= kRun; ++at) {
      // 0x7F is the highest ASCII value, so a limit set one too low stops at once.
      std::vector<unsigned char> bytes(kRun, 0x7F);
      if (at < kRun)
        bytes[at] = other;
      for (size_t from : {size_t{0}, size_t{3}, size_t{16}}) {
        if (from > at)
          continue;
        const unsigned char* end = bytes.data() + kRun;
        EXPECT_EQ(
            at, static_cast<size_t>(TEVLightXmlSkipAscii(bytes.data() + from, end) - bytes.data()))
            << int{other} << " at " << at << " from " << from;
      }
    }
  }
}

TEST(SimdScan, WidensSixteenAsciiBytesOrNone) {
  std::vector<unsigned char> bytes(16);
  // The values run 0, 8, 16 up to 120, all below 0x80 and with zero among them.
  for (int i = 0; i < 16; ++i) bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 8);
  std::u16string units(16, u'#');
  ASSERT_TRUE(TEVLightXmlWidenAscii16(bytes.data(), &units[0]));
  EXPECT_EQ(std::u16string(bytes.begin(), bytes.end()), units);
  for (size_t at = 0; at < 16; ++at) {
    std::vector<unsigned char> mixed(16, 'a');
    mixed[at] = 0x80;
    // The '#' filling shows a partial write: a refused block must leave the output alone.
    std::u16string untouched(16, u'#');
    EXPECT_FALSE(TEVLightXmlWidenAscii16(mixed.data(), &untouched[0])) << at;
    EXPECT_EQ(std::u16string(16, u'#'), untouched) << at;
  }
}

TEST(SimdScan, ClassifiesLineBytesAtEveryPosition) {
  // 0x80 and 0xBF are the ends of the continuation range, 0x7F and 0xC0 lie just outside it.
  const unsigned char kKinds[] = {'\n', '\r', 0x80, 0xBF, 'a', 0xC0, 0x7F, 0x0B};
  for (unsigned char kind : kKinds) {
    for (int at = 0; at < 64; ++at) {
      std::vector<unsigned char> bytes(64, 'x');
      bytes[static_cast<size_t>(at)] = kind;
      // Byte n answers to bit n, so offset 3 gives the mask 8. The one must be 64 bits wide for
      // shifts past 31.
      const uint64_t bit = uint64_t{1} << at;
      const TEVLightXmlLineBytes found = TEVLightXmlClassifyLineBytes64(bytes.data());
      EXPECT_EQ(kind == '\n' ? bit : 0, found.lf) << int{kind} << " at " << at;
      EXPECT_EQ(kind == '\r' ? bit : 0, found.cr) << int{kind} << " at " << at;
      EXPECT_EQ(kind == 0x80 || kind == 0xBF ? bit : 0, found.following)
          << int{kind} << " at " << at;
    }
  }
}

}  // namespace
