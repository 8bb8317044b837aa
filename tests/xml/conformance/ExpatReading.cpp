#include "xml/conformance/ExpatReading.h"

#include <expat.h>
#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Builder {
  std::string_view bytes;
  XmlReading* reading;
  XML_Parser parser;
  std::vector<TEVLightXmlElement> open;
  std::string text;
  bool rootSeen = false;
  long long doctypeStart = -1;
  // Comments and processing instructions of the internal subset belong to its text.
  bool inDoctype = false;
  std::string declaredEncoding;

  // A text run ends at every other event.
  void EndTextRun() {
    if (!text.empty() && !open.empty())
      AppendTextRun(open.back(), text);
    text.clear();
  }

  void AddOutside(const TEVLightXmlElement& node) {
    if (open.empty())
      (rootSeen ? reading->info.epilog : reading->info.prolog).push_back(node);
    else
      open.back().AddChild(node);
  }
};

Builder& Of(void* data) { return *static_cast<Builder*>(data); }

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
  Builder& b = Of(data);
  b.EndTextRun();
  TEVLightXmlElement element;
  element.SetName(Utf8(name));
  for (const XML_Char** a = attributes; *a != nullptr; a += 2)
    element.SetAttributeValue(Utf8(a[0]), Utf8(a[1]));
  if (b.open.empty()) {
    b.reading->root = element;
    b.rootSeen = true;
  } else {
    b.open.back().AddChild(element);
  }
  b.open.push_back(element);
}

void XMLCALL EndElement(void* data, const XML_Char*) {
  Builder& b = Of(data);
  b.EndTextRun();
  b.open.pop_back();
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
  Of(data).text.append(text, static_cast<size_t>(length));
}

void XMLCALL Comment(void* data, const XML_Char* text) {
  Builder& b = Of(data);
  if (b.inDoctype)
    return;
  b.EndTextRun();
  b.AddOutside(MakeNode(kTEVLightXmlCommentName, text));
}

void XMLCALL ProcessingInstruction(void* data, const XML_Char* target, const XML_Char* pi) {
  Builder& b = Of(data);
  if (b.inDoctype)
    return;
  b.EndTextRun();
  b.AddOutside(MakeNode(kTEVLightXmlPiName, pi, target));
}

void XMLCALL SkippedEntity(void* data, const XML_Char* name, int parameterEntity) {
  Builder& b = Of(data);
  if (parameterEntity || b.open.empty())
    return;
  b.EndTextRun();
  b.open.back().AddChild(MakeNode(kTEVLightXmlRefName, name));
}

void XMLCALL XmlDeclaration(void* data, const XML_Char* version, const XML_Char* encoding,
                            int standalone) {
  Builder& b = Of(data);
  // expat reports a text declaration the same way; only the document's own counts.
  if (version == nullptr)
    return;
  TEVLightXmlDeclaration& declaration = b.reading->info.declaration;
  declaration.present = true;
  declaration.version = version;
  declaration.encoding = encoding != nullptr ? encoding : "";
  declaration.standalone = standalone;
  b.declaredEncoding = declaration.encoding;
}

// ASCII text in the byte layout of the document: UTF-16 of either order, or one byte each.
std::string InLayout(std::string_view ascii, std::string_view all) {
  const bool little =
      all.size() >= 2 &&
      ((static_cast<unsigned char>(all[0]) == 0xFF && static_cast<unsigned char>(all[1]) == 0xFE) ||
       (all[0] == '<' && all[1] == '\0'));
  const bool big =
      all.size() >= 2 &&
      ((static_cast<unsigned char>(all[0]) == 0xFE && static_cast<unsigned char>(all[1]) == 0xFF) ||
       (all[0] == '\0' && all[1] == '<'));
  std::string out;
  for (char c : ascii) {
    if (big)
      out += '\0';
    out += c;
    if (little)
      out += '\0';
  }
  return out;
}

void XMLCALL StartDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  Builder& b = Of(data);
  b.inDoctype = true;
  // expat reports the declaration once it has read the name and the identifiers.
  long long at = XML_GetCurrentByteIndex(b.parser);
  if (at < 0 || static_cast<size_t>(at) > b.bytes.size())
    return;
  size_t start = b.bytes.substr(0, static_cast<size_t>(at)).rfind(InLayout("<!DOCTYPE", b.bytes));
  if (start != std::string_view::npos)
    b.doctypeStart = static_cast<long long>(start);
}

// The bytes of the declaration as written, in UTF-8: converted by iconv when the document is in
// another encoding.
std::string ToUtf8(std::string_view bytes, std::string_view all, const std::string& declared) {
  std::string from = declared.empty() ? "UTF-8" : declared;
  if (all.size() >= 2 && static_cast<unsigned char>(all[0]) == 0xFF &&
      static_cast<unsigned char>(all[1]) == 0xFE)
    from = "UTF-16LE";
  else if (all.size() >= 2 && static_cast<unsigned char>(all[0]) == 0xFE &&
           static_cast<unsigned char>(all[1]) == 0xFF)
    from = "UTF-16BE";
  iconv_t converter = iconv_open("UTF-8", from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::string();
  std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);
  std::string in(bytes);
  std::string out(in.size() * 4 + 4, '\0');
  char* inPointer = in.data();
  size_t inLeft = in.size();
  char* outPointer = out.data();
  size_t outLeft = out.size();
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1))
    return std::string();
  out.resize(out.size() - outLeft);
  return out;
}

void XMLCALL EndDoctype(void* data) {
  Builder& b = Of(data);
  b.inDoctype = false;
  long long end = XML_GetCurrentByteIndex(b.parser) + XML_GetCurrentByteCount(b.parser);
  std::string written;
  if (b.doctypeStart >= 0 && end > b.doctypeStart && static_cast<size_t>(end) <= b.bytes.size())
    written = ToUtf8(b.bytes.substr(static_cast<size_t>(b.doctypeStart),
                                    static_cast<size_t>(end - b.doctypeStart)),
                     b.bytes, b.declaredEncoding);
  b.reading->info.prolog.push_back(MakeNode(kTEVLightXmlDoctypeName, written));
}

}  // namespace

XmlReading ReadWithExpat(std::string_view bytes) {
  XmlReading reading;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  if (!parser)
    throw std::bad_alloc();
  Builder builder{bytes, &reading, parser.get(), {}, {}, false, -1, false, {}};
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), StartElement, EndElement);
  XML_SetCharacterDataHandler(parser.get(), CharacterData);
  XML_SetCommentHandler(parser.get(), Comment);
  XML_SetProcessingInstructionHandler(parser.get(), ProcessingInstruction);
  XML_SetSkippedEntityHandler(parser.get(), SkippedEntity);
  XML_SetXmlDeclHandler(parser.get(), XmlDeclaration);
  XML_SetDoctypeDeclHandler(parser.get(), StartDoctype, EndDoctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  if (XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), 1) ==
      XML_STATUS_ERROR) {
    XmlReading refused;
    refused.line = XML_GetCurrentLineNumber(parser.get());
    refused.column = XML_GetCurrentColumnNumber(parser.get()) + 1;
    refused.message = XML_ErrorString(XML_GetErrorCode(parser.get()));
    return refused;
  }
  reading.accepted = true;
  return reading;
}
