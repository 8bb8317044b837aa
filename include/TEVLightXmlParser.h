#ifndef TEVLIGHTXML_PARSER_H
#define TEVLIGHTXML_PARSER_H

#include "TEVLightXmlElement.h"
#include "TEVLightXmlExport.h"
#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"

struct TEVLightXmlNameTable;

/// Reads XML into element trees and writes trees back as XML.
///
/// The parser is forgiving: it validates nothing and reports no malformed markup. It keeps the
/// first text run of each element, passes over the declaration, processing instructions,
/// comments and other '!' markup, and knows only the escapes the writer produces. Input is always
/// read as UTF-8, whatever the declaration says.
///
/// One object runs one Parse at a time; GetXml keeps all its state in the call. Streams, factory,
/// root and prologue stay the caller's.
class TEVLIGHTXML_API TEVLightXmlParser {
 public:
  TEVLightXmlParser() noexcept : m_nameTable(nullptr) {}
  ~TEVLightXmlParser() { m_nameTable = nullptr; }
  /// Takes the other parser's state, which is empty between parses.
  TEVLightXmlParser& operator=(const TEVLightXmlParser& other) noexcept {
    m_nameTable = other.m_nameTable;
    return *this;
  }

  /// Parses the whole stream with the library's own elements; see the overload below.
  int Parse(TEVLightXmlInputStream& stream, TEVLightXmlElementItf& root);
  /// Opens the stream, reads it to its end and closes it. 1 when the input ended outside a tag:
  /// root then shares the outermost element (or ends without data when there was none). 0 when
  /// the stream did not open, the input was empty or ended inside a tag, a text run or tag held
  /// more than 2^29 units, or the factory returned null: root is unchanged. 0 as well when the
  /// root did not take the tree: root is NullElement, or its Assign returned NullElement (a
  /// TEVLightXmlElement root refuses the elements of a factory of another implementation); the
  /// stream is closed and the tree released all the same. Throws std::bad_alloc when memory runs
  /// out (root unchanged, stream left open).
  int Parse(TEVLightXmlInputStream& stream, const TEVLightXmlElementFactory& factory,
            TEVLightXmlElementItf& root);

  /// Writes the XML declaration and root as UTF-8; see the overload below.
  int GetXml(const TEVLightXmlElementItf& root, TEVLightXmlOutputStream& stream);
  /// Writes the declaration, the prologue (as UTF-8, unescaped) and the tree. 1 when the stream
  /// took every byte and closed; 0 when Open failed (nothing written), or when a Write failed,
  /// an element or attribute has an empty name, or the tree contains itself: the stream is then
  /// left open. Throws std::bad_alloc when memory runs out.
  int GetXml(const TEVLightXmlElementItf& root, const TEVUnicodeString& prologue,
             TEVLightXmlOutputStream& stream);

 private:
  TEVLightXmlNameTable* m_nameTable;
};

#endif  // TEVLIGHTXML_PARSER_H
