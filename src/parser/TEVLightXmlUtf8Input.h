#ifndef TEVLIGHTXML_PARSER_UTF8INPUT_H
#define TEVLIGHTXML_PARSER_UTF8INPUT_H

#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"

// Reads UTF-8 from an open stream and writes one unit per decoded character into destination,
// until capacity units are written or the stream has no more bytes. Nothing is validated: a byte
// 0x80 to 0xBF standing alone is its own unit, a lead byte takes its following bytes whatever
// they are, and a value above U+FFFF becomes '?'. A sequence cut by the end of a chunk has its
// missing bytes asked for at once; if they do not all come, the sequence is dropped and the call
// ends. Returns the number of units written, 1 to capacity, or -1 when there are none.
int ReadChars(UCChar* destination, int capacity, TEVLightXmlInputStream& stream);

#endif  // TEVLIGHTXML_PARSER_UTF8INPUT_H
