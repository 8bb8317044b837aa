#ifndef TEVLIGHTXML_TESTS_WRITER_RECORDINGSTREAM_H
#define TEVLIGHTXML_TESTS_WRITER_RECORDINGSTREAM_H

#include <string>
#include <vector>

#include "TEVLightXmlStreams.h"

// Records every call and every byte it is given, and fails the n-th call of a kind on request.
class RecordingStream : public TEVLightXmlOutputStream {
 public:
  // The call (counted from 1) that fails; 0: none does.
  int failOpenAt = 0;
  int failCloseAt = 0;
  int failWriteAt = 0;
  // What a failing Write returns.
  int failedWriteResult = -1;

  // "Open", "Write <length>" and "Close", separated by ';'.
  std::string log;
  // Every byte passed to Write, whatever Write returned.
  std::string bytes;
  std::vector<int> writeSizes;

  int Open() override {
    Note("Open");
    return ++m_opens == failOpenAt ? 0 : 1;
  }
  int Write(unsigned char* buffer, int length) override {
    Note("Write " + std::to_string(length));
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    writeSizes.push_back(length);
    return static_cast<int>(writeSizes.size()) == failWriteAt ? failedWriteResult : length;
  }
  int Close() override {
    Note("Close");
    return ++m_closes == failCloseAt ? 0 : 1;
  }

 private:
  void Note(const std::string& event) {
    if (!log.empty())
      log += ';';
    log += event;
  }

  int m_opens = 0;
  int m_closes = 0;
};

#endif  // TEVLIGHTXML_TESTS_WRITER_RECORDINGSTREAM_H
