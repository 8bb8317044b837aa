/*
 * Turns the text of one tag, found by the parse's scan, into calls on the tree builder. The first
 * unit decides the path: markup is passed over, an end tag closes the innermost element, and
 * anything else opens one. For a start tag the order is fixed: open the slot, set attributes, set
 * the name, then close it if the tag was an empty-element one. Names go through the parse's shared
 * name table, and an active observer hears of the steps.
 */
#include "parser/TEVLightXmlTag.h"

#include <utility>

#include "parser/TEVLightXmlAttributeScan.h"
#include "parser/TEVLightXmlDecode.h"
#include "parser/TEVLightXmlTagAttributes.h"
#include "parser/TEVLightXmlUnitScan.h"
#include "platform/TEVUnicodeStringAccess.h"

namespace TEVLightXmlInternal {

namespace {

// '?' and '!' markup, passed over; a comment not closed by "--" yet asks for more.
template <class Observer>
TEVLightXmlTagResult PassMarkup(const UCChar* tag, int length, const Observer& observer,
                                long long offset) {
  // From five units on, the closing dashes cannot be the opening ones: "!----" is complete,
  // "!--a-" is not. The length test also comes before the reads of tag[1] and tag[2].
  if (tag[0] == u'!' && length >= 5 && tag[1] == u'-' && tag[2] == u'-' &&
      (tag[length - 2] != u'-' || tag[length - 1] != u'-')) {
    // Returned before the observer is told, so a comment holding a '>' is reported once, with its
    // whole text.
    return TEVLightXmlTagResult::kUnfinishedComment;
  }
  if constexpr (Observer::kActive)
    observer.Get()->Markup(offset, tag, length);
  return TEVLightXmlTagResult::kDone;
}

template <class Builder, class Observer>
TEVLightXmlTagResult CloseElement(const UCChar* tag, int length, Builder& builder,
                                  const Observer& observer, long long offset) {
  // Told before Close, while Current() is still the element this tag closes.
  if constexpr (Observer::kActive)
    observer.Get()->EndTag(offset, tag, length, builder.Current());
  // With no element open there is nothing to close.
  if (builder.Depth() > 0)
    builder.Close();
  return TEVLightXmlTagResult::kDone;
}

// A top-level start tag resets slot 0, and with it any top-level element read before.
template <class Builder, class Observer>
void ObserveTopLevel(Builder& builder, const Observer& observer, long long offset) {
  if constexpr (Observer::kActive) {
    if (builder.Depth() != 0)
      return;
    TEVLightXmlElementItf& former = builder.Slot(0);
    if (former.GetName().GetLengthInChar() != 0 || former.GetChildren() != nullptr ||
        former.GetAttributes() != nullptr) {
      observer.Get()->TopLevelReplaced(offset, former);
    }
  }
}

// The attributes in tag[begin, end) of the start tag just opened.
template <class Builder, class Observer>
__attribute__((always_inline)) inline void SetAttributes(TEVLightXmlNameTable* table,
                                                         const UCChar* tag, int begin, int end,
                                                         Builder& builder, const Observer& observer,
                                                         long long offset,
                                                         const TEVLightXmlQuotedParts* quoted) {
  TEVLightXmlAttributeScan scan(tag, begin, end, quoted);
  TEVLightXmlAttributeSpan span;
  TEVLightXmlPool* const pool = builder.ValuePool();
  // Its destructor drops any attribute index when this function returns, before the element is
  // named or closed.
  TEVLightXmlTagAttributes attributes(builder.Own(), pool);
  while (scan.Next(span)) {
    // An empty value sets nothing and its name is not interned, so in a="1" a="" the value "1"
    // stays.
    if (span.valueLength == 0) {
      if constexpr (Observer::kActive)
        observer.Get()->Attribute(offset, tag, span, EmptyString, false);
      continue;
    }
    TEVUnicodeString value;
    // A value without '&' decodes to itself; the scan has told already.
    if (span.plainValue) {
      TEVUnicodeStringAccess::BuildPooled(pool, value, tag + span.valueStart, span.valueLength);
    } else {
      DecodeAttributeValue(tag + span.valueStart, span.valueLength, value);
    }
    const TEVLightXmlNameEntry& name =
        InternNameEntry(table, tag + span.nameStart, span.nameLength);
    if constexpr (Observer::kActive)
      observer.Get()->Attribute(offset, tag, span, name.decodedName, true);
    builder.SetAttribute(attributes, name, std::move(value));
  }
}

}  // namespace

template <class Builder, class Observer>
TEVLightXmlTagResult ProcessTag(TEVLightXmlNameTable* table, const UCChar* tag, int length,
                                Builder& builder, const Observer& observer, long long offset,
                                const TEVLightXmlQuotedParts* quoted) {
  const UCChar first = tag[0];
  if (first == u'?' || first == u'!')
    return PassMarkup(tag, length, observer, offset);
  if (first == u'/')
    return CloseElement(tag, length, builder, observer, offset);

  ObserveTopLevel(builder, observer, offset);
  // Null stops the parse, as there is no element to fill.
  if (builder.Open() == nullptr)
    return TEVLightXmlTagResult::kNoElement;
  // The length test keeps "<>" from reading before the tag; that tag opens an element with an
  // empty name.
  const bool empty = length > 0 && tag[length - 1] == u'/';
  const int end = empty ? length - 1 : length;
  // For "a b='1'/" length is 8, end 7 and nameLength 1, so the attributes lie in tag[2, 7).
  // Without white space nameLength equals end and no attributes are scanned.
  const int nameLength = static_cast<int>(FindWhiteSpace(tag, tag + end) - tag);
  if (nameLength < end)
    SetAttributes(table, tag, nameLength + 1, end, builder, observer, offset, quoted);
  const TEVUnicodeString& name = InternName(table, tag, nameLength);
  builder.SetName(name);
  if constexpr (Observer::kActive) {
    // Must precede the Close below, since Depth() - 1 is this element's slot only while it is
    // open.
    observer.Get()->StartTag(offset, tag, length, nameLength, end, name, builder.Depth() - 1);
  }
  if (empty)
    builder.Close();
  return TEVLightXmlTagResult::kDone;
}

// The template bodies are visible only here, so a new Builder and Observer pair must join the
// header's list to link.
TEVLIGHTXML_PROCESS_TAG_FORMS(TEVLIGHTXML_PROCESS_TAG_FORM)
}  // namespace TEVLightXmlInternal
