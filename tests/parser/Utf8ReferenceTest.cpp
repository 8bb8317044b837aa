/*
 * Checks ReadChars against a plain byte-at-a-time decoder on the files of the fuzz corpus and on
 * altered copies of them. ReadAll drives either decoder over its own, equally seeded stream until
 * no units come, and the test compares both the units and the lengths requested from the stream.
 */
#include <gtest/gtest.h>
#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/TEVLightXmlUtf8Input.h"
#include "support/TestStreams.h"

using namespace TEVLightXmlInternal;

namespace {

// The decoder as it was written first, one byte at a time: the oracle for the block loops.
int ReferenceReadChars(UCChar* destination, int capacity, TEVLightXmlInputStream& stream) {
  // Indexed by the number of following bytes: what the marker bits of lead and following bytes add
  // up to in the shifted sum, modulo 2^32. For C3 A9 the sum is 0x30C0 + 0xA9 = 0x3169, and less
  // 0x3080 that leaves 0xE9.
  static const uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                       0x03C82080u, 0xFA082080u, 0x82082080u};
  if (capacity < 1)
    return -1;
  // The 5 spare bytes take the rest of a six-byte sequence whose lead ends a full chunk.
  unsigned char bytes[4096 + 5];
  int written = 0;
  while (written < capacity) {
    // A sequence has at least one byte and gives one unit, so asking for no more bytes than there
    // are units left keeps the output within capacity.
    const int request = capacity - written < 4096 ? capacity - written : 4096;
    int n = stream.Read(bytes, request);
    if (n < 1)
      break;
    if (n > request)
      n = request;
    for (int p = 0; p < n;) {
      const unsigned char lead = bytes[p];
      const int following = lead < 0xC0   ? 0
                            : lead < 0xE0 ? 1
                            : lead < 0xF0 ? 2
                            : lead < 0xF8 ? 3
                            : lead < 0xFC ? 4
                                          : 5;
      if (p + following >= n) {
        const int missing = p + following + 1 - n;
        // A short fetch ends the call: the bytes of the cut sequence are dropped, the units before
        // it are kept.
        if (stream.Read(bytes + n, missing) != missing)
          return written > 0 ? written : -1;
        n += missing;
      }
      uint32_t ch = 0;
      for (int q = 0; q < following; ++q) ch = (ch + bytes[p + q]) << 6;
      ch += bytes[p + following];
      ch -= kOffsets[following];
      // Following bytes below 0x80 can take the subtraction below zero; it wraps to a huge value
      // and gives '?' too, as C0 01 does.
      destination[written++] = ch <= 0xFFFF ? static_cast<UCChar>(ch) : u'?';
      p += following + 1;
    }
  }
  return written > 0 ? written : -1;
}

// Every read of a document as a parse makes them, window by window: the units and the stream's
// requests.
struct Reading {
  std::vector<UCChar> units;
  // Includes the last request, the one that found the end of the input.
  std::vector<int> requests;
};

template <class Read>
Reading ReadAll(const std::string& bytes, ReadMode mode, int capacity, Read read) {
  ScriptedStream stream(bytes, mode, 5);
  Reading reading;
  std::vector<UCChar> window(static_cast<size_t>(capacity));
  for (int count; (count = read(window.data(), capacity, stream)) > 0;)
    reading.units.insert(reading.units.end(), window.begin(), window.begin() + count);
  reading.requests = stream.requests;
  return reading;
}

std::vector<std::string> FuzzInputs() {
  std::vector<std::string> inputs;
  // Three steps up from this source file, so the source tree must be there when the test runs.
  const std::filesystem::path corpus =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file())
      continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    inputs.push_back(content.str());
  }
  return inputs;
}

// Each input also with every byte's high bits set in turn, so that lead bytes of every length
// fall at every place of a block and of a chunk.
TEST(Utf8Reference, DecodesTheFuzzCorporaAsTheByteLoopDoes) {
  const std::vector<std::string> inputs = FuzzInputs();
  ASSERT_FALSE(inputs.empty());
  for (const std::string& input : inputs) {
    std::vector<std::string> variants = {input};
    for (unsigned char high : {0x80, 0xC0, 0xE0, 0xF8, 0xFC}) {
      std::string variant = input;
      // Changes bytes 0, 7, 14 and so on. As 7 is odd, the changed bytes move through all places
      // of an 8- or 16-byte block. An 'a' (0x61) with 0x80 becomes 0xE1, a three-byte lead.
      for (size_t i = 0; i < variant.size(); i += 7)
        variant[i] = static_cast<char>(variant[i] | high);
      variants.push_back(variant);
    }
    for (const std::string& bytes : variants) {
      for (ReadMode mode : {ReadMode::kWhole, ReadMode::kShort}) {
        // Capacity 1 cuts each multi-byte sequence right after its lead.
        for (int capacity : {1, 17, 4096}) {
          const Reading expected = ReadAll(bytes, mode, capacity, ReferenceReadChars);
          const Reading plain = ReadAll(
              bytes, mode, capacity,
              [](UCChar* d, int c, TEVLightXmlInputStream& s) { return ReadChars(d, c, s); });
          ASSERT_EQ(expected.units, plain.units) << bytes.substr(0, 40) << " " << capacity;
          ASSERT_EQ(expected.requests, plain.requests) << capacity;
        }
      }
    }
  }
}

}  // namespace
