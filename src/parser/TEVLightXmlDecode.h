#ifndef TEVLIGHTXML_PARSER_DECODE_H
#define TEVLIGHTXML_PARSER_DECODE_H

#include "TEVUnicodeString.h"

namespace TEVLightXmlInternal {

// The decoders of escaped text. Each reads length units in place (0 allows an empty result) and
// replaces result with the decoded units. Only the escapes the writer produces are known;
// anything else, an '&' or '_' without a complete escape included, stays as it stands. The
// result of one escape is never decoded again.

// Element text: "&lt;", "&gt;", "&amp;" and "&quot;".
void DecodeText(const UCChar* units, int length, TEVUnicodeString& result);
// Attribute values: the four entities and "&#x9;", "&#xA;" and "&#xD;" (the digit of either
// case, the 'x' lower case only).
void DecodeAttributeValue(const UCChar* units, int length, TEVUnicodeString& result);
// The length of the escape that the decoder of text (or, with attributeValue, of attribute
// values) recognises at units[0], an '&' with left units available; 0 when there is none.
int RecognisedReference(const UCChar* units, int left, bool attributeValue);
// Names: every "_xHHHH_" (four hexadecimal digits of either case) becomes the unit HHHH.
void DecodeName(const UCChar* units, int length, TEVUnicodeString& result);

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_DECODE_H
