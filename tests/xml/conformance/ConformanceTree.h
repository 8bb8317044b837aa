#ifndef TEVLIGHTXML_TESTS_XML_CONFORMANCE_CONFORMANCETREE_H
#define TEVLIGHTXML_TESTS_XML_CONFORMANCE_CONFORMANCETREE_H

#include <stdint.h>

#include <string>
#include <string_view>

#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlElement.h"

// A document as one reader saw it, in the full shape: the root's tree with #text, #comment,
// #pi and #ref children, and the prolog and epilog in the document information. The expat and
// libxml2 readings of the harness, the XML reader's and the writer's round trips all end here,
// so that one dump compares them.
struct XmlReading {
  bool accepted = false;
  // Where the reader stopped on a refusal: line and column from 1, columns in characters.
  uint64_t line = 0;
  uint64_t column = 0;
  std::string message;
  bool unknownEncoding = false;  // refused only for an encoding the reader does not know
  TEVLightXmlElement root;
  TEVLightXmlDocumentInfo info;
  // The loss count the elements shape reports; -1 where the reading has none.
  long long losses = -1;
};

// What a dump leaves out, for readers that cannot tell it.
struct DumpOptions {
  bool outside = true;          // the declaration, the prolog and the epilog
  bool declaration = true;      // the declaration's line among them
  bool doctypeText = true;      // the document type declaration as written, not only its place
  bool sortAttributes = false;  // for libxml2, which keeps namespace declarations apart
};

// One line per node, indented by depth, non-ASCII and controls as \uXXXX. Iterative.
std::string DumpReading(const XmlReading& reading, DumpOptions options = DumpOptions());

// The first line where two dumps differ, both versions, for a failure message.
std::string FirstDifference(std::string_view expected, std::string_view actual);

// The elements shape of a full-shape reading: elements only, each with its first text run as
// its value (a run that references to an unread DTD do not end, only other nodes); losses counts
// the runs, comments, processing instructions and references dropped.
XmlReading ElementsShapeOf(const XmlReading& full);

// A full-shape node of kind #text, #comment, #pi (with its target) or #ref.
TEVLightXmlElement MakeNode(const char* reservedName, const std::string& valueUtf8,
                            const std::string& piTarget = std::string());

// Appends a text run to element: its value when nothing came before inside it, a #text child
// otherwise.
void AppendTextRun(TEVLightXmlElement& element, const std::string& textUtf8);

inline TEVUnicodeString Utf8(std::string_view text) {
  return TEVUnicodeString::FromUtf8(text.data(), text.size());
}

#endif  // TEVLIGHTXML_TESTS_XML_CONFORMANCE_CONFORMANCETREE_H
