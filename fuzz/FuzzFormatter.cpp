// Arbitrary bytes written through the formatter in fuzzer-chosen pieces, with Open now and then
// and a wrapped stream that may fail one of its writes. The formatter must hand the wrapped
// stream exactly the writes of a plain byte-by-byte model (blocks of 8192 while a call runs and
// the rest at its end, the same bytes, nothing more after a failure) and return what the model
// returns; without a failure, the bytes must be those of one single write.
#include <vector>

#include "FuzzCommon.h"

namespace {

const int kStaging = 8192;

// The write numbered failAt (counted from 1; 0: none) fails in one of four ways: nothing
// taken, -1, one byte short, one byte too many.
void FailWrite(RecordingStream& stream, int failAt, int failKind) {
  const int kResults[] = {0, -1, -1, 1};
  stream.failWriteAt = failAt;
  stream.failedWriteResult = kResults[failKind];
  stream.failedWriteRelative = failKind >= 2;
}

// Every write the formatter hands on carries at least one byte and at most a staging block.
bool WritesFitTheStaging(const RecordingStream& stream) {
  for (int length : stream.writeSizes) {
    if (length < 1 || length > kStaging)
      return false;
  }
  return true;
}

// The formatter byte by byte, with a staging block that is passed on when full and at the end.
// A '<' that follows a held '<' is held in its place rather than put twice.
class ModelFormatter {
 public:
  explicit ModelFormatter(TEVLightXmlOutputStream& stream) : m_stream(stream) {}
  int Open() {
    m_last = 0;
    m_beforeLast = 0;
    m_depth = 0;
    return m_stream.Open();
  }
  int Write(const unsigned char* data, int length) {
    if (length < 1)
      return length;
    m_block.clear();
    for (int i = 0; i < length; ++i) {
      const unsigned char c = data[i];
      if (m_last == '<') {
        if (c == '?' || c == '!') {
          if (!Put('<') || !Put(c))
            return -1;
        } else {
          if (c == '/')
            --m_depth;
          if (m_beforeLast == '>') {
            if (!Put('\n'))
              return -1;
            for (int t = 0; t < m_depth; ++t) {
              if (!Put('\t'))
                return -1;
            }
          }
          if (c != '/')
            ++m_depth;
          if (!Put('<') || (c != '<' && !Put(c)))
            return -1;
        }
      } else if (c == '>') {
        if (m_last == '/')
          --m_depth;
        if (!Put('>'))
          return -1;
      } else if (c != '<') {
        if (!Put(c))
          return -1;
      }
      m_beforeLast = m_last;
      m_last = c;
    }
    if (m_block.empty())
      return length;
    const int n = static_cast<int>(m_block.size());
    return m_stream.Write(m_block.data(), n) == n ? length : -1;
  }

 private:
  bool Put(unsigned char byte) {
    if (m_block.size() == static_cast<size_t>(kStaging)) {
      if (m_stream.Write(m_block.data(), kStaging) != kStaging)
        return false;
      m_block.clear();
    }
    m_block.push_back(byte);
    return true;
  }

  TEVLightXmlOutputStream& m_stream;
  std::vector<unsigned char> m_block;
  unsigned char m_last = 0;
  unsigned char m_beforeLast = 0;
  int m_depth = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3)
    return 0;
  // Byte 0: the number of piece codes; byte 1: which wrapped write fails (0: none) and how.
  const size_t splitCount = data[0] % 16;
  const int failAt = (data[1] >> 2) % 16;
  const int failKind = data[1] & 3;
  if (splitCount + 2 > size)
    return 0;
  const uint8_t* splits = data + 2;
  std::vector<unsigned char> bytes(data + 2 + splitCount, data + size);

  RecordingStream real;
  RecordingStream model;
  FailWrite(real, failAt, failKind);
  FailWrite(model, failAt, failKind);
  TEVLightXmlOutputFormatter formatter(real);
  ModelFormatter expected(model);
  TEVLIGHTXML_FUZZ_CHECK(formatter.Open() == 1 && expected.Open() == 1);
  // A piece code below 128 is a piece of 1 to 128 bytes; above, of up to about 12 KB, which
  // crosses the staging block; 255 opens both again before its piece.
  size_t at = 0;
  size_t next = 0;
  while (at < bytes.size()) {
    size_t n = bytes.size() - at;
    if (splitCount > 0) {
      const uint8_t code = splits[next++ % splitCount];
      if (code == 255)
        TEVLIGHTXML_FUZZ_CHECK(formatter.Open() == 1 && expected.Open() == 1);
      const size_t piece = code < 128 ? 1u + code : 1u + (code - 128u) * 97u;
      if (piece < n)
        n = piece;
    }
    const int result = formatter.Write(bytes.data() + at, static_cast<int>(n));
    TEVLIGHTXML_FUZZ_CHECK(result == expected.Write(bytes.data() + at, static_cast<int>(n)));
    TEVLIGHTXML_FUZZ_CHECK(result == static_cast<int>(n) || result == -1);
    at += n;
  }
  TEVLIGHTXML_FUZZ_CHECK(formatter.Write(bytes.data(), 0) == 0);
  TEVLIGHTXML_FUZZ_CHECK(WritesFitTheStaging(real) && WritesFitTheStaging(model));
  TEVLIGHTXML_FUZZ_CHECK(real.writeSizes == model.writeSizes && real.bytes == model.bytes);

  if (failAt == 0 && splitCount > 0) {
    // Without Open in between, pieces and one write give the same bytes.
    bool reopened = false;
    for (size_t i = 0; i < splitCount; ++i) reopened = reopened || splits[i] == 255;
    if (!reopened) {
      RecordingStream once;
      TEVLightXmlOutputFormatter single(once);
      single.Open();
      TEVLIGHTXML_FUZZ_CHECK(single.Write(bytes.data(), static_cast<int>(bytes.size())) ==
                             static_cast<int>(bytes.size()));
      TEVLIGHTXML_FUZZ_CHECK(once.bytes == real.bytes);
    }
  }
  return 0;
}
