#ifndef TEVLIGHTXML_PLATFORM_WIDEMULTIPLY_H
#define TEVLIGHTXML_PLATFORM_WIDEMULTIPLY_H

#include <stdint.h>

// The top 64 bits of the 128-bit product of a and b. One instruction where the compiler has a
// 128-bit type (64-bit targets); otherwise four 32-bit products, as a 32-bit target must do.
inline uint64_t TEVLightXmlMultiplyHigh(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;
  return static_cast<uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
  const uint64_t aLow = a & 0xFFFFFFFFu;
  const uint64_t aHigh = a >> 32;
  const uint64_t bLow = b & 0xFFFFFFFFu;
  const uint64_t bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow;
  const uint64_t lowHigh = aLow * bHigh;
  const uint64_t highLow = aHigh * bLow;
  // The middle column, whose carry goes to the top: at most three 32-bit values.
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  return aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
#endif
}

#endif  // TEVLIGHTXML_PLATFORM_WIDEMULTIPLY_H
