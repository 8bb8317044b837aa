#ifndef TEVLIGHTXML_PARSER_TAGATTRIBUTES_H
#define TEVLIGHTXML_PARSER_TAGATTRIBUTES_H

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlPool.h"
#include "tree/TEVLightXmlRecords.h"

// Sets the attributes of one start tag on the library's own element, just reset, through the
// record API's SetAttribute: a repeated name replaces the earlier value in place, as
// SetAttributeValue does, and a long list is indexed there, so that a tag with a great many
// attributes costs linear rather than quadratic time. The index goes with the tag: a parsed
// tree keeps the heap it had without one.
class TEVLightXmlTagAttributes {
 public:
  // The record and entries it makes are carved out of pool when that is not null (a parse's).
  explicit TEVLightXmlTagAttributes(TEVLightXmlElement* element, TEVLightXmlPool* pool = nullptr)
      : m_element(element), m_pool(pool) {}
  ~TEVLightXmlTagAttributes() {
    if (m_record != nullptr && TEVLightXmlRecords::AttributesIndexed(*m_record))
      TEVLightXmlRecords::DropIndex(*m_record);
  }
  TEVLightXmlTagAttributes(const TEVLightXmlTagAttributes&) = delete;
  TEVLightXmlTagAttributes& operator=(const TEVLightXmlTagAttributes&) = delete;

  // Sets one attribute, as SetAttributeValue would. Throws std::bad_alloc.
  void Set(const TEVUnicodeString& name, TEVUnicodeString&& value) {
    if (m_record == nullptr)
      m_record = &TEVLightXmlRecords::Ensure(*m_element, m_pool);
    TEVLightXmlRecords::SetAttribute(*m_record, name, std::move(value), m_pool);
  }

  // Whether the element's index has turned to the keyed hash, while the tag lasts; for tests.
  bool Keyed() const {
    return m_record != nullptr && TEVLightXmlRecords::AttributesKeyed(*m_record);
  }

 private:
  TEVLightXmlElement* m_element;               // set only on the library's own elements
  TEVLightXmlPool* m_pool;                     // where its record and entries come from
  TEVLightXmlElementData* m_record = nullptr;  // its record, made by the first attribute
};

#endif  // TEVLIGHTXML_PARSER_TAGATTRIBUTES_H
