/*
 * Parses an XML string with expat into an element tree plus prolog, epilog and declaration, and
 * flattens element trees into strings that can be compared directly. Read drives the parse: the
 * callbacks run inside XML_Parse and share the builder's state, above all the stack of open
 * elements and the pending text. Text is only buffered as it arrives; the next node or end tag
 * turns it into a value or a child, which keeps document order. Canonical works through the
 * element interface alone and needs nothing from the builder.
 */
#ifndef TEVLIGHTXML_TESTS_XML_XMLWRITEREXPAT_H
#define TEVLIGHTXML_TESTS_XML_XMLWRITEREXPAT_H

#include <expat.h>

#include <string>
#include <vector>

#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"

// The oracle of the writer's tests: expat reads the XML, and its events build the tree in the
// full shape (value for an element's first text run, #text, #comment, #pi, #ref children,
// #doctype and the others in the prolog and epilog).
struct ExpatDocument {
  // Check this first: after a parse error, root and info still hold whatever was built before it.
  bool wellFormed = false;
  std::string error;  // expat's message and line when not well-formed
  TEVLightXmlElement root;
  TEVLightXmlDocumentInfo info;
};

class ExpatTreeBuilder {
 public:
  static ExpatDocument Read(const std::string& xml) {
    // The builder refers to the caller's string instead of copying it, and serves one parse,
    // because Run moves the result out.
    ExpatTreeBuilder builder(xml);
    return builder.Run();
  }

 private:
  struct Open {
    TEVLightXmlElement element;
    // Once true, further text becomes #text children instead of the element's value.
    bool hadNode = false;  // a child or a text run came already
  };

  explicit ExpatTreeBuilder(const std::string& xml) : m_xml(xml) {}

  ExpatDocument Run() {
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Text);
    XML_SetCommentHandler(parser, Comment);
    XML_SetProcessingInstructionHandler(parser, Pi);
    // With no default handler set, expat expands declared internal entities itself, so their
    // content arrives through Text and not here.
    XML_SetSkippedEntityHandler(parser, Skipped);
    XML_SetXmlDeclHandler(parser, Declaration);
    XML_SetDoctypeDeclHandler(parser, DoctypeStart, DoctypeEnd);
    // The doctype callbacks ask the parser for byte positions, so this must be set before
    // XML_Parse runs.
    m_parser = parser;
    // XML_TRUE marks the input as complete, so an unclosed element or an empty string is reported
    // as an error.
    const int parsed = XML_Parse(parser, m_xml.data(), static_cast<int>(m_xml.size()), XML_TRUE);
    if (parsed == XML_STATUS_OK) {
      m_document.wellFormed = true;
    } else {
      m_document.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                         std::to_string(XML_GetCurrentLineNumber(parser));
    }
    // Freed only after the error code and line number have been read from it.
    XML_ParserFree(parser);
    return std::move(m_document);
  }

  static ExpatTreeBuilder& Self(void* data) { return *static_cast<ExpatTreeBuilder*>(data); }

  static TEVUnicodeString Str(const XML_Char* text, size_t length) {
    return TEVUnicodeString::FromUtf8(text, length);
  }
  static TEVUnicodeString Str(const XML_Char* text) { return Str(text, strlen(text)); }

  // A node that is not an element's first text: to the open element, or before or after the root.
  void AddNode(TEVLightXmlElement node) {
    // Comments and PIs of the internal subset belong to the #doctype's text.
    if (m_inDoctype)
      return;
    // Pending text must go in before the node and before hadNode is set: in <a>x<b/>y</a>, x
    // becomes the value of a, b a child, and y, flushed at the end tag, a #text child.
    FlushText();
    if (m_open.empty()) {
      (m_rootSeen ? m_document.info.epilog : m_document.info.prolog).push_back(node);
      return;
    }
    m_open.back().element.AddChild(node);
    m_open.back().hadNode = true;
  }

  void FlushText() {
    if (m_text.empty() || m_open.empty()) {
      m_text.clear();
      return;
    }
    TEVUnicodeString text = Str(m_text.data(), m_text.size());
    m_text.clear();
    Open& top = m_open.back();
    // In <a><b/>y</a>, b has already set hadNode, so y becomes a #text child and its place after b
    // is kept.
    if (!top.hadNode) {
      top.element.SetValue(text);
      top.hadNode = true;
      return;
    }
    TEVLightXmlElement node;
    node.SetName(kTEVLightXmlTextName);
    node.SetValue(text);
    top.element.AddChild(node);
  }

  static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
    ExpatTreeBuilder& self = Self(data);
    TEVLightXmlElement element;
    element.SetName(Str(name));
    for (int i = 0; attributes[i] != nullptr; i += 2)
      element.SetAttributeValue(Str(attributes[i]), Str(attributes[i + 1]));
    if (self.m_open.empty()) {
      self.m_document.root = element;
      // From here on, nodes outside the root go to the epilog instead of the prolog.
      self.m_rootSeen = true;
    } else {
      self.AddNode(element);
    }
    // The element is already stored in root or in its parent, while its content is added through
    // this copy, so the tree relies on copies referring to the same node.
    self.m_open.push_back(Open{element});
  }

  static void End(void* data, const XML_Char*) {
    ExpatTreeBuilder& self = Self(data);
    // Must come before the pop, since FlushText writes to the innermost open element.
    self.FlushText();
    self.m_open.pop_back();
  }

  static void Text(void* data, const XML_Char* text, int length) {
    // Expat may deliver one run in several calls, so the pieces are joined here and stored by
    // FlushText.
    Self(data).m_text.append(text, static_cast<size_t>(length));
  }

  static void Comment(void* data, const XML_Char* text) {
    TEVLightXmlElement node;
    node.SetName(kTEVLightXmlCommentName);
    node.SetValue(Str(text));
    Self(data).AddNode(node);
  }

  static void Pi(void* data, const XML_Char* target, const XML_Char* value) {
    TEVLightXmlElement node;
    node.SetName(kTEVLightXmlPiName);
    node.SetAttributeValue(kTEVLightXmlPiTarget, Str(target));
    node.SetValue(Str(value));
    Self(data).AddNode(node);
  }

  static void Skipped(void* data, const XML_Char* name, int parameter) {
    // Parameter entities belong to the DTD and have no place in the element tree.
    if (parameter)
      return;
    TEVLightXmlElement node;
    node.SetName(kTEVLightXmlRefName);
    node.SetValue(Str(name));
    Self(data).AddNode(node);
  }

  static void Declaration(void* data, const XML_Char* version, const XML_Char* encoding,
                          int standalone) {
    if (version == nullptr)
      return;  // a text declaration
    TEVLightXmlDeclaration& declaration = Self(data).m_document.info.declaration;
    declaration.present = true;
    declaration.version = version;
    declaration.encoding = encoding != nullptr ? encoding : "";
    // Kept as expat gives it: 1 for yes, 0 for no, -1 when the declaration does not say.
    declaration.standalone = standalone;
  }

  static void DoctypeStart(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    ExpatTreeBuilder& self = Self(data);
    // The parser is already past the keyword here, so its offset is found by searching backwards;
    // the nearest match wins, not one inside an earlier comment.
    self.m_inDoctype = true;
    // expat reports the start once it has read the name and any external identifier.
    self.m_doctypeStart =
        self.m_xml.rfind("<!DOCTYPE", static_cast<size_t>(XML_GetCurrentByteIndex(self.m_parser)));
  }

  static void DoctypeEnd(void* data) {
    ExpatTreeBuilder& self = Self(data);
    self.m_inDoctype = false;
    // One past the closing bracket: for <!DOCTYPE a> at offset 0, the last token is at 11 with
    // length 1, so end is 12 and the whole declaration is copied.
    size_t end = static_cast<size_t>(XML_GetCurrentByteIndex(self.m_parser) +
                                     XML_GetCurrentByteCount(self.m_parser));
    TEVLightXmlElement node;
    node.SetName(kTEVLightXmlDoctypeName);
    std::string text = self.m_xml.substr(self.m_doctypeStart, end - self.m_doctypeStart);
    node.SetValue(Str(text.data(), text.size()));
    self.m_document.info.prolog.push_back(node);
  }

  const std::string& m_xml;
  XML_Parser m_parser = nullptr;
  ExpatDocument m_document;
  std::vector<Open> m_open;
  std::string m_text;
  bool m_rootSeen = false;
  bool m_inDoctype = false;
  size_t m_doctypeStart = 0;
};

// A tree as a comparable string, with the text runs merged as a reader would see them: an
// element's value and the #text children that follow it (or each other) are one run.
inline std::string Canonical(const TEVLightXmlElementItf& root) {
  std::string out;
  struct Item {
    const TEVLightXmlElementItf* element;
    bool close;
  };
  // An explicit stack replaces recursion, so deep trees do not use up the call stack; an item with
  // close set writes the end mark.
  std::vector<Item> work{{&root, false}};
  std::string text;
  auto flush = [&]() {
    // An empty run writes nothing, so an empty value and no value compare equal.
    if (!text.empty())
      out += "T(" + text + ")";
    text.clear();
  };
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    if (item.close) {
      flush();
      out += "</>";
      continue;
    }
    const TEVLightXmlElementItf& e = *item.element;
    const std::string name = e.GetName().ToUtf8();
    const std::string value = e.GetValue().ToUtf8();
    if (name == kTEVLightXmlTextName) {
      text += value;
      continue;
    }
    flush();
    if (name == kTEVLightXmlCommentName) {
      out += "C(" + value + ")";
      continue;
    }
    if (name == kTEVLightXmlPiName) {
      out += "P(" + e.GetAttributeValue(kTEVLightXmlPiTarget).ToUtf8() + "|" + value + ")";
      continue;
    }
    if (name == kTEVLightXmlRefName || name == kTEVLightXmlDoctypeName) {
      out += name + "(" + value + ")";
      continue;
    }
    out += "<" + name;
    for (void* p = e.GetAttributes(); p != nullptr;) {
      // The loop has no step of its own and relies on this call to advance p, as the child loop
      // does with GetChild.
      const TEVUnicodeString& n = e.GetAttributeName(p);
      out += " " + n.ToUtf8() + "=[" + e.GetAttributeValue(n).ToUtf8() + "]";
    }
    out += ">";
    // Left pending so that #text children can extend it: value x, then #text y, then child b in a
    // gives <a>T(xy)<b></></>.
    text = value;
    work.push_back({&e, true});
    std::vector<const TEVLightXmlElementItf*> children;
    for (void* p = e.GetChildren(); p != nullptr;) children.push_back(&e.GetChild(p));
    // Pushed in reverse, so the first child is popped first and the close item, pushed earlier,
    // after all of them.
    for (size_t i = children.size(); i-- > 0;) work.push_back({children[i], false});
  }
  return out;
}

#endif  // TEVLIGHTXML_TESTS_XML_XMLWRITEREXPAT_H
