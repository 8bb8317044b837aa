#ifndef TEVLIGHTXML_DOCUMENTINFO_H
#define TEVLIGHTXML_DOCUMENTINFO_H

// What an XML document holds besides its root element's tree, as the XML reader keeps it and
// the XML writer writes it back, and the reserved names of the full shape. C++17.
//
// The full shape keeps every node of the document in the element tree. A text run that is not
// an element's first (or that follows a child), each comment and each processing instruction
// becomes a child in its place, with a name that no XML element can have ('#' cannot start an
// XML name):
//
//   #text     a text run; its value is the text.
//   #comment  a comment; its value is the text between "<!--" and "-->".
//   #pi       a processing instruction; attribute "target" is its target, the value its data
//             (after the white space that follows the target).
//   #ref      a reference to an entity declared in an external DTD, which is never read (such
//             as &nbsp; in XHTML); its value is the entity's name. Written back as "&name;".
//   #doctype  in the prolog only: the document type declaration as written, from "<!DOCTYPE"
//             to its closing '>', internal subset included.
//
// The core writer (TEVLightXmlParser::GetXml) knows nothing of these: it writes them as the
// elements they are, with the name escaped (<_x0023_text>). The XML writer writes them as what
// they stand for.

#include <stdint.h>

#include <string>
#include <vector>

#include "TEVLightXmlCompanionExport.h"
#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"

inline constexpr char kTEVLightXmlTextName[] = "#text";
inline constexpr char kTEVLightXmlCommentName[] = "#comment";
inline constexpr char kTEVLightXmlPiName[] = "#pi";
inline constexpr char kTEVLightXmlPiTarget[] = "target";
inline constexpr char kTEVLightXmlRefName[] = "#ref";
inline constexpr char kTEVLightXmlDoctypeName[] = "#doctype";

enum class TEVLightXmlNodeKind { kElement, kText, kComment, kPi, kRef, kDoctype };

/// The kind a node's name gives: kElement for every name that does not start with '#' (and for
/// a '#' name that is none of the reserved ones).
TEVLIGHTXML_COMPANION_API TEVLightXmlNodeKind TEVLightXmlKindOf(const TEVUnicodeString& name);

/// The XML declaration as the input had it.
struct TEVLightXmlDeclaration {
  bool present = false;  ///< the input began with <?xml ...?>
  std::string version;   ///< as written ("1.0"); "" without a declaration
  std::string encoding;  ///< as written; "" when the declaration names none
  int standalone = -1;   ///< -1 not given, 0 "no", 1 "yes"
};

/// Where a node starts in the text that was read: a byte offset, and the line and column that
/// the checker gives too (both from 1; columns count characters, a tab as 1). For input that was
/// converted to UTF-8 the offset counts bytes of the converted text; line and column are the
/// same either way. line 0: unknown (the node was not read, or positions were off).
struct TEVLightXmlPosition {
  uint64_t offset = 0;  ///< bytes from the start, from 0
  uint64_t line = 0;    ///< from 1; 0 when unknown
  uint64_t column = 0;  ///< from 1, in characters
  /// True when the position is known.
  explicit operator bool() const noexcept { return line != 0; }
};

/// Everything of a document outside its root element, kept for writing it back.
struct TEVLightXmlDocumentInfo {
  TEVLightXmlDeclaration declaration;  ///< the XML declaration, as it was written
  /// The encoding the document was read in, by iconv's name for it ("UTF-8", "UTF-16LE",
  /// "ISO-8859-1", ...).
  std::string encoding = "UTF-8";
  bool byteOrderMark = false;  ///< whether it began with a byte-order mark
  /// #comment, #pi and #doctype nodes before the root, and #comment and #pi nodes after it, in
  /// document order. White space between them is not kept.
  std::vector<TEVLightXmlElement> prolog;
  std::vector<TEVLightXmlElement> epilog;  ///< the nodes after the root, as prolog says
};

/// The two shapes the XML reader reads in (TEVLightXmlReader.h).
enum class TEVLightXmlShape { kElements, kFull };

enum class TEVLightXmlLossKind { kText, kComment, kPi, kRef };

/// Something the elements shape had no place for.
struct TEVLightXmlLoss {
  TEVLightXmlLossKind kind = TEVLightXmlLossKind::kText;  ///< what was dropped
  TEVLightXmlPosition position;                           ///< line 0 when positions are off
  std::string excerpt;                                    ///< the start of it, as UTF-8
};

#endif  // TEVLIGHTXML_DOCUMENTINFO_H
