#include "companion/TEVLightXmlCompanionEncoding.h"

#include <string.h>

#include "parser/TEVLightXmlUtf8Input.h"
#include "platform/TEVLightXmlUtf8Strict.h"

namespace TEVLightXmlDetail {

namespace {

bool IsXmlSpace(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void AppendThreeByteUnit(std::vector<unsigned char>& out, uint32_t unit) {
  out.push_back(static_cast<unsigned char>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<unsigned char>(0x80 | (unit & 0x3F)));
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y)
      return false;
  }
  return true;
}

bool FindEncodingDeclaration(const unsigned char* head, size_t size, EncodingDeclaration& found) {
  std::string_view text(reinterpret_cast<const char*>(head), size);
  if (text.substr(0, 5) != "<?xml" || size < 6 || !IsXmlSpace(head[5]))
    return false;
  size_t end = text.find("?>");
  text = text.substr(0, end);
  for (size_t at = text.find("encoding"); at != std::string_view::npos;
       at = text.find("encoding", at + 1)) {
    if (!IsXmlSpace(static_cast<unsigned char>(text[at - 1])))
      continue;
    size_t i = at + 8;
    while (i < text.size() && IsXmlSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || text[i] != '=')
      continue;
    ++i;
    while (i < text.size() && IsXmlSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
      continue;
    size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos)
      return false;
    found.name = at;
    found.value = i + 1;
    found.end = close + 1;
    return true;
  }
  return false;
}

std::string DeclaredEncoding(const unsigned char* head, size_t size) {
  EncodingDeclaration found;
  if (!FindEncodingDeclaration(head, size, found))
    return std::string();
  return std::string(reinterpret_cast<const char*>(head) + found.value,
                     found.end - 1 - found.value);
}

bool IsPlausibleEncodingName(std::string_view name) noexcept {
  if (name.empty() || name.size() > 40)
    return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok)
      return false;
  }
  return true;
}

bool IsUtf8Compatible(std::string_view name) noexcept {
  return EqualsIgnoringCase(name, "utf-8") || EqualsIgnoringCase(name, "utf8") ||
         EqualsIgnoringCase(name, "us-ascii") || EqualsIgnoringCase(name, "ascii");
}

bool IsWideEncoding(std::string_view name) noexcept {
  return name.size() >= 5 && (EqualsIgnoringCase(name.substr(0, 6), "utf-16") ||
                              EqualsIgnoringCase(name.substr(0, 6), "utf-32") ||
                              EqualsIgnoringCase(name.substr(0, 5), "ucs-2") ||
                              EqualsIgnoringCase(name.substr(0, 5), "ucs-4"));
}

size_t SplitSupplementary(const unsigned char* bytes, size_t size, bool atEnd,
                          std::vector<unsigned char>& out) {
  size_t i = 0;
  size_t runStart = 0;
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
