#include <string.h>

#include "TEVLightXmlStreams.h"
#include "streams/TEVLightXmlAngleBracketScan.h"

using namespace TEVLightXmlInternal;

namespace {

const int kStagingSize = 8192;

// The formatted bytes of one Write on their way to the wrapped stream. A full block is passed on
// only when one more byte must be put, so the wrapped stream receives blocks of exactly
// kStagingSize while the call runs and the rest in one write at its end.
class TEVLightXmlStagingBlock {
 public:
  explicit TEVLightXmlStagingBlock(TEVLightXmlOutputStream& stream) noexcept
      : m_stream(stream), m_fill(0) {}

  // False when a full block was not taken; nothing more may be put then.
  bool Put(unsigned char byte) {
    if (m_fill == kStagingSize && !PassOnFull())
      return false;
    m_bytes[m_fill++] = byte;
    return true;
  }

  bool PutTabs(int count) {
    // The usual few tabs: one fixed-size store, of which only count bytes are kept.
    if (count <= 16 && kStagingSize - m_fill >= 16) {
      memset(m_bytes + m_fill, '\t', 16);
      m_fill += count;
      return true;
    }
    while (count > 0) {
      if (m_fill == kStagingSize && !PassOnFull())
        return false;
      const int room = kStagingSize - m_fill;
      const int n = count < room ? count : room;
      memset(m_bytes + m_fill, '\t', static_cast<size_t>(n));
      m_fill += n;
      count -= n;
    }
    return true;
  }

  // Puts the bytes from from on up to the first '<' or '>', or to end, and returns where it
  // stopped. When a full block is not taken it stops early and sets failed.
  const unsigned char* PutPlain(const unsigned char* from, const unsigned char* end, bool* failed) {
    const unsigned char* const runEnd = FindAngleBracket(from, end);
    while (from < runEnd) {
      if (m_fill == kStagingSize && !PassOnFull())
        break;
      const int room = kStagingSize - m_fill;
      const int n = runEnd - from < room ? static_cast<int>(runEnd - from) : room;
      memcpy(m_bytes + m_fill, from, static_cast<size_t>(n));
      m_fill += n;
      from += n;
    }
    if (from == runEnd)
      return from;
    *failed = true;
    return from;
  }

  bool PassOnRest() { return m_fill == 0 || m_stream.Write(m_bytes, m_fill) == m_fill; }

 private:
  bool PassOnFull() {
    if (m_stream.Write(m_bytes, kStagingSize) != kStagingSize)
      return false;
    m_fill = 0;
    return true;
  }

  TEVLightXmlOutputStream& m_stream;
  int m_fill;
  unsigned char m_bytes[kStagingSize];
};

// Unbalanced input may count past the int range; wrap rather than overflow.
inline int Raised(int depth) { return static_cast<int>(static_cast<unsigned int>(depth) + 1u); }
inline int Lowered(int depth) { return static_cast<int>(static_cast<unsigned int>(depth) - 1u); }

}  // namespace

TEVLightXmlOutputFormatter::TEVLightXmlOutputFormatter(TEVLightXmlOutputStream& stream) noexcept
    : m_stream(stream), m_last(0), m_beforeLast(0), m_depth(0) {}

TEVLightXmlOutputFormatter::TEVLightXmlOutputFormatter(
    const TEVLightXmlOutputFormatter& other) noexcept
    : TEVLightXmlOutputStream(other),
      m_stream(other.m_stream),
      m_last(other.m_last),
      m_beforeLast(other.m_beforeLast),
      m_depth(other.m_depth) {}

TEVLightXmlOutputFormatter::~TEVLightXmlOutputFormatter() {}

int TEVLightXmlOutputFormatter::Open() {
  m_last = 0;
  m_beforeLast = 0;
  m_depth = 0;
  return m_stream.Open();
}

int TEVLightXmlOutputFormatter::Write(unsigned char* data, int length) {
  if (length < 1)
    return length;
  TEVLightXmlStagingBlock block(m_stream);
  // Locals, since every byte stored into the block could otherwise alias the fields.
  unsigned char last = m_last;
  unsigned char beforeLast = m_beforeLast;
  int depth = m_depth;
  const unsigned char* input = data;
  const unsigned char* const end = data + length;
  // A byte whose put fails is not consumed: last and before last stay as they were before it,
  // and depth keeps whatever change came before the put.
  bool failed = false;
  while (input < end && !failed) {
    const unsigned char c = *input;
    if (last == '<') {
      if (c == '?' || c == '!') {
        failed = !block.Put('<') || !block.Put(c);
      } else {
        if (c == '/')
          depth = Lowered(depth);
        if (beforeLast == '>') {
          failed = !block.Put('\n') || (depth > 0 && !block.PutTabs(depth));
          if (failed)
            break;
        }
        if (c != '/')
          depth = Raised(depth);
        // A '<' after a held '<' is held back in its place rather than put as well.
        failed = !block.Put('<') || (c != '<' && !block.Put(c));
      }
    } else if (c == '>') {
      if (last == '/')
        depth = Lowered(depth);
      failed = !block.Put('>');
    } else if (c != '<') {
      // Bytes other than '<' and '>' after anything but a held '<' pass unchanged.
      const unsigned char* const stop = block.PutPlain(input, end, &failed);
      if (stop - input > 0) {
        beforeLast = stop - input > 1 ? stop[-2] : last;
        last = stop[-1];
      }
      input = stop;
      continue;
    }
    if (failed)
      break;
    beforeLast = last;
    last = c;
    ++input;
  }
  m_last = last;
  m_beforeLast = beforeLast;
  m_depth = depth;
  if (failed)
    return -1;
  return block.PassOnRest() ? length : -1;
}

int TEVLightXmlOutputFormatter::Close() { return m_stream.Close(); }
