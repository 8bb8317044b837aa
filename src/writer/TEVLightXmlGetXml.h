#ifndef TEVLIGHTXML_WRITER_GETXML_H
#define TEVLIGHTXML_WRITER_GETXML_H

#include "TEVLightXmlElement.h"
#include "TEVLightXmlStreams.h"

namespace TEVLightXmlInternal {

// Stores element and everything below it into the output buffer, depth first: start tag with
// its attributes, then the text, the children and the end tag, or the empty-element form when
// there is neither text nor a child. No white space is added. The walk keeps its own stack, so
// the depth of the tree is bounded only by memory.
//
// 1 when all is in the buffer or handed on. 0 when a flush failed, an element or attribute has
// an empty name, or an element would be written inside itself (the tree contains itself); what
// was stored before stays in the buffer. Throws std::bad_alloc when memory runs out.
int WriteElement(const TEVLightXmlElementItf& element, unsigned char* bytes, int& fillCount,
                 int capacity, TEVLightXmlOutputStream& stream);

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_WRITER_GETXML_H
