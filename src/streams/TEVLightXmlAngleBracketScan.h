#ifndef TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H
#define TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H

#include "platform/TEVLightXmlSimd.h"

namespace TEVLightXmlInternal {

// The bytes the formatter breaks lines at.
inline bool IsAngleBracket(unsigned char byte) { return byte == '<' || byte == '>'; }

// The first '<' or '>' in [from, end), or end.
inline const unsigned char* FindAngleBracket(const unsigned char* from, const unsigned char* end) {
  return TEVLightXmlFindEitherByte(from, end, '<', '>');
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_STREAMS_ANGLEBRACKETSCAN_H
