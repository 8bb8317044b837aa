#include "tree/TEVLightXmlTreeBuilder.h"

#include <limits.h>

#include <new>
#include <typeinfo>

namespace TEVLightXmlInternal {

namespace {

// Fills slots from..capacity-1 in index order; 0 at the first null from the factory.
int FillSlots(TEVLightXmlElementItf** items, int from, int capacity,
              const TEVLightXmlElementFactory& factory) {
  for (int slot = from; slot < capacity; ++slot) {
    items[slot] = factory.CreateElement();
    if (items[slot] == nullptr)
      return 0;
  }
  return 1;
}

}  // namespace

TEVLightXmlTreeSlots::~TEVLightXmlTreeSlots() {
  const int made = m_made < capacity ? m_made : capacity;
  for (int slot = 0; slot < made; ++slot) {
    // A slot of the builder's own goes with the builder.
    if (slot < kTEVLightXmlFirstSlots && items[slot] == OwnSlot(slot)) {
      OwnSlot(slot)->~TEVLightXmlElement();
    } else {
      delete items[slot];
    }
  }
  if (items != firstItems)
    delete[] items;
}

bool TEVLightXmlTreeSlots::IsLibraryFactory(const TEVLightXmlElementFactory& factory) noexcept {
  return TEVLightXmlRecords::SameType(typeid(factory), typeid(TEVLightXmlElementFactory));
}

int TEVLightXmlTreeSlots::Start(const TEVLightXmlElementFactory& factory,
                                TEVLightXmlPool* buildPool) {
  for (TEVLightXmlElementItf*& item : firstItems) item = nullptr;
  items = firstItems;
  capacity = kTEVLightXmlFirstSlots;
  top = -1;
  pool = buildPool;
  m_factory = &factory;
  m_own = nullptr;
  m_attributeEnd = nullptr;
  if (IsLibraryFactory(factory)) {
    for (int slot = 0; slot < kTEVLightXmlFirstSlots; ++slot) items[slot] = OwnSlot(slot);
    m_made = 0;
    return 1;
  }
  // Counted as made from the start, so that the destructor deletes what the factory gave.
  m_made = INT_MAX;
  return FillSlots(items, 0, capacity, factory);
}

void TEVLightXmlTreeSlots::MakeOwnSlots(int count) noexcept {
  for (; m_made < count; ++m_made) new (OwnSlot(m_made)) TEVLightXmlElement;
}

// The new array is the builder's before the new slots are made, so that the builder deletes
// whatever was made when the factory throws.
int TEVLightXmlTreeSlots::Grow() {
  if (capacity > INT_MAX / 2)
    throw std::bad_alloc();
  const int oldCapacity = capacity;
  const int newCapacity = oldCapacity * 2;
  TEVLightXmlElementItf** newItems = new TEVLightXmlElementItf*[newCapacity]();
  for (int slot = 0; slot < oldCapacity; ++slot) newItems[slot] = items[slot];
  if (items != firstItems)
    delete[] items;
  items = newItems;
  capacity = newCapacity;
  // The builder's own slots are all made by now: the last of them was open.
  if (m_made < capacity)
    m_made = INT_MAX;
  return FillSlots(items, oldCapacity, capacity, *m_factory);
}
}  // namespace TEVLightXmlInternal
