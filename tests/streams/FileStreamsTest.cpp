/*
 * Drives the input and output file streams against real files in a temporary directory and checks
 * return values together with what is on disk. Open and Close answer 1 or 0; Read and Write answer
 * a byte count, or -1 when the stream has no open file. Two helpers do the repeated work of
 * draining an input stream and writing a string. Copies of a stream share one open file and its
 * position, and the file stays open until one of them calls Close.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#  include <unistd.h>
#endif

#include <memory>
#include <string>
#include <vector>

#include "TEVLightXmlStreams.h"
#include "support/TempDirectory.h"

namespace {

class FileStreams : public testing::Test {
 protected:
  // A failed assertion here keeps the test body from running without a directory.
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }
  TempDirectory m_dir;
};

// The results of reads of length bytes until the first result below 1, and one more after it.
std::vector<int> ReadResults(TEVLightXmlInputStream& stream, int length, std::string* bytes) {
  std::vector<int> results;
  for (;;) {
    // The length must not exceed the 16 bytes of the buffer.
    unsigned char buffer[16];
    const int result = stream.Read(buffer, length);
    results.push_back(result);
    if (result < 1)
      break;
    // Appends what was really read, since the last read may be short.
    bytes->append(reinterpret_cast<char*>(buffer), result);
  }
  unsigned char again[16];
  // Turns 0 and -1 alike into 0: after the end, a further read just may not deliver bytes.
  results.push_back(stream.Read(again, length) < 1 ? 0 : 1);
  return results;
}

// Takes the text by value because Write wants a pointer to bytes that are not const.
int WriteText(TEVLightXmlOutputStream& stream, std::string text) {
  return stream.Write(reinterpret_cast<unsigned char*>(&text[0]), static_cast<int>(text.size()));
}

TEST_F(FileStreams, InputFileReadsToTheEnd) {
  struct ReadCase {
    const char* content;
    int length;
    std::vector<int> results;  // the last 0 stands for "below 1 again"
  };
  // Ten bytes read by fours come as 4, 4 and 2, then 0 for the end and the folded 0 of the extra
  // read.
  const ReadCase kCases[] = {
      {"", 4, {0, 0}},
      {"0123456789", 4, {4, 4, 2, 0, 0}},
      {"0123456789", 16, {10, 0, 0}},
  };
  for (const ReadCase& c : kCases) {
    SCOPED_TRACE(c.content);
    m_dir.WriteFile("in.xml", c.content);
    TEVLightXmlInputFile stream(m_dir.UnicodePath("in.xml"));
    ASSERT_EQ(1, stream.Open());
    std::string bytes;
    EXPECT_EQ(c.results, ReadResults(stream, c.length, &bytes));
    EXPECT_EQ(c.content, bytes);
    EXPECT_EQ(1, stream.Close());
  }
}

TEST_F(FileStreams, MissingFileDoesNotOpen) {
  TEVLightXmlInputFile input(m_dir.UnicodePath("missing.xml"));
  EXPECT_EQ(0, input.Open());
  unsigned char buffer[4];
  EXPECT_EQ(-1, input.Read(buffer, 4));
  EXPECT_EQ(0, input.Close());

  TEVLightXmlOutputFile output(m_dir.UnicodePath("no/such/dir.xml"));
  EXPECT_EQ(0, output.Open());
  EXPECT_EQ(-1, WriteText(output, "ab"));
  EXPECT_EQ(0, output.Close());
}

TEST_F(FileStreams, OutputFileEmptiesAndWrites) {
  m_dir.WriteFile("out.xml", "old content that is longer");
  TEVLightXmlOutputFile stream(m_dir.UnicodePath("out.xml"));
  ASSERT_EQ(1, stream.Open());
  // The old content is gone as soon as the file is open, before the first write.
  EXPECT_EQ("", m_dir.ReadFile("out.xml"));
  EXPECT_EQ(2, WriteText(stream, "ab"));
  EXPECT_EQ(1, WriteText(stream, "c"));
  EXPECT_EQ(2, WriteText(stream, "de"));
  EXPECT_EQ(1, stream.Close());
  EXPECT_EQ("abcde", m_dir.ReadFile("out.xml"));

  TEVLightXmlOutputFile fresh(m_dir.UnicodePath("new.xml"));
  // Opening creates a file that was missing, and closing it without a write leaves it empty.
  ASSERT_EQ(1, fresh.Open());
  EXPECT_EQ(1, fresh.Close());
  EXPECT_EQ("", m_dir.ReadFile("new.xml"));
}

TEST_F(FileStreams, NonAsciiPathNamesItsUtf8File) {
  // e-acute, a CJK character, and U+1F600 as a surrogate pair.
  const TEVUnicodeString path = m_dir.UnicodePath(u"\u00e9\u6587\U0001F600.xml");
  TEVLightXmlOutputFile output(path);
  ASSERT_EQ(1, output.Open());
  EXPECT_EQ(2, WriteText(output, "hi"));
  EXPECT_EQ(1, output.Close());
  // Looks the file up by its UTF-8 bytes: two for the first character, three for the second, and
  // four for the surrogate pair, which must be joined before encoding.
  EXPECT_EQ("hi", m_dir.ReadFile("\xc3\xa9\xe6\x96\x87\xf0\x9f\x98\x80.xml"));

  TEVLightXmlInputFile input(path);
  ASSERT_EQ(1, input.Open());
  std::string bytes;
  ReadResults(input, 4, &bytes);
  EXPECT_EQ("hi", bytes);
  EXPECT_EQ(1, input.Close());
}

TEST_F(FileStreams, CopyOfOpenInputSharesTheFile) {
  m_dir.WriteFile("in.xml", "0123456789");
  std::unique_ptr<TEVLightXmlInputFile> source(
      new TEVLightXmlInputFile(m_dir.UnicodePath("in.xml")));
  ASSERT_EQ(1, source->Open());
  unsigned char buffer[4];
  EXPECT_EQ(4, source->Read(buffer, 4));
  // Copied after four bytes were read, so the copy goes on at "4567" and the stream assigned from
  // it gets the last two bytes.
  TEVLightXmlInputFile copy(*source);
  // Destroying a stream does not close its file.
  source.reset();
  EXPECT_EQ(4, copy.Read(buffer, 4));
  EXPECT_EQ("4567", std::string(reinterpret_cast<char*>(buffer), 4));

  TEVLightXmlInputFile assigned(m_dir.UnicodePath("missing.xml"));
  // The target never opened its own file and takes over the open one.
  assigned = copy;
  EXPECT_EQ(2, assigned.Read(buffer, 4));
  EXPECT_EQ(1, assigned.Close());
  // Closed through the other: the copy's handle is stale.
  EXPECT_EQ(-1, copy.Read(buffer, 4));
}

#if !defined(_WIN32)
// After Close the descriptor is free for the next file the process opens; the closed stream
// must not reach that file, nor close it.
TEST_F(FileStreams, ClosedStreamDoesNotReachReusedDescriptor) {
  m_dir.WriteFile("in.xml", "0123456789");
  m_dir.WriteFile("other.xml", "abcdef");
  TEVLightXmlInputFile input(m_dir.UnicodePath("in.xml"));
  TEVLightXmlOutputFile output(m_dir.UnicodePath("out.xml"));

  ASSERT_EQ(1, input.Open());
  EXPECT_EQ(1, input.Close());
  // POSIX hands out the lowest free descriptor, so this file normally gets the number the stream
  // has just released.
  int other = open(m_dir.Path("other.xml").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  unsigned char buffer[4];
  EXPECT_EQ(-1, input.Read(buffer, 4));
  EXPECT_EQ(0, input.Close());
  // fcntl would return -1 if the second Close had closed this descriptor; the offset of 0 below
  // shows that nothing was read through it.
  EXPECT_NE(-1, fcntl(other, F_GETFD));
  EXPECT_EQ(0, lseek(other, 0, SEEK_CUR));
  close(other);

  ASSERT_EQ(1, output.Open());
  EXPECT_EQ(1, output.Close());
  // Opened for writing as well, so that a stray write would get through and show up in the
  // content.
  other = open(m_dir.Path("other.xml").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(-1, WriteText(output, "xy"));
  EXPECT_EQ(0, output.Close());
  EXPECT_NE(-1, fcntl(other, F_GETFD));
  close(other);
  EXPECT_EQ("abcdef", m_dir.ReadFile("other.xml"));
}
#endif

TEST_F(FileStreams, PathThatCannotNameFileDoesNotOpen) {
  m_dir.WriteFile("a", "keep");
  // Cut at its zero, the first name would mean the existing file "a", and opening that for output
  // would empty it. The others hold surrogates without a partner, which have no UTF-8 form.
  const std::u16string kNames[] = {
      std::u16string(u"a\0b", 3), u"\xD800", u"\xD800x", u"\xDC00", u"x\xDC00\xD800",
  };
  for (const std::u16string& name : kNames) {
    SCOPED_TRACE(name.size());
    TEVLightXmlInputFile input(m_dir.UnicodePath(name));
    EXPECT_EQ(0, input.Open());
    TEVLightXmlOutputFile output(m_dir.UnicodePath(name));
    EXPECT_EQ(0, output.Open());
  }
  // No file may appear under a replacement name either, so "a" is still the only entry.
  EXPECT_EQ(std::vector<std::string>{"a"}, m_dir.Names());
  EXPECT_EQ("keep", m_dir.ReadFile("a"));
}

}  // namespace
