#ifndef TEVLIGHTXML_CHECK_DEPARTURES_H
#define TEVLIGHTXML_CHECK_DEPARTURES_H

#include <stddef.h>

#include <set>
#include <string>
#include <vector>

#include "check/TEVLightXmlCheckFindings.h"
#include "parser/TEVLightXmlParseObserver.h"

// Turns what the parse tells of its decisions into findings wherever XML decides otherwise. The
// parse says what it did; this class knows only what XML would have done with the same text.
class TEVLightXmlDepartures : public TEVLightXmlInternal::TEVLightXmlParseObserver {
 public:
  TEVLightXmlDepartures(const unsigned char* bytes, size_t length, TEVLightXmlFindingList& findings)
      : m_bytes(bytes), m_length(length), m_findings(findings) {}

  void ByteSequence(Utf8 what, long long unit) override;
  void TextRun(Text fate, long long offset, const UCChar* units, int length) override;
  void Markup(long long offset, const UCChar* tag, int length) override;
  void Attribute(long long tagOffset, const UCChar* tag,
                 const TEVLightXmlInternal::TEVLightXmlAttributeSpan& span,
                 const TEVUnicodeString& name, bool kept) override;
  void TopLevelReplaced(long long offset, const TEVLightXmlElementItf& earlier) override;
  void StartTag(long long offset, const UCChar* tag, int length, int nameLength, int end,
                const TEVUnicodeString& name, int depth) override;
  void EndTag(long long offset, const UCChar* tag, int length,
              const TEVLightXmlElementItf* closed) override;
  void InputEnded(long long offset, const TEVLightXmlElementItf* innermost, int top) override;
  void ParseFailed(long long tagOffset, const UCChar* tag, int length, long long quoteAt,
                   bool tooLong) override;

  // Completes what is counted over the whole document (carriage returns in text).
  void Finish();

 private:
  void Add(TEVLightXmlCheckKind kind, long long unit, std::string message, long long related = -1) {
    m_findings.AddAtUnit(kind, unit, std::move(message), related);
  }
  void CheckReferences(long long offset, const UCChar* units, int length, bool attributeValue);
  void CheckProcessingInstruction(long long offset, const UCChar* tag, int length);
  void CheckComment(long long offset, const UCChar* tag, int length);
  void CheckCData(long long offset, const UCChar* tag, int length);
  void CheckDeclaration(long long offset, const UCChar* tag, int length);
  void CheckDtd(long long offset, const UCChar* text, int length);
  void CheckAttributeLayout(long long offset, const UCChar* tag, int nameLength, int end);
  bool HasNonAscii() const;

  const unsigned char* m_bytes;
  size_t m_length;
  TEVLightXmlFindingList& m_findings;
  std::vector<long long> m_open;  // offsets of the open start tags, outermost first
  // the attributes of the start tag being read
  std::vector<TEVLightXmlInternal::TEVLightXmlAttributeSpan> m_spans;
  std::set<std::string> m_entities;  // general entities the DOCTYPE declares
  bool m_inSubset = false;           // between "<!DOCTYPE x [" and its "]>"
  long long m_carriageReturns = 0;   // text runs kept with a carriage return
  size_t m_firstCarriageReturn = 0;  // its finding's index, when kept, plus one
};

#endif  // TEVLIGHTXML_CHECK_DEPARTURES_H
