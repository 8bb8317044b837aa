#ifndef TEVLIGHTXML_PARSER_TAGATTRIBUTES_H
#define TEVLIGHTXML_PARSER_TAGATTRIBUTES_H

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlNameTable.h"
#include "platform/TEVLightXmlPool.h"
#include "tree/TEVLightXmlRecords.h"

namespace TEVLightXmlInternal {

// Sets the attributes of one start tag on the library's own element, just reset, through the
// record API's SetAttribute: a repeated name replaces the earlier value in place, as
// SetAttributeValue does, and a long list is indexed there, so that a tag with a great many
// attributes costs linear rather than quadratic time. The index goes with the tag: a parsed
// tree keeps the heap it had without one.
//
// Names from the parse's name table are one object per raw name, and two raw names give equal
// names only when one of them holds an escape. So while every name of the tag is a plain one,
// the first attributes are told apart by their entries alone and appended at the list's end,
// which is what SetAttribute would do, without comparing a name.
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
    m_appended = kOff;
    TEVLightXmlRecords::SetAttribute(Record(), name, std::move(value), m_pool);
  }
  // The same for a name of the parse's name table.
  void Set(const TEVLightXmlNameEntry& name, TEVUnicodeString&& value) {
    if (m_appended >= kMostAppended || !name.plain) {
      Set(name.decodedName, std::move(value));
      return;
    }
    for (int i = 0; i < m_appended; ++i) {
      if (m_names[i] == &name) {
        TEVLightXmlRecords::ReplaceValue(*m_entries[i], std::move(value));
        return;
      }
    }
    TEVLightXmlElementData& record = Record();
    if (m_end == nullptr)
      m_end = TEVLightXmlRecords::AttributeEnd(record);
    m_entries[m_appended] = TEVLightXmlRecords::AppendAttribute(record, m_end, name.decodedName,
                                                                std::move(value), m_pool);
    m_names[m_appended++] = &name;
  }
  static const TEVUnicodeString& NameOf(const TEVUnicodeString& name) { return name; }
  static const TEVUnicodeString& NameOf(const TEVLightXmlNameEntry& name) {
    return name.decodedName;
  }

  // Whether the element's index has turned to the keyed hash, while the tag lasts; for tests.
  bool Keyed() const {
    return m_record != nullptr && TEVLightXmlRecords::AttributesKeyed(*m_record);
  }

 private:
  TEVLightXmlElement* m_element;               // set only on the library's own elements
  TEVLightXmlPool* m_pool;                     // where its record and entries come from
  TEVLightXmlElementData* m_record = nullptr;  // its record, made by the first attribute

 private:
  // Below the length at which a list gets its index, which SetAttribute builds.
  static const int kMostAppended = TEVLightXmlRecords::kIndexFrom - 1;
  static const int kOff = kMostAppended + 1;

  TEVLightXmlElementData& Record() {
    if (m_record == nullptr)
      m_record = &TEVLightXmlRecords::Ensure(*m_element, m_pool);
    return *m_record;
  }

  // The attributes appended so far, while all names were plain; kOff once one was set otherwise.
  int m_appended = 0;
  TEVLightXmlAttributeEntry** m_end = nullptr;  // the list's end, once known
  const TEVLightXmlNameEntry* m_names[kMostAppended];
  TEVLightXmlAttributeEntry* m_entries[kMostAppended];
};

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_TAGATTRIBUTES_H
