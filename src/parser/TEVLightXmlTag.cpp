#include "parser/TEVLightXmlTag.h"

#include <limits.h>

#include <new>
#include <utility>
#include <vector>

#include "parser/TEVLightXmlAttributeScan.h"
#include "parser/TEVLightXmlDecode.h"
#include "parser/TEVLightXmlTagAttributes.h"
#include "parser/TEVLightXmlUnitScan.h"
#include "platform/TEVUnicodeStringAccess.h"
#include "tree/TEVLightXmlRecords.h"

namespace {

using Records = TEVLightXmlRecords;

// Fills slots from..capacity-1 in index order; 0 at the first null from the factory.
int FillSlots(TEVLightXmlElementStack& stack, int from, const TEVLightXmlElementFactory& factory) {
  for (int slot = from; slot < stack.capacity; ++slot) {
    stack.items[slot] = factory.CreateElement();
    if (stack.items[slot] == nullptr)
      return 0;
  }
  return 1;
}

// Doubles the slots. The new array is the stack's before the new slots are made, so that the
// stack deletes whatever was made when the factory throws.
int GrowElementStack(TEVLightXmlElementStack& stack, const TEVLightXmlElementFactory& factory) {
  if (stack.capacity > INT_MAX / 2)
    throw std::bad_alloc();
  int oldCapacity = stack.capacity;
  int newCapacity = oldCapacity * 2;
  TEVLightXmlElementItf** items = new TEVLightXmlElementItf*[newCapacity]();
  for (int slot = 0; slot < oldCapacity; ++slot) items[slot] = stack.items[slot];
  if (stack.items != stack.firstItems)
    delete[] stack.items;
  stack.items = items;
  stack.capacity = newCapacity;
  return FillSlots(stack, oldCapacity, factory);
}

// Closes the innermost open element and adds it to its parent, if it has one.
inline void CloseElement(TEVLightXmlElementStack& stack) {
  if (stack.top > 0) {
    TEVLightXmlElementItf& parent = *stack.items[stack.top - 1];
    TEVLightXmlElementItf& child = *stack.items[stack.top];
    TEVLightXmlElement* ownParent = Records::AsOwnElement(parent);
    TEVLightXmlElement* ownChild = Records::AsOwnElement(child);
    if (ownParent != nullptr && ownChild != nullptr) {
      Records::AddChild(*ownParent, *ownChild, stack.pool);
    } else {
      parent.AddChild(child);
    }
  }
  --stack.top;
}

}  // namespace

TEVLightXmlElementStack::~TEVLightXmlElementStack() {
  for (int slot = 0; slot < capacity; ++slot) {
    // A slot of the stack's own goes with the stack, right after this.
    if (slot >= kTEVLightXmlFirstSlots || items[slot] != &firstSlots[slot])
      delete items[slot];
  }
  if (items != firstItems)
    delete[] items;
}

int FillElementStack(TEVLightXmlElementStack& stack, const TEVLightXmlElementFactory& factory) {
  for (TEVLightXmlElementItf*& item : stack.firstItems) item = nullptr;
  stack.items = stack.firstItems;
  stack.capacity = kTEVLightXmlFirstSlots;
  stack.top = -1;
  // The library's own factory, not one derived from it, would make these very elements on the
  // heap; nothing outside can tell the difference.
  if (&typeid(factory) == &typeid(TEVLightXmlElementFactory)) {
    for (int slot = 0; slot < kTEVLightXmlFirstSlots; ++slot) {
      stack.items[slot] = &stack.firstSlots[slot];
    }
    return 1;
  }
  return FillSlots(stack, 0, factory);
}

TEVLightXmlTagResult ProcessTag(TEVLightXmlNameTable* table, const UCChar* tag, int length,
                                TEVLightXmlElementStack* stack,
                                const TEVLightXmlElementFactory& factory,
                                const TEVLightXmlObservedTag* observed,
                                const TEVLightXmlQuotedParts* quoted) {
  const UCChar first = tag[0];
  if (first == u'?' || first == u'!') {
    TEVLightXmlTagResult result = TEVLightXmlTagResult::kDone;
    if (first == u'!' && length >= 5 && tag[1] == u'-' && tag[2] == u'-' &&
        (tag[length - 2] != u'-' || tag[length - 1] != u'-')) {
      result = TEVLightXmlTagResult::kUnfinishedComment;
    }
    if (observed != nullptr && result == TEVLightXmlTagResult::kDone)
      observed->observer->Markup(observed->offset, tag, length);
    return result;
  }
  if (first == u'/') {
    if (observed != nullptr)
      observed->observer->EndTag(observed->offset, tag, length,
                                 stack->top >= 0 ? stack->items[stack->top] : nullptr);
    // With no element open there is nothing to close.
    if (stack->top >= 0)
      CloseElement(*stack);
    return TEVLightXmlTagResult::kDone;
  }

  if (stack->top + 1 >= stack->capacity && !GrowElementStack(*stack, factory)) {
    return TEVLightXmlTagResult::kNoElement;
  }
  ++stack->top;
  TEVLightXmlElementItf& element = *stack->items[stack->top];
  TEVLightXmlElement* const own = Records::AsOwnElement(element);
  // A top-level start tag resets slot 0, and with it any top-level element read before.
  if (observed != nullptr && stack->top == 0 &&
      (element.GetName().GetLengthInChar() != 0 || element.GetChildren() != nullptr ||
       element.GetAttributes() != nullptr)) {
    observed->observer->TopLevelReplaced(observed->offset, element);
  }
  if (own != nullptr) {
    Records::Drop(*own);
  } else {
    element.Reset();
  }

  const bool empty = length > 0 && tag[length - 1] == u'/';
  const int end = empty ? length - 1 : length;
  const int nameLength = static_cast<int>(FindWhiteSpace(tag, tag + end) - tag);
  if (nameLength < end) {
    TEVLightXmlAttributeScan scan(tag, nameLength + 1, end, quoted);
    TEVLightXmlAttributeSpan span;
    TEVLightXmlPool* const pool = own != nullptr ? stack->pool : nullptr;
    TEVLightXmlTagAttributes attributes(own, pool);
    while (scan.Next(span)) {
      if (span.valueLength == 0) {
        if (observed != nullptr)
          observed->observer->Attribute(observed->offset, tag, span, EmptyString, false);
        continue;
      }
      TEVUnicodeString value;
      // A value without '&' decodes to itself; the scan has told already.
      if (span.plainValue) {
        TEVUnicodeStringAccess::BuildPooled(pool, value, tag + span.valueStart, span.valueLength);
      } else {
        DecodeAttributeValue(tag + span.valueStart, span.valueLength, value);
      }
      const TEVUnicodeString& name =
          InternName(table, tag + span.nameStart, span.nameLength, span.nameHash);
      if (observed != nullptr)
        observed->observer->Attribute(observed->offset, tag, span, name, true);
      if (own != nullptr) {
        attributes.Set(name, std::move(value));
      } else {
        element.SetAttributeValue(name, value);
      }
    }
  }
  const TEVUnicodeString& name = InternName(table, tag, nameLength, NameHash(tag, nameLength));
  if (own != nullptr) {
    Records::SetName(Records::Ensure(*own, stack->pool), name);
  } else {
    element.SetName(name);
  }
  if (observed != nullptr)
    observed->observer->StartTag(observed->offset, tag, length, nameLength, end, name, stack->top);
  if (empty)
    CloseElement(*stack);
  return TEVLightXmlTagResult::kDone;
}
