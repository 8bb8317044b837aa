#include "TEVLightXmlCheck.h"

#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "check/TEVLightXmlCheckDepartures.h"
#include "check/TEVLightXmlCheckFindings.h"
#include "check/TEVLightXmlCheckPositions.h"
#include "check/TEVLightXmlCheckShape.h"
#include "check/TEVLightXmlCheckXml.h"
#include "check/TEVLightXmlElementWalk.h"
#include "parser/TEVLightXmlParse.h"

using namespace TEVLightXmlInternal;

namespace {

// The document in memory as a stream; lengths beyond an int are read in pieces.
class TEVLightXmlCheckInput : public TEVLightXmlInputStream {
 public:
  // Borrows the bytes: the caller's buffer has to outlive this stream.
  TEVLightXmlCheckInput(const unsigned char* bytes, size_t length)
      : m_bytes(bytes), m_length(length) {}
  int Open() override {
    m_position = 0;
    return 1;
  }
  int Read(unsigned char* buffer, int length) override {
    const size_t left = m_length - m_position;
    // The end of the input and a useless buffer length both give -1, never 0.
    if (length < 1 || left == 0)
      return -1;
    // Compared as size_t, so 3,000,000,000 bytes left and a buffer of 65,536 give 65,536; the
    // count can't exceed length and so fits the int returned.
    const size_t count = left < static_cast<size_t>(length) ? left : static_cast<size_t>(length);
    memcpy(buffer, m_bytes + m_position, count);
    m_position += count;
    return static_cast<int>(count);
  }
  int Close() override { return 1; }

 private:
  const unsigned char* m_bytes;
  size_t m_length;
  size_t m_position = 0;
};

// A byte-order mark, or the first '<' of a document in either byte order.
bool LooksLikeUtf16(const unsigned char* bytes, size_t length) {
  if (length < 2)
    return false;
  if ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))
    return true;
  // Without a mark, "<a" is 00 3C 00 61 or 3C 00 61 00. The zero in the second unit is asked for
  // too, so a lone zero next to '<' is not enough.
  return length >= 4 && ((bytes[0] == 0 && bytes[1] == '<' && bytes[2] == 0) ||
                         (bytes[0] == '<' && bytes[1] == 0 && bytes[3] == 0));
}

// Documents from this size on are read by the XML reader on a second thread while the parse runs
// on the caller's; below it a thread costs more than it saves.
const size_t kParallelFrom = size_t{1} << 19;

// The XML reader's pass, on a thread of its own or on the caller's. The thread is joined on every
// way out of the check, an exception included; an exception of the reader's own passes to the
// caller from Finish.
class TEVLightXmlXmlPass {
 public:
  // The pass has a list of its own with the same cap, because the caller's list is being filled by
  // the parse at the same time.
  TEVLightXmlXmlPass(const unsigned char* bytes, size_t length, size_t cap)
      : m_bytes(bytes), m_length(length), m_findings(cap) {}
  // The thread holds this object's address, so a copy would leave it working on the wrong one.
  TEVLightXmlXmlPass(const TEVLightXmlXmlPass&) = delete;
  TEVLightXmlXmlPass& operator=(const TEVLightXmlXmlPass&) = delete;
  // Destroying a std::thread that is still joinable ends the program, and the running pass uses
  // the members below, so the join has to come before they go.
  ~TEVLightXmlXmlPass() {
    if (m_thread.joinable())
      m_thread.join();
  }

  void Start() {
    // A document of exactly 524,288 bytes already gets the thread.
    if (m_length >= kParallelFrom) {
      try {
        m_thread = std::thread([this] { Run(); });
        KeepOffThisProcessor();
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the pass runs in Finish instead.
      }
    }
    // Reached for small documents and when no thread could be started; Finish then does the work
    // after the parse, on the caller's thread.
    m_late = true;
  }

  // The scheduler tends to start a thread on the processor of the thread that woke it and to
  // move it only some milliseconds later, which is the whole pass for most documents: the
  // reader's thread is told to run anywhere but here.
  void KeepOffThisProcessor() {
#if defined(__linux__)
    cpu_set_t allowed;
    const int here = sched_getcpu();
    // With a single allowed processor, clearing it would leave an empty set, so the thread stays
    // where the scheduler puts it.
    if (here < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        CPU_COUNT(&allowed) < 2 || !CPU_ISSET(here, &allowed))
      return;
    CPU_CLR(here, &allowed);
    // The result is ignored: a refusal costs time at most, and the findings are the same.
    pthread_setaffinity_np(m_thread.native_handle(), sizeof allowed, &allowed);
#endif
  }

  // Waits for the pass and hands over its findings.
  const TEVLightXmlXmlResult& Finish(TEVLightXmlFindingList& findings) {
    // After the join the pass's result, findings and error can be read without a lock. Call Finish
    // once, after Start: with m_late set, a second call would run the pass again.
    if (m_thread.joinable())
      m_thread.join();
    if (m_late)
      Run();
    // Rethrown before Absorb, so a failed pass adds nothing to the caller's list.
    if (m_error)
      std::rethrow_exception(m_error);
    findings.Absorb(m_findings);
    return m_result;
  }

 private:
  void Run() {
    try {
      // An exception that left the thread's function would end the program; it is kept in m_error
      // instead and travels with the join.
      m_result = CheckXml(m_bytes, m_length, m_findings);
    } catch (...) {
      m_error = std::current_exception();
    }
  }

  const unsigned char* m_bytes;
  size_t m_length;
  TEVLightXmlFindingList m_findings;
  TEVLightXmlXmlResult m_result;
  std::exception_ptr m_error;
  std::thread m_thread;
  bool m_late = false;
};

// Elements and depth of a tree.
void Measure(const TEVLightXmlShapeElement& root, long long& elements, long long& depth) {
  elements = 0;
  depth = 0;
  if (root.IsBare())
    return;
  TEVLightXmlForEachElement(root, [&](const TEVLightXmlElementItf&, size_t at) {
    ++elements;
    depth = std::max(depth, static_cast<long long>(at) + 1);
  });
}

// The parse of the document, told to observer when there is one: its result, and the elements
// and depth of its tree in report. The tree is gone again on return, while the XML pass may
// still need its memory.
int ParseObserved(const unsigned char* bytes, size_t length, TEVLightXmlParseObserver* observer,
                  TEVLightXmlCheckReport& report) {
  TEVLightXmlCheckInput input(bytes, length);
  TEVLightXmlShapeTree shape;
  TEVLightXmlShapeElement root(shape);
  TEVLightXmlNameTable* table = nullptr;
  const int parsed = ParseDocument(table, input, shape, root, kTEVLightXmlMaxWindow, observer);
  Measure(root, report.elements, report.depth);
  return parsed;
}

std::string Position(const TEVLightXmlLineColumn& at) {
  return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

void SortUnique(std::vector<long long>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// The index of value in sorted, which holds it.
size_t IndexOf(const std::vector<long long>& sorted, long long value) {
  return static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), value) -
                             sorted.begin());
}

// Gives every finding placed at a unit its byte offset, in one pass over the document; the byte
// offsets of the related places (-1 where a finding has none).
std::vector<long long> PlaceUnits(const unsigned char* bytes, size_t length,
                                  std::vector<TEVLightXmlRawFinding>& raw) {
  std::vector<long long> units;
  for (const TEVLightXmlRawFinding& f : raw) {
    if (f.unit >= 0)
      units.push_back(f.unit);
    if (f.related >= 0)
      units.push_back(f.related);
  }
  SortUnique(units);
  const std::vector<long long> unitBytes = UnitsToBytes(bytes, length, units);
  std::vector<long long> related(raw.size(), -1);
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i].unit >= 0)
      raw[i].byte = unitBytes[IndexOf(units, raw[i].unit)];
    if (raw[i].related >= 0)
      related[i] = unitBytes[IndexOf(units, raw[i].related)];
  }
  return related;
}

// Lines and columns of a set of byte offsets, counted in one pass over the document.
class TEVLightXmlLines {
 public:
  TEVLightXmlLines(const unsigned char* bytes, size_t length,
                   const std::vector<TEVLightXmlRawFinding>& raw,
                   const std::vector<long long>& related) {
    for (const TEVLightXmlRawFinding& f : raw) m_offsets.push_back(f.byte);
    for (long long byte : related) {
      if (byte >= 0)
        m_offsets.push_back(byte);
    }
    SortUnique(m_offsets);
    m_lines = BytesToLines(bytes, length, m_offsets);
  }
  // Of an offset given to the constructor.
  const TEVLightXmlLineColumn& At(long long byte) const {
    return m_lines[IndexOf(m_offsets, byte)];
  }

 private:
  std::vector<long long> m_offsets;
  std::vector<TEVLightXmlLineColumn> m_lines;
};

// The findings' indexes in document order; at one place, errors first.
std::vector<size_t> DocumentOrder(const std::vector<TEVLightXmlRawFinding>& raw) {
  std::vector<size_t> order(raw.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (raw[a].byte != raw[b].byte)
      return raw[a].byte < raw[b].byte;
    return SeverityOf(raw[a].kind) < SeverityOf(raw[b].kind);
  });
  return order;
}

// The byte offsets, lines and columns of the findings, in document order.
void Place(const unsigned char* bytes, size_t length, std::vector<TEVLightXmlRawFinding>& raw,
           std::vector<TEVLightXmlCheckFinding>& out) {
  const std::vector<long long> related = PlaceUnits(bytes, length, raw);
  const TEVLightXmlLines lines(bytes, length, raw, related);
  out.clear();
  out.reserve(raw.size());
  for (size_t i : DocumentOrder(raw)) {
    TEVLightXmlRawFinding& f = raw[i];
    const TEVLightXmlLineColumn& at = lines.At(f.byte);
    TEVLightXmlCheckFinding finding{f.kind,  SeverityOf(f.kind), f.byte,
                                    at.line, at.column,          std::move(f.message)};
    const size_t mark = finding.message.find(TEVLIGHTXML_CHECK_AT);
    if (mark != std::string::npos) {
      finding.message.replace(mark, sizeof TEVLIGHTXML_CHECK_AT - 1,
                              related[i] >= 0 ? Position(lines.At(related[i])) : "an earlier line");
    }
    out.push_back(std::move(finding));
  }
}

}  // namespace

int TEVLightXmlChecker::Check(const unsigned char* bytes, size_t length,
                              TEVLightXmlCheckReport& report) const {
  static const unsigned char kNothing = 0;
  if (bytes == nullptr)
    bytes = &kNothing;
  if (bytes == &kNothing)
    length = 0;
  TEVLightXmlFindingList findings(m_maxFindings);
  TEVLightXmlCheckReport result;
  result.bytes = static_cast<long long>(length);

  const bool utf16 = LooksLikeUtf16(bytes, length);
  if (utf16) {
    findings.AddAtByte(kTEVLightXmlCheckUtf16, 0,
                       "UTF-16 input: this parser reads UTF-8 only, so the document comes out "
                       "garbled");
  }
  TEVLightXmlXmlPass xmlPass(bytes, length, m_maxFindings);
  xmlPass.Start();

  // What the parse reads, told by the parse itself. On UTF-16 everything would be a finding of
  // its own; the one above says it all.
  TEVLightXmlDepartures departures(bytes, length, findings);
  result.parseResult = ParseObserved(bytes, length, utf16 ? nullptr : &departures, result);
  departures.Finish();
  const TEVLightXmlXmlResult& xml = xmlPass.Finish(findings);
  result.xmlChecked = xml.checked;
  result.wellFormed = xml.wellFormed;
  if (result.parseResult != 0 && result.elements == 0 && !utf16 && (xml.hasRoot || !xml.checked)) {
    findings.AddAtByte(kTEVLightXmlCheckNoElement, 0,
                       "this parser reads no element from the document");
  }

  Place(bytes, length, findings.Items(), result.findings);
  result.omitted = findings.Omitted();
  result.errors = findings.Errors();
  result.warnings = findings.Warnings();
  report = std::move(result);
  return 1;
}

int TEVLightXmlChecker::Check(TEVLightXmlInputStream& stream,
                              TEVLightXmlCheckReport& report) const {
  // A stream that does not open gives 0 and leaves the report untouched.
  if (stream.Open() == 0)
    return 0;
  std::vector<unsigned char> bytes;
  const int kPiece = 1 << 16;
  for (;;) {
    const size_t had = bytes.size();
    // Grows by a full piece, then shrinks to what arrived: with 65,536 bytes held and 100 read,
    // the size goes to 131,072 and back to 65,636.
    bytes.resize(had + kPiece);
    const int n = stream.Read(bytes.data() + had, kPiece);
    bytes.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
    // End and read error look alike here: what arrived before is checked.
    if (n < 1)
      break;
  }
  stream.Close();
  // An empty vector may hand over a null pointer, which the other overload accepts.
  return Check(bytes.data(), bytes.size(), report);
}

// The switch has no default, so a compiler that checks enum switches can point out a kind without
// a name; values outside the enum give "unknown".
const char* TEVLightXmlCheckKindName(TEVLightXmlCheckKind kind) {
  switch (kind) {
    case kTEVLightXmlCheckXmlError:
      return "xml-error";
    case kTEVLightXmlCheckNotChecked:
      return "not-checked";
    case kTEVLightXmlCheckParseFails:
      return "parse-fails";
    case kTEVLightXmlCheckNoElement:
      return "no-element";
    case kTEVLightXmlCheckUtf16:
      return "utf-16";
    case kTEVLightXmlCheckEncoding:
      return "encoding";
    case kTEVLightXmlCheckXml11:
      return "xml-1.1";
    case kTEVLightXmlCheckInvalidUtf8:
      return "invalid-utf-8";
    case kTEVLightXmlCheckAboveBmp:
      return "above-u+ffff";
    case kTEVLightXmlCheckQuoteInMarkup:
      return "quote-in-markup";
    case kTEVLightXmlCheckMarkupEnd:
      return "markup-end";
    case kTEVLightXmlCheckCData:
      return "cdata";
    case kTEVLightXmlCheckDtdDefault:
      return "dtd-default";
    case kTEVLightXmlCheckEntityDeclared:
      return "entity-declared";
    case kTEVLightXmlCheckReference:
      return "reference";
    case kTEVLightXmlCheckTextDropped:
      return "text-dropped";
    case kTEVLightXmlCheckTextOutsideRoot:
      return "text-outside-root";
    case kTEVLightXmlCheckEmptyAttribute:
      return "empty-attribute";
    case kTEVLightXmlCheckAttributeLost:
      return "attribute-lost";
    case kTEVLightXmlCheckAttributeSpace:
      return "attribute-space";
    case kTEVLightXmlCheckCarriageReturn:
      return "carriage-return";
    case kTEVLightXmlCheckNameEscape:
      return "name-escape";
    case kTEVLightXmlCheckEndTagMismatch:
      return "end-tag-mismatch";
    case kTEVLightXmlCheckStrayEndTag:
      return "stray-end-tag";
    case kTEVLightXmlCheckUnclosed:
      return "unclosed";
    case kTEVLightXmlCheckSeveralRoots:
      return "several-roots";
  }
  return "unknown";
}
