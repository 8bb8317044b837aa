#ifndef TEVLIGHTXML_READER_H
#define TEVLIGHTXML_READER_H

// The XML reader: well-formed XML 1.0 into the library's elements (or a caller's factory's),
// beside the forgiving parser. A document that is not well-formed is refused with its line,
// column and a message in plain words. Names are taken as written: no namespace processing,
// and _xHHHH_ stays as it stands. Neither an external DTD nor an external entity is ever read.
// C++17.
//
// Two shapes:
//   elements  for data. Each element's value is its first non-empty text run (a run ends at a
//             child element, a comment or a processing instruction; CDATA sections and
//             references belong to the run they stand in). Later runs, comments, processing
//             instructions and references to entities of an external DTD inside the root are
//             losses, reported, never dropped silently.
//   full      for editing, the default. Nothing is lost: a text run is the value only when it
//             comes before every child node; every other run, each comment, each processing
//             instruction and each reference to an entity of an external DTD becomes a child in
//             its place, with the reserved names of TEVLightXmlDocumentInfo.h.
// Either way the attributes come in document order, those the internal DTD subset defaults
// included, and the prolog and epilog go into the result's TEVLightXmlDocumentInfo.

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlElement.h"
#include "TEVLightXmlStreams.h"

/// What the element-ended hook wants done with the element it was given.
enum class TEVLightXmlEnded {
  kKeep,  ///< it goes to its parent's children (the root: to the caller's root)
  kDrop,  ///< it is released, and its parent never has it
  kStop,  ///< the read ends here: the result says kStopped, the tree so far goes to the root
};

/// How a document is read.
struct TEVLightXmlReadOptions {
  TEVLightXmlShape shape = TEVLightXmlShape::kFull;  ///< full (the default) or elements
  /// Drops text runs of white space only that stand next to a child node (indentation);
  /// dropping them is no loss.
  bool dropIndentation = false;
  /// Positions of every element's start tag and every full-shape child.
  bool positions = true;
  /// Positions of the attributes as written (needs positions).
  bool attributePositions = false;
  /// Losses listed one by one; those past it are only counted.
  int maxLosses = 100;
  /// Called with each element when its end tag has been read, with its depth (the root: 0).
  /// During the call the element is complete, but not yet among its parent's children.
  std::function<TEVLightXmlEnded(TEVLightXmlElementItf& element, int depth)> elementEnded;
};

enum class TEVLightXmlReadStatus {
  kOk,
  kNotWellFormed,  ///< the message says why; errorPosition says where
  kEncoding,       ///< an encoding the reader refuses, or bytes not valid in the document's
  kTooLong,        ///< a name, value or text run longer than an int of UTF-16 units
  kStopped,        ///< the element-ended hook said kStop
  kStreamFailed,   ///< the stream did not open or a read failed
  kNoElement,      ///< the factory returned null
  kRootRefused,    ///< root is NullElement, or its Assign refused the elements
};

/// Where an element (or a full-shape child) starts; identity is its record for the library's
/// own elements, the slot element's address for a factory's.
struct TEVLightXmlElementPosition {
  const void* identity;  ///< the record or slot element, as above
  uint64_t offset;       ///< bytes from the start of the text read
  uint32_t line;         ///< saturates at 2^32-1
  uint32_t column;       ///< saturates at 2^32-1
};

/// Where an attribute written in the start tag has its name (a defaulted one has none).
struct TEVLightXmlAttributePosition {
  const void* identity;  ///< of the element, as in TEVLightXmlElementPosition
  uint64_t offset;       ///< bytes from the start of the text read
  uint32_t index;        ///< the attribute's place among the element's attributes
  uint32_t line;         ///< saturates at 2^32-1
  uint32_t column;       ///< saturates at 2^32-1
};

/// What a read gave: its status and message, the losses of the elements shape, what lies
/// outside the root, and where each node starts.
class TEVLIGHTXML_COMPANION_API TEVLightXmlReadResult {
 public:
  /// True for kOk only.
  explicit operator bool() const noexcept { return status == TEVLightXmlReadStatus::kOk; }

  TEVLightXmlReadStatus status = TEVLightXmlReadStatus::kOk;  ///< kOk, or why not
  /// One line; "" on success.
  std::string message;
  TEVLightXmlPosition errorPosition;    ///< where the document stops being well-formed
  std::vector<TEVLightXmlLoss> losses;  ///< of the elements shape, up to maxLosses
  long long lossesPastCap = 0;          ///< losses past maxLosses, counted only
  TEVLightXmlDocumentInfo info;         ///< the declaration, encoding, prolog and epilog
  /// Every element's start and every full-shape child's, in document order: the order of a
  /// walk that takes each element before its children.
  std::vector<TEVLightXmlElementPosition> positions;
  /// Every attribute written in a start tag, with attributePositions set.
  std::vector<TEVLightXmlAttributePosition> attributePositions;

  /// Where element starts; line 0 when it was not read (or positions were off). The library's
  /// own elements only: a factory's are found through positions, in document order. Valid
  /// while the element is in the tree read.
  TEVLightXmlPosition PositionOf(const TEVLightXmlElementItf& element) const;
  /// Where the attribute named name of element is written; line 0 for a defaulted attribute,
  /// one that is not there, or without attribute positions.
  TEVLightXmlPosition AttributePositionOf(const TEVLightXmlElementItf& element,
                                          const TEVUnicodeString& name) const;

 private:
  /// Sorted copies for the lookups, made on the first one: a result is read on one thread at
  /// a time.
  mutable bool m_sorted = false;
  mutable std::vector<TEVLightXmlElementPosition> m_byIdentity;
  mutable bool m_attributesSorted = false;
  mutable std::vector<TEVLightXmlAttributePosition> m_attributesByIdentity;
};

/// Reads documents one after another, keeping its expat parser and its table of names between
/// them: many small documents cost little more than their bytes. One read at a time.
class TEVLIGHTXML_COMPANION_API TEVLightXmlReader {
 public:
  TEVLightXmlReader();
  ~TEVLightXmlReader();
  TEVLightXmlReader(const TEVLightXmlReader&) = delete;
  TEVLightXmlReader& operator=(const TEVLightXmlReader&) = delete;

  /// Reads length bytes. On kOk (and kStopped) root shares the outermost element, as Parse
  /// does; otherwise root is unchanged. Throws std::bad_alloc when memory runs out.
  TEVLightXmlReadResult Read(const void* bytes, size_t length, TEVLightXmlElementItf& root,
                             const TEVLightXmlReadOptions& options = TEVLightXmlReadOptions());
  /// The same, building the elements through factory.
  TEVLightXmlReadResult Read(const void* bytes, size_t length,
                             const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root,
                             const TEVLightXmlReadOptions& options = TEVLightXmlReadOptions());
  /// Opens the stream, reads it to its end (or to the error) and closes it.
  TEVLightXmlReadResult Read(TEVLightXmlInputStream& stream, TEVLightXmlElementItf& root,
                             const TEVLightXmlReadOptions& options = TEVLightXmlReadOptions());
  /// The same, building the elements through factory.
  TEVLightXmlReadResult Read(TEVLightXmlInputStream& stream,
                             const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root,
                             const TEVLightXmlReadOptions& options = TEVLightXmlReadOptions());

  /// The parser and names kept between reads; the reader's own.
  struct State;

 private:
  std::unique_ptr<State> m_state;
};

#endif  // TEVLIGHTXML_READER_H
