#ifndef TEVLIGHTXML_PLATFORM_LINECURSOR_H
#define TEVLIGHTXML_PLATFORM_LINECURSOR_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/TEVLightXmlConfig.h"
#include "platform/TEVLightXmlSimd.h"

namespace TEVLightXmlInternal {

// Lines and columns (from 1) over bytes met in order, the one count of positions for the
// checker, the XML reader and the transcoder: a line ends at LF, CR LF or CR; a column counts
// characters (bytes that do not continue a UTF-8 sequence). Moved forward only; 64 bytes at a
// time over long runs where vector instructions classify them, then eight at a time.
struct TEVLightXmlLineCursor {
  uint64_t offset = 0;
  uint64_t line = 1;
  uint64_t column = 1;
  bool afterCr = false;  // the last byte was a CR: a LF right after it ends no line

  // The same for bytes known to hold no CR.
  void AdvanceWithoutCr(const unsigned char* bytes, size_t count) {
    const unsigned char* p = bytes;
    const unsigned char* const end = bytes + count;
    if (p < end && afterCr) {
      afterCr = false;
      if (*p == '\n')
        ++p;
    }
    offset += count;
    for (;;) {
      const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
      if (lf == nullptr)
        break;
      ++line;
      column = 1;
      p = static_cast<const unsigned char*>(lf) + 1;
    }
    column += Characters(p, static_cast<size_t>(end - p), static_cast<size_t>(p - bytes));
  }

  // Counts bytes[0, count), which lie at offset onward.
  void Advance(const unsigned char* bytes, size_t count) {
    const unsigned char* p = bytes;
    const unsigned char* const end = bytes + count;
    offset += count;
    if (p < end && afterCr) {
      afterCr = false;
      if (*p == '\n')
        ++p;
    }
#if TEVLIGHTXML_SIMD
    p = AdvanceBlocks(p, end);
#endif
    while (end - p >= 8) {
      const uint64_t word = TEVLightXmlLoadLittleEndian64(p);
      if (!HasLineEnd(word)) {
        // Continuation bytes: 10xxxxxx; their high bits summed by one multiplication (a
        // popcount instruction is not there on every build).
        const uint64_t continuation = (word & ~(word << 1) & 0x8080808080808080ull) >> 7;
        column += 8 - ((continuation * 0x0101010101010101ull) >> 56);
        p += 8;
        continue;
      }
      const uint64_t cr = ZeroBytes(word ^ 0x0D0D0D0D0D0D0D0Dull);
      if (cr == 0) {
        // Line feeds only: count them, and the column restarts after the last one.
        const uint64_t lf = ZeroBytes(word ^ 0x0A0A0A0A0A0A0A0Aull);
        line += ((lf >> 7) * 0x0101010101010101ull) >> 56;
        const int last = (63 - __builtin_clzll(lf)) / 8;  // the byte of the last line feed
        const uint64_t after = last == 7 ? 0 : word >> (8 * (last + 1));
        const uint64_t lead = (after & ~(after << 1) & 0x8080808080808080ull) >> 7;
        column = 1 + static_cast<uint64_t>(7 - last) - ((lead * 0x0101010101010101ull) >> 56);
        p += 8;
        continue;
      }
      const unsigned char* const stop = p + 8;
      while (p < stop) Step(p, end);
    }
    while (p < end) Step(p, end);
  }

 private:
  // 64 bytes a step: in most XML every step holds a line end, so the branch stays predictable.
  // Returns where the steps stopped, past the LF of a CR LF that they cut.
  const unsigned char* AdvanceBlocks(const unsigned char* p, const unsigned char* end) {
    // In locals: the bytes read are chars, which the compiler must take to alias the members.
    uint64_t lines = line;
    uint64_t columns = column;
    bool crLast = false;
    for (; end - p >= 64; p += 64) {
      const TEVLightXmlLineBytes found = TEVLightXmlClassifyLineBytes64(p);
      const uint64_t characters = ~found.following;
      const uint64_t breaks = found.lf | found.cr;
      if (breaks == 0) {
        columns += static_cast<uint64_t>(__builtin_popcountll(characters));
      } else {
        // The LF of a CR LF ends no line of its own.
        const uint64_t pairedLf = found.lf & ((found.cr << 1) | (crLast ? 1u : 0u));
        lines += static_cast<uint64_t>(__builtin_popcountll(breaks & ~pairedLf));
        const int last = 63 - __builtin_clzll(breaks);
        columns = 1 + static_cast<uint64_t>(__builtin_popcountll((characters >> last) >> 1));
      }
      crLast = (found.cr >> 63) != 0;
    }
    line = lines;
    column = columns;
    if (crLast && p == end)
      afterCr = true;
    else if (crLast && *p == '\n')
      ++p;
    return p;
  }
  // The bytes of p[0, count) that do not continue a UTF-8 sequence; the before bytes in front
  // of p may be read too.
  static uint64_t Characters(const unsigned char* p, size_t count, size_t before) {
    uint64_t characters = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) characters += 8 - Continuations(Word(p + i));
    const size_t tail = count - i;
    if (tail == 0)
      return characters;
    // The last bytes, mostly an indentation or a tag's start: in one word that ends with them
    // when the bytes in front can fill it.
    if (before + count >= 8)
      return characters + tail - Continuations(Word(p + count - 8) >> (8 * (8 - tail)));
    for (; i < count; ++i) characters += (p[i] & 0xC0) != 0x80 ? 1 : 0;
    return characters;
  }
  static uint64_t Word(const unsigned char* p) { return TEVLightXmlLoadLittleEndian64(p); }
  // The bytes of word of the form 10xxxxxx.
  static uint64_t Continuations(uint64_t word) {
    const uint64_t continuation = (word & ~(word << 1) & 0x8080808080808080ull) >> 7;
    return (continuation * 0x0101010101010101ull) >> 56;
  }
  // The high bit of each byte of word that is zero, and no other bit.
  static uint64_t ZeroBytes(uint64_t word) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((word & low7) + low7) | word | low7);
  }
  static bool HasLineEnd(uint64_t word) {
    const uint64_t lf = word ^ 0x0A0A0A0A0A0A0A0Aull;
    const uint64_t cr = word ^ 0x0D0D0D0D0D0D0D0Dull;
    const uint64_t low = 0x0101010101010101ull;
    const uint64_t high = 0x8080808080808080ull;
    return (((lf - low) & ~lf) | ((cr - low) & ~cr)) & high;
  }
  void Step(const unsigned char*& p, const unsigned char* end) {
    const unsigned char c = *p++;
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c == '\r') {
      ++line;
      column = 1;
      if (p == end) {
        afterCr = true;
      } else if (*p == '\n') {
        ++p;
      }
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
};

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_LINECURSOR_H
