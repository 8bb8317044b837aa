#ifndef TEVLIGHTXML_PLATFORM_CONFIG_H
#define TEVLIGHTXML_PLATFORM_CONFIG_H

#include <stdint.h>
#include <string.h>

namespace TEVLightXmlInternal {

// What differs between compilers and systems is decided here, once; the rest of the library asks
// these macros and functions instead of testing the platform itself.

#if defined(__has_builtin)
#  define TEVLIGHTXML_HAS_BUILTIN(name) __has_builtin(name)
#else
#  define TEVLIGHTXML_HAS_BUILTIN(name) 0
#endif

// Windows: wide-character file calls, binary mode, the system's random source.
#if defined(_WIN32)
#  define TEVLIGHTXML_WINDOWS 1
#else
#  define TEVLIGHTXML_WINDOWS 0
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#  define TEVLIGHTXML_BIG_ENDIAN 1
#else
#  define TEVLIGHTXML_BIG_ENDIAN 0
#endif

// Eight bytes as one word with the first byte lowest, whatever the processor's byte order, for
// the loops that find a byte's place in a word by its bits.
inline uint64_t TEVLightXmlLoadLittleEndian64(const unsigned char* p) {
  uint64_t word;
  memcpy(&word, p, 8);
#if TEVLIGHTXML_BIG_ENDIAN
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The high 64 bits of the 128-bit product a * b. Where the compiler has no 128-bit integer
// (32-bit targets), four 32-bit products give the same value.
inline uint64_t TEVLightXmlMultiplyHigh(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  return static_cast<uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
  const uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow;
  const uint64_t highLow = aHigh * bLow;
  const uint64_t lowHigh = aLow * bHigh;
  const uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFFu) + (lowHigh & 0xFFFFFFFFu);
  return aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32);
#endif
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_CONFIG_H
