#ifndef TEVLIGHTXML_PARSER_PARSE_H
#define TEVLIGHTXML_PARSER_PARSE_H

#include "TEVLightXmlElement.h"
#include "TEVLightXmlStreams.h"
#include "parser/TEVLightXmlNameTable.h"
#include "parser/TEVLightXmlParseObserver.h"

namespace TEVLightXmlInternal {

// The largest window of a parse, in units: a text run or tag of more than half of it cannot be
// held.
const int kTEVLightXmlMaxWindow = 1 << 30;

// The parse behind TEVLightXmlParser::Parse. nameTable is the parser's field: it points to the
// parse's name table while the parse runs and is null again on every exit, an exception
// included. maxWindow (4096 times a power of two) bounds the window; a text run or tag of more
// than maxWindow / 2 units ends the parse with 0, the stream closed and root unchanged. An
// observer, when given, hears of every decision where the reading may differ from XML's; the
// result is the same with or without one.
int ParseDocument(TEVLightXmlNameTable*& nameTable, TEVLightXmlInputStream& stream,
                  const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root,
                  int maxWindow, TEVLightXmlParseObserver* observer = nullptr);

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_PARSE_H
