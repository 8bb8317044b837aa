#ifndef TEVLIGHTXML_PARSER_TAG_H
#define TEVLIGHTXML_PARSER_TAG_H

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlAttributeScan.h"
#include "parser/TEVLightXmlNameTable.h"
#include "parser/TEVLightXmlParseObserver.h"
#include "tree/TEVLightXmlTreeBuilder.h"

// The parser's name for its builder, and its start.
using TEVLightXmlElementStack = TEVLightXmlTreeBuilder;
inline int FillElementStack(TEVLightXmlElementStack& stack,
                            const TEVLightXmlElementFactory& factory) {
  return stack.Start(factory);
}

// Results of ProcessTag.
enum class TEVLightXmlTagResult {
  kUnfinishedComment,
  kDone,
  kNoElement,  // the factory returned null for a new slot
};

// Interprets the text of one tag, tag[0, length), read in place; tag[length] is its closing '>'
// and is read when length is 0. '?' and '!' markup is passed over, except that a comment whose
// text does not end in "--" yet gives kUnfinishedComment. An end tag closes the
// innermost open element, whatever its name; a start tag fills the next slot with its attributes
// and name, and closes it again when it ends in '/'. A closed element is added to the element
// below it. factory is the one the stack started with. An observer, when given, hears of the tag.
// quoted, when not null, holds the quoted parts of the tag text as the tag scan found them. Throws
// std::bad_alloc.
TEVLightXmlTagResult ProcessTag(TEVLightXmlNameTable* table, const UCChar* tag, int length,
                                TEVLightXmlElementStack* stack,
                                const TEVLightXmlElementFactory& factory,
                                const TEVLightXmlObservedTag* observed = nullptr,
                                const TEVLightXmlQuotedParts* quoted = nullptr);

#endif  // TEVLIGHTXML_PARSER_TAG_H
