#ifndef TEVLIGHTXML_PARSER_TAG_H
#define TEVLIGHTXML_PARSER_TAG_H

#include <typeinfo>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlNameTable.h"

// The reusable slot elements of one parse: slots 0 to top hold the open elements, outermost
// first. A slot above top keeps the element it last held. The stack owns the slot elements and
// deletes them, through the interface, with itself.
struct TEVLightXmlElementStack {
  int top;
  int capacity;
  TEVLightXmlElementItf** items;

  TEVLightXmlElementStack() noexcept : top(-1), capacity(0), items(nullptr) {}
  TEVLightXmlElementStack(const TEVLightXmlElementStack&) = delete;
  TEVLightXmlElementStack& operator=(const TEVLightXmlElementStack&) = delete;
  // Deletes the slot elements in index order, passing over empty slots, then the array.
  ~TEVLightXmlElementStack();
};

// The element itself when it is the library's own TEVLightXmlElement, no class derived from it
// (whose operations may differ) and not NullElement; otherwise null. The type is compared by
// the address of its one type_info, emitted with the class's key function in this library,
// which also keeps type_info's operators out of the library's exports.
inline TEVLightXmlElement* OwnElement(TEVLightXmlElementItf& element) {
  if (&typeid(element) != &typeid(TEVLightXmlElement) || &element == &NullElement)
    return nullptr;
  return static_cast<TEVLightXmlElement*>(&element);
}

// Slots a stack starts with.
const int kTEVLightXmlFirstSlots = 20;

// Gives an empty stack its first slots, filled in index order by the factory. 1 on success; 0
// when the factory returned null (the slots made so far stay with the stack). Throws
// std::bad_alloc.
int FillElementStack(TEVLightXmlElementStack& stack, const TEVLightXmlElementFactory& factory);

// Results of ProcessTag.
enum class TEVLightXmlTagResult {
  kUnfinishedComment,
  kDone,
  kNoElement,  // the factory returned null for a new slot
};

// Interprets the text of one tag, tag[0, length), read in place; tag[length] is its closing '>'
// and is read when length is 0. '?' and '!' markup is passed over, except that a comment whose
// text does not end in "--" yet gives kUnfinishedComment. An end tag closes the
// innermost open element, whatever its name; a start tag fills the next slot with its attributes
// and name, and closes it again when it ends in '/'. A closed element is added to the element
// below it. Throws std::bad_alloc.
TEVLightXmlTagResult ProcessTag(TEVLightXmlNameTable* table, const UCChar* tag, int length,
                                TEVLightXmlElementStack* stack,
                                const TEVLightXmlElementFactory& factory);

#endif  // TEVLIGHTXML_PARSER_TAG_H
