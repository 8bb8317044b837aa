#ifndef TEVLIGHTXML_PLATFORM_NAMEHASH_H
#define TEVLIGHTXML_PLATFORM_NAMEHASH_H

#include <stdint.h>

#include "TEVUnicodeString.h"

namespace TEVLightXmlInternal {

// The hashes of the tables of names: the parser's name table and the index of a long attribute
// list.

// h = h * 31 + unit over the units (modulo 2^32), with bit 31 cleared. Inline, so that the tag
// scans hash a name as soon as they have found its end. Four units go in one step with the powers
// of 31, which modulo 2^32 gives the same value as four single steps but without the chain of
// dependent multiplications.
inline uint32_t NameHash(const UCChar* units, int length) {
  uint32_t hash = 0;
  int i = 0;
  for (; i + 4 <= length; i += 4) {
    hash = hash * 923521u + units[i] * 29791u + units[i + 1] * 961u + units[i + 2] * 31u +
           units[i + 3];
  }
  for (; i < length; ++i) hash = hash * 31u + units[i];
  return hash & 0x7FFFFFFFu;
}

// The hash that tables of names fall back on when a document makes their ordinary hash collide:
// SipHash-2-4 of the units' bytes (in machine order) under a 128-bit key that a document cannot
// know. The key is drawn from the system's random source the first time it is needed, once per
// process, and never changes afterwards; nothing happens before that first use.
uint32_t KeyedNameHash(const UCChar* units, int length) noexcept;

// SipHash-2-4 of length bytes under the key (k0, k1); for the tests of the function itself.
uint64_t TEVLightXmlSipHash24(uint64_t k0, uint64_t k1, const unsigned char* bytes,
                              size_t length) noexcept;

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_NAMEHASH_H
