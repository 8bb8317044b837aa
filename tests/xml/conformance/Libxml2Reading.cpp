/*
 * Lets libxml2 build its own document, then copies that into the harness's tree. The top-level
 * nodes are sorted into prolog, root and epilog first; a work list then fills in the content below
 * the root. Small helpers translate names, attributes and the other node kinds. A refused document
 * yields only the error's position and message.
 */
#include "xml/conformance/Libxml2Reading.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Text(const xmlChar* text) {
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// libxml2 splits a qualified name into prefix and local part; joining them gives back the written
// form, such as "a:b".
std::string QualifiedName(const xmlChar* name, const xmlNs* ns) {
  if (ns != nullptr && ns->prefix != nullptr)
    return Text(ns->prefix) + ":" + Text(name);
  return Text(name);
}

std::string ContentOf(xmlNode* node) {
  // xmlNodeGetContent returns an allocated string that the caller must release with xmlFree.
  std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node), xmlFree);
  return Text(content.get());
}

// Makes the element with its attributes but without children; the work list in ReadWithLibxml2
// adds those.
TEVLightXmlElement ElementOf(xmlNode* node) {
  TEVLightXmlElement element;
  element.SetName(Utf8(QualifiedName(node->name, node->ns)));
  // The cast works because xmlAttr starts with the same fields as xmlNode. The value is itself
  // held in child nodes, which ContentOf gathers into one string.
  for (xmlAttr* attribute = node->properties; attribute != nullptr; attribute = attribute->next)
    element.SetAttributeValue(Utf8(QualifiedName(attribute->name, attribute->ns)),
                              Utf8(ContentOf(reinterpret_cast<xmlNode*>(attribute))));
  // Namespace declarations live in a list of their own and so come after the other attributes. One
  // without a prefix becomes "xmlns", one with prefix p becomes "xmlns:p".
  for (xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next)
    element.SetAttributeValue(
        Utf8(ns->prefix != nullptr ? "xmlns:" + Text(ns->prefix) : std::string("xmlns")),
        Utf8(Text(ns->href)));
  return element;
}

// The node for anything but text and elements; an empty handle for what the full shape has
// no place for.
TEVLightXmlElement OtherNode(xmlNode* node) {
  switch (node->type) {
    case XML_COMMENT_NODE:
      return MakeNode(kTEVLightXmlCommentName, Text(node->content));
    case XML_PI_NODE:
      return MakeNode(kTEVLightXmlPiName, Text(node->content), Text(node->name));
    case XML_ENTITY_REF_NODE:
      return MakeNode(kTEVLightXmlRefName, Text(node->name));
    case XML_DTD_NODE:
      // Only the presence and place of the declaration are recorded; "?" stands in for its text.
      return MakeNode(kTEVLightXmlDoctypeName, "?");
    default:
      return TEVLightXmlElement();
  }
}

void Quiet(void*, const char*, ...) {}

// A null input tells libxml2 that there is nothing to load.
xmlParserInputPtr NothingOutside(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

bool IsText(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

}  // namespace

XmlReading ReadWithLibxml2(std::string_view bytes) {
  XmlReading reading;
  // Defaulting attributes makes libxml2 load the external DTD subset; nothing outside is read.
  xmlSetExternalEntityLoader(NothingOutside);
  std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(xmlNewParserCtxt(),
                                                                     xmlFreeParserCtxt);
  if (!context)
    throw std::bad_alloc();
  // The declarations' validity messages go to the validation context, which NOERROR leaves on.
  context->vctxt.error = Quiet;
  context->vctxt.warning = Quiet;
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> document(
      xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), "written.xml",
                        nullptr,
                        XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_NOERROR |
                            XML_PARSE_NOWARNING | XML_PARSE_HUGE),
      xmlFreeDoc);
  // A document pointer alone is not enough: the context must also report it as well-formed.
  if (!document || !context->wellFormed) {
    const xmlError* error = xmlCtxtGetLastError(context.get());
    reading.line = error != nullptr ? static_cast<uint64_t>(error->line) : 0;
    // For parser errors libxml2 keeps the column in int2.
    reading.column = error != nullptr ? static_cast<uint64_t>(error->int2) : 0;
    reading.message = error != nullptr ? Text(reinterpret_cast<const xmlChar*>(error->message))
                                       : std::string("no document");
    return reading;
  }
  reading.accepted = true;
  bool rootSeen = false;
  for (xmlNode* node = document->children; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE) {
      reading.root = ElementOf(node);
      rootSeen = true;
      continue;
    }
    TEVLightXmlElement other = OtherNode(node);
    // An empty name marks the empty handle from OtherNode, which is left out.
    if (other.GetName().GetLengthInChar() > 0)
      (rootSeen ? reading.info.epilog : reading.info.prolog).push_back(other);
  }
  // The children of each element in turn; adjacent text and CDATA nodes make one run.
  struct Pending {
    xmlNode* node;
    TEVLightXmlElement element;
  };
  xmlNode* rootNode = xmlDocGetRootElement(document.get());
  // An explicit stack instead of recursion, so deep nesting does not use up the call stack. The
  // last child pushed is expanded first, yet document order holds because each child is attached
  // to its parent before it is pushed.
  std::vector<Pending> work;
  if (rootNode != nullptr)
    work.push_back({rootNode, reading.root});
  while (!work.empty()) {
    // Copied before the pop, since a reference would dangle after it and after later pushes.
    Pending item = work.back();
    work.pop_back();
    std::string run;
    for (xmlNode* child = item.node->children; child != nullptr; child = child->next) {
      if (IsText(child)) {
        // Text "a", CDATA "b" and text "c" side by side give the single run "abc".
        run += Text(child->content);
        continue;
      }
      // The run goes in ahead of the child that ended it, which keeps mixed content in order.
      AppendTextRun(item.element, run);
      run.clear();
      if (child->type == XML_ELEMENT_NODE) {
        TEVLightXmlElement element = ElementOf(child);
        item.element.AddChild(element);
        // The pending copy must share its node with the one just added, or the grandchildren would
        // be lost.
        work.push_back({child, element});
      } else {
        TEVLightXmlElement other = OtherNode(child);
        if (other.GetName().GetLengthInChar() > 0)
          item.element.AddChild(other);
      }
    }
    // Text after the last child has no later node to end it.
    AppendTextRun(item.element, run);
  }
  return reading;
}

// Either library is enough, as libxml2 can convert through iconv or ICU.
bool Libxml2ConvertsEncodings() {
  return xmlHasFeature(XML_WITH_ICONV) != 0 || xmlHasFeature(XML_WITH_ICU) != 0;
}
