#ifndef TEVLIGHTXML_TREE_RECORDS_H
#define TEVLIGHTXML_TREE_RECORDS_H

#include <stdint.h>
#include <string.h>

#include <typeinfo>
#include <utility>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlPool.h"
#include "tree/TEVLightXmlElementData.h"

// The one owner of element records: every read and change of a record, its child entries and
// its attribute entries goes through here, whether it comes from TEVLightXmlElement's public
// operations, from the parser's direct path or from the writer's walk. The rules of the tree
// (sharing by count, append order, unique attribute names, what a removal leaves behind) are
// written here once.
//
// Memory: records and entries are obtained and returned only by this class's Create/Release
// side (see the storage functions in TEVLightXmlRecords.cpp). A parse passes its pool, and
// what it builds is carved out of the pool's blocks, strings included; what callers build comes
// from operator new one object at a time. A block goes when its last object does.
//
// Nothing here checks for NullElement; callers make the checks their operation promises first.
class TEVLightXmlRecords {
 public:
  TEVLightXmlRecords() = delete;

  // --- What kind of element --------------------------------------------------------------

  // Exactly the library's own TEVLightXmlElement, no class derived from it (whose operations
  // may differ): the test of the parser's and writer's direct paths.
  static bool IsOwnElement(const TEVLightXmlElementItf& element) noexcept {
    return SameType(typeid(element), typeid(TEVLightXmlElement));
  }
  // The address of a type_info, emitted with the class's key function in this library, settles
  // it at once; a Windows DLL that links this library has a type_info of its own for the class,
  // which is told by name. The names are compared here rather than by type_info's operator, which
  // would become one of the library's exports.
  static bool SameType(const std::type_info& a, const std::type_info& b) noexcept {
    return &a == &b || strcmp(a.name(), b.name()) == 0;
  }
  // A TEVLightXmlElement or an object of a class derived from it, so that it has a record
  // pointer to read: the test for the element arguments of Assign, AddChild and RemoveChild.
  // Another implementation of the interface has none.
  static bool CarriesRecord(const TEVLightXmlElementItf& element) noexcept {
    return IsOwnElement(element) || dynamic_cast<const TEVLightXmlElement*>(&element) != nullptr;
  }
  // The element as the library's own, when it is exactly that and not NullElement (which the
  // direct paths must never change); otherwise null.
  static TEVLightXmlElement* AsOwnElement(TEVLightXmlElementItf& element) noexcept {
    if (!IsOwnElement(element) || &element == &NullElement)
      return nullptr;
    return static_cast<TEVLightXmlElement*>(&element);
  }

  // --- Handles ---------------------------------------------------------------------------

  // The handle's record; null for an element without data.
  static TEVLightXmlElementData* Of(const TEVLightXmlElement& handle) noexcept {
    return handle.m_data;
  }
  // The record of an element that CarriesRecord (or IsOwnElement).
  static TEVLightXmlElementData* OfCarrier(const TEVLightXmlElementItf& element) noexcept {
    return static_cast<const TEVLightXmlElement&>(element).m_data;
  }
  // The handle's record, created on first use (count 1, empty). Throws std::bad_alloc.
  static TEVLightXmlElementData& Ensure(TEVLightXmlElement& handle) {
    if (handle.m_data == nullptr)
      handle.m_data = Create();
    return *handle.m_data;
  }
  // The same, a record it creates carved out of pool (a parse's) when that is not null.
  static TEVLightXmlElementData& Ensure(TEVLightXmlElement& handle,
                                        TEVLightXmlInternal::TEVLightXmlPool* pool) {
    if (handle.m_data == nullptr)
      handle.m_data = Create(pool);
    return *handle.m_data;
  }
  // Makes the handle refer to record (which may be null), which gains a reference before the
  // former one is released, so that sharing a record with itself keeps it.
  static void Share(TEVLightXmlElement& handle, TEVLightXmlElementData* record) noexcept {
    TEVLightXmlElementData* former = handle.m_data;
    Acquire(record);
    handle.m_data = record;
    Release(former);
  }
  // Releases the handle's reference; the handle ends without data. A handle without data is
  // not written at all, so that NullElement, shared by every thread, is only ever read.
  static void Drop(TEVLightXmlElement& handle) noexcept {
    TEVLightXmlElementData* former = handle.m_data;
    if (former == nullptr)
      return;
    handle.m_data = nullptr;
    Release(former);
  }

  // --- Records ---------------------------------------------------------------------------

  // A new record with count 1, empty name and value and empty lists, carved out of pool when
  // that is not null, on its own otherwise. Throws std::bad_alloc.
  static TEVLightXmlElementData* Create(TEVLightXmlInternal::TEVLightXmlPool* pool = nullptr);
  // One more reference; nothing for null.
  static void Acquire(TEVLightXmlElementData* record) noexcept {
    if (record != nullptr)
      ++record->refCount;
  }
  // One reference less; the last one destroys the record and everything that only it kept
  // alive, without recursion. Nothing for null.
  static void Release(TEVLightXmlElementData* record) noexcept {
    if (record != nullptr && --record->refCount == 0)
      Destroy(record);
  }
  // How many handles refer to the record (the handles in child entries included).
  static int32_t References(const TEVLightXmlElementData& record) noexcept {
    return record.refCount;
  }

  static const TEVUnicodeString& Name(const TEVLightXmlElementData& record) noexcept {
    return record.name;
  }
  static const TEVUnicodeString& Value(const TEVLightXmlElementData& record) noexcept {
    return record.value;
  }
  static void SetName(TEVLightXmlElementData& record, const TEVUnicodeString& name) noexcept {
    record.name = name;
  }
  static void SetName(TEVLightXmlElementData& record, TEVUnicodeString&& name) noexcept {
    record.name = std::move(name);
  }
  static void SetValue(TEVLightXmlElementData& record, const TEVUnicodeString& value) noexcept {
    record.value = value;
  }
  static void SetValue(TEVLightXmlElementData& record, TEVUnicodeString&& value) noexcept {
    record.value = std::move(value);
  }

  // --- Children --------------------------------------------------------------------------

  // Appends child to parent's list, sharing its record. 0, with nothing changed, when child
  // is parent itself or shares its record: such an element would contain itself, could never
  // be freed and could not be written (the address test covers an element without data, which
  // would get its record here). Creates parent's record when it has none. Throws
  // std::bad_alloc (the parent keeps a record it got here, with nothing added).
  // A record or entry it makes is carved out of pool when that is not null (a parse's).
  static int AddChild(TEVLightXmlElement& parent, const TEVLightXmlElement& child,
                      TEVLightXmlInternal::TEVLightXmlPool* pool = nullptr);
  // Removes the first entry of record's list whose handle refers to key (for a null key, the
  // first entry without data), releasing its reference. Nothing when there is none.
  static void RemoveChild(TEVLightXmlElementData& record, const TEVLightXmlElementData* key);

  static TEVLightXmlInternal::TEVLightXmlChildEntry* FirstChild(
      const TEVLightXmlElementData& record) noexcept {
    return record.firstChild;
  }
  static TEVLightXmlInternal::TEVLightXmlChildEntry* NextChild(
      const TEVLightXmlInternal::TEVLightXmlChildEntry& entry) noexcept {
    return entry.next;
  }
  // The list's own handle of the entry's child.
  static TEVLightXmlElement& ChildOf(TEVLightXmlInternal::TEVLightXmlChildEntry& entry) noexcept {
    return entry.element;
  }
  // One step of child iteration over record's list (null for an element without data): the
  // handle at position, which moves to the following entry; NullElement and a null position
  // at the end and for a position of another record's list.
  static TEVLightXmlElementItf& StepChild(const TEVLightXmlElementData* record,
                                          void*& position) noexcept;

  // --- Attributes ------------------------------------------------------------------------
  //
  // Names are unique within a list. A list of kIndexFrom entries or more that a mutator below
  // walks gets an index of its names (TEVLightXmlAttributeIndex), so that finding a name takes
  // constant time on average rather than a walk; the mutators keep it in step, and drop it
  // once removals bring the list below kIndexUntil. Readers only read it: several threads may
  // look names up in one record at once. The index is only a shortcut: when its room cannot be
  // had, the list is walked as without one, and results never depend on it.
  //
  // The index hashes with NameHash, which anyone can make collide; a mutator's lookup that meets
  // more than ordinary names ever give (a long run of taken slots, or several names of its own
  // hash) turns the index over to KeyedNameHash, which a document cannot predict.

  static const int kIndexFrom = 16;
  static const int kIndexUntil = 8;

  // The first entry named name; null when there is none.
  static TEVLightXmlInternal::TEVLightXmlAttributeEntry* FindAttribute(
      const TEVLightXmlElementData& record, const TEVUnicodeString& name) noexcept {
    if (IndexOf(record) != nullptr)
      return FindIndexed(*IndexOf(record), name);
    for (TEVLightXmlInternal::TEVLightXmlAttributeEntry* entry = record.firstAttribute;
         entry != nullptr; entry = entry->next) {
      if (entry->name == name)
        return entry;
    }
    return nullptr;
  }
  // Sets the attribute as SetAttributeValue promises: the value of an existing entry is
  // replaced in place; otherwise a new entry goes to the end of the list. 1 when the stored
  // value then equals value. Throws std::bad_alloc, with the list as it was.
  static int SetAttribute(TEVLightXmlElementData& record, const TEVUnicodeString& name,
                          const TEVUnicodeString& value);
  // The same for a value the list may take over, as a parse sets the attributes of a tag; a new
  // entry is carved out of pool when that is not null (a parse's). Throws std::bad_alloc.
  static void SetAttribute(TEVLightXmlElementData& record, const TEVUnicodeString& name,
                           TEVUnicodeString&& value, TEVLightXmlInternal::TEVLightXmlPool* pool);
  // Removes the first entry named name, if any.
  static void RemoveAttribute(TEVLightXmlElementData& record,
                              const TEVUnicodeString& name) noexcept;

  // For callers that append many attributes in a row and know the end of the list: the null
  // link that ends record's attribute list.
  static TEVLightXmlInternal::TEVLightXmlAttributeEntry** AttributeEnd(
      TEVLightXmlElementData& record) noexcept {
    if (IndexOf(record) != nullptr)
      return IndexOf(record)->end;
    TEVLightXmlInternal::TEVLightXmlAttributeEntry** link = &record.firstAttribute;
    while (*link != nullptr) link = &(*link)->next;
    return link;
  }
  // Links a new entry in at end, which must be the list's null end, and moves end past it,
  // keeping an index in step. The caller has made sure that no entry has this name. The entry is
  // carved out of pool when that is not null (a parse's). Throws std::bad_alloc.
  static TEVLightXmlInternal::TEVLightXmlAttributeEntry* AppendAttribute(
      TEVLightXmlElementData& record, TEVLightXmlInternal::TEVLightXmlAttributeEntry**& end,
      const TEVUnicodeString& name, TEVUnicodeString&& value,
      TEVLightXmlInternal::TEVLightXmlPool* pool = nullptr);
  static void ReplaceValue(TEVLightXmlInternal::TEVLightXmlAttributeEntry& entry,
                           TEVUnicodeString&& value) noexcept {
    entry.value = std::move(value);
  }

  static TEVLightXmlInternal::TEVLightXmlAttributeEntry* FirstAttribute(
      const TEVLightXmlElementData& record) noexcept {
    const TEVLightXmlInternal::TEVLightXmlAttributeIndex* index = IndexOf(record);
    return index != nullptr ? index->first : record.firstAttribute;
  }
  static TEVLightXmlInternal::TEVLightXmlAttributeEntry* NextAttribute(
      const TEVLightXmlInternal::TEVLightXmlAttributeEntry& entry) noexcept {
    return entry.next;
  }
  static const TEVUnicodeString& AttributeName(
      const TEVLightXmlInternal::TEVLightXmlAttributeEntry& entry) noexcept {
    return entry.name;
  }
  static const TEVUnicodeString& AttributeValue(
      const TEVLightXmlInternal::TEVLightXmlAttributeEntry& entry) noexcept {
    return entry.value;
  }
  // Frees the list's index, if it has one; the next mutator that walks a long list builds it
  // again. For a parse, whose trees are mostly read: the index would add half as much again to
  // the heap of a long list.
  static void DropIndex(TEVLightXmlElementData& record) noexcept;
  // Whether record's list has an index, and whether it hashes with the keyed hash; for tests.
  static bool AttributesIndexed(const TEVLightXmlElementData& record) noexcept {
    return IndexOf(record) != nullptr;
  }
  static bool AttributesKeyed(const TEVLightXmlElementData& record) noexcept {
    return IndexOf(record) != nullptr && IndexOf(record)->keyed;
  }
  // One step of attribute iteration over record's list (null for an element without data):
  // the name at position, which moves to the following entry; EmptyString and a null position
  // at the end and for a position that is not an entry of this list now.
  static const TEVUnicodeString& StepAttribute(const TEVLightXmlElementData* record,
                                               void*& position) noexcept;

 private:
  // The list's index when it has one (bit 0 of firstAttribute set); null otherwise.
  static TEVLightXmlInternal::TEVLightXmlAttributeIndex* IndexOf(
      const TEVLightXmlElementData& record) noexcept {
    const uintptr_t word = reinterpret_cast<uintptr_t>(record.firstAttribute);
    return (word & 1) != 0
               ? reinterpret_cast<TEVLightXmlInternal::TEVLightXmlAttributeIndex*>(word - 1)
               : nullptr;
  }
  static TEVLightXmlInternal::TEVLightXmlAttributeEntry* FindIndexed(
      const TEVLightXmlInternal::TEVLightXmlAttributeIndex& index,
      const TEVUnicodeString& name) noexcept;
  // The body of both SetAttribute forms.
  template <class Store>
  static int Set(TEVLightXmlElementData& record, const TEVUnicodeString& name,
                 TEVLightXmlInternal::TEVLightXmlPool* pool, Store store);
  // Links entry in at the end of the list, and into the index when there is one.
  static void Link(TEVLightXmlElementData& record,
                   TEVLightXmlInternal::TEVLightXmlAttributeEntry** end,
                   TEVLightXmlInternal::TEVLightXmlAttributeEntry* entry) noexcept;
  // Makes room in the index, or builds one, for a list about to hold count entries; keyed asks
  // for the keyed hash. Without room for it, leaves the list without index.
  static void Reindex(TEVLightXmlElementData& record, uint32_t count, bool keyed) noexcept;
  static void Destroy(TEVLightXmlElementData* record) noexcept;
  static void FreeAttributes(TEVLightXmlElementData* record,
                             TEVLightXmlInternal::TEVLightXmlReleaseBatch& batch) noexcept;

  // Storage: the only places where records and entries get and return their memory. With a
  // pool (a parse's) they are carved out of its blocks, otherwise each comes on its own from
  // operator new; either kind goes back through the same Free, one at a time or, when a whole
  // tree goes, through a batch.
  static TEVLightXmlElementData* NewRecord(TEVLightXmlInternal::TEVLightXmlPool* pool);
  static void FreeRecord(TEVLightXmlElementData* record) noexcept;
  static void FreeRecord(TEVLightXmlElementData* record,
                         TEVLightXmlInternal::TEVLightXmlReleaseBatch& batch) noexcept;
  static TEVLightXmlInternal::TEVLightXmlChildEntry* NewChildEntry(
      TEVLightXmlInternal::TEVLightXmlPool* pool);
  static void FreeChildEntry(TEVLightXmlInternal::TEVLightXmlChildEntry* entry) noexcept;
  static void FreeChildEntry(TEVLightXmlInternal::TEVLightXmlChildEntry* entry,
                             TEVLightXmlInternal::TEVLightXmlReleaseBatch& batch) noexcept;
  // Attribute entries of a carved record are carved beside it, in its block, when there is room
  // there; all others come from operator new on their own. Either way they carry no word in
  // front: the record's block tells.
  static TEVLightXmlInternal::TEVLightXmlAttributeEntry* NewAttributeEntry(
      TEVLightXmlInternal::TEVLightXmlPool* pool, const TEVLightXmlElementData& record);
  static void FreeAttributeEntry(const TEVLightXmlElementData& record,
                                 TEVLightXmlInternal::TEVLightXmlAttributeEntry* entry) noexcept;
  static void FreeAttributeEntry(const TEVLightXmlElementData& record,
                                 TEVLightXmlInternal::TEVLightXmlAttributeEntry* entry,
                                 TEVLightXmlInternal::TEVLightXmlReleaseBatch& batch) noexcept;
};

#endif  // TEVLIGHTXML_TREE_RECORDS_H
