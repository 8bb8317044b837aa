#include "parser/TEVLightXmlTag.h"

#include <utility>

#include "parser/TEVLightXmlAttributeScan.h"
#include "parser/TEVLightXmlDecode.h"
#include "parser/TEVLightXmlTagAttributes.h"
#include "parser/TEVLightXmlUnitScan.h"
#include "platform/TEVUnicodeStringAccess.h"

TEVLightXmlTagResult ProcessTag(TEVLightXmlNameTable* table, const UCChar* tag, int length,
                                TEVLightXmlElementStack* stack, const TEVLightXmlElementFactory&,
                                const TEVLightXmlObservedTag* observed,
                                const TEVLightXmlQuotedParts* quoted) {
  TEVLightXmlTreeBuilder& builder = *stack;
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
      observed->observer->EndTag(observed->offset, tag, length, builder.Current());
    // With no element open there is nothing to close.
    if (builder.Depth() > 0)
      builder.Close();
    return TEVLightXmlTagResult::kDone;
  }

  // A top-level start tag resets slot 0, and with it any top-level element read before. Slot
  // 0 is there from the start, so the opening below cannot fail.
  if (observed != nullptr && builder.Depth() == 0) {
    TEVLightXmlElementItf& former = builder.Slot(0);
    if (former.GetName().GetLengthInChar() != 0 || former.GetChildren() != nullptr ||
        former.GetAttributes() != nullptr) {
      observed->observer->TopLevelReplaced(observed->offset, former);
    }
  }
  if (builder.Open() == nullptr)
    return TEVLightXmlTagResult::kNoElement;

  const bool empty = length > 0 && tag[length - 1] == u'/';
  const int end = empty ? length - 1 : length;
  const int nameLength = static_cast<int>(FindWhiteSpace(tag, tag + end) - tag);
  if (nameLength < end) {
    TEVLightXmlAttributeScan scan(tag, nameLength + 1, end, quoted);
    TEVLightXmlAttributeSpan span;
    TEVLightXmlPool* const pool = builder.ValuePool();
    TEVLightXmlTagAttributes attributes(builder.Own(), pool);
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
      builder.SetAttribute(attributes, name, std::move(value));
    }
  }
  const TEVUnicodeString& name = InternName(table, tag, nameLength, NameHash(tag, nameLength));
  builder.SetName(name);
  if (observed != nullptr)
    observed->observer->StartTag(observed->offset, tag, length, nameLength, end, name,
                                 builder.Depth() - 1);
  if (empty)
    builder.Close();
  return TEVLightXmlTagResult::kDone;
}
