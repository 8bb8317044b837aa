/*
 * Exercises the TEVF functions (open, read, write, seek, close) on files in a temporary directory
 * and, outside Windows, on pipes. Failure is a negative status; the tests preload handles and
 * counts with marker values to show that a failed call leaves them alone. Directory listings taken
 * afterwards show whether an open created something. The descriptor tests rely on a handle being
 * the system's own descriptor number, which lets them query it with fstat and fcntl or pass in a
 * pipe end. Tests that change process-wide state, such as descriptor 0, the umask or a signal
 * handler, put it back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#  include <pthread.h>
#  include <signal.h>
#  include <unistd.h>
#endif

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/TEVFile.h"
#include "support/TempDirectory.h"

using namespace TEVLightXmlInternal;

namespace {

class PlatformFile : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a directory that
  // could not be made.
  void SetUp() override { ASSERT_TRUE(m_dir.Ok()); }
  TempDirectory m_dir;
};

TEST_F(PlatformFile, RefusesModesOtherThanReadAndWriteBinary) {
  // Near misses of "rb" and "wb": a part missing, a plus added, the order or the case changed, and
  // finally no string at all.
  const char* const kModes[] = {"r", "w", "rb+", "wb+", "ab", "br", "RB", "", nullptr};
  for (const char* mode : kModes) {
    SCOPED_TRACE(mode == nullptr ? "null" : mode);
    unsigned int handle = 12345;
    EXPECT_LT(TEVFOpen(m_dir.UnicodePath("f"), mode, &handle), 0);
    EXPECT_EQ(12345u, handle);
  }
  // Passed on to the system, modes such as "w", "wb+" or "ab" would create the file, so an empty
  // directory shows that the mode is refused before anything is opened.
  EXPECT_TRUE(m_dir.Names().empty());
}

TEST_F(PlatformFile, RefusesPathsNoUtf8PathCanCarry) {
  // The explicit length 3 keeps U+0000 and the g inside the first name; without it the string
  // would end after f. The other names hold a surrogate without its partner: alone, before an
  // ordinary character, before a second high one, before U+E000 just past the low range, or in
  // reversed order.
  const std::u16string kNames[] = {
      std::u16string(u"f\0g", 3),
      u"\xD800",
      u"\xD800g",
      u"\xDBFF\xDBFF",
      u"\xDC00",
      u"\xDBFF\xE000",
      u"\xDFFF",
      u"\xDBFF",
      u"g\xDC00\xD800",
  };
  for (const std::u16string& name : kNames) {
    // With "rb" the open could fail merely because no such file exists. "wb" would create one, so
    // it is the mode that proves the name itself is refused.
    for (const char* mode : {"rb", "wb"}) {
      SCOPED_TRACE(testing::Message() << name.size() << " units, " << mode);
      unsigned int handle = 12345;
      EXPECT_LT(TEVFOpen(m_dir.UnicodePath(name), mode, &handle), 0);
      EXPECT_EQ(12345u, handle);
    }
  }
  // Neither the part before U+0000 nor a replacement character named a file.
  EXPECT_TRUE(m_dir.Names().empty());
}

// Every byte comes back as written: no CR LF becomes LF, no 0x1A ends the file early.
TEST_F(PlatformFile, ReadsAndWritesEveryByteUnchanged) {
  std::string bytes = "a\r\nb\x1A\nc\r";
  // The zero byte is added through a counted string because appending a literal would stop at it.
  // The text is then 10 bytes long.
  bytes += std::string(1, '\0') + "\xFF";
  unsigned int handle = kTEVFNoHandle;
  ASSERT_GE(TEVFOpen(m_dir.UnicodePath("f"), "wb", &handle), 0);
  int32_t count = 0;
  EXPECT_GE(TEVFWrite(handle, reinterpret_cast<unsigned char*>(&bytes[0]),
                      static_cast<int>(bytes.size()), &count),
            0);
  EXPECT_GE(TEVFClose(handle), 0);
  EXPECT_EQ(bytes, m_dir.ReadFile("f"));

  ASSERT_GE(TEVFOpen(m_dir.UnicodePath("f"), "rb", &handle), 0);
  unsigned char buffer[32] = {};
  // The buffer has room for 32 bytes and the file holds 10, so the read runs into the end and
  // count must say 10.
  EXPECT_GE(TEVFRead(handle, buffer, sizeof buffer, &count), 0);
  EXPECT_GE(TEVFClose(handle), 0);
  EXPECT_EQ(bytes, std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(count)));
}

#if !defined(_WIN32)
// A handle of the platform layer is the system's descriptor; these tests look through it.
int Descriptor(unsigned int handle) { return static_cast<int>(handle); }

TEST_F(PlatformFile, ReadsAPathOnlyToItsLength) {
  // A lone high surrogate at the end, with the low one that was cut off still in the block.
  TEVUnicodeString path = m_dir.UnicodePath(u"\xD800\xDC00");
  ASSERT_EQ(1, path.Remove(path.GetLengthInChar() - 1, 1));
  // Confirms the setup: the low surrogate still lies just past the length. An open that read on to
  // it would see a valid pair and create a file, which the checks below would catch.
  ASSERT_EQ(0xDC00, path.ConvertToUCChar()[path.GetLengthInChar()]);
  unsigned int handle = 12345;
  EXPECT_LT(TEVFOpen(path, "wb", &handle), 0);
  EXPECT_EQ(12345u, handle);
  EXPECT_TRUE(m_dir.Names().empty());
}

TEST_F(PlatformFile, TakesDescriptorZeroWhenTheSystemGivesIt) {
  // As a program started with standard input closed gets it for its first file.
  m_dir.WriteFile("r", "x");
  const int saved = dup(0);
  ASSERT_GE(saved, 0);
  // The system hands out the lowest free descriptor, so the next open gets 0.
  close(0);
  unsigned int handle = kTEVFNoHandle;
  const int32_t status = TEVFOpen(m_dir.UnicodePath("r"), "rb", &handle);
  // Results are only collected until descriptor 0 is restored. An assertion that returned early
  // here would leave the rest of the run without its standard input.
  const unsigned int got = handle;
  if (status >= 0)
    TEVFClose(handle);
  dup2(saved, 0);
  close(saved);
  EXPECT_GE(status, 0);
  EXPECT_EQ(0u, got);
}

TEST_F(PlatformFile, NamesFilesByTheCharactersAroundTheSurrogates) {
  struct NameCase {
    std::u16string name;
    const char* utf8;
  };
  // The characters directly below and above the surrogate range, then the lowest and highest
  // pairs. For example, D800 DC00 is U+10000, which takes the four bytes F0 90 80 80.
  const NameCase kCases[] = {
      {u"\uD7FF", "\xED\x9F\xBF"},
      {u"\uE000", "\xEE\x80\x80"},
      {u"\xD800\xDC00", "\xF0\x90\x80\x80"},
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
  };
  for (const NameCase& c : kCases) {
    SCOPED_TRACE(c.utf8);
    unsigned int handle = kTEVFNoHandle;
    ASSERT_GE(TEVFOpen(m_dir.UnicodePath(c.name), "wb", &handle), 0);
    EXPECT_GE(TEVFClose(handle), 0);
    EXPECT_EQ(std::vector<std::string>{c.utf8}, m_dir.Names());
    // The next case expects its own name to be the only one in the directory.
    ASSERT_EQ(0, unlink(m_dir.Path(c.utf8).c_str()));
  }
}

TEST_F(PlatformFile, OpensCloseOnExecWithPermissions0666BeforeUmask) {
  struct MaskCase {
    mode_t mask;
    mode_t expected;
  };
  // The mask's bits are taken out of 0666: with 027 the group loses write and others lose
  // everything, leaving 0640.
  const MaskCase kCases[] = {{0, 0666}, {027, 0640}};
  for (const MaskCase& c : kCases) {
    SCOPED_TRACE(c.expected);
    const mode_t saved = umask(c.mask);
    unsigned int handle = kTEVFNoHandle;
    const int32_t status = TEVFOpen(m_dir.UnicodePath("f"), "wb", &handle);
    // The umask belongs to the whole process, so it is restored before an assertion can leave the
    // test.
    umask(saved);
    ASSERT_GE(status, 0);
    struct stat info;
    ASSERT_EQ(0, fstat(Descriptor(handle), &info));
    EXPECT_EQ(c.expected, info.st_mode & 0777);
    EXPECT_NE(0, fcntl(Descriptor(handle), F_GETFD) & FD_CLOEXEC);
    EXPECT_GE(TEVFClose(handle), 0);
    // Permissions are set only when a file is created. If the file stayed, the second case would
    // see 0666 from the first.
    ASSERT_EQ(0, unlink(m_dir.Path("f").c_str()));
  }

  m_dir.WriteFile("r", "x");
  unsigned int handle = kTEVFNoHandle;
  ASSERT_GE(TEVFOpen(m_dir.UnicodePath("r"), "rb", &handle), 0);
  EXPECT_NE(0, fcntl(Descriptor(handle), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(O_RDONLY, fcntl(Descriptor(handle), F_GETFL) & O_ACCMODE);
  EXPECT_GE(TEVFClose(handle), 0);
}
#endif

TEST_F(PlatformFile, HandleWithAllBitsSetOrBeyondDescriptorsFails) {
  unsigned char buffer[4] = {};
  // 0x80000000 is the first value above the range of int, so it has no counterpart among the
  // descriptors, which are never negative.
  for (unsigned int handle : {kTEVFNoHandle, 0x80000000u}) {
    int32_t count = 99;
    EXPECT_LT(TEVFSeek(handle, 0, 0), 0);
    EXPECT_LT(TEVFRead(handle, buffer, 4, &count), 0);
    EXPECT_LT(TEVFWrite(handle, buffer, 4, &count), 0);
    EXPECT_EQ(99, count);
    EXPECT_LT(TEVFClose(handle), 0);
  }
}

TEST_F(PlatformFile, ChecksTransferArguments) {
  m_dir.WriteFile("f", "0123");
  unsigned int handle = kTEVFNoHandle;
  ASSERT_GE(TEVFOpen(m_dir.UnicodePath("f"), "rb", &handle), 0);
  unsigned char buffer[4] = {};
  int32_t count = 99;
  EXPECT_LT(TEVFRead(handle, buffer, -1, &count), 0);
  EXPECT_LT(TEVFRead(handle, nullptr, 1, &count), 0);
  EXPECT_LT(TEVFRead(handle, buffer, 1, nullptr), 0);
  EXPECT_EQ(99, count);
  // A null buffer is accepted when nothing is to be read, and count is then set to 0 instead of
  // being left at 99.
  EXPECT_EQ(0, TEVFRead(handle, nullptr, 0, &count));
  EXPECT_EQ(0, count);
  // Writing to a file opened for reading is the system's failure.
  EXPECT_LT(TEVFWrite(handle, buffer, 1, &count), 0);

  // Origins 0 and 2 count from the start and the end; 3 is no origin.
  EXPECT_LT(TEVFSeek(handle, 0, 3), 0);
  EXPECT_EQ(0, TEVFSeek(handle, 2, 0));
  // From offset 2 of four bytes only two remain: a short read at the end still succeeds, and count
  // tells how much came.
  EXPECT_EQ(0, TEVFRead(handle, buffer, 4, &count));
  EXPECT_EQ(2, count);
  // Three back from the end of four bytes is offset 1, where '1' stands.
  EXPECT_EQ(0, TEVFSeek(handle, -3, 2));
  EXPECT_EQ(0, TEVFRead(handle, buffer, 1, &count));
  EXPECT_EQ('1', buffer[0]);
  EXPECT_EQ(0, TEVFClose(handle));
  EXPECT_LT(TEVFClose(handle), 0);
}

#if !defined(_WIN32)
// The handler does nothing but has to exist: by default SIGUSR1 ends the process, and an ignored
// signal would not interrupt a blocked call.
extern "C" void IgnoreSignal(int) {}

// Blocks on a pipe while another thread first interrupts the call with a signal (installed
// without SA_RESTART) and then feeds or drains the pipe in pieces. A read must come back with
// all bytes, a write must have put them all.
class PipeTransfer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, pipe2(m_pipe, O_CLOEXEC));
    struct sigaction action = {};
    action.sa_handler = IgnoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &m_saved));
  }
  void TearDown() override {
    sigaction(SIGUSR1, &m_saved, nullptr);
    // A test that closes an end itself stores -1 there, so this close cannot hit a descriptor
    // number that has been given out again.
    close(m_pipe[0]);
    close(m_pipe[1]);
  }
  // Gives the test's thread time to block in its call before the other thread goes on.
  static void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  int m_pipe[2];
  struct sigaction m_saved;
};

TEST_F(PipeTransfer, ReadRetriesShortAndInterruptedReads) {
  // The first read finds only these 3 bytes, the signal strikes while the pipe is empty, and 4 and
  // 3 more bytes then complete the 10.
  ASSERT_EQ(3, write(m_pipe[1], "012", 3));
  const pthread_t reader = pthread_self();
  std::thread feeder([&] {
    Pause();
    pthread_kill(reader, SIGUSR1);
    Pause();
    EXPECT_EQ(4, write(m_pipe[1], "3456", 4));
    Pause();
    EXPECT_EQ(3, write(m_pipe[1], "789", 3));
  });
  unsigned char buffer[10] = {};
  int32_t count = 0;
  EXPECT_EQ(0, TEVFRead(static_cast<unsigned int>(m_pipe[0]), buffer, 10, &count));
  feeder.join();
  EXPECT_EQ(10, count);
  EXPECT_EQ("0123456789", std::string(reinterpret_cast<char*>(buffer), 10));

  // Fewer bytes only at the end.
  ASSERT_EQ(2, write(m_pipe[1], "ab", 2));
  // With the writing end closed the read meets the end after "ab"; left open, it would wait
  // forever for 8 more bytes.
  close(m_pipe[1]);
  m_pipe[1] = -1;
  EXPECT_EQ(0, TEVFRead(static_cast<unsigned int>(m_pipe[0]), buffer, 10, &count));
  EXPECT_EQ(2, count);
}

TEST_F(PipeTransfer, WriteRetriesPartialAndInterruptedWrites) {
  // A full pipe first, so the write is interrupted before it has put anything; then room for
  // a few bytes and a second signal, which ends a write that has put some.
  ASSERT_EQ(0, fcntl(m_pipe[1], F_SETFL, O_NONBLOCK));
  std::vector<unsigned char> expected;
  const unsigned char filler[512] = {};
  ssize_t n;
  while ((n = write(m_pipe[1], filler, sizeof filler)) > 0) {
    expected.insert(expected.end(), filler, filler + n);
  }
  ASSERT_EQ(0, fcntl(m_pipe[1], F_SETFL, 0));
  std::vector<unsigned char> bytes(100000);
  // Values run from 1 to 251, so they differ from the zero filler, and the period does not divide
  // the 8192-byte pieces, so a piece lost or repeated shifts the pattern.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i % 251 + 1);
  expected.insert(expected.end(), bytes.begin(), bytes.end());

  const pthread_t writer = pthread_self();
  std::vector<unsigned char> drained;
  std::thread drain([&] {
    unsigned char piece[8192];
    Pause();
    pthread_kill(writer, SIGUSR1);
    Pause();
    ssize_t got = read(m_pipe[0], piece, sizeof piece);
    if (got > 0)
      drained.insert(drained.end(), piece, piece + got);
    Pause();
    pthread_kill(writer, SIGUSR1);
    Pause();
    while ((got = read(m_pipe[0], piece, sizeof piece)) > 0) {
      drained.insert(drained.end(), piece, piece + got);
    }
  });
  int32_t count = 0;
  EXPECT_EQ(0, TEVFWrite(static_cast<unsigned int>(m_pipe[1]), bytes.data(),
                         static_cast<int>(bytes.size()), &count));
  // Must come before the join: the draining thread reads until the end of the pipe, which it
  // reaches only once the writing end is closed.
  close(m_pipe[1]);
  m_pipe[1] = -1;
  drain.join();
  EXPECT_EQ(100000, count);
  EXPECT_TRUE(drained == expected);
}
#endif

}  // namespace
