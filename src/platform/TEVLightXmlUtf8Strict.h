#ifndef TEVLIGHTXML_PLATFORM_UTF8STRICT_H
#define TEVLIGHTXML_PLATFORM_UTF8STRICT_H

// Standard UTF-8, the one rule for everything that reads UTF-8 strictly: the string class, the
// checker's quotations, the companion's converting input and the tool. The parser's own decoder
// reads more (five- and six-byte forms, overlong forms, surrogates) and stays apart from this.
// Header-only and C++11: the tool and the companion (C++17) share it.

#include <stddef.h>
#include <stdint.h>

namespace TEVLightXmlInternal {

// A sequence as read: length bytes make the character, or length is 0 when none starts here and
// taken is how many bytes the longest well-formed beginning has (at least 1): reading goes on
// after them, so that the byte that broke a sequence is read again.
struct TEVLightXmlUtf8Sequence {
  size_t length;
  size_t taken;
  uint32_t character;
};

// The sequence at bytes[0, available), available at least 1. The second byte's range keeps out
// overlong forms, surrogates and anything above U+10FFFF.
inline TEVLightXmlUtf8Sequence TEVLightXmlReadUtf8Strict(const unsigned char* bytes,
                                                         size_t available) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80)
    return TEVLightXmlUtf8Sequence{1, 1, lead};
  size_t length = 0;
  uint32_t c = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return TEVLightXmlUtf8Sequence{0, 1, 0};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= available || bytes[i] < low || bytes[i] > high)
      return TEVLightXmlUtf8Sequence{0, i, 0};
    c = (c << 6) | (bytes[i] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return TEVLightXmlUtf8Sequence{length, length, c};
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_UTF8STRICT_H
