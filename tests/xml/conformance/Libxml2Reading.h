#ifndef TEVLIGHTXML_TESTS_XML_CONFORMANCE_LIBXML2READING_H
#define TEVLIGHTXML_TESTS_XML_CONFORMANCE_LIBXML2READING_H

#include <string_view>

#include "xml/conformance/ConformanceTree.h"

// The second opinion on what the XML writer wrote: libxml2's verdict and its tree in the full
// shape, internal entities replaced and the internal subset's defaults added, nothing loaded
// from outside. libxml2 keeps namespace declarations apart from the other attributes, so
// compare its attributes sorted; the declaration and the document type's text are not kept.
XmlReading ReadWithLibxml2(std::string_view bytes);
// False where libxml2 was built without iconv (the Windows leg): it then reads only UTF-8,
// UTF-16 and ISO-8859-1 and refuses the rest as an unsupported encoding.
bool Libxml2ConvertsEncodings();

#endif  // TEVLIGHTXML_TESTS_XML_CONFORMANCE_LIBXML2READING_H
