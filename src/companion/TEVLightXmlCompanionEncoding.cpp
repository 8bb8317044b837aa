/*
 * Prepares raw bytes for the parser: one function finds the declared encoding name, the other
 * rewrites characters above U+FFFF. The rewriting steps through the sequences but copies unchanged
 * bytes in whole runs. A caller feeding pieces must present the bytes past the returned count
 * again, ahead of the next piece.
 */
#include "companion/TEVLightXmlCompanionEncoding.h"

#include <string.h>

#include "parser/TEVLightXmlUtf8Input.h"
#include "platform/TEVLightXmlUtf8Strict.h"
#include "xml/TEVLightXmlTranscode.h"

using namespace TEVLightXmlInternal;

namespace TEVLightXmlDetail {

namespace {

// Spreads 16 bits as 4, 6 and 6: 0xD83D becomes ED A0 BD.
void AppendThreeByteUnit(std::vector<unsigned char>& out, uint32_t unit) {
  out.push_back(static_cast<unsigned char>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<unsigned char>(0x80 | (unit & 0x3F)));
}

}  // namespace

std::string DeclaredEncoding(const unsigned char* head, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(head), size);
  TEVLightXmlEncodingSpan found;
  if (!TEVLightXmlFindDeclaredEncoding(text, &found))
    return std::string();
  return std::string(text.substr(found.value, found.end - 1 - found.value));
}

size_t SplitSupplementary(const unsigned char* bytes, size_t size, bool atEnd,
                          std::vector<unsigned char>& out) {
  size_t i = 0;
  size_t runStart = 0;
  // Copies the pending bytes from runStart up to upTo.
  auto flush = [&](size_t upTo) {
    out.insert(out.end(), bytes + runStart, bytes + upTo);
    runStart = upTo;
  };
  while (i < size) {
    // Plain ASCII eight bytes at a time.
    if (i + 8 <= size) {
      uint64_t word;
      memcpy(&word, bytes + i, sizeof(word));
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    const int following = Utf8FollowingBytes(lead);
    if (following == 0) {
      ++i;
      continue;
    }
    // The last following byte would lie at i + following. At the end of the input the cut sequence
    // is copied as it stands by the final flush.
    if (i + static_cast<size_t>(following) >= size) {
      if (!atEnd) {
        flush(i);
        return i;
      }
      i = size;
      break;
    }
    const TEVLightXmlUtf8Sequence strict = TEVLightXmlReadUtf8Strict(bytes + i, size - i);
    if (strict.length == 4) {
      // U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00. The flush comes first to keep the output
      // in order, and runStart then skips the four original bytes.
      const uint32_t cp = strict.character - 0x10000;
      flush(i);
      AppendThreeByteUnit(out, 0xD800 + (cp >> 10));
      AppendThreeByteUnit(out, 0xDC00 + (cp & 0x3FF));
      i += 4;
      runStart = i;
      continue;
    }
    i += 1 + static_cast<size_t>(following);
  }
  flush(size);
  return size;
}

}  // namespace TEVLightXmlDetail
