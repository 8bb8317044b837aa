#include "parser/TEVLightXmlUtf8Input.h"

#include <stdint.h>

#include "platform/TEVLightXmlSimd.h"

namespace TEVLightXmlInternal {

namespace {

// Bytes asked of the stream per chunk.
const int kChunk = 4096;

const int kMaxFollowing = kTEVLightXmlMaxFollowingBytes;

// The marker bits a sequence of t + 1 bytes adds to its accumulated value, indexed by t.
const uint32_t kOffsets[kMaxFollowing + 1] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                              0x03C82080u, 0xFA082080u, 0x82082080u};

// The value of a lead byte's sequence, from the lead and its following bytes, whatever they are:
// the one rule by which the parser reads UTF-8.
inline uint32_t SequenceValue(const unsigned char* sequence, int following) {
  uint32_t ch = 0;
  for (int q = 0; q < following; ++q) {
    ch += sequence[q];
    ch <<= 6;
  }
  ch += sequence[following];
  return ch - kOffsets[following];
}

inline UCChar UnitOf(uint32_t value) { return value <= 0xFFFF ? static_cast<UCChar>(value) : u'?'; }

// Copies bytes below 0xC0 as units from bytes[p] on, until a lead byte or n; returns the new p.
// The block loop may store up to 16 units past the ones it keeps: the caller guarantees room
// for one unit per byte left in the chunk. Observed, every byte is looked at, for the ones that
// stand alone although they continue sequences.
template <bool kObserved>
inline int CopyPlainBytes(const unsigned char* bytes, int p, int n, UCChar*& out,
                          TEVLightXmlObservedRead* observed) {
  const int kLanes = kTEVLightXmlBlockLanes;
  while (n - p >= kLanes) {
    TEVLightXmlWidenBytes(bytes + p, out);
    // Observed, the blocks of ASCII go this way, and the rest byte by byte below.
    const unsigned stop = TEVLightXmlBytesFrom(bytes + p, kObserved ? 0x80 : 0xC0);
    if (stop != 0) {
      const int plain = TEVLightXmlLowestLane(stop);
      out += plain;
      p += plain;
      if (kObserved)
        break;
      return p;
    }
    out += kLanes;
    p += kLanes;
  }
  if (kObserved) {
    for (; p < n && bytes[p] < 0xC0; ++p) {
      if (bytes[p] >= 0x80)
        observed->Report(TEVLightXmlParseObserver::Utf8::kStrayByte, out);
      *out++ = bytes[p];
    }
    return p;
  }
  while (p < n && bytes[p] < 0xC0) *out++ = bytes[p++];
  return p;
}

// Two- and three-byte sequences whole in the chunk, in a run from the lead byte at bytes[p]
// (multilingual text is mostly these); returns the new p.
inline int DecodeShortSequences(const unsigned char* bytes, int p, int n, UCChar*& out) {
  for (;;) {
    const unsigned char lead = bytes[p];
    if (lead < 0xE0 && p + 1 < n) {
      *out++ = UnitOf(SequenceValue(bytes + p, 1));
      p += 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && p + 2 < n) {
      *out++ = UnitOf(SequenceValue(bytes + p, 2));
      p += 3;
    } else {
      return p;
    }
    if (p >= n || bytes[p] < 0xC0)
      return p;
  }
}

// What ReadChars tells an observer: the sequences that UTF-8 does not allow, at the unit they
// gave. Checked only after the value is made, so the units come out the same either way.
void CheckSequence(const unsigned char* sequence, int following, uint32_t value, UCChar* out,
                   TEVLightXmlObservedRead* observed) {
  static const uint32_t kSmallest[kMaxFollowing + 1] = {0, 0x80, 0x800, 0x10000, 0, 0};
  for (int q = 1; q <= following; ++q) {
    if (sequence[q] < 0x80 || sequence[q] > 0xBF) {
      observed->Report(TEVLightXmlParseObserver::Utf8::kSwallowed, out);
      return;
    }
  }
  if (following > 3) {
    observed->Report(TEVLightXmlParseObserver::Utf8::kLongForm, out);
  } else if (value < kSmallest[following]) {
    observed->Report(TEVLightXmlParseObserver::Utf8::kOverlong, out);
  } else if (value > 0xFFFF) {
    observed->Report(TEVLightXmlParseObserver::Utf8::kAboveSixteen, out);
  }
}

// Decodes the chunk bytes[0, n) into out; a sequence that the chunk's end cuts has its missing
// bytes asked for at once, behind them. False when they did not all come: the sequence is
// dropped and the read ends.
template <bool kObserved>
bool DecodeChunk(unsigned char* bytes, int n, UCChar*& out, TEVLightXmlInputStream& stream,
                 TEVLightXmlObservedRead* observed) {
  int p = 0;
  while (p < n) {
    p = CopyPlainBytes<kObserved>(bytes, p, n, out, observed);
    if (!kObserved && p < n)
      p = DecodeShortSequences(bytes, p, n, out);
    if (p >= n || bytes[p] < 0xC0)
      continue;
    const int following = Utf8FollowingBytes(bytes[p]);
    if (p + following >= n) {
      const int missing = p + following + 1 - n;
      if (stream.Read(bytes + n, missing) != missing) {
        if (kObserved)
          observed->Report(TEVLightXmlParseObserver::Utf8::kCutAtEnd, out);
        return false;
      }
      n += missing;
    }
    const uint32_t ch = SequenceValue(bytes + p, following);
    if (kObserved)
      CheckSequence(bytes + p, following, ch, out, observed);
    *out++ = UnitOf(ch);
    p += following + 1;
  }
  return true;
}

template <bool kObserved>
int ReadUnits(UCChar* destination, int capacity, TEVLightXmlInputStream& stream,
              TEVLightXmlObservedRead* observed) {
  if (capacity < 1)
    return -1;
  // One chunk and the rest of a sequence that its end cuts.
  unsigned char bytes[kChunk + kMaxFollowing];
  UCChar* out = destination;
  UCChar* const outEnd = destination + capacity;
  while (out < outEnd) {
    const int room = static_cast<int>(outEnd - out);
    const int request = room < kChunk ? room : kChunk;
    int n = stream.Read(bytes, request);
    if (n < 1)
      break;
    // A stream that claims more than it was asked for cannot have put more into the buffer.
    if (n > request)
      n = request;
    if (!DecodeChunk<kObserved>(bytes, n, out, stream, observed))
      break;
  }
  const int written = static_cast<int>(out - destination);
  return written > 0 ? written : -1;
}

}  // namespace

int ReadChars(UCChar* destination, int capacity, TEVLightXmlInputStream& stream) {
  return ReadUnits<false>(destination, capacity, stream, nullptr);
}

int ReadChars(UCChar* destination, int capacity, TEVLightXmlInputStream& stream,
              TEVLightXmlObservedRead* observed) {
  if (observed == nullptr)
    return ReadUnits<false>(destination, capacity, stream, nullptr);
  observed->destination = destination;
  return ReadUnits<true>(destination, capacity, stream, observed);
}
}  // namespace TEVLightXmlInternal
