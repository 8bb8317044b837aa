#ifndef TEVLIGHTXML_CHECK_FINDINGS_H
#define TEVLIGHTXML_CHECK_FINDINGS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "TEVLightXmlCheck.h"

// Stands for the position of a finding's related place in its message until that position is
// known. It is a control character, which the snippets of document text in a message never hold
// (they show such characters escaped), so a document cannot put one there itself.
#define TEVLIGHTXML_CHECK_AT "\x01"

// A finding before its position is known as bytes, line and column: the parse knows units, the
// XML reader bytes. TEVLIGHTXML_CHECK_AT in the message stands for the position of related, a
// unit offset.
struct TEVLightXmlRawFinding {
  TEVLightXmlCheckKind kind;
  long long unit;     // offset among the document's units, or -1 when byte is known instead
  long long byte;     // byte offset, used when unit is -1
  long long related;  // unit offset named by TEVLIGHTXML_CHECK_AT, or -1
  std::string message;
};

// Findings are errors when the document is not XML or the parse cannot read it at all.
inline TEVLightXmlCheckSeverity SeverityOf(TEVLightXmlCheckKind kind) {
  switch (kind) {
    case kTEVLightXmlCheckXmlError:
    case kTEVLightXmlCheckParseFails:
    case kTEVLightXmlCheckNoElement:
    case kTEVLightXmlCheckUtf16:
      return kTEVLightXmlCheckError;
    default:
      return kTEVLightXmlCheckWarning;
  }
}

// The findings of one check, kept up to a cap and counted beyond it.
class TEVLightXmlFindingList {
 public:
  explicit TEVLightXmlFindingList(size_t cap) : m_cap(cap) {}

  // The stored finding, or null when the cap is reached (it is counted all the same).
  TEVLightXmlRawFinding* AddAtUnit(TEVLightXmlCheckKind kind, long long unit, std::string message,
                                   long long related = -1) {
    return Add(kind, unit, -1, related, std::move(message));
  }
  TEVLightXmlRawFinding* AddAtByte(TEVLightXmlCheckKind kind, long long byte, std::string message) {
    return Add(kind, -1, byte, -1, std::move(message));
  }

  // Takes over the findings of another list (kept ones up to this list's cap).
  void Absorb(TEVLightXmlFindingList& other) {
    for (TEVLightXmlRawFinding& f : other.m_items)
      Add(f.kind, f.unit, f.byte, f.related, std::move(f.message));
    m_omitted += other.m_omitted;
    m_errors += other.m_errors - CountOf(other, kTEVLightXmlCheckError);
    m_warnings += other.m_warnings - CountOf(other, kTEVLightXmlCheckWarning);
    other.m_items.clear();
  }

  std::vector<TEVLightXmlRawFinding>& Items() { return m_items; }
  long long Omitted() const { return m_omitted; }
  long long Errors() const { return m_errors; }
  long long Warnings() const { return m_warnings; }

 private:
  // How many of the kept findings of a list have the severity (their counts move with them).
  static long long CountOf(const TEVLightXmlFindingList& list, TEVLightXmlCheckSeverity severity) {
    long long n = 0;
    for (const TEVLightXmlRawFinding& f : list.m_items) n += SeverityOf(f.kind) == severity;
    return n;
  }

  TEVLightXmlRawFinding* Add(TEVLightXmlCheckKind kind, long long unit, long long byte,
                             long long related, std::string&& message) {
    if (SeverityOf(kind) == kTEVLightXmlCheckError) {
      ++m_errors;
    } else {
      ++m_warnings;
    }
    // Errors are few and matter most: they may pass the cap by the handful that exist.
    if (m_items.size() >= m_cap && SeverityOf(kind) != kTEVLightXmlCheckError) {
      ++m_omitted;
      return nullptr;
    }
    m_items.push_back(TEVLightXmlRawFinding{kind, unit, byte, related, std::move(message)});
    return &m_items.back();
  }

  size_t m_cap;
  std::vector<TEVLightXmlRawFinding> m_items;
  long long m_omitted = 0;
  long long m_errors = 0;
  long long m_warnings = 0;
};

#endif  // TEVLIGHTXML_CHECK_FINDINGS_H
