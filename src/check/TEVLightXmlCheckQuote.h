#ifndef TEVLIGHTXML_CHECK_QUOTE_H
#define TEVLIGHTXML_CHECK_QUOTE_H

// How document text and file names are shown on a terminal: the one rule for the checker's
// messages and the tool's. Characters that move the cursor, start terminal commands or reorder
// the line (C0 and C1 controls, DEL, the bidirectional embeddings and isolates) become visible
// escapes, so a quotation can neither hide nor forge what is around it. Header-only: the tool
// (C++17) shares it.

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <string_view>

#include "platform/TEVLightXmlUtf8Strict.h"

// Whether the character is shown escaped.
inline bool TEVLightXmlIsHiddenCharacter(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The length of the well-formed UTF-8 sequence at text[at] and its character, or 0 for a byte
// that starts none.
inline size_t TEVLightXmlUtf8At(std::string_view text, size_t at, uint32_t& c) {
  const TEVLightXmlInternal::TEVLightXmlUtf8Sequence s =
      TEVLightXmlInternal::TEVLightXmlReadUtf8Strict(
          reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
  c = s.character;
  return s.length;
}

// text as shown: \n, \r and \t as such, other hidden characters as \xHH (below U+0080) or \uHHHH
// (so that \x9B names a byte that is not UTF-8, never U+009B), bytes that are not UTF-8 as \xHH.
// quoted: " and \ escaped too, for a quotation in quotes.
inline std::string TEVLightXmlShowText(std::string_view text, bool quoted = false) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    uint32_t c = 0;
    const size_t length = TEVLightXmlUtf8At(text, at, c);
    char escape[12];
    if (length == 0) {
      snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[at]));
      out += escape;
      ++at;
      continue;
    }
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (quoted && (c == '"' || c == '\\')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (TEVLightXmlIsHiddenCharacter(c)) {
      snprintf(escape, sizeof escape, c < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    } else {
      out.append(text.data() + at, length);
    }
    at += length;
  }
  return out;
}

#endif  // TEVLIGHTXML_CHECK_QUOTE_H
