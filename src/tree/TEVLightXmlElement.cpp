#include "TEVLightXmlElement.h"

#include <memory>
#include <utility>

#include "platform/TEVUnicodeStringAccess.h"
#include "tree/TEVLightXmlElementData.h"

namespace {

inline TEVLightXmlElementData* DataOf(const TEVLightXmlElementItf& element) {
  return TEVLightXmlElementAccess::Data(element);
}

// Records and entries come from a parse's pool or on their own, and go back through one routine
// either way.
template <typename Object>
Object* NewObject(TEVLightXmlPool* pool) {
  return new (TEVLightXmlAllocateObject(pool, sizeof(Object))) Object;
}

template <typename Object>
void DeleteObject(Object* object) noexcept {
  object->~Object();
  TEVLightXmlFreeObject(object);
}

// The same for the many objects of a tree that goes: the strings too go through the batch.
void DeleteAttribute(TEVLightXmlAttributeEntry* entry, TEVLightXmlReleaseBatch& batch) noexcept {
  TEVUnicodeStringAccess::Release(entry->value, batch);
  TEVUnicodeStringAccess::Release(entry->name, batch);
  entry->~TEVLightXmlAttributeEntry();
  batch.FreeObject(entry);
}

void DeleteChildEntry(TEVLightXmlChildEntry* entry, TEVLightXmlReleaseBatch& batch) noexcept {
  entry->~TEVLightXmlChildEntry();
  batch.FreeObject(entry);
}

struct TEVLightXmlAttributeDeleter {
  void operator()(TEVLightXmlAttributeEntry* entry) const noexcept { DeleteObject(entry); }
};

static_assert(sizeof(TEVLightXmlElementData) % 8 == 0, "records are carved in 8-byte steps");

// A record keeps where its room came from in a field of its own rather than in a word in front.
TEVLightXmlElementData* NewRecord(TEVLightXmlPool* pool = nullptr) {
  uint32_t offset = kTEVLightXmlNotCarved;
  void* memory = pool != nullptr ? pool->Carve(sizeof(TEVLightXmlElementData), offset)
                                 : ::operator new(sizeof(TEVLightXmlElementData));
  TEVLightXmlElementData* record = new (memory) TEVLightXmlElementData;
  record->poolOffset = offset;
  record->refCount = 1;
  record->firstChild = nullptr;
  record->lastChild = nullptr;
  record->firstAttribute = nullptr;
  return record;
}

void DeleteRecord(TEVLightXmlElementData* record, TEVLightXmlReleaseBatch& batch) noexcept {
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

void DestroyRecord(TEVLightXmlElementData* record);

// Drops one reference; the last one destroys the record and all that only it kept alive.
inline void ReleaseRecord(TEVLightXmlElementData* record) {
  if (record != nullptr && --record->refCount == 0)
    DestroyRecord(record);
}

void FreeAttributes(TEVLightXmlElementData* record, TEVLightXmlReleaseBatch& batch) {
  TEVLightXmlAttributeEntry* entry = record->firstAttribute;
  record->firstAttribute = nullptr;
  while (entry != nullptr) {
    TEVLightXmlAttributeEntry* next = entry->next;
    DeleteAttribute(entry, batch);
    entry = next;
  }
}

// Destroys a record whose count reached 0, and every record that only it kept alive. Children
// go first, depth first, then attributes, value and name, as recursion would do it, but the
// path down is kept in the entries being released: each one's next is no longer needed once
// its owner's cursor (firstChild) has moved past it, so it links the entries whose child is
// being destroyed, innermost first. No stack and no allocation, whatever the depth.
void DestroyRecord(TEVLightXmlElementData* record) {
  TEVLightXmlReleaseBatch batch;
  TEVLightXmlChildEntry* path = nullptr;
  record->refCount = 0;
  for (;;) {
    TEVLightXmlElementData* child = nullptr;
    while (child == nullptr && record->firstChild != nullptr) {
      TEVLightXmlChildEntry* entry = record->firstChild;
      record->firstChild = entry->next;
      child = TEVLightXmlElementAccess::Take(entry->element);
      if (child != nullptr && --child->refCount == 0) {
        entry->next = path;
        path = entry;
      } else {
        child = nullptr;
        DeleteChildEntry(entry, batch);
      }
    }
    if (child != nullptr) {
      record = child;
      continue;
    }
    record->lastChild = nullptr;
    FreeAttributes(record, batch);
    DeleteRecord(record, batch);  // value, then name
    if (path == nullptr)
      return;
    TEVLightXmlChildEntry* entry = path;
    path = entry->next;
    record = entry->owner;
    DeleteChildEntry(entry, batch);
  }
}

}  // namespace

void TEVLightXmlElementAccess::Reset(TEVLightXmlElement& element) {
  TEVLightXmlElementData* former = element.m_data;
  element.m_data = nullptr;
  ReleaseRecord(former);
}

void TEVLightXmlElementAccess::SetName(TEVLightXmlElement& element, const TEVUnicodeString& name,
                                       TEVLightXmlPool* pool) {
  if (element.m_data == nullptr)
    element.m_data = NewRecord(pool);
  element.m_data->name = name;
}

void TEVLightXmlElementAccess::SetAttributeValue(TEVLightXmlElement& element,
                                                 const TEVUnicodeString& name,
                                                 TEVUnicodeString&& value, TEVLightXmlPool* pool) {
  if (element.m_data == nullptr)
    element.m_data = NewRecord(pool);
  TEVLightXmlAttributeEntry** link = &element.m_data->firstAttribute;
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->name == name) {
      (*link)->value = std::move(value);
      return;
    }
  }
  TEVLightXmlAttributeEntry* entry = NewObject<TEVLightXmlAttributeEntry>(pool);
  entry->next = nullptr;
  entry->name = name;
  entry->value = std::move(value);
  *link = entry;
}

TEVLightXmlAttributeEntry** TEVLightXmlElementAccess::AttributeAppendLink(
    TEVLightXmlElement& element, TEVLightXmlPool* pool) {
  if (element.m_data == nullptr)
    element.m_data = NewRecord(pool);
  TEVLightXmlAttributeEntry** link = &element.m_data->firstAttribute;
  while (*link != nullptr) link = &(*link)->next;
  return link;
}

TEVLightXmlAttributeEntry* TEVLightXmlElementAccess::AppendAttribute(
    TEVLightXmlAttributeEntry** link, const TEVUnicodeString& name, TEVUnicodeString&& value,
    TEVLightXmlPool* pool) {
  TEVLightXmlAttributeEntry* entry = NewObject<TEVLightXmlAttributeEntry>(pool);
  entry->next = nullptr;
  entry->name = name;
  entry->value = std::move(value);
  *link = entry;
  return entry;
}

void TEVLightXmlElementAccess::SetValue(TEVLightXmlElement& element, TEVUnicodeString&& value,
                                        TEVLightXmlPool* pool) {
  if (element.m_data == nullptr)
    element.m_data = NewRecord(pool);
  element.m_data->value = std::move(value);
}

void TEVLightXmlElementAccess::AddChild(TEVLightXmlElement& parent, const TEVLightXmlElement& child,
                                        TEVLightXmlPool* pool) {
  TEVLightXmlElementData* childData = child.m_data;
  if (&child == &parent || (childData != nullptr && childData == parent.m_data))
    return;
  if (parent.m_data == nullptr)
    parent.m_data = NewRecord(pool);
  TEVLightXmlChildEntry* entry = NewObject<TEVLightXmlChildEntry>(pool);
  entry->next = nullptr;
  entry->element.m_data = childData;
  if (childData != nullptr)
    ++childData->refCount;
  entry->owner = parent.m_data;
  if (parent.m_data->lastChild == nullptr) {
    parent.m_data->firstChild = entry;
  } else {
    *parent.m_data->lastChild = entry;
  }
  parent.m_data->lastChild = &entry->next;
}

TEVLightXmlElement::TEVLightXmlElement(const TEVLightXmlElement& source) noexcept
    : TEVLightXmlElementItf(source), m_data(source.m_data) {
  if (m_data != nullptr)
    ++m_data->refCount;
}

TEVLightXmlElement::~TEVLightXmlElement() { ReleaseRecord(m_data); }

TEVLightXmlElement& TEVLightXmlElement::operator=(const TEVLightXmlElement& source) {
  if (this == &NullElement)
    return *this;
  // Read first: when the source is a handle in a list under our record, Assign may free it.
  TEVLightXmlElementData* sourceData = source.m_data;
  Assign(source);
  if (m_data != sourceData) {
    // Assign refused (NullElement as source) or was overridden: share the record regardless.
    TEVLightXmlElementData* former = m_data;
    m_data = sourceData;
    if (m_data != nullptr)
      ++m_data->refCount;
    ReleaseRecord(former);
  }
  return *this;
}

TEVLightXmlElementItf& TEVLightXmlElement::Assign(const TEVLightXmlElementItf& source) {
  if (&source == &NullElement || this == &NullElement)
    return NullElement;
  TEVLightXmlElementData* former = m_data;
  m_data = DataOf(source);
  // The new reference is taken before the old one goes, so assigning a record to itself keeps it.
  if (m_data != nullptr)
    ++m_data->refCount;
  ReleaseRecord(former);
  return *this;
}

int TEVLightXmlElement::AddChild(const TEVLightXmlElementItf& child) {
  if (&child == &NullElement || this == &NullElement)
    return 0;
  TEVLightXmlElementData* childData = DataOf(child);
  // An element that contained itself would never be freed and could not be written. The
  // address test covers an element without data, which would get its record just below.
  if (&child == this || (childData != nullptr && childData == m_data))
    return 0;
  if (m_data == nullptr)
    m_data = NewRecord();
  TEVLightXmlChildEntry* entry = NewObject<TEVLightXmlChildEntry>(nullptr);
  entry->next = nullptr;
  entry->element.Assign(child);
  entry->owner = m_data;
  if (m_data->lastChild == nullptr) {
    m_data->firstChild = entry;
  } else {
    *m_data->lastChild = entry;
  }
  m_data->lastChild = &entry->next;
  return 1;
}

void TEVLightXmlElement::RemoveChild(const TEVLightXmlElementItf& child) {
  if (&child == &NullElement || this == &NullElement)
    return;
  if (m_data == nullptr || m_data->firstChild == nullptr)
    return;
  const TEVLightXmlElementData* key = DataOf(child);
  TEVLightXmlChildEntry** link = &m_data->firstChild;
  while (*link != nullptr && DataOf((*link)->element) != key) link = &(*link)->next;
  TEVLightXmlChildEntry* match = *link;
  if (match == nullptr)
    return;
  *link = match->next;
  if (*link == nullptr)
    m_data->lastChild = link;
  TEVLightXmlElementData* removed = TEVLightXmlElementAccess::Take(match->element);
  DeleteObject(match);
  ReleaseRecord(removed);
}

void* TEVLightXmlElement::GetChildren() const {
  return m_data != nullptr ? m_data->firstChild : nullptr;
}

TEVLightXmlElementItf& TEVLightXmlElement::GetChild(void*& position) const {
  if (m_data == nullptr || m_data->firstChild == nullptr || position == nullptr) {
    position = nullptr;
    return NullElement;
  }
  TEVLightXmlChildEntry* entry = static_cast<TEVLightXmlChildEntry*>(position);
  if (entry->owner != m_data) {
    position = nullptr;
    return NullElement;
  }
  position = entry->next;
  return entry->element;
}

const TEVUnicodeString& TEVLightXmlElement::GetName() const {
  return m_data != nullptr ? m_data->name : EmptyString;
}

int TEVLightXmlElement::SetName(const TEVUnicodeString& name) {
  if (this == &NullElement)
    return 0;
  if (m_data == nullptr)
    m_data = NewRecord();
  m_data->name = name;
  return 1;
}

void* TEVLightXmlElement::GetAttributes() const {
  return m_data != nullptr ? m_data->firstAttribute : nullptr;
}

const TEVUnicodeString& TEVLightXmlElement::GetAttributeName(void*& position) const {
  if (m_data == nullptr || m_data->firstAttribute == nullptr || position == nullptr) {
    position = nullptr;
    return EmptyString;
  }
  // Only entries found in the list are followed, so a stale position just ends the iteration.
  for (TEVLightXmlAttributeEntry* entry = m_data->firstAttribute; entry != nullptr;
       entry = entry->next) {
    if (entry == position) {
      position = entry->next;
      return entry->name;
    }
  }
  position = nullptr;
  return EmptyString;
}

const TEVUnicodeString& TEVLightXmlElement::GetAttributeValue(const TEVUnicodeString& name) const {
  return TEVLightXmlElement::GetAttributeValue(name, EmptyString);
}

const TEVUnicodeString& TEVLightXmlElement::GetAttributeValue(
    const TEVUnicodeString& name, const TEVUnicodeString& defaultValue) const {
  if (m_data == nullptr)
    return defaultValue;
  for (TEVLightXmlAttributeEntry* entry = m_data->firstAttribute; entry != nullptr;
       entry = entry->next) {
    if (entry->name == name)
      return entry->value;
  }
  return defaultValue;
}

int TEVLightXmlElement::SetAttributeValue(const TEVUnicodeString& name,
                                          const TEVUnicodeString& value) {
  if (this == &NullElement)
    return 0;
  if (m_data == nullptr)
    m_data = NewRecord();
  TEVLightXmlAttributeEntry** link = &m_data->firstAttribute;
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->name == name) {
      (*link)->value = value;
      return (*link)->value == value ? 1 : 0;
    }
  }
  std::unique_ptr<TEVLightXmlAttributeEntry, TEVLightXmlAttributeDeleter> entry(
      NewObject<TEVLightXmlAttributeEntry>(nullptr));
  entry->next = nullptr;
  entry->name = name;
  entry->value = value;
  if (entry->value != value)
    return 0;
  *link = entry.release();
  return 1;
}

void TEVLightXmlElement::RemoveAttribute(const TEVUnicodeString& name) {
  if (this == &NullElement || m_data == nullptr)
    return;
  for (TEVLightXmlAttributeEntry** link = &m_data->firstAttribute; *link != nullptr;
       link = &(*link)->next) {
    TEVLightXmlAttributeEntry* entry = *link;
    if (entry->name == name) {
      *link = entry->next;
      DeleteObject(entry);
      return;
    }
  }
}

const TEVUnicodeString& TEVLightXmlElement::GetValue() const {
  return m_data != nullptr ? m_data->value : EmptyString;
}

int TEVLightXmlElement::SetValue(const TEVUnicodeString& value) {
  if (this == &NullElement)
    return 0;
  if (m_data == nullptr)
    m_data = NewRecord();
  m_data->value = value;
  return m_data->value == value ? 1 : 0;
}

void TEVLightXmlElement::Reset() {
  TEVLightXmlElementData* former = m_data;
  m_data = nullptr;
  ReleaseRecord(former);
}

TEVLightXmlElementItf* TEVLightXmlElementFactory::CreateElement() const {
  return new TEVLightXmlElement;
}
