#ifndef TEVLIGHTXML_FUZZ_FUZZCOMMON_H
#define TEVLIGHTXML_FUZZ_FUZZCOMMON_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "TEVLightXml.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

// A broken promise of the library: stop at once, so that libFuzzer keeps the input.
#define TEVLIGHTXML_FUZZ_CHECK(condition) \
  do {                                    \
    if (!(condition))                     \
      __builtin_trap();                   \
  } while (0)

// Hands the document out in pieces whose sizes come from the fuzzer, as a pipe would. Pieces
// shorter than asked for move the ends of the decoder's chunks, and so the UTF-8 sequences cut
// by them, to fuzzer-chosen places; requests of up to 5 bytes (the rest of a cut sequence) are
// always served in full, as every stream must.
class FuzzSplitInput : public TEVLightXmlInputStream {
 public:
  FuzzSplitInput(const uint8_t* data, size_t size, const uint8_t* splits, size_t splitCount)
      : m_data(data), m_size(size), m_splits(splits), m_splitCount(splitCount) {}
  int Open() override {
    ++opens;
    m_position = 0;
    m_next = 0;
    return 1;
  }
  int Read(unsigned char* buffer, int length) override {
    TEVLIGHTXML_FUZZ_CHECK(opens == 1 && closes == 0);
    size_t left = m_size - m_position;
    if (length < 1 || left == 0)
      return -1;
    size_t n = static_cast<size_t>(length);
    if (n > 5 && m_splitCount > 0) {
      size_t piece = 1 + m_splits[m_next++ % m_splitCount];
      if (piece < n)
        n = piece;
    }
    if (n > left)
      n = left;
    memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return static_cast<int>(n);
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int opens = 0;
  int closes = 0;

 private:
  const uint8_t* m_data;
  size_t m_size;
  const uint8_t* m_splits;
  size_t m_splitCount;
  size_t m_position = 0;
  size_t m_next = 0;
};

// The writer hands its 4096-byte buffer on only when the next one to three bytes do not fit, and
// the rest once at the end.
inline bool WrittenInWriterChunks(const RecordingStream& out) {
  const std::vector<int>& writes = out.writeSizes;
  for (size_t i = 0; i + 1 < writes.size(); ++i) {
    if (writes[i] < 4094 || writes[i] > 4096)
      return false;
  }
  return !writes.empty() && writes.back() >= 1 && writes.back() <= 4096;
}

inline const unsigned char* BytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

#endif  // TEVLIGHTXML_FUZZ_FUZZCOMMON_H
