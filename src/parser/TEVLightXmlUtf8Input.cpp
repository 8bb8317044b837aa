#include "parser/TEVLightXmlUtf8Input.h"

#include <stdint.h>

#include "platform/TEVLightXmlSimd.h"

namespace {

// Bytes asked of the stream per chunk.
const int kChunk = 4096;

const int kMaxFollowing = kTEVLightXmlMaxFollowingBytes;

// The marker bits a sequence of t + 1 bytes adds to its accumulated value, indexed by t.
const uint32_t kOffsets[kMaxFollowing + 1] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                              0x03C82080u, 0xFA082080u, 0x82082080u};

// Copies bytes below 0xC0 as units from bytes[p] on, until a lead byte or n; returns the new p.
// The vector loop may store up to 16 units past the ones it keeps: the caller guarantees room
// for one unit per byte left in the chunk. Observed, every byte is looked at, for the ones that
// stand alone although they continue sequences.
template <bool kObserved>
inline int CopyPlainBytes(const unsigned char* bytes, int p, int n, UCChar*& out,
                          TEVLightXmlObservedRead* observed) {
#if TEVLIGHTXML_SIMD
  using namespace TEVLightXmlSimd;
  while (n - p >= 16) {
    const Block x = Load(bytes + p);
    Store(out, WidenLowBytes(x));
    Store(out + 8, WidenHighBytes(x));
    if (kObserved) {
      // Observed, the blocks of ASCII go this way, and the rest byte by byte below.
      const int high = Mask(x);
      if (high != 0) {
        const int plain = FirstByte(high);
        out += plain;
        p += plain;
        break;
      }
    } else {
      // Bit 7 of each byte of x & (x << 1) is set exactly for the bytes 0xC0 to 0xFF.
      const int leads = Mask(And(x, ShiftUnitsLeft<1>(x)));
      if (leads != 0) {
        int plain = FirstByte(leads);
        out += plain;
        return p + plain;
      }
    }
    out += 16;
    p += 16;
  }
#endif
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
    int room = static_cast<int>(outEnd - out);
    int request = room < kChunk ? room : kChunk;
    int n = stream.Read(bytes, request);
    if (n < 1)
      break;
    // A stream that claims more than it was asked for cannot have put more into the buffer.
    if (n > request)
      n = request;
    int p = 0;
    while (p < n) {
      p = CopyPlainBytes<kObserved>(bytes, p, n, out, observed);
      if (p >= n)
        break;
      // Two- and three-byte sequences whole in the chunk, in a run: the general steps below
      // with the loop unrolled (multilingual text is mostly these).
      for (; !kObserved;) {
        const uint32_t lead = bytes[p];
        uint32_t ch;
        if (lead < 0xE0 && p + 1 < n) {
          ch = (lead << 6) + bytes[p + 1] - kOffsets[1];
          p += 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && p + 2 < n) {
          ch = (lead << 12) + (uint32_t{bytes[p + 1]} << 6) + bytes[p + 2] - kOffsets[2];
          p += 3;
        } else {
          break;
        }
        *out++ = ch <= 0xFFFF ? static_cast<UCChar>(ch) : u'?';
        if (p >= n || bytes[p] < 0xC0)
          break;
      }
      if (p >= n || bytes[p] < 0xC0)
        continue;
      int following = Utf8FollowingBytes(bytes[p]);
      if (p + following >= n) {
        int missing = p + following + 1 - n;
        if (stream.Read(bytes + n, missing) != missing) {
          if (kObserved)
            observed->Report(TEVLightXmlParseObserver::Utf8::kCutAtEnd, out);
          int written = static_cast<int>(out - destination);
          return written > 0 ? written : -1;
        }
        n += missing;
      }
      uint32_t ch = 0;
      for (int q = 0; q < following; ++q) {
        ch += bytes[p + q];
        ch <<= 6;
      }
      ch += bytes[p + following];
      ch -= kOffsets[following];
      if (kObserved)
        CheckSequence(bytes + p, following, ch, out, observed);
      *out++ = ch <= 0xFFFF ? static_cast<UCChar>(ch) : u'?';
      p += following + 1;
    }
  }
  int written = static_cast<int>(out - destination);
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
