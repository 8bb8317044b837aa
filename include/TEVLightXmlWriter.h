#ifndef TEVLIGHTXML_WRITER_H
#define TEVLIGHTXML_WRITER_H

// The XML writer: a tree, in the full shape (see TEVLightXmlDocumentInfo.h), written as XML 1.0
// that any XML reader reads back to the same tree, or refused with the reason and the element's
// path. C++17.
//
// Unlike the core writer (TEVLightXmlParser::GetXml), it writes the reserved nodes as what they
// stand for (#text as text, #comment as a comment, ...), names as they are (<café>), characters
// beyond U+FFFF as one four-byte sequence, and refuses what XML cannot hold instead of encoding
// it: a name that is not an XML name (unless encodeNames), a character XML 1.0 cannot carry.
// A name is an XML name when every edition's rules take it, the older ones (which expat and the
// readers on it follow) as well as the fifth: no character above U+FFFF, none of the letters
// that only the fifth edition added.
// A carriage return, which a reader turns into a line feed wherever no reference can stand, is
// written as one in comments, PIs and the DOCTYPE. The tree is walked without recursion: a
// million-deep tree writes.

#include <string>

#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlElement.h"
#include "TEVLightXmlStreams.h"

enum class TEVLightXmlWriteStatus {
  kOk,
  kStreamFailed,        ///< the stream did not open, take every byte or close
  kEmptyName,           ///< an element or attribute without a name, or an element without data
  kNameNotXml,          ///< a name that is not an XML name (and encodeNames is off)
  kDuplicateAttribute,  ///< another implementation of the interface gave an attribute twice
  kCharacterNotXml,     ///< a character XML 1.0 cannot carry, or a lone surrogate
  kNodeNotXml,          ///< a comment, PI, reference or DOCTYPE node that XML cannot write as one
  kMisplacedNode,       ///< a reserved node where it cannot stand (#doctype outside the prolog, a
                        ///< #text root, an element in the prolog ...)
  kNotEncodable,        ///< a character of a name, comment or PI the encoding cannot hold
  kUnknownEncoding,     ///< the encoding asked for cannot be written (unknown, stateful, EBCDIC)
  kCycle,               ///< an element would be written inside itself
};

/// How a tree is written.
struct TEVLightXmlWriteOptions {
  /// Spaces per level of indentation; 0 (the default) adds no white space at all. Indentation
  /// goes only between nodes of elements without text of their own: never into mixed content,
  /// comments, PIs or the DOCTYPE, nor under xml:space="preserve".
  int indent = 0;
  /// One tab per level instead of spaces.
  bool indentWithTab = false;
  /// Every name in the library's _xHHHH_ form (as GetXml writes names), which the core parser
  /// turns back, instead of refusing names that XML cannot hold.
  bool encodeNames = false;
  /// Write the XML declaration even when the document info has none (or there is no info).
  bool declaration = false;
  /// The encoding to write, by any of iconv's names for it; empty for UTF-8. A character it
  /// cannot hold becomes a character reference in text and attribute values.
  std::string encoding;
};

/// What a write gave: kOk, or what was refused and where.
struct TEVLightXmlWriteResult {
  TEVLightXmlWriteStatus status = TEVLightXmlWriteStatus::kOk;  ///< kOk, or why not
  /// One line: what was refused and where (the element's path, like /catalog/book[3]/title).
  std::string message;

  /// True for kOk only.
  explicit operator bool() const noexcept { return status == TEVLightXmlWriteStatus::kOk; }
};

/// Writes root (and the declaration when options ask) to stream, which is opened and closed.
TEVLIGHTXML_COMPANION_API TEVLightXmlWriteResult
TEVLightXmlWriteXml(const TEVLightXmlElementItf& root, TEVLightXmlOutputStream& stream,
                    const TEVLightXmlWriteOptions& options = TEVLightXmlWriteOptions());

/// Writes a document: the declaration when info has one or options ask, the prolog's nodes, root
/// and the epilog's nodes, each on a line of its own.
TEVLIGHTXML_COMPANION_API TEVLightXmlWriteResult
TEVLightXmlWriteXml(const TEVLightXmlElementItf& root, const TEVLightXmlDocumentInfo& info,
                    TEVLightXmlOutputStream& stream,
                    const TEVLightXmlWriteOptions& options = TEVLightXmlWriteOptions());

/// The same into out, which holds exactly the bytes written (what was written before a refusal
/// included).
TEVLIGHTXML_COMPANION_API TEVLightXmlWriteResult TEVLightXmlWriteXmlString(
    const TEVLightXmlElementItf& root, const TEVLightXmlDocumentInfo& info, std::string& out,
    const TEVLightXmlWriteOptions& options = TEVLightXmlWriteOptions());

#endif  // TEVLIGHTXML_WRITER_H
