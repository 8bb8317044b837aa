/*
 * Feeds the whole document to expat and turns the outcome into a result and at most one finding.
 * Success and ordinary errors both count as checked, whereas an unknown encoding does not. The
 * start handler sets hasRoot during the feed, so it can be true for a document that fails further
 * on.
 */
#include "check/TEVLightXmlCheckXml.h"

#include <expat.h>

#include <string>

#include "check/TEVLightXmlCheckQuote.h"
#include "xml/TEVLightXmlExpat.h"

namespace {

// Only whether a root element came is asked; the handler removes itself at once, so the
// reader's pass costs no call per element.
void XMLCALL RootStarted(void* data, const XML_Char*, const XML_Char**) {
  // The handler needs the parser to unhook itself, so it gets that as its argument and reaches the
  // result through the user data.
  XML_Parser parser = static_cast<XML_Parser>(data);
  TEVLightXmlXmlResult* result = static_cast<TEVLightXmlXmlResult*>(XML_GetUserData(parser));
  result->hasRoot = true;
  XML_SetStartElementHandler(parser, nullptr);
}

}  // namespace

TEVLightXmlXmlResult CheckXml(const unsigned char* bytes, size_t length,
                              TEVLightXmlFindingList& findings) {
  TEVLightXmlXmlResult result;
  TEVLightXmlExpatParser owner;
  XML_Parser parser = owner.Start(nullptr);
  // The handler receives the parser; its user data is the result.
  XML_SetUserData(parser, &result);
  XML_UseParserAsHandlerArg(parser);
  XML_SetStartElementHandler(parser, RootStarted);

  if (TEVLightXmlExpatFeedAll(parser, bytes, length) == XML_STATUS_OK) {
    result.checked = true;
    result.wellFormed = true;
    return result;
  }
  TEVLightXmlExpatFailure failure;
  failure.code = XML_GetErrorCode(parser);
  // Running out of memory says nothing about the document, so it becomes an exception and not a
  // finding.
  if (failure.code == XML_ERROR_NO_MEMORY)
    throw std::bad_alloc();
  const long long at = static_cast<long long>(XML_GetCurrentByteIndex(parser));
  // Expat gives -1 when it has no position; the failure is then placed at the end of the document.
  failure.offset = at < 0 ? length : static_cast<uint64_t>(at);
  if (failure.code == XML_ERROR_UNKNOWN_ENCODING) {
    findings.AddAtByte(kTEVLightXmlCheckNotChecked, static_cast<long long>(failure.offset),
                       "encoding unknown to the XML check: the document is not checked as XML");
    return result;
  }
  result.checked = true;
  TEVLightXmlExpatFindContext(bytes, length, failure);
  const TEVLightXmlExpatMessage message = TEVLightXmlDescribeExpatFailure(failure);
  findings.AddAtByte(kTEVLightXmlCheckXmlError, static_cast<long long>(message.offset),
                     "not well-formed XML: " + TEVLightXmlShowText(message.text));
  return result;
}
