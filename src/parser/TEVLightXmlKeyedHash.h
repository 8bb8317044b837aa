#ifndef TEVLIGHTXML_PARSER_KEYEDHASH_H
#define TEVLIGHTXML_PARSER_KEYEDHASH_H

#include <stdint.h>

#include "TEVUnicodeString.h"

// The hash that tables of names fall back on when a document makes their ordinary hash collide:
// SipHash-2-4 of the units' bytes (in machine order) under a 128-bit key that a document cannot
// know. The key is drawn from the system's random source the first time it is needed, once per
// process, and never changes afterwards; nothing happens before that first use.
uint32_t KeyedNameHash(const UCChar* units, int length) noexcept;

// SipHash-2-4 of length bytes under the key (k0, k1); for the tests of the function itself.
uint64_t TEVLightXmlSipHash24(uint64_t k0, uint64_t k1, const unsigned char* bytes,
                              size_t length) noexcept;

#endif  // TEVLIGHTXML_PARSER_KEYEDHASH_H
