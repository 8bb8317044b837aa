#ifndef TEVLIGHTXML_PARSER_TAG_H
#define TEVLIGHTXML_PARSER_TAG_H

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlAttributeScan.h"
#include "parser/TEVLightXmlNameTable.h"
#include "parser/TEVLightXmlParseObserver.h"
#include "platform/TEVLightXmlPool.h"

// Slots a stack starts with.
const int kTEVLightXmlFirstSlots = 20;

// The reusable slot elements of one parse: slots 0 to top hold the open elements, outermost
// first. A slot above top keeps the element it last held. The stack owns the slot elements and
// deletes them, through the interface, with itself.
//
// The first slots' pointers live in the stack itself, and so do the first slot elements when
// the factory is the library's own: only a caller's factory can tell how its elements are made,
// and it still gets its CreateElement calls. A parse of a small document then makes no slot
// allocation at all.
struct TEVLightXmlElementStack {
  int top;
  int capacity;
  TEVLightXmlElementItf** items;
  TEVLightXmlElementItf* firstItems[kTEVLightXmlFirstSlots];
  TEVLightXmlElement firstSlots[kTEVLightXmlFirstSlots];
  // Where the records, entries and strings of the library's own elements come from; null:
  // each on its own.
  TEVLightXmlPool* pool;

  TEVLightXmlElementStack() noexcept : top(-1), capacity(0), items(nullptr), pool(nullptr) {}
  TEVLightXmlElementStack(const TEVLightXmlElementStack&) = delete;
  TEVLightXmlElementStack& operator=(const TEVLightXmlElementStack&) = delete;
  // Deletes the slot elements in index order, passing over empty slots, then the array.
  ~TEVLightXmlElementStack();
};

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
// below it. An observer, when given, hears of the tag. quoted, when not null, holds the quoted
// parts of the tag text as the tag scan found them. Throws std::bad_alloc.
TEVLightXmlTagResult ProcessTag(TEVLightXmlNameTable* table, const UCChar* tag, int length,
                                TEVLightXmlElementStack* stack,
                                const TEVLightXmlElementFactory& factory,
                                const TEVLightXmlObservedTag* observed = nullptr,
                                const TEVLightXmlQuotedParts* quoted = nullptr);

#endif  // TEVLIGHTXML_PARSER_TAG_H
