#ifndef TEVLIGHTXML_TESTS_SUPPORT_TESTSTREAMS_H
#define TEVLIGHTXML_TESTS_SUPPORT_TESTSTREAMS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "TEVLightXmlStreams.h"

// Streams for the tests, the fuzzers and the benchmarks: an input stream that cuts its reads as
// told and records the requests, an output stream that records every call and fails on request,
// and one that only counts.

// How a ScriptedStream answers Read.
enum class ReadMode {
  kWhole,      // as many bytes as asked for, while there are any
  kOneByte,    // one byte per Read, whatever was asked for
  kShort,      // a seeded random count from 1 to the length asked for; see Read
  kOverclaim,  // delivers what kWhole does, but reports one byte more than asked for when it
               // fills the request
};

// An input stream over a byte string that records what it is asked.
class ScriptedStream : public TEVLightXmlInputStream {
 public:
  explicit ScriptedStream(std::string bytes, ReadMode mode = ReadMode::kWhole, uint32_t seed = 1)
      : m_bytes(std::move(bytes)), m_mode(mode), m_random(seed) {}

  int Open() override {
    ++opens;
    m_position = 0;
    return openResult;
  }
  int Read(unsigned char* buffer, int length) override {
    if (recordRequests)
      requests.push_back(length);
    int left = static_cast<int>(m_bytes.size()) - m_position;
    if (left < 1 || length < 1)
      return -1;
    int n = length < left ? length : left;
    if (m_mode == ReadMode::kOneByte)
      n = 1;
    // Requests of up to 5 bytes are what a reader asks for to complete a sequence cut by the
    // end of a chunk: those are served in full, as the stream contract requires.
    if (m_mode == ReadMode::kShort && length > 5)
      n = 1 + static_cast<int>(NextRandom() % n);
    memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return m_mode == ReadMode::kOverclaim && n == length ? n + 1 : n;
  }
  int Close() override {
    ++closes;
    return 1;
  }

  int openResult = 1;
  int opens = 0;
  int closes = 0;
  std::vector<int> requests;
  // Off: Read allocates nothing.
  bool recordRequests = true;

 private:
  uint32_t NextRandom() {
    m_random = m_random * 1664525u + 1013904223u;
    return m_random >> 8;
  }

  std::string m_bytes;
  ReadMode m_mode;
  uint32_t m_random;
  int m_position = 0;
};

// Records every call and every byte it is given, and fails the n-th call of a kind on request.
class RecordingStream : public TEVLightXmlOutputStream {
 public:
  // What Open and Close answer, except the one call of each that fails.
  int openResult = 1;
  int closeResult = 1;
  // The call (counted from 1) that fails; 0: none does.
  int failOpenAt = 0;
  int failCloseAt = 0;
  int failWriteAt = 0;
  // What a failing Write returns: failedWriteResult, added to the length asked for when
  // failedWriteRelative.
  int failedWriteResult = -1;
  bool failedWriteRelative = false;

  // "Open", "Write <length>" and "Close", separated by ';'.
  std::string log;
  // Every byte passed to Write, whatever Write returned.
  std::string bytes;
  std::vector<int> writeSizes;
  int opens = 0;
  int closes = 0;

  int Open() override {
    Note("Open");
    return ++opens == failOpenAt ? 0 : openResult;
  }
  int Write(unsigned char* buffer, int length) override {
    Note("Write " + std::to_string(length));
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    writeSizes.push_back(length);
    if (static_cast<int>(writeSizes.size()) != failWriteAt)
      return length;
    return failedWriteRelative ? length + failedWriteResult : failedWriteResult;
  }
  int Close() override {
    Note("Close");
    return ++closes == failCloseAt ? 0 : closeResult;
  }

  // The bytes of each Write, in order.
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    size_t at = 0;
    for (int size : writeSizes) {
      writes.push_back(bytes.substr(at, static_cast<size_t>(size)));
      at += static_cast<size_t>(size);
    }
    return writes;
  }

 private:
  void Note(const std::string& event) {
    if (!log.empty())
      log += ';';
    log += event;
  }
};

// Takes every byte and keeps only their number, so that the writer's own cost shows.
class CountingStream : public TEVLightXmlOutputStream {
 public:
  int Open() override { return 1; }
  int Write(unsigned char* buffer, int length) override {
    (void)buffer;
    m_count += static_cast<size_t>(length);
    return length;
  }
  int Close() override { return 1; }
  size_t m_count = 0;
};

#endif  // TEVLIGHTXML_TESTS_SUPPORT_TESTSTREAMS_H
