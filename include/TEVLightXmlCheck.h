#ifndef TEVLIGHTXML_CHECK_H
#define TEVLIGHTXML_CHECK_H

// The checker: what the forgiving parse does to a document, and where the document is not XML.
// Library TEVLightXml::Check (it links expat); the core library does not depend on it.

#include <stddef.h>

#include <string>
#include <vector>

#include "TEVLightXmlStreams.h"

// On Windows the DLL exports what it declares and its users import it; a static build has
// neither. The checker's objects are built over the core's as a static core's (its own copy).
#if defined(_WIN32)
#  if defined(TEVLIGHTXML_CHECK_BUILDING)
#    define TEVLIGHTXML_CHECK_API __declspec(dllexport)
#  elif defined(TEVLIGHTXML_STATIC)
#    define TEVLIGHTXML_CHECK_API
#  else
#    define TEVLIGHTXML_CHECK_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define TEVLIGHTXML_CHECK_API __attribute__((visibility("default")))
#else
#  define TEVLIGHTXML_CHECK_API
#endif

/// What a finding is about. The first two come from the XML reader, the rest are departures:
/// places where the parse gives a different tree from the one XML gives.
enum TEVLightXmlCheckKind {
  kTEVLightXmlCheckXmlError,       ///< not well-formed XML (the XML reader's first error)
  kTEVLightXmlCheckNotChecked,     ///< an encoding the XML reader does not know
  kTEVLightXmlCheckParseFails,     ///< the input ends inside a tag: Parse returns 0
  kTEVLightXmlCheckNoElement,      ///< Parse gives no element where XML has a document
  kTEVLightXmlCheckUtf16,          ///< UTF-16 input, read as UTF-8
  kTEVLightXmlCheckEncoding,       ///< another encoding declared, read as UTF-8
  kTEVLightXmlCheckXml11,          ///< XML 1.1, read as 1.0
  kTEVLightXmlCheckInvalidUtf8,    ///< bytes that UTF-8 does not allow
  kTEVLightXmlCheckAboveBmp,       ///< a character above U+FFFF, read as '?'
  kTEVLightXmlCheckQuoteInMarkup,  ///< a quote in a comment or processing instruction hides its end
  kTEVLightXmlCheckMarkupEnd,      ///< a comment or processing instruction ends earlier than in XML
  kTEVLightXmlCheckCData,          ///< a CDATA section, whose content is lost
  kTEVLightXmlCheckDtdDefault,     ///< attribute defaults declared in the DOCTYPE, not applied
  kTEVLightXmlCheckEntityDeclared,   ///< an entity declared in the DOCTYPE, not expanded
  kTEVLightXmlCheckReference,        ///< a reference kept as written, which XML resolves
  kTEVLightXmlCheckTextDropped,      ///< a text run after the first one of an element
  kTEVLightXmlCheckTextOutsideRoot,  ///< text outside the root element
  kTEVLightXmlCheckEmptyAttribute,   ///< an attribute with an empty value, dropped
  kTEVLightXmlCheckAttributeLost,    ///< attribute text the scan does not read as XML does
  kTEVLightXmlCheckAttributeSpace,   ///< a literal tab, line feed or carriage return in a value
  kTEVLightXmlCheckCarriageReturn,   ///< a carriage return in text, kept
  kTEVLightXmlCheckNameEscape,       ///< a _xHHHH_ in a name, decoded
  kTEVLightXmlCheckEndTagMismatch,   ///< an end tag that closes an element of another name
  kTEVLightXmlCheckStrayEndTag,      ///< an end tag with no element open
  kTEVLightXmlCheckUnclosed,         ///< elements still open at the end of the input
  kTEVLightXmlCheckSeveralRoots,     ///< another top-level element, which replaces the first
};

enum TEVLightXmlCheckSeverity {
  kTEVLightXmlCheckError,    ///< not XML, or the parse cannot read the document
  kTEVLightXmlCheckWarning,  ///< the parse reads the document, differently from XML here
};

/// One place where the document is not XML, or where the parse reads it otherwise.
struct TEVLightXmlCheckFinding {
  TEVLightXmlCheckKind kind;          ///< what it is about
  TEVLightXmlCheckSeverity severity;  ///< error or warning
  long long byteOffset;               ///< from 0
  long long line;                     ///< from 1
  long long column;                   ///< from 1, in characters (a tab counts 1)
  std::string message;                ///< UTF-8, one line
};

/// What a check found in one document, with its counts.
struct TEVLightXmlCheckReport {
  std::vector<TEVLightXmlCheckFinding> findings;  ///< in document order, at most the cap
  long long omitted = 0;                          ///< findings past the cap, counted only
  long long errors = 0;     ///< all findings of error severity, omitted ones included
  long long warnings = 0;   ///< all of warning severity, omitted ones included
  long long bytes = 0;      ///< the document's length
  int parseResult = 0;      ///< what Parse returns for the document
  long long elements = 0;   ///< elements of the tree that Parse delivers
  long long depth = 0;      ///< its depth (1 for a root without children)
  bool xmlChecked = false;  ///< the XML reader read the document (its encoding was known)
  bool wellFormed = false;  ///< ... and found no error
};

/// Checks documents. Costs one parse and one pass of the XML reader; no recursion, so a document
/// nested a million deep is checked. Memory: the parse's, into a tree that keeps names and
/// nesting but no values or texts; the findings, bounded by the cap; and the XML reader's stack
/// of open elements, which grows with the depth (nested 10 million deep, a document takes 1.5 GB
/// to parse into the library's elements and 2.8 GB to check). Throws std::bad_alloc when memory
/// runs out.
class TEVLIGHTXML_CHECK_API TEVLightXmlChecker {
 public:
  TEVLightXmlChecker() : m_maxFindings(1000) {}

  /// The most findings a report keeps (at least 1); the others are counted in omitted.
  void SetMaxFindings(size_t count) { m_maxFindings = count > 0 ? count : 1; }

  /// Checks the document bytes[0, length). Always 1.
  int Check(const unsigned char* bytes, size_t length, TEVLightXmlCheckReport& report) const;
  /// Reads the stream to its end (opening and closing it) and checks what it gave. 0 when the
  /// stream does not open; report is then unchanged.
  int Check(TEVLightXmlInputStream& stream, TEVLightXmlCheckReport& report) const;

 private:
  size_t m_maxFindings;
};

/// A short fixed name of the kind ("xml-error", "text-dropped", ...), for machine-read output.
TEVLIGHTXML_CHECK_API const char* TEVLightXmlCheckKindName(TEVLightXmlCheckKind kind);

#endif  // TEVLIGHTXML_CHECK_H
