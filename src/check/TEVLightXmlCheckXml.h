#ifndef TEVLIGHTXML_CHECK_XML_H
#define TEVLIGHTXML_CHECK_XML_H

#include <stddef.h>

#include "check/TEVLightXmlCheckFindings.h"

// What the XML reader made of a document.
struct TEVLightXmlXmlResult {
  bool checked = false;     // the reader knew the encoding and read the document
  bool wellFormed = false;  // ... without error
  bool hasRoot = false;     // it met a start tag of a root element
};

// Reads the document with the XML reader and adds its first error, if any, to findings.
// Throws std::bad_alloc when the reader runs out of memory.
TEVLightXmlXmlResult CheckXml(const unsigned char* bytes, size_t length,
                              TEVLightXmlFindingList& findings);

#endif  // TEVLIGHTXML_CHECK_XML_H
