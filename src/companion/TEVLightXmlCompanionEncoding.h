#ifndef TEVLIGHTXML_COMPANION_COMPANIONENCODING_H
#define TEVLIGHTXML_COMPANION_COMPANIONENCODING_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// What the companion's input knows of encodings: the declaration's encoding="..." and the split
// of characters above U+FFFF into the writer's form. Names are the transcoder's to sort.
namespace TEVLightXmlDetail {

// The value of encoding="..." in an XML declaration at the start of head; empty when there is
// no declaration or it names no encoding.
std::string DeclaredEncoding(const unsigned char* head, size_t size);

// Copies UTF-8 to out, with every well-formed four-byte sequence (U+10000 to U+10FFFF) replaced
// by one three-byte sequence per UTF-16 unit: the form the writer writes, which the parser reads
// back as the surrogate pair, where it reads the four-byte form as '?'. Sequences are delimited
// exactly as the parser delimits them, so every other byte means to the parser what it meant
// before. Returns the number of bytes used: a sequence cut by the end of the bytes is left for
// the next call unless atEnd.
size_t SplitSupplementary(const unsigned char* bytes, size_t size, bool atEnd,
                          std::vector<unsigned char>& out);

}  // namespace TEVLightXmlDetail

#endif  // TEVLIGHTXML_COMPANION_COMPANIONENCODING_H
