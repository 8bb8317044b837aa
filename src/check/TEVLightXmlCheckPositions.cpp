#include "check/TEVLightXmlCheckPositions.h"

#include <string.h>

#include "parser/TEVLightXmlUtf8Input.h"
#include "platform/TEVLightXmlLineCursor.h"

using namespace TEVLightXmlInternal;

namespace {

// Eight bytes at once, for the runs of bytes below 0xC0 that make one unit each.
inline bool EightPlain(const unsigned char* p) {
  unsigned long long word;
  memcpy(&word, p, sizeof word);
  // The shift brings each byte's bit 6 up to its bit 7, so a mask bit survives only where both are
  // set, that is from 0xC0 up: 0xC3 stops the fast path, 0x80 does not.
  return (word & (word << 1) & 0x8080808080808080ULL) == 0;
}

}  // namespace

std::vector<long long> UnitsToBytes(const unsigned char* bytes, size_t length,
                                    const std::vector<long long>& units) {
  std::vector<long long> out;
  out.reserve(units.size());
  size_t byte = 0;
  long long unit = 0;
  for (long long wanted : units) {
    while (unit < wanted && byte < length) {
      if (wanted - unit >= 8 && length - byte >= 8 && EightPlain(bytes + byte)) {
        byte += 8;
        unit += 8;
        continue;
      }
      const size_t next = byte + 1 + static_cast<size_t>(Utf8FollowingBytes(bytes[byte]));
      if (next > length) {
        // A sequence cut by the end gives no unit.
        byte = length;
        break;
      }
      byte = next;
      ++unit;
    }
    out.push_back(static_cast<long long>(byte));
  }
  return out;
}

std::vector<TEVLightXmlLineColumn> BytesToLines(const unsigned char* bytes, size_t length,
                                                const std::vector<long long>& offsets) {
  std::vector<TEVLightXmlLineColumn> out;
  out.reserve(offsets.size());
  TEVLightXmlLineCursor cursor;
  for (long long wanted : offsets) {
    size_t stop =
        wanted < 0 ? 0
                   : (static_cast<size_t>(wanted) > length ? length : static_cast<size_t>(wanted));
    // The LF of a CR LF is shown on the line it ends, after the CR as one more character.
    const bool pairedLf =
        stop > 0 && stop < length && bytes[stop - 1] == '\r' && bytes[stop] == '\n';
    stop -= pairedLf ? 1 : 0;
    if (stop > cursor.offset)
      cursor.Advance(bytes + cursor.offset, stop - static_cast<size_t>(cursor.offset));
    out.push_back(
        TEVLightXmlLineColumn{static_cast<long long>(cursor.line),
                              static_cast<long long>(cursor.column + (pairedLf ? 1 : 0))});
  }
  return out;
}
