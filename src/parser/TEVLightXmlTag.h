#ifndef TEVLIGHTXML_PARSER_TAG_H
#define TEVLIGHTXML_PARSER_TAG_H

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlAttributeScan.h"
#include "parser/TEVLightXmlNameTable.h"
#include "parser/TEVLightXmlParseObserver.h"
#include "tree/TEVLightXmlTreeBuilder.h"

namespace TEVLightXmlInternal {

// Results of ProcessTag.
enum class TEVLightXmlTagResult {
  kUnfinishedComment,
  kDone,
  kNoElement,  // the factory returned null for a new slot
};

// Interprets the text of one tag, tag[0, length), read in place; tag[length] is its closing '>'
// and is read when length is 0. '?' and '!' markup is passed over, except that a comment whose
// text does not end in "--" yet gives kUnfinishedComment. An end tag closes the innermost open
// element, whatever its name; a start tag fills the next slot with its attributes and name, and
// closes it again when it ends in '/'. A closed element is added to the element below it. The
// observer hears of the tag, which begins at unit offset of the document. quoted, when not
// null, holds the quoted parts of the tag text as the tag scan found them. Throws
// std::bad_alloc.
//
// Builder is TEVLightXmlTreeBuilder or TEVLightXmlRecordTreeBuilder, Observer
// TEVLightXmlUnobserved or TEVLightXmlObserved (with TEVLightXmlTreeBuilder only).
template <class Builder, class Observer>
TEVLightXmlTagResult ProcessTag(TEVLightXmlNameTable* table, const UCChar* tag, int length,
                                Builder& builder, const Observer& observer, long long offset,
                                const TEVLightXmlQuotedParts* quoted = nullptr);

// The forms that exist: declared here, made in the .cpp.
#define TEVLIGHTXML_PROCESS_TAG_FORMS(FORM)                 \
  FORM(TEVLightXmlTreeBuilder, TEVLightXmlUnobserved)       \
  FORM(TEVLightXmlRecordTreeBuilder, TEVLightXmlUnobserved) \
  FORM(TEVLightXmlTreeBuilder, TEVLightXmlObserved)
#define TEVLIGHTXML_PROCESS_TAG_FORM(Builder, Observer)                                \
  template TEVLightXmlTagResult ProcessTag<Builder, Observer>(                         \
      TEVLightXmlNameTable*, const UCChar*, int, Builder&, const Observer&, long long, \
      const TEVLightXmlQuotedParts*);
#define TEVLIGHTXML_PROCESS_TAG_EXTERN(Builder, Observer) \
  extern TEVLIGHTXML_PROCESS_TAG_FORM(Builder, Observer)
TEVLIGHTXML_PROCESS_TAG_FORMS(TEVLIGHTXML_PROCESS_TAG_EXTERN)
#undef TEVLIGHTXML_PROCESS_TAG_EXTERN

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_TAG_H
