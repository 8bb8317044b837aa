#ifndef TEVLIGHTXML_H
#define TEVLIGHTXML_H

// Everything a caller needs: strings, elements, streams and the parser.
#include "TEVLightXmlElement.h"
#include "TEVLightXmlParser.h"
#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"

#endif  // TEVLIGHTXML_H
