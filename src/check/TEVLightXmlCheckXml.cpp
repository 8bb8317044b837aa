#include "check/TEVLightXmlCheckXml.h"

#include <expat.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

namespace {

// Bytes given to the reader per call. The reader copies what it is given into a buffer of its
// own; pieces of this size keep that buffer small and in the cache.
const size_t kPiece = size_t{1} << 16;

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Only whether a root element came is asked; the handler removes itself at once, so the
// reader's pass costs no call per element.
void XMLCALL RootStarted(void* data, const XML_Char*, const XML_Char**) {
  XML_Parser parser = static_cast<XML_Parser>(data);
  TEVLightXmlXmlResult* result = static_cast<TEVLightXmlXmlResult*>(XML_GetUserData(parser));
  result->hasRoot = true;
  XML_SetStartElementHandler(parser, nullptr);
}

}  // namespace

TEVLightXmlXmlResult CheckXml(const unsigned char* bytes, size_t length,
                              TEVLightXmlFindingList& findings) {
  TEVLightXmlXmlResult result;
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
  if (!parser)
    throw std::bad_alloc();
  // The handler receives the parser; its user data is the result.
  XML_SetUserData(parser.get(), &result);
  XML_UseParserAsHandlerArg(parser.get());
  XML_SetStartElementHandler(parser.get(), RootStarted);

  size_t done = 0;
  XML_Status status = XML_STATUS_OK;
  do {
    const size_t piece = length - done < kPiece ? length - done : kPiece;
    const bool last = done + piece == length;
    if (piece > 0) {
      void* buffer = XML_GetBuffer(parser.get(), static_cast<int>(piece));
      if (buffer == nullptr)
        throw std::bad_alloc();
      memcpy(buffer, bytes + done, piece);
    }
    status = XML_ParseBuffer(parser.get(), static_cast<int>(piece), last ? 1 : 0);
    done += piece;
  } while (status == XML_STATUS_OK && done < length);

  if (status == XML_STATUS_OK) {
    result.checked = true;
    result.wellFormed = true;
    return result;
  }
  const XML_Error error = XML_GetErrorCode(parser.get());
  if (error == XML_ERROR_NO_MEMORY)
    throw std::bad_alloc();
  const long long at = static_cast<long long>(XML_GetCurrentByteIndex(parser.get()));
  const long long byte = at < 0 ? 0 : at;
  if (error == XML_ERROR_UNKNOWN_ENCODING) {
    findings.AddAtByte(kTEVLightXmlCheckNotChecked, byte,
                       "encoding unknown to the XML check: the document is not checked as XML");
    return result;
  }
  result.checked = true;
  std::string message = std::string("not well-formed XML: ") + XML_ErrorString(error);
  // The reader stops after a bare '&', the commonest of these errors; point at the '&' itself.
  if (error == XML_ERROR_INVALID_TOKEN && byte > 0 && static_cast<size_t>(byte) <= length &&
      bytes[byte - 1] == '&') {
    findings.AddAtByte(kTEVLightXmlCheckXmlError, byte - 1,
                       message + ": a bare '&' (write it as &amp;)");
    return result;
  }
  findings.AddAtByte(kTEVLightXmlCheckXmlError, byte, std::move(message));
  return result;
}
