#ifndef TEVLIGHTXML_PARSER_PARSEOBSERVER_H
#define TEVLIGHTXML_PARSER_PARSEOBSERVER_H

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlAttributeScan.h"

namespace TEVLightXmlInternal {

// What the parse decides wherever its reading of a document may differ from XML's, told as it
// decides it. A parse calls an observer only when one is attached (the checker attaches one);
// without one the parse is compiled without the calls. Offsets count
// units from the start of the document's units, as ReadChars produces them; pointers are into
// the parse's window and valid only during the call.
class TEVLightXmlParseObserver {
 public:
  // A byte sequence that UTF-8 does not allow, and what ReadChars made of it.
  enum class Utf8 {
    kStrayByte,     // a byte 0x80 to 0xBF on its own: read as the character of its value
    kSwallowed,     // a lead byte took bytes that do not continue a sequence ('<' among them)
    kOverlong,      // a longer form than needed: read as its small value
    kLongForm,      // a five- or six-byte form
    kAboveSixteen,  // a character above U+FFFF: read as '?'
    kCutAtEnd,      // the input ends inside the sequence: dropped
  };
  // What became of a text run.
  enum class Text {
    kStored,         // the value of the innermost open element
    kElementHasOne,  // dropped: the innermost open element has its value already
    kNoElement,      // dropped: no element is open
    kAtEnd,          // dropped: the input ended while it was collected
  };

  virtual ~TEVLightXmlParseObserver() = default;

  // unit: the unit ReadChars wrote (or, for kCutAtEnd, would have written).
  virtual void ByteSequence(Utf8 what, long long unit) = 0;
  virtual void TextRun(Text fate, long long offset, const UCChar* units, int length) = 0;
  // A '?' or '!' tag, passed over, with its whole text from the unit after '<' to the one
  // before the '>' that ended it.
  virtual void Markup(long long offset, const UCChar* tag, int length) = 0;
  // One attribute the scan found in a start tag (tag and offset as in StartTag); kept is false
  // when its value is dropped.
  virtual void Attribute(long long tagOffset, const UCChar* tag,
                         const TEVLightXmlAttributeSpan& span, const TEVUnicodeString& name,
                         bool kept) = 0;
  // A top-level start tag is about to reset slot 0, which holds an earlier top-level element.
  virtual void TopLevelReplaced(long long offset, const TEVLightXmlElementItf& earlier) = 0;
  // A start tag of length units, after its attributes: the name has nameLength units, the
  // attributes lay in tag[nameLength, end) (end is below length for an empty-element tag), and
  // depth is the element's slot.
  virtual void StartTag(long long offset, const UCChar* tag, int length, int nameLength, int end,
                        const TEVUnicodeString& name, int depth) = 0;
  // An end tag and the element it closed, null when none was open.
  virtual void EndTag(long long offset, const UCChar* tag, int length,
                      const TEVLightXmlElementItf* closed) = 0;
  // The input ended outside a tag, with the elements of slots 0 to top still open.
  virtual void InputEnded(long long offset, const TEVLightXmlElementItf* innermost, int top) = 0;
  // The parse fails: the input ended inside the tag (or one text run or tag grew too long).
  // quoteAt: the quotation mark or apostrophe whose quoted part was still open, or -1.
  virtual void ParseFailed(long long tagOffset, const UCChar* tag, int length, long long quoteAt,
                           bool tooLong) = 0;
};

// The parse's observer as a type, so that a parse without one carries no trace of it:
// TEVLightXmlUnobserved, whose kActive is false (every call site is compiled away), or
// TEVLightXmlObserved, which passes the calls on to an observer.
struct TEVLightXmlUnobserved {
  static constexpr bool kActive = false;
  TEVLightXmlParseObserver* Get() const noexcept { return nullptr; }
};

struct TEVLightXmlObserved {
  static constexpr bool kActive = true;
  TEVLightXmlParseObserver* observer;
  TEVLightXmlParseObserver* Get() const noexcept { return observer; }
};

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PARSER_PARSEOBSERVER_H
