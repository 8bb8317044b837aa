#ifndef TEVLIGHTXML_PARSER_UTF8INPUT_H
#define TEVLIGHTXML_PARSER_UTF8INPUT_H

#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlParseObserver.h"

namespace TEVLightXmlInternal {

// The longest run of following bytes a lead byte can announce (0xFC to 0xFF).
const int kTEVLightXmlMaxFollowingBytes = 5;

// The number of bytes that follow a lead byte (0xC0 or more) in its sequence, whatever they
// are: 0xC0 to 0xDF one, 0xE0 to 0xEF two, 0xF0 to 0xF7 three, 0xF8 to 0xFB four, 0xFC to 0xFF
// five. A byte below 0xC0 is a unit of its own.
inline int Utf8FollowingBytes(unsigned char lead) {
  if (lead < 0xC0)
    return 0;
  if (lead < 0xE0)
    return 1;
  if (lead < 0xF0)
    return 2;
  if (lead < 0xF8)
    return 3;
  return lead < 0xFC ? 4 : 5;
}

// Reads UTF-8 from an open stream and writes one unit per decoded character into destination,
// until capacity units are written or the stream has no more bytes. Nothing is validated: a byte
// 0x80 to 0xBF standing alone is its own unit, a lead byte takes its following bytes whatever
// they are, and a value above U+FFFF becomes '?'. A sequence cut by the end of a chunk has its
// missing bytes asked for at once; if they do not all come, the sequence is dropped and the call
// ends. Returns the number of units written, 1 to capacity, or -1 when there are none.
int ReadChars(UCChar* destination, int capacity, TEVLightXmlInputStream& stream);

// An observer of one ReadChars call, and where its destination lies among the document's units.
struct TEVLightXmlObservedRead {
  TEVLightXmlParseObserver* observer;
  long long firstUnit;  // the document offset of the destination's first unit
  const UCChar* destination = nullptr;

  void Report(TEVLightXmlParseObserver::Utf8 what, const UCChar* out) const {
    observer->ByteSequence(what, firstUnit + (out - destination));
  }
};

// ReadChars, telling the observer (when observed is not null) of every sequence that UTF-8 does
// not allow. The units are the same as without.
int ReadChars(UCChar* destination, int capacity, TEVLightXmlInputStream& stream,
              TEVLightXmlObservedRead* observed);

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_UTF8INPUT_H
