#ifndef TEVLIGHTXML_TESTS_XML_CONFORMANCE_EXPATREADING_H
#define TEVLIGHTXML_TESTS_XML_CONFORMANCE_EXPATREADING_H

#include <string_view>

#include "xml/conformance/ConformanceTree.h"

// The oracle: expat's verdict on bytes and, when it accepts them, the full-shape tree built
// from its events. External entities and DTDs are never loaded; references to entities that
// only an unread DTD could declare become #ref nodes. Attributes come in expat's order, the
// defaults of the internal subset after those written.
XmlReading ReadWithExpat(std::string_view bytes);

#endif  // TEVLIGHTXML_TESTS_XML_CONFORMANCE_EXPATREADING_H
