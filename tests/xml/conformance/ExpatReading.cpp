/*
 * Feeds the whole input to expat in one call and turns its callbacks into an XmlReading. The
 * callbacks share one Builder, passed as user data. It keeps a stack of the open elements, the
 * text gathered since the last event and the place of the document type declaration in the bytes.
 * Each structural event first ends the pending text run, so text lands before the node that
 * follows it. When expat refuses the encoding as unknown, the bytes are converted to UTF-8 and
 * parsed a second time.
 */
#include "xml/conformance/ExpatReading.h"

#include <expat.h>

#include "platform/TEVLightXmlConfig.h"
#if TEVLIGHTXML_WINDOWS
#  include "xml/TEVLightXmlConverter.h"
#else
#  include <iconv.h>
#endif

#include <memory>
#include <string>
#include <vector>

namespace {

// State shared by the callbacks during one parse. It only points at the reading and the parser, so
// both must outlive the XML_Parse call. The aggregate initialisation in ReadWithExpatAs depends on
// the order of these fields.
struct Builder {
  std::string_view bytes;
  XmlReading* reading;
  XML_Parser parser;
  // The path from the root to the current element. Each entry must refer to the same node as its
  // copy in the tree, because children added through open.back() have to appear under root.
  std::vector<TEVLightXmlElement> open;
  std::string text;
  bool rootSeen = false;
  // Byte offset of the declaration's first character, or -1 while it is not found; EndDoctype then
  // records an empty text.
  long long doctypeStart = -1;
  // Comments and processing instructions of the internal subset belong to its text.
  bool inDoctype = false;
  std::string declaredEncoding;
  // The bytes were converted to UTF-8 before expat saw them, whatever they declare.
  bool converted = false;

  // A text run ends at every other event.
  void EndTextRun() {
    if (!text.empty() && !open.empty())
      AppendTextRun(open.back(), text);
    text.clear();
  }

  // With no element open, the root decides the list: before it the node goes to the prolog, after
  // it to the epilog.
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
  // expat passes names and values alternately and ends the array with a null, hence the step of
  // two.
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
  // The run must end before the pop, or the last text of this element would go to its parent.
  b.EndTextRun();
  b.open.pop_back();
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
  // expat may split one stretch of text over several calls, so the pieces are only joined here and
  // become a node in EndTextRun.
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
  // A reference node needs an open element to hold it; skipped parameter entities have no place in
  // the tree.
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
  // expat gives -1 when standalone is absent, 0 for "no" and 1 for "yes".
  declaration.standalone = standalone;
  // After a conversion the declared name no longer describes the bytes. Left empty, it makes
  // ToUtf8 take the declaration's text as UTF-8 instead of decoding it twice.
  if (!b.converted)
    b.declaredEncoding = declaration.encoding;
}

// ASCII text in the byte layout of the document: UTF-16 of either order, or one byte each.
std::string InLayout(std::string_view ascii, std::string_view all) {
  // Either a byte order mark or the first "<" shows the order. In little-endian UTF-16 "<!" is 3C
  // 00 21 00, so the zero follows each character; in big-endian it comes first.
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
  // Searching backwards from the event finds the nearest match, so the same words in an earlier
  // comment are passed over.
  size_t start = b.bytes.substr(0, static_cast<size_t>(at)).rfind(InLayout("<!DOCTYPE", b.bytes));
  if (start != std::string_view::npos)
    b.doctypeStart = static_cast<long long>(start);
}

// The bytes of the declaration as written, in UTF-8: converted by iconv when the document is in
// another encoding.
std::string ToUtf8(std::string_view bytes, std::string_view all, const std::string& declared) {
  std::string from = declared.empty() ? "UTF-8" : declared;
  // A byte order mark outranks the declared name. The order is named explicitly because the slice
  // to convert need not contain the mark itself.
  if (all.size() >= 2 && static_cast<unsigned char>(all[0]) == 0xFF &&
      static_cast<unsigned char>(all[1]) == 0xFE)
    from = "UTF-16LE";
  else if (all.size() >= 2 && static_cast<unsigned char>(all[0]) == 0xFE &&
           static_cast<unsigned char>(all[1]) == 0xFF)
    from = "UTF-16BE";
#if TEVLIGHTXML_WINDOWS
  // No iconv here: the system's code pages, as the reader's converter calls them.
  TEVLightXmlConverter converter;
  if (!converter.Open("UTF-8", from))
    return std::string();
  const char* in = bytes.data();
  size_t inLeft = bytes.size();
  std::string out;
  if (converter.Convert(&in, &inLeft, &out) != 0)
    return std::string();
  return out;
#else
  iconv_t converter = iconv_open("UTF-8", from.c_str());
  // iconv_open signals failure with -1, not null, so this test must come before the handle gets
  // its closer.
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::string();
  std::unique_ptr<void, int (*)(iconv_t)> closer(converter, iconv_close);
  // iconv wants a pointer to mutable input, hence the copy.
  std::string in(bytes);
  // Room for four output bytes per input byte and four more, for a single call. If that ran out,
  // iconv would return -1 and the result would be empty.
  std::string out(in.size() * 4 + 4, '\0');
  char* inPointer = in.data();
  size_t inLeft = in.size();
  char* outPointer = out.data();
  size_t outLeft = out.size();
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1))
    return std::string();
  // outLeft counts the unused bytes: ten ASCII bytes get a buffer of 44, leave 34 and shrink it to
  // 10.
  out.resize(out.size() - outLeft);
  return out;
#endif
}

void XMLCALL EndDoctype(void* data) {
  Builder& b = Of(data);
  b.inDoctype = false;
  // The current event is the closing ">", so adding its length puts the end just past it: for
  // "<!DOCTYPE a>" that is 11 + 1 = 12.
  long long end = XML_GetCurrentByteIndex(b.parser) + XML_GetCurrentByteCount(b.parser);
  std::string written;
  if (b.doctypeStart >= 0 && end > b.doctypeStart && static_cast<size_t>(end) <= b.bytes.size())
    written = ToUtf8(b.bytes.substr(static_cast<size_t>(b.doctypeStart),
                                    static_cast<size_t>(end - b.doctypeStart)),
                     b.bytes, b.declaredEncoding);
  // Pushed even when the text could not be recovered, so the declaration keeps its place among the
  // prolog's nodes.
  b.reading->info.prolog.push_back(MakeNode(kTEVLightXmlDoctypeName, written));
}

}  // namespace

namespace {

// Runs one parse. A null encoding lets expat detect it from the bytes; a given one overrides the
// declaration and marks the bytes as converted.
XmlReading ReadWithExpatAs(std::string_view bytes, const char* encoding) {
  XmlReading reading;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(encoding),
                                                                 XML_ParserFree);
  if (!parser)
    throw std::bad_alloc();
  Builder builder{bytes, &reading, parser.get(), {}, {}, false, -1, false, {}, encoding != nullptr};
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), StartElement, EndElement);
  XML_SetCharacterDataHandler(parser.get(), CharacterData);
  XML_SetCommentHandler(parser.get(), Comment);
  XML_SetProcessingInstructionHandler(parser.get(), ProcessingInstruction);
  XML_SetSkippedEntityHandler(parser.get(), SkippedEntity);
  XML_SetXmlDeclHandler(parser.get(), XmlDeclaration);
  XML_SetDoctypeDeclHandler(parser.get(), StartDoctype, EndDoctype);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // The final flag is set on the only call, so expat's byte indexes are offsets into bytes, as the
  // doctype callbacks need.
  if (XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), 1) ==
      XML_STATUS_ERROR) {
    // A fresh reading drops the partial tree built before the error. expat counts columns from 0,
    // so one is added.
    XmlReading refused;
    refused.line = XML_GetCurrentLineNumber(parser.get());
    refused.column = XML_GetCurrentColumnNumber(parser.get()) + 1;
    refused.message = XML_ErrorString(XML_GetErrorCode(parser.get()));
    refused.unknownEncoding = XML_GetErrorCode(parser.get()) == XML_ERROR_UNKNOWN_ENCODING;
    return refused;
  }
  reading.accepted = true;
  return reading;
}

// The encoding an ASCII-compatible declaration names, or "".
std::string DeclaredEncoding(std::string_view bytes) {
  if (bytes.substr(0, 5) != "<?xml")
    return std::string();
  const size_t end = bytes.find("?>");
  const size_t at = bytes.substr(0, end).find("encoding");
  if (at == std::string_view::npos)
    return std::string();
  const size_t open = bytes.find_first_of("\"'", at);
  if (open == std::string_view::npos || open >= end)
    return std::string();
  const size_t close = bytes.find(bytes[open], open + 1);
  if (close == std::string_view::npos || close >= end)
    return std::string();
  return std::string(bytes.substr(open + 1, close - open - 1));
}

}  // namespace

XmlReading ReadWithExpat(std::string_view bytes) {
  XmlReading reading = ReadWithExpatAs(bytes, nullptr);
  if (reading.accepted || !reading.unknownEncoding)
    return reading;
  // expat knows few encodings of its own; iconv, independent of the reader under test, turns the
  // others into the UTF-8 that expat then reads in place of the declared encoding.
  const std::string declared = DeclaredEncoding(bytes);
  // Without a name or a successful conversion, the first refusal stands, with unknownEncoding
  // still set.
  if (declared.empty())
    return reading;
  std::string converted = ToUtf8(bytes, bytes, declared);
  if (converted.empty())
    return reading;
  XmlReading again = ReadWithExpatAs(converted, "UTF-8");
  // The result carries the name the document declared, not the UTF-8 it was parsed as.
  if (again.accepted)
    again.info.declaration.encoding = declared;
  return again;
}
