#ifndef TEVLIGHTXML_TREE_ELEMENTDATA_H
#define TEVLIGHTXML_TREE_ELEMENTDATA_H

#include <stdint.h>

#include <atomic>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"

struct TEVLightXmlChildEntry;
struct TEVLightXmlAttributeEntry;

// The record that handles share. Only the record API (tree/TEVLightXmlRecords.h) reads or
// changes these fields; everything else goes through it.
struct TEVLightXmlElementData {
  int32_t refCount;
  // Where the record's room came from: kTEVLightXmlNotCarved for operator new, otherwise its
  // distance from the start of the pool block it was carved out of.
  uint32_t poolOffset;
  TEVUnicodeString name;
  TEVUnicodeString value;
  TEVLightXmlChildEntry* firstChild;
  // The link the next append fills: null until a child is first added, then the last entry's
  // next field, or &firstChild once removals emptied the list.
  TEVLightXmlChildEntry** lastChild;
  TEVLightXmlAttributeEntry* firstAttribute;
  // The attribute entry that iteration handed out last, so that the next in-order step is
  // known valid without a walk; null when unknown, and cleared by every removal, so it only
  // ever designates an entry of the list. Readers on several threads may overwrite each other's.
  mutable std::atomic<TEVLightXmlAttributeEntry*> lastNamed;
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

#endif  // TEVLIGHTXML_TREE_ELEMENTDATA_H
