#include "tree/TEVLightXmlRecords.h"

#include <new>

#include "platform/TEVUnicodeStringAccess.h"

// Storage. Records and entries are carved out of a parse's pool, or come from operator new one
// block each; a failure throws std::bad_alloc. Everything below obtains and returns them through
// these. A record keeps where its room came from in a field of its own; entries have no spare
// field and keep it in the word that TEVLightXmlAllocateObject puts in front of them.

static_assert(sizeof(TEVLightXmlElementData) % 8 == 0, "records are carved in 8-byte steps");

namespace {

template <typename Entry>
Entry* NewEntry(TEVLightXmlPool* pool) {
  return new (TEVLightXmlAllocateObject(pool, sizeof(Entry))) Entry;
}

}  // namespace

TEVLightXmlElementData* TEVLightXmlRecords::NewRecord(TEVLightXmlPool* pool) {
  uint32_t offset = kTEVLightXmlNotCarved;
  void* memory = pool != nullptr ? pool->Carve(sizeof(TEVLightXmlElementData), offset)
                                 : ::operator new(sizeof(TEVLightXmlElementData));
  TEVLightXmlElementData* record = new (memory) TEVLightXmlElementData;
  record->poolOffset = offset;
  return record;
}

void TEVLightXmlRecords::FreeRecord(TEVLightXmlElementData* record) noexcept {
  TEVLightXmlReleaseBatch batch;
  FreeRecord(record, batch);
}

void TEVLightXmlRecords::FreeRecord(TEVLightXmlElementData* record,
                                    TEVLightXmlReleaseBatch& batch) noexcept {
  const uint32_t offset = record->poolOffset;
  TEVUnicodeStringAccess::Release(record->value, batch);
  TEVUnicodeStringAccess::Release(record->name, batch);
  record->~TEVLightXmlElementData();
  if (offset == kTEVLightXmlNotCarved) {
    ::operator delete(record);
  } else {
    batch.ReleaseCarved(record, offset);
  }
}

TEVLightXmlChildEntry* TEVLightXmlRecords::NewChildEntry(TEVLightXmlPool* pool) {
  return NewEntry<TEVLightXmlChildEntry>(pool);
}

void TEVLightXmlRecords::FreeChildEntry(TEVLightXmlChildEntry* entry) noexcept {
  entry->~TEVLightXmlChildEntry();
  TEVLightXmlFreeObject(entry);
}

void TEVLightXmlRecords::FreeChildEntry(TEVLightXmlChildEntry* entry,
                                        TEVLightXmlReleaseBatch& batch) noexcept {
  entry->~TEVLightXmlChildEntry();
  batch.FreeObject(entry);
}

TEVLightXmlAttributeEntry* TEVLightXmlRecords::NewAttributeEntry(
    TEVLightXmlPool* pool, const TEVLightXmlElementData& record) {
  static_assert(sizeof(TEVLightXmlAttributeEntry) % 8 == 0, "entries are carved in 8-byte steps");
  void* memory = nullptr;
  if (pool != nullptr && record.poolOffset != kTEVLightXmlNotCarved)
    memory = pool->CarveBeside(&record, record.poolOffset, sizeof(TEVLightXmlAttributeEntry));
  if (memory == nullptr)
    memory = ::operator new(sizeof(TEVLightXmlAttributeEntry));
  return new (memory) TEVLightXmlAttributeEntry;
}

void TEVLightXmlRecords::FreeAttributeEntry(const TEVLightXmlElementData& record,
                                            TEVLightXmlAttributeEntry* entry) noexcept {
  TEVLightXmlReleaseBatch batch;
  FreeAttributeEntry(record, entry, batch);
}

void TEVLightXmlRecords::FreeAttributeEntry(const TEVLightXmlElementData& record,
                                            TEVLightXmlAttributeEntry* entry,
                                            TEVLightXmlReleaseBatch& batch) noexcept {
  TEVUnicodeStringAccess::Release(entry->value, batch);
  TEVUnicodeStringAccess::Release(entry->name, batch);
  entry->~TEVLightXmlAttributeEntry();
  TEVLightXmlPoolBlock* block = record.poolOffset != kTEVLightXmlNotCarved
                                    ? TEVLightXmlBlockOf(&record, record.poolOffset)
                                    : nullptr;
  if (block != nullptr && TEVLightXmlInBlock(block, entry)) {
    batch.Release(block);
  } else {
    ::operator delete(entry);
  }
}

TEVLightXmlElementData* TEVLightXmlRecords::Create(TEVLightXmlPool* pool) {
  TEVLightXmlElementData* record = NewRecord(pool);
  record->refCount = 1;
  record->firstChild = nullptr;
  record->lastChild = nullptr;
  record->firstAttribute = nullptr;
  record->lastNamed.store(nullptr, std::memory_order_relaxed);
  return record;
}

void TEVLightXmlRecords::FreeAttributes(TEVLightXmlElementData* record,
                                        TEVLightXmlReleaseBatch& batch) noexcept {
  TEVLightXmlAttributeEntry* entry = record->firstAttribute;
  record->firstAttribute = nullptr;
  while (entry != nullptr) {
    TEVLightXmlAttributeEntry* next = entry->next;
    FreeAttributeEntry(*record, entry, batch);
    entry = next;
  }
}

// Destroys a record whose count reached 0, and every record that only it kept alive. Children
// go first, depth first, then attributes, value and name, as recursion would do it, but the
// path down is kept in the entries being released: each one's next is no longer needed once
// its owner's cursor (firstChild) has moved past it, so it links the entries whose child is
// being destroyed, innermost first. No stack and no allocation, whatever the depth. The objects
// of a parsed tree mostly lie one after the other in their blocks, so they go back through a
// batch.
void TEVLightXmlRecords::Destroy(TEVLightXmlElementData* record) noexcept {
  TEVLightXmlReleaseBatch batch;
  TEVLightXmlChildEntry* path = nullptr;
  record->refCount = 0;
  for (;;) {
    TEVLightXmlElementData* child = nullptr;
    while (child == nullptr && record->firstChild != nullptr) {
      TEVLightXmlChildEntry* entry = record->firstChild;
      record->firstChild = entry->next;
      child = entry->element.m_data;
      entry->element.m_data = nullptr;
      if (child != nullptr && --child->refCount == 0) {
        entry->next = path;
        path = entry;
      } else {
        child = nullptr;
        FreeChildEntry(entry, batch);
      }
    }
    if (child != nullptr) {
      record = child;
      continue;
    }
    record->lastChild = nullptr;
    FreeAttributes(record, batch);
    FreeRecord(record, batch);
    if (path == nullptr)
      return;
    TEVLightXmlChildEntry* entry = path;
    path = entry->next;
    record = entry->owner;
    FreeChildEntry(entry, batch);
  }
}

int TEVLightXmlRecords::AddChild(TEVLightXmlElement& parent, const TEVLightXmlElement& child,
                                 TEVLightXmlPool* pool) {
  TEVLightXmlElementData* childData = child.m_data;
  if (&child == &parent || (childData != nullptr && childData == parent.m_data))
    return 0;
  TEVLightXmlElementData& record = Ensure(parent, pool);
  TEVLightXmlChildEntry* entry = NewChildEntry(pool);
  entry->next = nullptr;
  entry->element.m_data = childData;
  Acquire(childData);
  entry->owner = &record;
  if (record.lastChild == nullptr) {
    record.firstChild = entry;
  } else {
    *record.lastChild = entry;
  }
  record.lastChild = &entry->next;
  return 1;
}

void TEVLightXmlRecords::RemoveChild(TEVLightXmlElementData& record,
                                     const TEVLightXmlElementData* key) {
  TEVLightXmlChildEntry** link = &record.firstChild;
  while (*link != nullptr && (*link)->element.m_data != key) link = &(*link)->next;
  TEVLightXmlChildEntry* match = *link;
  if (match == nullptr)
    return;
  *link = match->next;
  if (*link == nullptr)
    record.lastChild = link;
  TEVLightXmlElementData* removed = match->element.m_data;
  match->element.m_data = nullptr;
  FreeChildEntry(match);
  Release(removed);
}

TEVLightXmlElementItf& TEVLightXmlRecords::StepChild(const TEVLightXmlElementData* record,
                                                     void*& position) noexcept {
  if (record == nullptr || record->firstChild == nullptr || position == nullptr) {
    position = nullptr;
    return NullElement;
  }
  TEVLightXmlChildEntry* entry = static_cast<TEVLightXmlChildEntry*>(position);
  if (entry->owner != record) {
    position = nullptr;
    return NullElement;
  }
  position = entry->next;
  return entry->element;
}

int TEVLightXmlRecords::SetAttribute(TEVLightXmlElementData& record, const TEVUnicodeString& name,
                                     const TEVUnicodeString& value) {
  TEVLightXmlAttributeEntry** link = &record.firstAttribute;
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->name == name) {
      (*link)->value = value;
      return (*link)->value == value ? 1 : 0;
    }
  }
  TEVLightXmlAttributeEntry* entry = NewAttributeEntry(nullptr, record);
  entry->next = nullptr;
  entry->name = name;
  entry->value = value;
  if (entry->value != value) {
    FreeAttributeEntry(record, entry);
    return 0;
  }
  *link = entry;
  return 1;
}

void TEVLightXmlRecords::RemoveAttribute(TEVLightXmlElementData& record,
                                         const TEVUnicodeString& name) noexcept {
  for (TEVLightXmlAttributeEntry** link = &record.firstAttribute; *link != nullptr;
       link = &(*link)->next) {
    TEVLightXmlAttributeEntry* entry = *link;
    if (entry->name == name) {
      record.lastNamed.store(nullptr, std::memory_order_relaxed);
      *link = entry->next;
      FreeAttributeEntry(record, entry);
      return;
    }
  }
}

TEVLightXmlAttributeEntry* TEVLightXmlRecords::AppendAttribute(TEVLightXmlElementData& record,
                                                               TEVLightXmlAttributeEntry**& end,
                                                               const TEVUnicodeString& name,
                                                               TEVUnicodeString&& value,
                                                               TEVLightXmlPool* pool) {
  TEVLightXmlAttributeEntry* entry = NewAttributeEntry(pool, record);
  entry->next = nullptr;
  entry->name = name;
  entry->value = std::move(value);
  *end = entry;
  end = &entry->next;
  return entry;
}

const TEVUnicodeString& TEVLightXmlRecords::StepAttribute(const TEVLightXmlElementData* record,
                                                          void*& position) noexcept {
  if (record == nullptr || record->firstAttribute == nullptr || position == nullptr) {
    position = nullptr;
    return EmptyString;
  }
  // A position is followed only when it is an entry of the list now, so a stale one just ends
  // the iteration. The first entry, and the entry after the one handed out last, are known to
  // be such entries; any other position is searched for from the head.
  TEVLightXmlAttributeEntry* entry = static_cast<TEVLightXmlAttributeEntry*>(position);
  const TEVLightXmlAttributeEntry* last = record->lastNamed.load(std::memory_order_acquire);
  if (entry != record->firstAttribute && (last == nullptr || entry != last->next)) {
    entry = record->firstAttribute;
    while (entry != nullptr && entry != position) entry = entry->next;
    if (entry == nullptr) {
      position = nullptr;
      return EmptyString;
    }
  }
  record->lastNamed.store(entry, std::memory_order_release);
  position = entry->next;
  return entry->name;
}
