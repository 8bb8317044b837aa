#ifndef TEVLIGHTXML_PLATFORM_UTF8STRICT_H
#define TEVLIGHTXML_PLATFORM_UTF8STRICT_H

// Standard UTF-8, the one rule for everything that reads UTF-8 strictly: the string class, the
// checker's quotations, the companion's converting input, the XML reader's transcoder and the
// tool. The parser's own decoder reads more (five- and six-byte forms, overlong forms,
// surrogates) and stays apart from this. Header-only and C++11: the tool and the companion
// (C++17) share it.

#include <stddef.h>
#include <stdint.h>

namespace TEVLightXmlInternal {

// Why no character starts here. kCut: the bytes end before that is known (the next bytes may
// complete it). kSurrogate: a UTF-16 surrogate in three bytes, half of the three-plus-three
// form, which deserves a message of its own.
enum class TEVLightXmlUtf8Fault : unsigned char { kNone, kCut, kInvalid, kSurrogate };

// A sequence as read: length bytes make the character, or length is 0 when none starts here and
// taken is how many bytes the longest well-formed beginning has (at least 1): reading goes on
// after them, so that the byte that broke a sequence is read again. named is how many bytes a
// message shows: the character's, what was there of a cut one, the lead with a continuation
// byte outside its range, all three of a surrogate.
struct TEVLightXmlUtf8Sequence {
  size_t length;
  size_t taken;
  uint32_t character;
  TEVLightXmlUtf8Fault fault;
  size_t named;
};

// The sequence at bytes[0, available) broken at bytes[at]: a byte that continues nothing is not
// named, a continuation byte outside the lead's range is. The only such range that decides a
// surrogate is the second byte after ED, where the third byte tells the two faults apart.
inline TEVLightXmlUtf8Sequence TEVLightXmlUtf8Broken(const unsigned char* bytes, size_t available,
                                                     size_t at) {
  const TEVLightXmlUtf8Fault invalid = TEVLightXmlUtf8Fault::kInvalid;
  if (bytes[at] < 0x80 || bytes[at] > 0xBF)
    return TEVLightXmlUtf8Sequence{0, at, 0, invalid, at};
  if (bytes[0] != 0xED)
    return TEVLightXmlUtf8Sequence{0, 1, 0, invalid, 2};
  if (available < 3)
    return TEVLightXmlUtf8Sequence{0, 1, 0, TEVLightXmlUtf8Fault::kCut, available};
  if (bytes[2] < 0x80 || bytes[2] > 0xBF)
    return TEVLightXmlUtf8Sequence{0, 1, 0, invalid, 2};
  return TEVLightXmlUtf8Sequence{0, 1, 0, TEVLightXmlUtf8Fault::kSurrogate, 3};
}

// The sequence at bytes[0, available), available at least 1. The second byte's range keeps out
// overlong forms, surrogates and anything above U+10FFFF.
inline TEVLightXmlUtf8Sequence TEVLightXmlReadUtf8Strict(const unsigned char* bytes,
                                                         size_t available) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80)
    return TEVLightXmlUtf8Sequence{1, 1, lead, TEVLightXmlUtf8Fault::kNone, 1};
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
    return TEVLightXmlUtf8Sequence{0, 1, 0, TEVLightXmlUtf8Fault::kInvalid, 1};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= available)
      return TEVLightXmlUtf8Sequence{0, i, 0, TEVLightXmlUtf8Fault::kCut, i};
    if (bytes[i] < low || bytes[i] > high)
      return TEVLightXmlUtf8Broken(bytes, available, i);
    c = (c << 6) | (bytes[i] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return TEVLightXmlUtf8Sequence{length, length, c, TEVLightXmlUtf8Fault::kNone, length};
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_UTF8STRICT_H
