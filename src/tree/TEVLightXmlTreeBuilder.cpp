#include "tree/TEVLightXmlTreeBuilder.h"

#include <limits.h>

#include <new>
#include <typeinfo>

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

TEVLightXmlTreeBuilder::~TEVLightXmlTreeBuilder() {
  for (int slot = 0; slot < capacity; ++slot) {
    // A slot of the builder's own goes with the builder, right after this.
    if (slot >= kTEVLightXmlFirstSlots || items[slot] != &firstSlots[slot])
      delete items[slot];
  }
  if (items != firstItems)
    delete[] items;
}

int TEVLightXmlTreeBuilder::Start(const TEVLightXmlElementFactory& factory,
                                  TEVLightXmlPool* buildPool) {
  for (TEVLightXmlElementItf*& item : firstItems) item = nullptr;
  items = firstItems;
  capacity = kTEVLightXmlFirstSlots;
  top = -1;
  pool = buildPool;
  m_factory = &factory;
  m_own = nullptr;
  m_attributeEnd = nullptr;
  // The library's own factory, not one derived from it, would make these very elements on the
  // heap; nothing outside can tell the difference.
  if (&typeid(factory) == &typeid(TEVLightXmlElementFactory)) {
    for (int slot = 0; slot < kTEVLightXmlFirstSlots; ++slot) items[slot] = &firstSlots[slot];
    return 1;
  }
  return FillSlots(items, 0, capacity, factory);
}

// The new array is the builder's before the new slots are made, so that the builder deletes
// whatever was made when the factory throws.
int TEVLightXmlTreeBuilder::Grow() {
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
  return FillSlots(items, oldCapacity, capacity, *m_factory);
}
