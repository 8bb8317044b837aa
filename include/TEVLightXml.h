#ifndef TEVLIGHTXML_H
#define TEVLIGHTXML_H

// Everything a caller needs: strings, elements, streams, the parser and the version.
#include "TEVLightXmlElement.h"
#include "TEVLightXmlParser.h"
#include "TEVLightXmlStreams.h"
#include "TEVLightXmlVersion.h"
#include "TEVUnicodeString.h"

#endif  // TEVLIGHTXML_H
