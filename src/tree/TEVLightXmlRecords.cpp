#include "tree/TEVLightXmlRecords.h"

#include <stdlib.h>

#include <new>

#include "platform/TEVLightXmlNameHash.h"
#include "platform/TEVUnicodeStringAccess.h"

using namespace TEVLightXmlInternal;

// Storage. Records and entries are carved out of a parse's pool, or come from operator new one
// block each; a failure throws std::bad_alloc. Everything below obtains and returns them through
// these. A record keeps where its room came from in a field of its own; entries have no spare
// field and keep it in the word that TEVLightXmlAllocateObject puts in front of them.

static_assert(sizeof(void*) != 8 || sizeof(TEVLightXmlElementData) == 72,
              "a long list's index costs the record no field of its own");
static_assert(alignof(TEVLightXmlAttributeEntry) > 1 && alignof(TEVLightXmlAttributeIndex) > 1,
              "bit 0 of firstAttribute is free to mark an index");

namespace {

// The pool counts in 8-byte steps; with 4-byte pointers a record or entry may fall between two.
constexpr size_t CarvedSize(size_t size) { return (size + 7) & ~size_t{7}; }

template <typename Entry>
Entry* NewEntry(TEVLightXmlPool* pool) {
  return new (TEVLightXmlAllocateObject(pool, sizeof(Entry))) Entry;
}

using Index = TEVLightXmlAttributeIndex;
using Slot = TEVLightXmlAttributeSlot;

// At most half of the slots are taken, so ordinary names never meet this many taken slots in
// a row, nor this many others of their hash.
const int kLongestRun = 64;
const int kMostFalseMatches = 3;
const uint64_t kFewestSlots = 64;

uint32_t HashOf(const TEVUnicodeString& name, bool keyed) noexcept {
  const UCChar* units = name.ConvertToUCChar();
  const int length = name.GetLengthInChar();
  return keyed ? KeyedNameHash(units, length) : NameHash(units, length);
}

// The first slot to look at: the top bits of the hash times 2^32 / phi, which spreads names
// that differ in their last units only (numbered names give nearly consecutive hashes, which
// in consecutive slots would make long runs).
uint32_t Home(const Index& index, uint32_t hash) noexcept {
  return (hash * 2654435769u) >> index.shift;
}

bool Full(const Index& index, uint64_t count) noexcept {
  return 2 * count > static_cast<uint64_t>(index.mask) + 1;
}

struct Probe {
  uint32_t slot;  // the slot of the entry named so, or the free slot where it would go
  bool found;
  bool suspicious;  // the probe met what ordinary names never give
};

Probe Look(const Index& index, const TEVUnicodeString& name, uint32_t hash) noexcept {
  const Slot* slots = index.Slots();
  int run = 0;
  int falseMatches = 0;
  for (uint32_t i = Home(index, hash);; i = (i + 1) & index.mask, ++run) {
    const Slot& slot = slots[i];
    const bool found = slot.link != nullptr && slot.hash == hash && (*slot.link)->name == name;
    if (slot.link == nullptr || found)
      return Probe{i, found, run >= kLongestRun || falseMatches >= kMostFalseMatches};
    if (slot.hash == hash)
      ++falseMatches;
  }
}

void Insert(Index& index, TEVLightXmlAttributeEntry** link, uint32_t hash) noexcept {
  Slot* slots = index.Slots();
  uint32_t i = Home(index, hash);
  while (slots[i].link != nullptr) i = (i + 1) & index.mask;
  slots[i] = Slot{link, hash};
  ++index.count;
}

// Frees slot hole, moving back the later slots of its run that may then be found from their
// home only through it: a slot moves when the hole lies between its home and itself.
void Erase(Index& index, uint32_t hole) noexcept {
  Slot* slots = index.Slots();
  for (uint32_t i = (hole + 1) & index.mask; slots[i].link != nullptr; i = (i + 1) & index.mask) {
    const uint32_t home = Home(index, slots[i].hash);
    if (((i - home) & index.mask) >= ((i - hole) & index.mask)) {
      slots[hole] = slots[i];
      hole = i;
    }
  }
  slots[hole] = Slot{nullptr, 0};
  --index.count;
}

// An empty index with at least four slots per entry for count entries; null when there is no
// room for it. The index is a shortcut that the list can do without, so its room comes from
// calloc, which says so with null rather than throwing.
Index* NewIndex(uint64_t count, bool keyed) noexcept {
  uint64_t size = kFewestSlots;
  int bits = 6;
  for (; size < 4 * count; size *= 2) ++bits;
  if (bits > 31)
    return nullptr;
  void* memory = calloc(1, sizeof(Index) + size * sizeof(Slot));
  if (memory == nullptr)
    return nullptr;
  Index* index = new (memory) Index;
  index->first = nullptr;
  index->end = &index->first;
  index->count = 0;
  index->mask = static_cast<uint32_t>(size - 1);
  index->shift = 32 - bits;
  index->keyed = keyed;
  return index;
}

TEVLightXmlAttributeEntry* Tagged(Index* index) noexcept {
  return reinterpret_cast<TEVLightXmlAttributeEntry*>(reinterpret_cast<uintptr_t>(index) | 1);
}

}  // namespace

TEVLightXmlElementData* TEVLightXmlRecords::NewRecord(TEVLightXmlPool* pool) {
  uint32_t offset = kTEVLightXmlNotCarved;
  void* memory = pool != nullptr ? pool->Carve(CarvedSize(sizeof(TEVLightXmlElementData)), offset)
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
  void* memory = nullptr;
  if (pool != nullptr && record.poolOffset != kTEVLightXmlNotCarved)
    memory = pool->CarveBeside(&record, record.poolOffset,
                               CarvedSize(sizeof(TEVLightXmlAttributeEntry)));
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
  TEVLightXmlAttributeEntry* entry = FirstAttribute(*record);
  DropIndex(*record);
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

void TEVLightXmlRecords::DropIndex(TEVLightXmlElementData& record) noexcept {
  Index* index = IndexOf(record);
  if (index == nullptr)
    return;
  record.firstAttribute = index->first;
  index->~Index();
  free(index);
}

void TEVLightXmlRecords::Reindex(TEVLightXmlElementData& record, uint32_t count,
                                 bool keyed) noexcept {
  Index* former = IndexOf(record);
  Index* index = NewIndex(count, keyed);
  if (index == nullptr) {
    // Without room for a new one, a former index that still has room for count stays.
    if (former == nullptr || Full(*former, count) || keyed != former->keyed)
      DropIndex(record);
    return;
  }
  index->first = FirstAttribute(record);
  if (former != nullptr && former->keyed == keyed) {
    // The hashes stay: the slots move over, and a link to the former first to the new one.
    const Slot* slots = former->Slots();
    for (uint32_t i = 0; i <= former->mask; ++i) {
      TEVLightXmlAttributeEntry** link = slots[i].link;
      if (link != nullptr)
        Insert(*index, link == &former->first ? &index->first : link, slots[i].hash);
    }
    index->end = former->end == &former->first ? &index->first : former->end;
  } else {
    TEVLightXmlAttributeEntry** link = &index->first;
    for (; *link != nullptr; link = &(*link)->next)
      Insert(*index, link, HashOf((*link)->name, keyed));
    index->end = link;
  }
  DropIndex(record);
  record.firstAttribute = Tagged(index);
}

TEVLightXmlAttributeEntry* TEVLightXmlRecords::FindIndexed(const TEVLightXmlAttributeIndex& index,
                                                           const TEVUnicodeString& name) noexcept {
  const Probe probe = Look(index, name, HashOf(name, index.keyed));
  return probe.found ? *index.Slots()[probe.slot].link : nullptr;
}

void TEVLightXmlRecords::Link(TEVLightXmlElementData& record, TEVLightXmlAttributeEntry** end,
                              TEVLightXmlAttributeEntry* entry) noexcept {
  entry->next = nullptr;
  *end = entry;
  Index* index = IndexOf(record);
  if (index != nullptr) {
    index->end = &entry->next;
    Insert(*index, end, HashOf(entry->name, index->keyed));
  }
}

// Both SetAttribute forms: store puts the value into an entry's value and tells whether it
// then equals the value given.
template <class Store>
int TEVLightXmlRecords::Set(TEVLightXmlElementData& record, const TEVUnicodeString& name,
                            TEVLightXmlPool* pool, Store store) {
  Index* index = IndexOf(record);
  TEVLightXmlAttributeEntry** end = &record.firstAttribute;
  uint32_t count = 0;
  Probe probe = {0, false, false};
  uint32_t hash = 0;
  if (index != nullptr) {
    hash = HashOf(name, index->keyed);
    probe = Look(*index, name, hash);
    if (probe.found) {
      const int stored = store((*index->Slots()[probe.slot].link)->value);
      if (probe.suspicious && !index->keyed)
        Reindex(record, index->count, true);
      return stored;
    }
    end = index->end;
    count = index->count;
  } else {
    for (; *end != nullptr; end = &(*end)->next, ++count) {
      if ((*end)->name == name)
        return store((*end)->value);
    }
  }
  TEVLightXmlAttributeEntry* entry = NewAttributeEntry(pool, record);
  entry->next = nullptr;
  entry->name = name;
  if (!store(entry->value)) {
    FreeAttributeEntry(record, entry);
    return 0;
  }
  if (index == nullptr) {
    if (count + 1 >= kIndexFrom)
      Reindex(record, count + 1, false);
  } else if ((probe.suspicious && !index->keyed) || Full(*index, uint64_t{count} + 1)) {
    Reindex(record, count + 1, index->keyed || probe.suspicious);
  } else {
    // The probe's free slot is the new entry's.
    *end = entry;
    index->end = &entry->next;
    index->Slots()[probe.slot] = Slot{end, hash};
    ++index->count;
    return 1;
  }
  // A list with an index has an entry, so end is an entry's link whatever became of the index.
  Link(record, end, entry);
  return 1;
}

int TEVLightXmlRecords::SetAttribute(TEVLightXmlElementData& record, const TEVUnicodeString& name,
                                     const TEVUnicodeString& value) {
  return Set(record, name, nullptr, [&value](TEVUnicodeString& stored) {
    stored = value;
    return stored == value ? 1 : 0;
  });
}

void TEVLightXmlRecords::SetAttribute(TEVLightXmlElementData& record, const TEVUnicodeString& name,
                                      TEVUnicodeString&& value, TEVLightXmlPool* pool) {
  Set(record, name, pool, [&value](TEVUnicodeString& stored) {
    stored = std::move(value);
    return 1;
  });
}

void TEVLightXmlRecords::RemoveAttribute(TEVLightXmlElementData& record,
                                         const TEVUnicodeString& name) noexcept {
  Index* index = IndexOf(record);
  if (index == nullptr) {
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
    return;
  }
  const Probe probe = Look(*index, name, HashOf(name, index->keyed));
  if (probe.found) {
    record.lastNamed.store(nullptr, std::memory_order_relaxed);
    Slot* slots = index->Slots();
    TEVLightXmlAttributeEntry** link = slots[probe.slot].link;
    TEVLightXmlAttributeEntry* entry = *link;
    TEVLightXmlAttributeEntry* next = entry->next;
    *link = next;
    if (next == nullptr) {
      index->end = link;
    } else {
      // The next entry's slot holds the link just emptied; it takes the removed entry's.
      uint32_t i = Home(*index, HashOf(next->name, index->keyed));
      while (slots[i].link != &entry->next) i = (i + 1) & index->mask;
      slots[i].link = link;
    }
    Erase(*index, probe.slot);
    FreeAttributeEntry(record, entry);
  }
  const uint32_t count = index->count;
  if (count < static_cast<uint32_t>(kIndexUntil)) {
    DropIndex(record);
  } else if (probe.suspicious && !index->keyed) {
    Reindex(record, count, true);
  } else if (16 * uint64_t{count} < uint64_t{index->mask} + 1 && index->mask + 1 > kFewestSlots) {
    Reindex(record, count, index->keyed);
  }
}

TEVLightXmlAttributeEntry* TEVLightXmlRecords::AppendAttribute(TEVLightXmlElementData& record,
                                                               TEVLightXmlAttributeEntry**& end,
                                                               const TEVUnicodeString& name,
                                                               TEVUnicodeString&& value,
                                                               TEVLightXmlPool* pool) {
  TEVLightXmlAttributeEntry* entry = NewAttributeEntry(pool, record);
  entry->name = name;
  entry->value = std::move(value);
  const Index* index = IndexOf(record);
  if (index != nullptr && Full(*index, uint64_t{index->count} + 1))
    Reindex(record, index->count + 1, index->keyed);
  Link(record, end, entry);
  end = &entry->next;
  return entry;
}

const TEVUnicodeString& TEVLightXmlRecords::StepAttribute(const TEVLightXmlElementData* record,
                                                          void*& position) noexcept {
  const TEVLightXmlAttributeEntry* first = record != nullptr ? FirstAttribute(*record) : nullptr;
  if (first == nullptr || position == nullptr) {
    position = nullptr;
    return EmptyString;
  }
  // A position is followed only when it is an entry of the list now, so a stale one just ends
  // the iteration. The first entry, and the entry after the one handed out last, are known to
  // be such entries; any other position is searched for from the head.
  TEVLightXmlAttributeEntry* entry = static_cast<TEVLightXmlAttributeEntry*>(position);
  const TEVLightXmlAttributeEntry* last = record->lastNamed.load(std::memory_order_acquire);
  if (entry != first && (last == nullptr || entry != last->next)) {
    entry = FirstAttribute(*record);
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
