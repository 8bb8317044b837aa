#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TEVLightXmlStreams.h"
#include "support/TestStreams.h"

namespace {

// Takes the text by value because Write wants a pointer to non-const bytes; the copy also keeps
// the caller's string out of the formatter's reach.
int WriteText(TEVLightXmlOutputStream& stream, std::string text) {
  return stream.Write(reinterpret_cast<unsigned char*>(&text[0]), static_cast<int>(text.size()));
}

// The first tag after this gets a line feed but no tab, so the declaration leaves the depth at 0.
const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

struct FormatCase {
  const char* name;
  std::vector<std::string> inputs;    // one formatter Write each, after Open
  std::vector<std::string> expected;  // the writes the wrapped stream receives
};

// A line feed goes in only where '<' directly follows '>', followed by one tab per open level. In
// the nesting case <t/> stands at depth 2 and gets two tabs, while </s> steps back to depth 1
// first and gets one. A '<' ending a Write is held, since the byte after it decides between a
// start tag, an end tag and other markup.
TEST(OutputFormatter, FormatsByteForByte) {
  const std::string decl = kDeclaration;
  const FormatCase kCases[] = {
      {"worked example",
       {decl + "<a><b>t</b><c/></a>"},
       {decl + "\n<a>\n\t<b>t</b>\n\t<c/>\n</a>"}},
      // The declaration passes alone; the '<' after it waits for the second write.
      {"worked example split",
       {decl + "<", "a><b>t<", "/b><c/", "></a>"},
       {decl, "\n<a>\n\t<b>t", "</b>\n\t<c/", ">\n</a>"}},
      // Probes show the depth left behind: one tab before <q/> at depth 0, none at -1.
      {"depth 0 after worked example",
       {decl + "<a><b>t</b><c/></a>", "<p><q/>"},
       {decl + "\n<a>\n\t<b>t</b>\n\t<c/>\n</a>", "\n<p>\n\t<q/>"}},
      {"nesting", {"<r><s><t/></s></r>"}, {"<r>\n\t<s>\n\t\t<t/>\n\t</s>\n</r>"}},
      {"markup after a tag",
       {"<a><!-- x --><?pi?><b/></a>"},
       {"<a><!-- x --><?pi?>\n\t<b/>\n</a>"}},
      {"line feeds already there", {"<a>\n<b/>\n</a>"}, {"<a>\n<b/>\n</a>"}},
      {"depth below 0", {"</a></b><c><d>", "<p><q/>"}, {"</a>\n</b>\n<c>\n<d>", "\n<p>\n\t<q/>"}},
      {"bytes in quotes count",
       {"<a t=\"/>\"><b/></a>", "<p><q/>"},
       {"<a t=\"/>\">\n<b/>\n</a>", "\n<p>\n<q/>"}},
      {"held '<' alone", {"<", "a>"}, {"<a>"}},
      {"text between tags stays on the line", {"<a>x<b>y</b>z</a>"}, {"<a>x<b>y</b>z</a>"}},
      // A '<' after a held '<' takes its place and is not put twice.
      {"'<' after held '<'", {"<<a>"}, {"<<a>"}},
      {"three '<'", {"<<<a>"}, {"<<<a>"}},
      {"'<' after held '<', split before", {"<", "<a>"}, {"<<a>"}},
      {"'<' after held '<', split after", {"<<", "a>"}, {"<", "<a>"}},
      {"'<' after held '<' after a tag", {"<a><<b>"}, {"<a>\n\t<<b>"}},
      {"'<' after held '<' counts as before", {"<<a>", "<b/>"}, {"<<a>", "\n\t\t<b/>"}},
  };
  // Each case gets its own recorder and formatter, because depth and a held '<' would otherwise
  // leak into the next.
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingStream wrapped;
    TEVLightXmlOutputFormatter formatter(wrapped);
    ASSERT_EQ(1, formatter.Open());
    for (const std::string& input : c.inputs) {
      // The answer counts input bytes consumed, not bytes passed on: added line feeds and tabs are
      // left out, a held '<' is included.
      EXPECT_EQ(static_cast<int>(input.size()), WriteText(formatter, input));
    }
    // Compares write by write, so a '<' sent too early fails even when the joined bytes are right.
    EXPECT_EQ(c.expected, wrapped.Writes());
  }
}

TEST(OutputFormatter, PassesFullBlocksThenTheRest) {
  struct BlockCase {
    int plainBytes;
    std::vector<int> sizes;
  };
  // An exact multiple of 8192 must not be followed by an empty write: 16384 gives two writes,
  // 16385 a third of one byte.
  const BlockCase kCases[] = {{1, {1}},          {8191, {8191}},        {8192, {8192}},
                              {8193, {8192, 1}}, {16384, {8192, 8192}}, {16385, {8192, 8192, 1}}};
  for (const BlockCase& c : kCases) {
    SCOPED_TRACE(c.plainBytes);
    RecordingStream wrapped;
    TEVLightXmlOutputFormatter formatter(wrapped);
    formatter.Open();
    const std::string plain(c.plainBytes, 'x');
    EXPECT_EQ(c.plainBytes, WriteText(formatter, plain));
    EXPECT_EQ(c.sizes, wrapped.writeSizes);
    EXPECT_EQ(plain, wrapped.bytes);
  }
}

// Plain runs, tags, line feeds and tabs at every offset around the end of the first block.
TEST(OutputFormatter, FormatsAroundBlockBoundary) {
  // The output is 68 bytes longer than the x run. At 8170 the first block ends three bytes into
  // the y run; at 8200 it ends inside the x run, so in between the boundary passes over every byte
  // of the tags and indentation.
  for (int before = 8170; before <= 8200; ++before) {
    SCOPED_TRACE(before);
    RecordingStream wrapped;
    TEVLightXmlOutputFormatter formatter(wrapped);
    formatter.Open();
    const std::string x(before, 'x');
    const std::string y(40, 'y');
    const std::string input = "<a>" + x + "<b><c/></b>" + y + "</a><d/>";
    EXPECT_EQ(static_cast<int>(input.size()), WriteText(formatter, input));
    EXPECT_EQ("<a>" + x + "<b>\n\t\t<c/>\n\t</b>" + y + "</a>\n<d/>", wrapped.bytes);
    // Must stop the test on a mismatch, since the next line indexes the first write.
    ASSERT_EQ(2u, wrapped.Writes().size());
    EXPECT_EQ(8192u, wrapped.Writes()[0].size());
  }
}

// 9000 nested starts without '>' between them put no tabs; the tag after them puts 9000, which
// cross a block boundary.
std::string DeepStarts() {
  std::string starts;
  for (int i = 0; i < 9000; ++i) starts += "<a";
  return starts + ">";
}

TEST(OutputFormatter, PutsTabsAcrossBlocks) {
  RecordingStream wrapped;
  TEVLightXmlOutputFormatter formatter(wrapped);
  formatter.Open();
  const std::string starts = DeepStarts();
  EXPECT_EQ(18001, WriteText(formatter, starts));
  EXPECT_EQ(3, WriteText(formatter, "<b>"));
  // The starts are 2 * 9000 + 1 = 18001 bytes, leaving as 8192 + 8192 + 1617. The second Write
  // produces a line feed, 9000 tabs and "<b>", 9004 bytes, leaving as 8192 + 812.
  EXPECT_EQ((std::vector<int>{8192, 8192, 1617, 8192, 812}), wrapped.writeSizes);
  EXPECT_EQ(starts + "\n" + std::string(9000, '\t') + "<b>", wrapped.bytes);
}

// Any result other than the exact count makes the formatter answer -1, be it too few, too many or
// negative. The expected sizes end with the failing call, which shows that nothing is sent after
// it.
TEST(OutputFormatter, FailsWhenWrappedWriteTakesOtherThanItsCount) {
  struct FailCase {
    const char* name;
    int plainBytes;
    int failAt;
    int failResult;
    std::vector<int> sizes;
  };
  const FailCase kCases[] = {
      {"full block taken nothing", 9000, 1, 0, {8192}},
      {"full block taken in part", 20000, 1, 8191, {8192}},
      {"full block failed", 9000, 1, -1, {8192}},
      {"rest taken nothing", 100, 1, 0, {100}},
      {"rest taken more", 100, 1, 101, {100}},
      {"rest after a block failed", 8193, 2, -1, {8192, 1}},
  };
  for (const FailCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingStream wrapped;
    wrapped.failWriteAt = c.failAt;
    wrapped.failedWriteResult = c.failResult;
    TEVLightXmlOutputFormatter formatter(wrapped);
    formatter.Open();
    EXPECT_EQ(-1, WriteText(formatter, std::string(c.plainBytes, 'x')));
    EXPECT_EQ(c.sizes, wrapped.writeSizes);
  }
}

TEST(OutputFormatter, StopsAtFailureWhilePuttingTabs) {
  RecordingStream wrapped;
  // DeepStarts takes three writes, so the fourth is the first block of tabs, and the 812 bytes
  // left must not follow.
  wrapped.failWriteAt = 4;
  wrapped.failedWriteResult = 0;
  TEVLightXmlOutputFormatter formatter(wrapped);
  formatter.Open();
  EXPECT_EQ(18001, WriteText(formatter, DeepStarts()));
  EXPECT_EQ(-1, WriteText(formatter, "<b>"));
  EXPECT_EQ((std::vector<int>{8192, 8192, 1617, 8192}), wrapped.writeSizes);
}

// The 8192 bytes of the refused block are dropped, so the next Write sends only its own two bytes.
TEST(OutputFormatter, DoesNotOfferStagedBytesAgainAfterFailure) {
  RecordingStream wrapped;
  wrapped.failWriteAt = 1;
  wrapped.failedWriteResult = 0;
  TEVLightXmlOutputFormatter formatter(wrapped);
  formatter.Open();
  EXPECT_EQ(-1, WriteText(formatter, std::string(9000, 'x')));
  EXPECT_EQ(2, WriteText(formatter, "yz"));
  ASSERT_EQ(2u, wrapped.Writes().size());
  EXPECT_EQ("yz", wrapped.Writes()[1]);
}

TEST(OutputFormatter, KeepsStateOfBytesConsumedBeforeFailure) {
  RecordingStream wrapped;
  wrapped.failWriteAt = 1;
  wrapped.failedWriteResult = 0;
  TEVLightXmlOutputFormatter formatter(wrapped);
  formatter.Open();
  // The block fills with "<r>" and 8189 of the x; the next x is not consumed.
  EXPECT_EQ(-1, WriteText(formatter, "<r>" + std::string(9000, 'x')));
  // Last is an x, so no line feed; depth is 1.
  EXPECT_EQ(7, WriteText(formatter, "<a><b/>"));
  ASSERT_EQ(2u, wrapped.Writes().size());
  EXPECT_EQ("<a>\n\t\t<b/>", wrapped.Writes()[1]);
}

// The block is exactly full when a markup byte, a line feed or tabs must be put, and the wrapped
// stream does not take it: the byte that needed the room is not consumed, and the next write
// starts again from it.
TEST(OutputFormatter, GoesOnFromTheByteAFullBlockStopped) {
  struct Case {
    const char* name;
    int xs;            // after "<r>"
    std::string tail;  // what follows the x in the failing write
    std::string next;  // the write after it
    std::string expected;
  };
  const Case kCases[] = {
      {"'>' after a full block", 8189, ">", "<a>", "<a>"},
      {"line feed after a full block", 8188, "><a>", "a>", "\n\t<a>"},
      {"tabs after a full block", 8187, "><a>", "a>", "\n\t<a>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RecordingStream wrapped;
    wrapped.failWriteAt = 1;
    wrapped.failedWriteResult = 0;
    TEVLightXmlOutputFormatter formatter(wrapped);
    formatter.Open();
    EXPECT_EQ(-1, WriteText(formatter, "<r>" + std::string(c.xs, 'x') + c.tail));
    EXPECT_EQ(static_cast<int>(c.next.size()), WriteText(formatter, c.next));
    ASSERT_EQ(2u, wrapped.Writes().size());
    EXPECT_EQ(8192u, wrapped.Writes()[0].size());
    EXPECT_EQ(c.expected, wrapped.Writes()[1]);
  }
}

TEST(OutputFormatter, LengthBelowOneComesBackWithoutWriting) {
  RecordingStream wrapped;
  TEVLightXmlOutputFormatter formatter(wrapped);
  formatter.Open();
  EXPECT_EQ(1, WriteText(formatter, "<"));
  unsigned char byte = '>';
  EXPECT_EQ(0, formatter.Write(&byte, 0));
  // A negative length comes back unchanged rather than as -1, the answer for a failed write.
  EXPECT_EQ(-5, formatter.Write(&byte, -5));
  EXPECT_TRUE(wrapped.Writes().empty());
  // The held '<' is still held.
  EXPECT_EQ(2, WriteText(formatter, "a>"));
  EXPECT_EQ(std::vector<std::string>{"<a>"}, wrapped.Writes());
}

TEST(OutputFormatter, OpenAndCloseAnswerAsWrappedStream) {
  for (int result : {0, 1, 7}) {
    SCOPED_TRACE(result);
    RecordingStream wrapped;
    wrapped.openResult = result;
    wrapped.closeResult = result;
    TEVLightXmlOutputFormatter formatter(wrapped);
    EXPECT_EQ(result, formatter.Open());
    // Write answers 1 even where Open gave 0: the formatter does not refuse input after a failed
    // Open.
    EXPECT_EQ(1, WriteText(formatter, "<"));
    EXPECT_EQ(result, formatter.Close());
    // The held '<' is dropped.
    EXPECT_TRUE(wrapped.Writes().empty());
  }
}

TEST(OutputFormatter, OpenResetsState) {
  RecordingStream wrapped;
  wrapped.openResult = 0;
  TEVLightXmlOutputFormatter formatter(wrapped);
  formatter.Open();
  WriteText(formatter, "<a><b><");
  // Reset even though the wrapped Open fails: nothing held, depth 0.
  EXPECT_EQ(0, formatter.Open());
  // The missing '<' before "c>" shows that the held one was dropped; <d/> without a tab shows
  // depth 0.
  WriteText(formatter, "c><d/>");
  EXPECT_EQ((std::vector<std::string>{"<a>\n\t<b>", "c>\n<d/>"}), wrapped.Writes());
}

TEST(OutputFormatter, CopyGoesOnFromSameStateToSameStream) {
  RecordingStream wrapped;
  TEVLightXmlOutputFormatter formatter(wrapped);
  formatter.Open();
  WriteText(formatter, "<a><");
  // The copy takes over the held '<', the depth of 1 and the last '>', after which the two are
  // independent: each puts its own '<' with one tab, and the copy's write does not use up the
  // original's.
  TEVLightXmlOutputFormatter copy(formatter);
  WriteText(copy, "b/>");
  WriteText(formatter, "c/>");
  EXPECT_EQ((std::vector<std::string>{"<a>", "\n\t<b/>", "\n\t<c/>"}), wrapped.Writes());
}

}  // namespace
