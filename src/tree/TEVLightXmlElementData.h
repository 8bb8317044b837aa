#ifndef TEVLIGHTXML_TREE_ELEMENTDATA_H
#define TEVLIGHTXML_TREE_ELEMENTDATA_H

#include <stdint.h>

#include <atomic>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"

namespace TEVLightXmlInternal {

struct TEVLightXmlChildEntry;
struct TEVLightXmlAttributeEntry;
struct TEVLightXmlAttributeIndex;

}  // namespace TEVLightXmlInternal

// The record that handles share. Only the record API (tree/TEVLightXmlRecords.h) reads or
// changes these fields; everything else goes through it.
struct TEVLightXmlElementData {
  int32_t refCount;
  // Where the record's room came from: kTEVLightXmlNotCarved for operator new, otherwise its
  // distance from the start of the pool block it was carved out of.
  uint32_t poolOffset;
  TEVUnicodeString name;
  TEVUnicodeString value;
  TEVLightXmlInternal::TEVLightXmlChildEntry* firstChild;
  // The link the next append fills: null until a child is first added, then the last entry's
  // next field, or &firstChild once removals emptied the list.
  TEVLightXmlInternal::TEVLightXmlChildEntry** lastChild;
  // The first attribute entry; or, for a list long enough to be indexed, the list's
  // TEVLightXmlAttributeIndex (which then holds the first entry) with bit 0 set. Entries and
  // indexes lie at even addresses, so the bit tells them apart without a field of its own.
  TEVLightXmlInternal::TEVLightXmlAttributeEntry* firstAttribute;
  // The attribute entry that iteration handed out last, so that the next in-order step is
  // known valid without a walk; null when unknown, and cleared by every removal, so it only
  // ever designates an entry of the list. Readers on several threads may overwrite each other's.
  mutable std::atomic<TEVLightXmlInternal::TEVLightXmlAttributeEntry*> lastNamed;
};

namespace TEVLightXmlInternal {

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

// Where a long list's entries are found by name: open addressing with linear probing over
// slots that follow this header in its one block, at most half of them taken. A slot holds the
// link that designates its entry (the next field before it, or first), so that a removal can
// unlink without a walk.
struct TEVLightXmlAttributeSlot {
  TEVLightXmlAttributeEntry** link;  // null: a free slot
  uint32_t hash;
};

struct TEVLightXmlAttributeIndex {
  TEVLightXmlAttributeEntry* first;
  TEVLightXmlAttributeEntry** end;  // the null link that ends the list
  uint32_t count;                   // entries, one slot each
  uint32_t mask;                    // slots minus 1; their number is a power of 2
  int shift;                        // 32 minus the bits of a slot number
  bool keyed;                       // hashes with KeyedNameHash rather than NameHash

  TEVLightXmlAttributeSlot* Slots() noexcept {
    return reinterpret_cast<TEVLightXmlAttributeSlot*>(this + 1);
  }
  const TEVLightXmlAttributeSlot* Slots() const noexcept {
    return reinterpret_cast<const TEVLightXmlAttributeSlot*>(this + 1);
  }
};

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_TREE_ELEMENTDATA_H
