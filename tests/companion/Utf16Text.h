#ifndef TEVLIGHTXML_TESTS_COMPANION_UTF16TEXT_H
#define TEVLIGHTXML_TESTS_COMPANION_UTF16TEXT_H

#include <string>

// UTF-16 bytes of a text, with a byte-order mark when asked.
inline std::string Utf16(const std::u16string& text, bool bigEndian, bool mark) {
  std::string bytes;
  std::u16string all = mark ? u"\uFEFF" + text : text;
  for (char16_t unit : all) {
    char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

#endif  // TEVLIGHTXML_TESTS_COMPANION_UTF16TEXT_H
