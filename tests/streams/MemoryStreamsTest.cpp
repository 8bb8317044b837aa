/*
 * Checks the in-memory input and output streams and the function that joins output chunks into one
 * block. Input tests run scripted calls against a fixed block of digits, where the bytes delivered
 * reveal the read position. Output tests write short texts and compare what GetBuffer joins from
 * them, often after a further write to a copy or its source to show that the two share nothing.
 * Calls that fail or find nothing must leave the caller's pointer and length as they were.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "TEVLightXmlStreams.h"
#include "streams/TEVLightXmlOutputChunk.h"

using namespace TEVLightXmlInternal;

namespace {

// Each digit equals its own offset, so the bytes of a read show where it began. There is no
// terminating zero, and the size has to be passed along.
const unsigned char kDigits[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// One call on a TEVLightXmlInputStreamBuffer: 'o' Open, 'c' Close, 'r' Read(argument), with
// the expected result and, for a read, the bytes it delivers.
struct Step {
  char call;
  int argument;
  int result;
  // Compared only when the read delivered something; steps that fail, open or close carry an empty
  // string here.
  const char* bytes;
};

// Works on the caller's stream, so its position carries over and a test can go on with further
// steps in a later call.
void RunSteps(TEVLightXmlInputStreamBuffer& stream, const std::vector<Step>& steps) {
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++);
    if (step.call == 'o') {
      EXPECT_EQ(step.result, stream.Open());
    } else if (step.call == 'c') {
      EXPECT_EQ(step.result, stream.Close());
    } else {
      // A step may ask for at most 16 bytes, the size of this buffer.
      unsigned char buffer[16] = {};
      const int result = stream.Read(buffer, step.argument);
      EXPECT_EQ(step.result, result);
      if (result > 0) {
        EXPECT_EQ(step.bytes, std::string(reinterpret_cast<char*>(buffer), result));
      }
    }
  }
}

// The bytes GetBuffer hands out, or "(0)" when it returns 0.
std::string Contents(TEVLightXmlOutputStreamBuffer& stream) {
  unsigned char* buffer = nullptr;
  int length = -1;
  if (stream.GetBuffer(buffer, length) == 0)
    return "(0)";
  std::string bytes(reinterpret_cast<char*>(buffer), length);
  // The block comes from malloc and belongs to the caller, so it is released here once its bytes
  // are copied.
  free(buffer);
  return bytes;
}

int WriteText(TEVLightXmlOutputStream& stream, const std::string& text) {
  // This copy is gone when the function returns, so whatever Contents shows later must come from
  // bytes the stream keeps itself.
  std::vector<unsigned char> bytes(text.begin(), text.end());
  return stream.Write(bytes.data(), static_cast<int>(bytes.size()));
}

TEST(InputStreamBuffer, FollowsReadOpenCloseSequences) {
  struct Script {
    int size;  // of the block over kDigits
    std::vector<Step> steps;
  };
  const Script kScripts[] = {
      // By 4 through the end; Open starts again from the first byte.
      {10,
       {{'r', 4, 4, "0123"},
        {'r', 4, 4, "4567"},
        {'r', 4, 2, "89"},
        {'r', 4, -1, ""},
        {'r', 1, -1, ""},
        {'o', 0, 1, ""},
        {'r', 4, 4, "0123"}}},
      // A length below 1 fails and does not move the position.
      {10, {{'r', 0, -1, ""}, {'r', -1, -1, ""}, {'r', 3, 3, "012"}}},
      // Close does not rewind.
      {10,
       {{'r', 3, 3, "012"},
        {'c', 0, 1, ""},
        {'r', 3, 3, "345"},
        {'o', 0, 1, ""},
        {'r', 2, 2, "01"}}},
      {10, {{'r', 16, 10, "0123456789"}, {'r', 16, -1, ""}}},
      // Exactly one byte left is a byte, not the end.
      {10, {{'r', 9, 9, "012345678"}, {'r', 4, 1, "9"}, {'r', 4, -1, ""}}},
      // A block of one byte is not empty.
      {1, {{'o', 0, 1, ""}, {'r', 4, 1, "0"}, {'r', 4, -1, ""}, {'o', 0, 1, ""}, {'r', 1, 1, "0"}}},
  };
  for (const Script& script : kScripts) {
    // A new stream for each script. Most scripts read without opening first: construction already
    // puts the position at the first byte.
    TEVLightXmlInputStreamBuffer stream(kDigits, script.size);
    RunSteps(stream, script.steps);
  }
}

TEST(InputStreamBuffer, RefusesNullBlockAndEmptySize) {
  struct BlockCase {
    const unsigned char* block;
    int size;
  };
  // The first case has a usable size and the other two a usable block, so a single bad argument is
  // enough for refusal.
  const BlockCase kCases[] = {{nullptr, 10}, {kDigits, 0}, {kDigits, -1}};
  for (const BlockCase& c : kCases) {
    SCOPED_TRACE(c.size);
    TEVLightXmlInputStreamBuffer stream(c.block, c.size);
    // Opening reports 0 and reading -1, but closing still answers 1.
    RunSteps(stream, {{'o', 0, 0, ""}, {'r', 4, -1, ""}, {'c', 0, 1, ""}});
  }
}

TEST(InputStreamBuffer, CopyGoesOnFromSourcePositionIndependently) {
  TEVLightXmlInputStreamBuffer source(kDigits, 10);
  RunSteps(source, {{'r', 4, 4, "0123"}});
  TEVLightXmlInputStreamBuffer copy(source);
  // The copy starts at offset 4, where the source stood, and runs to the end. The source then
  // still delivers "45", so the position was copied and is not shared.
  RunSteps(copy, {{'r', 4, 4, "4567"}, {'r', 4, 2, "89"}});
  RunSteps(source, {{'r', 2, 2, "45"}});
}

TEST(StreamInterfaces, AssignmentChangesNothingAndReturnsTarget) {
  const unsigned char kLetters[] = {'a', 'b', 'c'};
  TEVLightXmlInputStreamBuffer digits(kDigits, 10);
  TEVLightXmlInputStreamBuffer letters(kLetters, 3);
  RunSteps(digits, {{'r', 2, 2, "01"}});
  TEVLightXmlInputStream& input = digits;
  // Assigning through the base class reference uses the interface's operator, which leaves the
  // derived state alone. The digits stream keeps both its block and its position, and so goes on
  // with "23".
  EXPECT_EQ(&input, &(input = letters));
  RunSteps(digits, {{'r', 2, 2, "23"}});

  TEVLightXmlOutputStreamBuffer target;
  TEVLightXmlOutputStreamBuffer source;
  WriteText(target, "t");
  WriteText(source, "s");
  TEVLightXmlOutputStream& output = target;
  // The same holds for output: the target keeps "t" and takes nothing over from the source.
  EXPECT_EQ(&output, &(output = source));
  EXPECT_EQ("t", Contents(target));
}

TEST(OutputStreamBuffer, GetBufferOnNothingWrittenLeavesOutputsAlone) {
  TEVLightXmlOutputStreamBuffer stream;
  unsigned char sentinel = 0;
  // Marker values that a call finding no bytes must not replace, neither with null nor with a
  // length of 0.
  unsigned char* buffer = &sentinel;
  int length = 77;
  EXPECT_EQ(0, stream.GetBuffer(buffer, length));
  EXPECT_EQ(&sentinel, buffer);
  EXPECT_EQ(77, length);
}

TEST(OutputStreamBuffer, RefusesNullBufferAndLengthBelowOne) {
  struct WriteCase {
    bool nullBuffer;
    int length;
  };
  // The null buffer comes with a valid length and the bad lengths with a valid buffer, so each
  // case has one reason to fail.
  const WriteCase kCases[] = {{true, 1}, {false, 0}, {false, -1}};
  for (const WriteCase& c : kCases) {
    SCOPED_TRACE(c.length);
    TEVLightXmlOutputStreamBuffer stream;
    unsigned char byte = 'x';
    EXPECT_EQ(0, stream.Write(c.nullBuffer ? nullptr : &byte, c.length));
    // A refused write must not leave an empty chunk behind; the stream still counts as never
    // written to.
    EXPECT_EQ("(0)", Contents(stream));
  }
}

TEST(OutputStreamBuffer, JoinsWritesInOrderEveryTime) {
  TEVLightXmlOutputStreamBuffer stream;
  EXPECT_EQ(1, stream.Open());
  EXPECT_EQ(2, WriteText(stream, "ab"));
  EXPECT_EQ(1, WriteText(stream, "c"));
  EXPECT_EQ(2, WriteText(stream, "de"));

  unsigned char* first = nullptr;
  unsigned char* second = nullptr;
  int firstLength = 0;
  int secondLength = 0;
  ASSERT_EQ(1, stream.GetBuffer(first, firstLength));
  // Both blocks are held at once. Had the first been freed already, the allocator could return the
  // same address, and the comparison below would mean nothing.
  ASSERT_EQ(1, stream.GetBuffer(second, secondLength));
  EXPECT_NE(first, second);
  EXPECT_EQ("abcde", std::string(reinterpret_cast<char*>(first), firstLength));
  EXPECT_EQ("abcde", std::string(reinterpret_cast<char*>(second), secondLength));
  free(first);
  free(second);

  // Joining does not use the chunks up: a later write continues behind the earlier ones.
  EXPECT_EQ(1, WriteText(stream, "f"));
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ("abcdef", Contents(stream));
}

// Writes of every length from 1 to 300, each with its own bytes: the order and the lengths
// survive appending, joining, copying and assignment, whatever the number of chunks.
TEST(OutputStreamBuffer, ManyWritesKeepTheirOrder) {
  TEVLightXmlOutputStreamBuffer stream;
  std::string expected;
  for (int n = 1; n <= 300; ++n) {
    // Neighbouring writes differ in both length and letter: n = 1 gives one B, n = 2 two Cs, and n
    // = 26 comes back to A. A swapped, lost or cut chunk therefore changes the result, 45150 bytes
    // in total.
    std::string text(static_cast<size_t>(n), static_cast<char>('A' + n % 26));
    ASSERT_EQ(n, WriteText(stream, text));
    expected += text;
  }
  EXPECT_EQ(expected, Contents(stream));
  TEVLightXmlOutputStreamBuffer copy(stream);
  TEVLightXmlOutputStreamBuffer assigned;
  // Gives the target bytes of its own, which the assignment has to drop.
  WriteText(assigned, "old");
  assigned = stream;
  // Written before the comparisons so that a chunk shared with the copy or the assigned stream
  // would show up there as an extra z.
  WriteText(stream, "z");
  EXPECT_EQ(expected + "z", Contents(stream));
  EXPECT_EQ(expected, Contents(copy));
  EXPECT_EQ(expected, Contents(assigned));
}

TEST(OutputStreamBuffer, OpenAndCloseKeepEarlierBytes) {
  TEVLightXmlOutputStreamBuffer stream;
  WriteText(stream, "ab");
  // Unlike the input stream, where Open goes back to the start, opening again here discards
  // nothing.
  EXPECT_EQ(1, stream.Open());
  WriteText(stream, "c");
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ(1, stream.Open());
  WriteText(stream, "d");
  EXPECT_EQ("abcd", Contents(stream));
}

TEST(OutputStreamBuffer, CopiesOwnTheirChunks) {
  TEVLightXmlOutputStreamBuffer source;
  WriteText(source, "ab");
  TEVLightXmlOutputStreamBuffer copy(source);
  // Source and copy each append after the same "ab". If they shared the list of chunks, the c or
  // the x would turn up in the other one.
  WriteText(source, "c");
  WriteText(copy, "x");
  EXPECT_EQ("abc", Contents(source));
  EXPECT_EQ("abx", Contents(copy));

  TEVLightXmlOutputStreamBuffer empty;
  TEVLightXmlOutputStreamBuffer emptyCopy(empty);
  EXPECT_EQ("(0)", Contents(emptyCopy));
}

TEST(OutputStreamBuffer, AssignmentReplacesTargetBytes) {
  struct AssignCase {
    const char* target;  // null: nothing written
    const char* source;
    const char* expected;
  };
  // Covers both sides being filled or empty. An empty source empties the target, after which
  // GetBuffer returns 0 as for a new stream.
  const AssignCase kCases[] = {
      {"zz", "ab", "ab"}, {nullptr, "ab", "ab"}, {"zz", nullptr, "(0)"}, {nullptr, nullptr, "(0)"}};
  for (const AssignCase& c : kCases) {
    SCOPED_TRACE(c.expected);
    TEVLightXmlOutputStreamBuffer target;
    TEVLightXmlOutputStreamBuffer source;
    if (c.target != nullptr)
      WriteText(target, c.target);
    if (c.source != nullptr)
      WriteText(source, c.source);
    EXPECT_EQ(&target, &(target = source));
    // Written after the assignment, so it must not reach the target.
    WriteText(source, "!");
    EXPECT_EQ(c.expected, Contents(target));
  }

  TEVLightXmlOutputStreamBuffer self;
  WriteText(self, "ab");
  WriteText(self, "c");
  TEVLightXmlOutputStreamBuffer& alias = self;
  // Assigning a stream to itself must keep its bytes; releasing the target's chunks before copying
  // the source's would destroy both.
  EXPECT_EQ(&self, &(self = alias));
  EXPECT_EQ("abc", Contents(self));
}

// The total is checked before anything is allocated or copied, so headers without bytes behind
// them, in a ring passed by its last chunk, stand in for chunks of gigabytes.
TEST(OutputChunks, RefuseTotalBeyondIntRange) {
  // The first and last sums are 2147483648, one above INT_MAX, and turn negative in 32 bits. The
  // middle two wrap to values that are not negative, so looking at the sign of the final sum would
  // not catch them.
  const std::vector<int> kLengths[] = {
      {INT_MAX, 1},
      {INT_MAX, INT_MAX, 2},        // wraps to 0 in 32 bits
      {INT_MAX, INT_MAX, INT_MAX},  // wraps to 2147483645 in 32 bits
      {1073741824, 1073741824},
  };
  for (const std::vector<int>& lengths : kLengths) {
    // Sized once and never grown, because the chunks point at one another and a reallocation would
    // leave those pointers dangling.
    std::vector<TEVLightXmlOutputChunk> chunks(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
      chunks[i].length = lengths[i];
      // The remainder closes the ring: with three chunks, 0 points to 1, 1 to 2, and 2 back to 0.
      chunks[i].next = &chunks[(i + 1) % lengths.size()];
    }
    unsigned char sentinel = 0;
    unsigned char* buffer = &sentinel;
    int length = 77;
    // The last chunk stands for the whole ring, since its next pointer leads to the first.
    EXPECT_EQ(0, JoinOutputChunks(&chunks.back(), buffer, length)) << lengths.size();
    EXPECT_EQ(&sentinel, buffer);
    EXPECT_EQ(77, length);
  }
}

}  // namespace
