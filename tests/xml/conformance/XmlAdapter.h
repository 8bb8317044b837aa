#ifndef TEVLIGHTXML_TESTS_XML_CONFORMANCE_XMLADAPTER_H
#define TEVLIGHTXML_TESTS_XML_CONFORMANCE_XMLADAPTER_H

#include <string>
#include <string_view>

#include "xml/conformance/ConformanceTree.h"

// The one place where the harness calls the XML reader and writer.

// False while this build has no XML reader (or writer): those checks are then counted as not
// run.
bool HaveXmlReader();
bool HaveXmlWriter();

// The XML reader on bytes, white space kept: the full shape, or the elements shape with its
// loss count.
XmlReading ReadWithXmlReader(std::string_view bytes, bool fullShape);

// The XML writer's bytes for a full-shape tree and its document information, unformatted, or
// its refusal.
struct XmlWriting {
  bool written = false;
  std::string bytes;
  std::string message;
};
XmlWriting WriteWithXmlWriter(const XmlReading& reading);

#endif  // TEVLIGHTXML_TESTS_XML_CONFORMANCE_XMLADAPTER_H
