#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "support/TestStreams.h"
#include "writer/TEVLightXmlOutputBuffer.h"
#include "writer/TEVLightXmlUnitCopy.h"

using namespace TEVLightXmlInternal;

namespace {

std::string Hex(const unsigned char* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      text += ' ';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

struct Buffer {
  unsigned char bytes[kOutputBufferCapacity];
  int fill = 0;
  RecordingStream stream;

  // Starts with fill bytes of 'f' already held.
  explicit Buffer(int initialFill = 0) : fill(initialFill) { memset(bytes, 'f', sizeof(bytes)); }
  int Put(unsigned char b) { return PutByte(bytes, fill, kOutputBufferCapacity, b, stream); }
  int Write(const std::u16string& units) {
    return WriteUtf8(bytes, fill, kOutputBufferCapacity, units.data(),
                     static_cast<int>(units.size()), stream);
  }
};

TEST(OutputBuffer, EncodesEachUnitOnItsOwn) {
  struct Case {
    std::u16string units;
    const char* bytes;
  };
  const Case kCases[] = {
      {u"A", "41"},
      {u"\u00E9", "C3 A9"},
      {u"\u07FF", "DF BF"},
      {u"\u0800", "E0 A0 80"},
      {u"\u20AC", "E2 82 AC"},
      {u"\uFFFF", "EF BF BF"},
      {std::u16string(1, u'\0'), "00"},
      {u"\u007F\u0080", "7F C2 80"},
      // A character above U+FFFF: each surrogate on its own, six bytes.
      {u"\U0001F600", "ED A0 BD ED B8 80"},
      {std::u16string(1, static_cast<char16_t>(0xDC00)), "ED B0 80"},
  };
  for (const Case& c : kCases) {
    Buffer buffer;
    EXPECT_EQ(1, buffer.Write(c.units));
    EXPECT_EQ(c.bytes, Hex(buffer.bytes, buffer.fill));
    EXPECT_EQ("", buffer.stream.log);
  }
}

TEST(OutputBuffer, NothingToWriteChangesNothing) {
  const UCChar unit = u'a';
  for (int n : {0, -1}) {
    Buffer buffer(7);
    EXPECT_EQ(1,
              WriteUtf8(buffer.bytes, buffer.fill, kOutputBufferCapacity, &unit, n, buffer.stream));
    EXPECT_EQ(7, buffer.fill);
    EXPECT_EQ('f', buffer.bytes[7]);
  }
}

// The room rule: a flush only when the next sequence does not fit, never splitting it.
TEST(OutputBuffer, FlushesOnlyWhenTheNextSequenceDoesNotFit) {
  struct Case {
    int initialFill;
    std::u16string units;  // empty: PutByte('<')
    const char* log;
    int fill;
    const char* head;  // the first bytes held afterwards
  };
  const Case kCases[] = {
      {4095, u"A", "", 4096, nullptr},
      {4095, u"\u00E9", "Write 4095", 2, "C3 A9"},
      {4094, u"\u00E9", "", 4096, nullptr},
      {4094, u"\u20AC", "Write 4094", 3, "E2 82 AC"},
      {4093, u"\u20AC", "", 4096, nullptr},
      {4096, u"A", "Write 4096", 1, "41"},
      {4096, u"", "Write 4096", 1, "3C"},
      {4095, u"", "", 4096, nullptr},
      {4095, u"ab", "Write 4096", 1, "62"},
      // A run of ASCII goes on into the next buffer; a sequence after it waits for room.
      {4090, u"abcdef\u20ACg", "Write 4096", 4, "E2 82 AC 67"},
      {4094, u"a\u00E9b", "Write 4095", 3, "C3 A9 62"},
      {0, std::u16string(9000, u'x'), "Write 4096;Write 4096", 808, "78"},
  };
  for (const Case& c : kCases) {
    Buffer buffer(c.initialFill);
    int result = c.units.empty() ? buffer.Put('<') : buffer.Write(c.units);
    SCOPED_TRACE(c.initialFill);
    EXPECT_EQ(1, result);
    EXPECT_EQ(c.log, buffer.stream.log);
    EXPECT_EQ(c.fill, buffer.fill);
    if (c.head != nullptr) {
      EXPECT_EQ(c.head, Hex(buffer.bytes, static_cast<int>(strlen(c.head) + 1) / 3));
    }
  }
}

TEST(OutputBuffer, FlushSucceedsOnlyWhenTheStreamTookEveryByte) {
  struct Case {
    int result;  // what Write returns for 4096 bytes
    int expected;
  };
  const Case kCases[] = {{4096, 1}, {-1, 0}, {0, 0}, {4000, 0}, {4097, 0}};
  for (const Case& c : kCases) {
    Buffer buffer(4096);
    buffer.stream.failWriteAt = 1;
    buffer.stream.failedWriteResult = c.result;
    EXPECT_EQ(c.expected, FlushBuffer(buffer.bytes, buffer.fill, buffer.stream)) << c.result;
    EXPECT_EQ(0, buffer.fill);
    EXPECT_EQ("Write 4096", buffer.stream.log);
  }
}

TEST(OutputBuffer, StopsAtTheFailedFlush) {
  Buffer put(4096);
  put.stream.failWriteAt = 1;
  EXPECT_EQ(0, put.Put('<'));
  EXPECT_EQ(0, put.fill);

  // The units before the failing flush were taken; the one that needed room and the rest not.
  Buffer write(4090);
  write.stream.failWriteAt = 1;
  write.stream.failedWriteResult = 4000;
  EXPECT_EQ(0, write.Write(u"abcde\u00E9xyz"));
  EXPECT_EQ(0, write.fill);
  EXPECT_EQ("Write 4095", write.stream.log);
  EXPECT_EQ("fffffabcde", write.stream.bytes.substr(4085));
}

// Simple model of the room rule, one unit at a time, against which the copying fast paths are
// checked over many mixes of runs and sequences and every start near the buffer's end.
void ModelWrite(std::string& flushed, std::string& held, const std::u16string& units) {
  for (char16_t u : units) {
    std::string sequence;
    if (u < 0x80) {
      sequence = std::string(1, static_cast<char>(u));
    } else if (u < 0x800) {
      sequence = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    } else {
      sequence = {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (u & 0x3F))};
    }
    if (held.size() + sequence.size() > 4096) {
      flushed += held + '|';
      held.clear();
    }
    held += sequence;
  }
}

TEST(OutputBuffer, MatchesUnitByUnitModel) {
  const char16_t kAlphabet[] = {u'a', u'Z', u'\0', 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0xD83D, 0xFFFF};
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    std::u16string units;
    // Short ones first, each length once, then any up to two buffers' worth.
    int length = round < 64 ? round / 2 : static_cast<int>(random() % 9000);
    while (static_cast<int>(units.size()) < length) {
      char16_t u = kAlphabet[random() % (round % 2 == 0 ? 2 : 10)];
      units.append(u < 0x80 ? random() % 40 + 1 : 1, u);
    }
    units.resize(static_cast<size_t>(length));
    int initialFill =
        round % 2 == 0 ? 4096 - static_cast<int>(random() % 8) : static_cast<int>(random() % 4097);
    Buffer buffer(initialFill);
    ASSERT_EQ(1, buffer.Write(units));

    std::string flushed;
    std::string held(static_cast<size_t>(initialFill), 'f');
    ModelWrite(flushed, held, units);
    std::string actual;
    size_t at = 0;
    for (int size : buffer.stream.writeSizes) {
      actual += buffer.stream.bytes.substr(at, static_cast<size_t>(size)) + '|';
      at += static_cast<size_t>(size);
    }
    ASSERT_EQ(flushed, actual) << "round " << round;
    ASSERT_EQ(held, std::string(reinterpret_cast<const char*>(buffer.bytes),
                                static_cast<size_t>(buffer.fill)))
        << "round " << round;
  }
}

}  // namespace
