#ifndef TEVLIGHTXML_TREE_ELEMENTDATA_H
#define TEVLIGHTXML_TREE_ELEMENTDATA_H

#include <stdint.h>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"

struct TEVLightXmlChildEntry;
struct TEVLightXmlAttributeEntry;

// The record that handles share. Field order is part of the design: tests and tools read the
// count directly.
struct TEVLightXmlElementData {
  int32_t refCount;
  TEVUnicodeString name;
  TEVUnicodeString value;
  TEVLightXmlChildEntry* firstChild;
  // The link the next append fills: null until a child is first added, then the last entry's
  // next field, or &firstChild once removals emptied the list.
  TEVLightXmlChildEntry** lastChild;
  TEVLightXmlAttributeEntry* firstAttribute;
};

struct TEVLightXmlChildEntry {
  TEVLightXmlChildEntry* next;  // first, so that firstChild and next are links of one kind
  TEVLightXmlElement element;
  TEVLightXmlElementData* owner;  // not counted; lets GetChild reject foreign positions
};

struct TEVLightXmlAttributeEntry {
  TEVLightXmlAttributeEntry* next;
  TEVUnicodeString name;
  TEVUnicodeString value;
};

// The library's own way into a handle's record.
struct TEVLightXmlElementAccess {
  static TEVLightXmlElementData* Data(const TEVLightXmlElementItf& element) {
    return static_cast<const TEVLightXmlElement&>(element).m_data;
  }
  // Moves the handle's reference out; the handle is left without data.
  static TEVLightXmlElementData* Take(TEVLightXmlElement& element) {
    TEVLightXmlElementData* data = element.m_data;
    element.m_data = nullptr;
    return data;
  }

  // The parser's ways into a slot element that is a TEVLightXmlElement itself (never
  // NullElement): the effects of Reset, SetName, SetAttributeValue, SetValue and AddChild
  // without the virtual calls, the values moved in rather than shared and released again.
  static void Reset(TEVLightXmlElement& element);
  static void SetName(TEVLightXmlElement& element, const TEVUnicodeString& name);
  static void SetAttributeValue(TEVLightXmlElement& element, const TEVUnicodeString& name,
                                TEVUnicodeString&& value);
  static void SetValue(TEVLightXmlElement& element, TEVUnicodeString&& value);
  // The link the next attribute append fills, the record created if needed; with an index of
  // its own, the parser appends without walking the list for every attribute.
  static TEVLightXmlAttributeEntry** AttributeAppendLink(TEVLightXmlElement& element);
  // Links a new entry in at link, which must be the list's null end, and returns it.
  static TEVLightXmlAttributeEntry* AppendAttribute(TEVLightXmlAttributeEntry** link,
                                                    const TEVUnicodeString& name,
                                                    TEVUnicodeString&& value);
  static void AddChild(TEVLightXmlElement& parent, const TEVLightXmlElement& child);
};

#endif  // TEVLIGHTXML_TREE_ELEMENTDATA_H
