#include "TEVLightXmlReader.h"

#include <expat.h>
#include <limits.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/TEVLightXmlPool.h"
#include "platform/TEVLightXmlSimd.h"
#include "platform/TEVUnicodeStringAccess.h"
#include "tree/TEVLightXmlRecords.h"
#include "tree/TEVLightXmlTreeBuilder.h"
#include "xml/TEVLightXmlExpat.h"
#include "xml/TEVLightXmlTranscode.h"

using namespace TEVLightXmlInternal;

namespace {

using Records = TEVLightXmlRecords;

// Expat hands over UTF-8 that it has checked: no sequence needs a second look here.
// Returns the number of units written to out, which has room for length units.
size_t Utf8ToUtf16(const unsigned char* s, size_t length, UCChar* out) {
  const unsigned char* const end = s + length;
  UCChar* o = out;
  while (s < end) {
    if (end - s >= 16 && TEVLightXmlWidenAscii16(s, o)) {
      o += 16;
      s += 16;
      continue;
    }
    if (end - s >= 8) {
      uint64_t word;
      memcpy(&word, s, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        for (int i = 0; i < 8; ++i) o[i] = s[i];
        o += 8;
        s += 8;
        continue;
      }
    }
    const unsigned char c = *s;
    if (c < 0x80) {
      *o++ = c;
      s += 1;
    } else if (c < 0xE0) {
      *o++ = static_cast<UCChar>(((c & 0x1F) << 6) | (s[1] & 0x3F));
      s += 2;
    } else if (c < 0xF0) {
      *o++ = static_cast<UCChar>(((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
      s += 3;
    } else {
      const uint32_t cp =
          ((c & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) | (s[3] & 0x3Fu);
      *o++ = static_cast<UCChar>(0xD800 + ((cp - 0x10000) >> 10));
      *o++ = static_cast<UCChar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      s += 4;
    }
  }
  return static_cast<size_t>(o - out);
}

// Each distinct name converted once per reader, keyed by its UTF-8 bytes. The hash is keyed
// with a secret of the reader's, so that a document cannot choose colliding names.
class NameTable {
 public:
  struct Entry {
    uint64_t hash;
    std::string key;
    TEVUnicodeString name;
  };

  NameTable() {
    std::random_device device;
    m_key = (static_cast<uint64_t>(device()) << 32) ^ device() ^ 0x9E3779B97F4A7C15ull;
  }

  // Forgets every name when the table has grown large, so that a reader kept for many
  // documents does not keep all their names.
  void Trim() {
    if (m_entries.size() > kMostKept) {
      m_entries.clear();
      m_slots.clear();
    }
  }

  const Entry& Intern(const char* bytes, size_t length, std::vector<UCChar>& scratch) {
    const uint64_t hash = Hash(bytes, length);
    if (m_slots.empty())
      m_slots.assign(64, -1);
    size_t mask = m_slots.size() - 1;
    size_t i = static_cast<size_t>(hash) & mask;
    while (m_slots[i] >= 0) {
      const Entry& e = m_entries[static_cast<size_t>(m_slots[i])];
      if (e.hash == hash && e.key.size() == length && memcmp(e.key.data(), bytes, length) == 0)
        return e;
      i = (i + 1) & mask;
    }
    if (length > static_cast<size_t>(INT_MAX) / 2)
      throw std::bad_alloc();
    if (scratch.size() < length + 1)
      scratch.resize(length + 1);
    const size_t units =
        Utf8ToUtf16(reinterpret_cast<const unsigned char*>(bytes), length, scratch.data());
    m_entries.push_back(Entry{hash, std::string(bytes, length),
                              TEVUnicodeString(scratch.data(), static_cast<int>(units))});
    m_slots[i] = static_cast<int32_t>(m_entries.size() - 1);
    if (2 * m_entries.size() > m_slots.size())
      Grow();
    return m_entries.back();
  }

 private:
  static const size_t kMostKept = 1 << 16;

  uint64_t Hash(const char* bytes, size_t length) const {
    uint64_t h = m_key ^ (length * 0xFF51AFD7ED558CCDull);
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word;
      memcpy(&word, bytes + i, 8);
      h = (h ^ word) * 0x9FB21C651E98DF25ull;
      h ^= h >> 29;
    }
    uint64_t last = 0;
    memcpy(&last, bytes + i, length - i);
    h = (h ^ last) * 0x9FB21C651E98DF25ull;
    h ^= h >> 32;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
  }

  void Grow() {
    std::vector<int32_t> slots(m_slots.size() * 2, -1);
    const size_t mask = slots.size() - 1;
    for (size_t n = 0; n < m_entries.size(); ++n) {
      size_t i = static_cast<size_t>(m_entries[n].hash) & mask;
      while (slots[i] >= 0) i = (i + 1) & mask;
      slots[i] = static_cast<int32_t>(n);
    }
    m_slots.swap(slots);
  }

  uint64_t m_key;
  std::vector<int32_t> m_slots;
  std::deque<Entry> m_entries;
};

uint32_t Saturate(uint64_t value) {
  return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

bool WhiteSpaceOnly(const UCChar* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const UCChar c = units[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
      return false;
  }
  return true;
}

std::string ExcerptOf(const std::string& text) {
  return tevlightxml_expat_detail::Excerpt(reinterpret_cast<const unsigned char*>(text.data()),
                                           text.size());
}

}  // namespace

struct TEVLightXmlReader::State {
  TEVLightXmlExpatParser expat;
  NameTable names;
  std::vector<UCChar> scratch;
  // The reserved names, made once per reader.
  const TEVUnicodeString textName{kTEVLightXmlTextName};
  const TEVUnicodeString commentName{kTEVLightXmlCommentName};
  const TEVUnicodeString piName{kTEVLightXmlPiName};
  const TEVUnicodeString targetName{kTEVLightXmlPiTarget};
  const TEVUnicodeString refName{kTEVLightXmlRefName};
  const TEVUnicodeString doctypeName{kTEVLightXmlDoctypeName};
};

namespace {

// What the reader keeps of one open element beside the builder's slot.
struct OpenElement {
  const std::string* name = nullptr;  // as UTF-8, for messages
  size_t positionIndex = 0;
  size_t attributeIndex = 0;
  uint64_t line = 0;
  bool hasValue = false;
  bool hadChild = false;
};

// Why a text run ends.
enum class RunEnd { kChildNode, kEndTag };

// One read: expat's handlers and the tree they build.
class Run {
 public:
  Run(TEVLightXmlReader::State& state, const TEVLightXmlElementFactory& factory,
      const TEVLightXmlReadOptions& options, TEVLightXmlReadResult& result)
      : m_state(state),
        m_factory(factory),
        m_options(options),
        m_result(result),
        m_full(options.shape == TEVLightXmlShape::kFull) {}

  // Expat reads UTF-8 only: the transcoder has made the text UTF-8 whatever it declares.
  XML_Parser Start() {
    m_state.names.Trim();
    m_started = m_builder.Start(m_factory, &m_pool) != 0;
    m_parser = m_state.expat.Start("UTF-8");
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(m_parser, CharacterData);
    XML_SetCommentHandler(m_parser, Comment);
    XML_SetProcessingInstructionHandler(m_parser, Instruction);
    XML_SetSkippedEntityHandler(m_parser, SkippedEntity);
    XML_SetXmlDeclHandler(m_parser, Declaration);
    XML_SetDoctypeDeclHandler(m_parser, DoctypeStart, DoctypeEnd);
    return m_parser;
  }

  // The bytes at hand: [start, start + length) of the document.
  void SetWindow(const unsigned char* bytes, uint64_t start, size_t length) {
    m_window = bytes;
    m_windowStart = start;
    m_windowLength = length;
    // A UTF-8 byte-order mark is no character of the first line.
    if (start == 0 && m_cursor.offset == 0 && length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
        bytes[2] == 0xBF)
      m_cursor.offset = 3;
    // Most documents have no CR at all: their lines are found by the library's memchr.
    const uint64_t unseen = std::max(m_crChecked, start);
    if (m_noCr && unseen < start + length)
      m_noCr = memchr(bytes + (unseen - start), '\r',
                      static_cast<size_t>(start + length - unseen)) == nullptr;
    m_crChecked = start + length;
  }
  // Where the window may begin next without losing a byte that a position, a message or the
  // DOCTYPE needs.
  uint64_t Keep() {
    const uint64_t safe = static_cast<uint64_t>(XML_GetCurrentByteIndex(m_parser));
    AdvanceTo(std::min(safe, m_markupEnd));
    uint64_t keep = std::min(m_cursor.offset, m_markupEnd);
    if (m_inDoctype)
      keep = std::min(keep, m_doctypeStart);
    return keep;
  }

  // After expat's last call: the tree to the root, or the failure in words.
  void Finish(XML_Status status, bool ended, TEVLightXmlElementItf& root) {
    if (m_caught)
      std::rethrow_exception(m_caught);
    if (status != XML_STATUS_OK && m_result.status == TEVLightXmlReadStatus::kOk) {
      const XML_Error code = XML_GetErrorCode(m_parser);
      if (code == XML_ERROR_NO_MEMORY)
        throw std::bad_alloc();
      Fail(code, ended);
      return;
    }
    if (m_result.status != TEVLightXmlReadStatus::kOk &&
        m_result.status != TEVLightXmlReadStatus::kStopped)
      return;
    // Stopped: the elements still open go to their parents as they are.
    while (m_builder.Depth() > 1) m_builder.Close();
    if (!m_rootSeen || m_rootDropped)
      return;
    if (m_builder.Finish(root) == 0) {
      m_result.status = TEVLightXmlReadStatus::kRootRefused;
      m_result.message = "the root given does not take the elements read";
    }
  }

  void Halt(TEVLightXmlReadStatus status, std::string message) {
    if (m_halted)
      return;
    m_halted = true;
    m_result.status = status;
    m_result.message = std::move(message);
    XML_StopParser(m_parser, XML_FALSE);
  }

 private:
  static Run& Of(void* data) { return *static_cast<Run*>(data); }

  uint64_t Index() const { return static_cast<uint64_t>(XML_GetCurrentByteIndex(m_parser)); }

  void AdvanceTo(uint64_t offset) {
    if (offset <= m_cursor.offset)
      return;
    const uint64_t top = m_windowStart + m_windowLength;
    if (offset > top)
      offset = top;
    if (m_cursor.offset < m_windowStart || offset <= m_cursor.offset)
      return;
    const unsigned char* const from = m_window + (m_cursor.offset - m_windowStart);
    const size_t count = static_cast<size_t>(offset - m_cursor.offset);
    if (m_noCr) {
      m_cursor.AdvanceWithoutCr(from, count);
    } else {
      m_cursor.Advance(from, count);
    }
  }

  TEVLightXmlPosition PositionAt(uint64_t offset) {
    AdvanceTo(offset);
    TEVLightXmlPosition p;
    p.offset = offset;
    p.line = m_cursor.line;
    p.column = m_cursor.column;
    return p;
  }

  // Strings meant for the innermost element come from where the builder says.
  bool MakeString(const char* bytes, size_t length, TEVUnicodeString& out) {
    return MakeString(bytes, length, out, m_builder.ValuePool());
  }
  bool MakeString(const char* text, TEVUnicodeString& out) {
    return MakeString(text, strlen(text), out, m_builder.ValuePool());
  }

  // Text of length bytes as a string, carved out of pool when that is not null; false when it
  // is too long for one.
  bool MakeString(const char* bytes, size_t length, TEVUnicodeString& out, TEVLightXmlPool* pool) {
    if (length > static_cast<size_t>(INT_MAX)) {
      // Units are at most as many as bytes; count them before refusing.
      size_t units = 0;
      for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        units += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
      }
      if (units > static_cast<size_t>(INT_MAX)) {
        Halt(TEVLightXmlReadStatus::kTooLong,
             "a text, name or value longer than 2147483647 UTF-16 units");
        return false;
      }
    }
    std::vector<UCChar>& scratch = m_state.scratch;
    if (scratch.size() < length)
      scratch.resize(length);
    const int count = static_cast<int>(
        Utf8ToUtf16(reinterpret_cast<const unsigned char*>(bytes), length, scratch.data()));
    TEVUnicodeStringAccess::BuildPooled(pool, out, scratch.data(), count);
    return true;
  }

  void RecordPosition(const void* identity, uint64_t offset) {
    const TEVLightXmlPosition p = PositionAt(offset);
    m_result.positions.push_back(
        TEVLightXmlElementPosition{identity, offset, Saturate(p.line), Saturate(p.column)});
  }

  void AddLoss(TEVLightXmlLossKind kind, uint64_t offset, std::string excerpt) {
    if (static_cast<int>(m_result.losses.size()) >= m_options.maxLosses) {
      ++m_result.lossesPastCap;
      return;
    }
    TEVLightXmlLoss loss;
    loss.kind = kind;
    loss.position = PositionAt(offset);
    loss.excerpt = std::move(excerpt);
    m_result.losses.push_back(std::move(loss));
  }

  // --- The tree ----------------------------------------------------------------------------

  // Opens an element in the builder's next slot; false (and the read halted) when the
  // factory gave none.
  bool Open() {
    if (!m_started || m_builder.Open() == nullptr) {
      Halt(TEVLightXmlReadStatus::kNoElement, "the element factory returned no element");
      return false;
    }
    const size_t depth = static_cast<size_t>(m_builder.Depth());
    if (m_open.size() < depth)
      m_open.resize(depth);
    m_open[depth - 1] = OpenElement();
    return true;
  }

  OpenElement& Innermost() { return m_open[static_cast<size_t>(m_builder.Depth()) - 1]; }

  // A new child node of the innermost open element (or of nothing, for the prolog and
  // epilog), with a reserved name.
  void AddNode(const TEVUnicodeString& name, TEVUnicodeString&& value, uint64_t offset,
               const TEVUnicodeString* target) {
    if (m_builder.Depth() == 0) {
      TEVLightXmlElement node;
      Records::SetName(Records::Ensure(node, &m_pool), name);
      Records::SetValue(*Records::Of(node), std::move(value));
      if (target != nullptr)
        node.SetAttributeValue(m_targetName, *target);
      (m_rootSeen ? m_result.info.epilog : m_result.info.prolog).push_back(node);
      return;
    }
    Innermost().hadChild = true;
    if (!Open())
      return;
    m_builder.SetName(name);
    m_builder.SetValue(std::move(value));
    if (target != nullptr)
      m_builder.AppendAttribute(m_targetName, TEVUnicodeString(*target));
    if (m_options.positions)
      RecordPosition(m_builder.Identity(), offset);
    m_builder.Close();
  }

  // The run gathered so far as a string for the innermost element; false when too long.
  bool RunString(TEVUnicodeString& out) {
    if (m_unitCount > static_cast<size_t>(INT_MAX)) {
      Halt(TEVLightXmlReadStatus::kTooLong, "a text run longer than 2147483647 UTF-16 units");
      return false;
    }
    TEVUnicodeStringAccess::BuildPooled(m_builder.ValuePool(), out, m_units.data(),
                                        static_cast<int>(m_unitCount));
    return true;
  }

  void FlushRun(RunEnd why) {
    if (!m_inRun)
      return;
    m_inRun = false;
    OpenElement& slot = Innermost();
    if (m_options.dropIndentation && (why == RunEnd::kChildNode || slot.hadChild) &&
        WhiteSpaceOnly(m_units.data(), m_unitCount)) {
      m_unitCount = 0;
      return;
    }
    const bool value = m_full ? !slot.hasValue && !slot.hadChild : !slot.hasValue;
    if (value) {
      TEVUnicodeString text;
      if (RunString(text)) {
        m_builder.SetValue(std::move(text));
        slot.hasValue = true;
      }
    } else if (m_full) {
      TEVUnicodeString text;
      if (RunString(text))
        AddNode(m_textName, std::move(text), m_runOffset, nullptr);
    } else {
      const int shown = static_cast<int>(std::min<size_t>(m_unitCount, 40));
      std::string excerpt = TEVUnicodeString(m_units.data(), shown).ToUtf8();
      if (m_unitCount > static_cast<size_t>(shown))
        excerpt += "...";
      AddLoss(TEVLightXmlLossKind::kText, m_runOffset, std::move(excerpt));
    }
    m_unitCount = 0;
  }

  // --- Expat's handlers --------------------------------------------------------------------

  static void StartElementBody(void* data, const XML_Char* name, const XML_Char** atts) {
    Run& run = Of(data);
    if (run.m_halted)
      return;
    if (run.m_builder.Depth() > 0) {
      run.FlushRun(RunEnd::kChildNode);
      run.Innermost().hadChild = true;
    }
    const uint64_t offset = run.Index();
    run.m_markupEnd = offset;
    run.m_rootSeen = true;
    if (!run.Open())
      return;
    OpenElement& open = run.Innermost();
    const NameTable::Entry& entry = run.ElementName(name);
    open.name = &entry.key;
    run.m_builder.SetName(entry.name);
    const void* identity = run.m_builder.Identity();
    if (run.m_options.positions) {
      open.positionIndex = run.m_result.positions.size();
      open.attributeIndex = run.m_result.attributePositions.size();
      run.RecordPosition(identity, offset);
      open.line = run.m_cursor.line;
    }
    if (atts[0] == nullptr)
      return;
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
      const NameTable::Entry& attribute = run.AttributeName(a[0]);
      TEVUnicodeString value;
      if (!run.MakeString(a[1], value))
        return;
      // Expat has refused a repeated name already.
      run.m_builder.AppendAttribute(attribute.name, std::move(value));
    }
    if (run.m_options.positions && run.m_options.attributePositions)
      run.AttributePositions(identity, offset);
  }

  // Siblings mostly share their name: the last name met at a depth is tried first there.
  const NameTable::Entry& ElementName(const XML_Char* name) {
    const size_t length = strlen(name);
    const size_t depth = static_cast<size_t>(m_builder.Depth());
    if (m_lastNames.size() < depth)
      m_lastNames.resize(depth, nullptr);
    const NameTable::Entry*& last = m_lastNames[depth - 1];
    if (last == nullptr || last->key.size() != length ||
        memcmp(last->key.data(), name, length) != 0)
      last = &m_state.names.Intern(name, length, m_state.scratch);
    return *last;
  }

  // Expat passes each attribute name from its table of the document's attribute names, where
  // it stays until the parser is reset: its address alone finds its entry during one read.
  const NameTable::Entry& AttributeName(const XML_Char* name) {
    const size_t i = (reinterpret_cast<uintptr_t>(name) >> 3) & (kNameCache - 1);
    std::pair<const XML_Char*, const NameTable::Entry*>& cached = m_attributeNames[i];
    if (cached.first != name) {
      cached.first = name;
      cached.second = &m_state.names.Intern(name, strlen(name), m_state.scratch);
    }
    return *cached.second;
  }

  // The names of the attributes written in the tag (expat puts them before the defaulted
  // ones), found again in the start tag's bytes.
  void AttributePositions(const void* identity, uint64_t offset) {
    const int written = XML_GetSpecifiedAttributeCount(m_parser) / 2;
    const uint64_t count = static_cast<uint64_t>(XML_GetCurrentByteCount(m_parser));
    int contextOffset = 0;
    int contextSize = 0;
    const char* context = XML_GetInputContext(m_parser, &contextOffset, &contextSize);
    if (context == nullptr || static_cast<uint64_t>(contextSize - contextOffset) < count)
      return;
    const unsigned char* tag = reinterpret_cast<const unsigned char*>(context) + contextOffset;
    TEVLightXmlLineCursor cursor = m_cursor;
    size_t k = 1;
    auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (k < count && !space(tag[k]) && tag[k] != '/' && tag[k] != '>') ++k;
    size_t counted = 0;
    for (int n = 0; n < written; ++n) {
      while (k < count && space(tag[k])) ++k;
      if (k >= count)
        return;
      cursor.Advance(tag + counted, k - counted);
      counted = k;
      m_result.attributePositions.push_back(
          TEVLightXmlAttributePosition{identity, offset + k, static_cast<uint32_t>(n),
                                       Saturate(cursor.line), Saturate(cursor.column)});
      while (k < count && tag[k] != '"' && tag[k] != '\'') ++k;
      if (k >= count)
        return;
      const unsigned char quote = tag[k++];
      while (k < count && tag[k] != quote) ++k;
      ++k;
    }
  }

  static void EndElementBody(void* data, const XML_Char*) {
    Run& run = Of(data);
    if (run.m_halted)
      return;
    run.FlushRun(RunEnd::kEndTag);
    run.m_markupEnd = run.Index();
    const int depth = run.m_builder.Depth() - 1;
    const OpenElement& open = run.Innermost();
    if (depth == 0)
      run.m_rootName = *open.name;
    TEVLightXmlEnded what = TEVLightXmlEnded::kKeep;
    if (run.m_options.elementEnded)
      what = run.m_options.elementEnded(*run.m_builder.Current(), depth);
    if (what == TEVLightXmlEnded::kDrop) {
      if (run.m_options.positions) {
        run.m_result.positions.resize(open.positionIndex);
        run.m_result.attributePositions.resize(open.attributeIndex);
      }
      run.Discard();
    } else {
      run.m_builder.Close();
    }
    if (what == TEVLightXmlEnded::kStop)
      run.Halt(TEVLightXmlReadStatus::kStopped, "stopped by the element-ended hook");
  }

  // Closes the innermost element without keeping it. The builder adds a closed element to its
  // parent; it goes again at once, the parent's last child.
  void Discard() {
    TEVLightXmlElementItf* const element = m_builder.Current();
    if (m_builder.Depth() == 1) {
      element->Reset();
      m_builder.Close();
      m_rootDropped = true;
      return;
    }
    TEVLightXmlElementItf& parent = m_builder.Slot(m_builder.Depth() - 2);
    m_builder.Close();
    parent.RemoveChild(*element);
    element->Reset();
  }

  static void CharacterDataBody(void* data, const XML_Char* text, int length) {
    Run& run = Of(data);
    if (run.m_halted)
      return;
    if (!run.m_inRun) {
      run.m_inRun = true;
      run.m_runOffset = run.Index();
    }
    // Converted as it comes: expat splits a run at line ends and references.
    const size_t count = static_cast<size_t>(length);
    const size_t need = run.m_unitCount + count;
    if (run.m_units.size() < need)
      run.m_units.resize(std::max(need, 2 * run.m_units.size()));
    UCChar* const out = run.m_units.data() + run.m_unitCount;
    const unsigned char* const in = reinterpret_cast<const unsigned char*>(text);
    // Most pieces are a line end or an indentation: a few ASCII bytes, widened here.
    if (count <= 8) {
      unsigned high = 0;
      for (size_t i = 0; i < count; ++i) {
        out[i] = in[i];
        high |= in[i];
      }
      if (high < 0x80) {
        run.m_unitCount += count;
        return;
      }
    }
    run.m_unitCount += Utf8ToUtf16(in, count, out);
  }

  // What a comment and a processing instruction begin with: the text run before them ends, and
  // in the elements shape one inside the root is a loss (excerpt() words it). Inside the DOCTYPE
  // either is part of the #doctype text already. True when the node is to be kept.
  template <typename Excerpt>
  bool StartMarkupNode(TEVLightXmlLossKind kind, bool& inside, uint64_t& offset,
                       const Excerpt& excerpt) {
    if (m_halted || m_inDoctype)
      return false;
    inside = m_builder.Depth() > 0;
    if (inside)
      FlushRun(RunEnd::kChildNode);
    offset = Index();
    m_markupEnd = offset + static_cast<uint64_t>(XML_GetCurrentByteCount(m_parser));
    if (inside && !m_full) {
      Innermost().hadChild = true;
      AddLoss(kind, offset, excerpt());
      return false;
    }
    return true;
  }

  static void CommentBody(void* data, const XML_Char* text) {
    Run& run = Of(data);
    bool inside = false;
    uint64_t offset = 0;
    if (!run.StartMarkupNode(TEVLightXmlLossKind::kComment, inside, offset,
                             [&] { return ExcerptOf(text); }))
      return;
    TEVUnicodeString value;
    if (run.MakeString(text, strlen(text), value, inside ? run.m_builder.ValuePool() : &run.m_pool))
      run.AddNode(run.m_commentName, std::move(value), offset, nullptr);
  }

  static void InstructionBody(void* data, const XML_Char* target, const XML_Char* text) {
    Run& run = Of(data);
    bool inside = false;
    uint64_t offset = 0;
    if (!run.StartMarkupNode(TEVLightXmlLossKind::kPi, inside, offset,
                             [&] { return ExcerptOf(std::string(target) + " " + text); }))
      return;
    TEVUnicodeString name;
    TEVUnicodeString value;
    if (run.MakeString(target, strlen(target), name, nullptr) &&
        run.MakeString(text, strlen(text), value, inside ? run.m_builder.ValuePool() : &run.m_pool))
      run.AddNode(run.m_piName, std::move(value), offset, &name);
  }

  static void SkippedEntityBody(void* data, const XML_Char* name, int parameter) {
    Run& run = Of(data);
    if (run.m_halted || parameter != 0 || run.m_builder.Depth() == 0)
      return;
    const uint64_t offset = run.Index();
    if (!run.m_full) {
      run.AddLoss(TEVLightXmlLossKind::kRef, offset, std::string("&") + name + ";");
      return;
    }
    run.FlushRun(RunEnd::kChildNode);
    TEVUnicodeString value;
    if (run.MakeString(name, value))
      run.AddNode(run.m_refName, std::move(value), offset, nullptr);
  }

  static void DeclarationBody(void* data, const XML_Char* version, const XML_Char* encoding,
                              int standalone) {
    Run& run = Of(data);
    TEVLightXmlDeclaration& d = run.m_result.info.declaration;
    d.present = version != nullptr;
    d.version = version != nullptr ? version : "";
    d.encoding = encoding != nullptr ? encoding : "";
    d.standalone = standalone;
    run.m_markupEnd = run.Index() + static_cast<uint64_t>(XML_GetCurrentByteCount(run.m_parser));
  }

  static void DoctypeStartBody(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    Run& run = Of(data);
    run.m_inDoctype = true;
    // Expat tells of the DOCTYPE once it has read its name and identifiers; it starts before.
    uint64_t start = run.Index();
    const unsigned char* const w = run.m_window;
    while (start > run.m_windowStart &&
           !(start + 9 <= run.m_windowStart + run.m_windowLength &&
             memcmp(w + (start - run.m_windowStart), "<!DOCTYPE", 9) == 0))
      --start;
    run.m_doctypeStart = start;
  }

  static void DoctypeEndBody(void* data) {
    Run& run = Of(data);
    run.m_inDoctype = false;
    const uint64_t end = run.Index() + static_cast<uint64_t>(XML_GetCurrentByteCount(run.m_parser));
    run.m_markupEnd = end;
    if (run.m_doctypeStart < run.m_windowStart || end > run.m_windowStart + run.m_windowLength)
      return;
    TEVUnicodeString value;
    if (run.MakeString(
            reinterpret_cast<const char*>(run.m_window) + (run.m_doctypeStart - run.m_windowStart),
            static_cast<size_t>(end - run.m_doctypeStart), value, &run.m_pool))
      run.AddNode(run.m_doctypeName, std::move(value), run.m_doctypeStart, nullptr);
  }

  // Expat's handlers. Nothing may be thrown through expat: what a body throws (std::bad_alloc,
  // or anything from the caller's hook) stops the parser and is thrown again once expat has
  // returned.
  static void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** atts) {
    try {
      StartElementBody(data, name, atts);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL EndElement(void* data, const XML_Char* name) {
    try {
      EndElementBody(data, name);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
    try {
      CharacterDataBody(data, text, length);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL Comment(void* data, const XML_Char* text) {
    try {
      CommentBody(data, text);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL Instruction(void* data, const XML_Char* target, const XML_Char* text) {
    try {
      InstructionBody(data, target, text);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL SkippedEntity(void* data, const XML_Char* name, int parameter) {
    try {
      SkippedEntityBody(data, name, parameter);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL Declaration(void* data, const XML_Char* version, const XML_Char* encoding,
                                  int standalone) {
    try {
      DeclarationBody(data, version, encoding, standalone);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL DoctypeStart(void* data, const XML_Char* name, const XML_Char* system,
                                   const XML_Char* public_, int subset) {
    try {
      DoctypeStartBody(data, name, system, public_, subset);
    } catch (...) {
      Of(data).Caught();
    }
  }
  static void XMLCALL DoctypeEnd(void* data) {
    try {
      DoctypeEndBody(data);
    } catch (...) {
      Of(data).Caught();
    }
  }

  void Caught() {
    m_caught = std::current_exception();
    m_halted = true;
    XML_StopParser(m_parser, XML_FALSE);
  }

  void Fail(XML_Error code, bool ended) {
    TEVLightXmlExpatFailure f;
    f.code = code;
    const XML_Index at = XML_GetCurrentByteIndex(m_parser);
    f.offset = at < 0 ? m_windowStart + m_windowLength : static_cast<uint64_t>(at);
    f.window = m_window;
    f.windowStart = m_windowStart;
    f.windowLength = m_windowLength;
    f.ended = ended;
    f.constructStart = m_markupEnd;
    if (m_builder.Depth() > 0) {
      const OpenElement& open = Innermost();
      f.openName = *open.name;
      f.openLine = m_options.positions ? open.line : 0;
    }
    f.rootName = m_rootName;
    f.hadRoot = m_rootSeen;
    const TEVLightXmlExpatMessage m = TEVLightXmlDescribeExpatFailure(f);
    m_result.status = TEVLightXmlReadStatus::kNotWellFormed;
    m_result.message = m.text;
    m_result.errorPosition = PositionAt(m.offset);
  }

  TEVLightXmlReader::State& m_state;
  const TEVLightXmlElementFactory& m_factory;
  const TEVLightXmlReadOptions& m_options;
  TEVLightXmlReadResult& m_result;
  const bool m_full;
  XML_Parser m_parser = nullptr;
  bool m_halted = false;
  std::exception_ptr m_caught;

  // Records, entries and strings of the library's own elements are carved out of it.
  TEVLightXmlPool m_pool;
  TEVLightXmlTreeBuilder m_builder;
  bool m_started = false;
  std::vector<OpenElement> m_open;
  std::vector<const NameTable::Entry*> m_lastNames;
  static const size_t kNameCache = 256;
  std::pair<const XML_Char*, const NameTable::Entry*> m_attributeNames[kNameCache] = {};
  bool m_rootSeen = false;
  bool m_rootDropped = false;  // by the element-ended hook: the caller's root stays as it was
  std::string m_rootName;

  std::vector<UCChar> m_units;  // the run so far, m_unitCount of them
  size_t m_unitCount = 0;
  bool m_inRun = false;
  uint64_t m_runOffset = 0;

  const unsigned char* m_window = nullptr;
  uint64_t m_windowStart = 0;
  size_t m_windowLength = 0;
  TEVLightXmlLineCursor m_cursor;
  // Where the last markup expat reported starts (or, for a comment, PI or DOCTYPE, ends): a
  // message reads the constructs from here to the error.
  uint64_t m_markupEnd = 0;
  bool m_noCr = true;  // no CR in the window so far
  uint64_t m_crChecked = 0;
  bool m_inDoctype = false;
  uint64_t m_doctypeStart = 0;

  const TEVUnicodeString& m_textName = m_state.textName;
  const TEVUnicodeString& m_commentName = m_state.commentName;
  const TEVUnicodeString& m_piName = m_state.piName;
  const TEVUnicodeString& m_targetName = m_state.targetName;
  const TEVUnicodeString& m_refName = m_state.refName;
  const TEVUnicodeString& m_doctypeName = m_state.doctypeName;
};

void NoteEncoding(const TEVLightXmlEncodingInfo& encoding, TEVLightXmlReadResult& result) {
  result.info.encoding = encoding.encoding;
  result.info.byteOrderMark = encoding.byteOrderMark;
}

// Bytes the transcoder refused: the read fails as it says.
void EncodingFailure(const TEVLightXmlTranscodeResult& refused, TEVLightXmlReadResult& result) {
  result.status = TEVLightXmlReadStatus::kEncoding;
  result.message = refused.message;
  // A refusal of the whole document (an unusual byte order, EBCDIC) is at its start.
  const bool placed = refused.line != 0;
  result.errorPosition.offset = placed ? refused.outputOffset : 0;
  result.errorPosition.line = placed ? refused.line : 1;
  result.errorPosition.column = placed ? refused.column : 1;
}

const TEVLightXmlElementFactory kOwnFactory;

// Expat reads the text converted before the bytes the transcoder refused: a fault of its markup
// comes first, as expat reading the bytes itself would find. True when there is one (result
// then tells it).
bool MarkupFaultBefore(TEVLightXmlReader::State& state, const TEVLightXmlElementFactory& factory,
                       const TEVLightXmlReadOptions& options, const std::string& text,
                       size_t length, TEVLightXmlElementItf& root, TEVLightXmlReadResult& result) {
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(text.data());
  length = std::min(length, text.size());
  Run run(state, factory, options, result);
  XML_Parser parser = run.Start();
  run.SetWindow(data, 0, length);
  XML_Status status = XML_STATUS_OK;
  for (size_t done = 0; done < length && status == XML_STATUS_OK; done += kTEVLightXmlExpatPiece)
    status = TEVLightXmlExpatFeed(parser, data + done,
                                  std::min(length - done, kTEVLightXmlExpatPiece), false);
  if (status == XML_STATUS_OK)
    return false;
  run.Finish(status, false, root);
  return true;
}

}  // namespace

TEVLightXmlReader::TEVLightXmlReader() : m_state(new State) {}
TEVLightXmlReader::~TEVLightXmlReader() = default;

TEVLightXmlReadResult TEVLightXmlReader::Read(const void* bytes, size_t length,
                                              TEVLightXmlElementItf& root,
                                              const TEVLightXmlReadOptions& options) {
  return Read(bytes, length, kOwnFactory, root, options);
}

TEVLightXmlReadResult TEVLightXmlReader::Read(const void* bytes, size_t length,
                                              const TEVLightXmlElementFactory& factory,
                                              TEVLightXmlElementItf& root,
                                              const TEVLightXmlReadOptions& options) {
  TEVLightXmlReadResult result;
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  TEVLightXmlEncodingInfo encoding;
  const TEVLightXmlTranscodeResult detected =
      TEVLightXmlDetectEncoding(data, length, true, &encoding);
  if (!detected.Ok()) {
    EncodingFailure(detected, result);
    return result;
  }
  // UTF-8 goes to expat as it is (expat checks it); any other encoding is converted first.
  std::string converted;
  if (encoding.encoding != "UTF-8") {
    const TEVLightXmlTranscodeResult decoded = TEVLightXmlDecodeAll(
        std::string_view(static_cast<const char*>(bytes), length), &converted, &encoding);
    if (!decoded.Ok()) {
      if (!MarkupFaultBefore(*m_state, factory, options, converted,
                             static_cast<size_t>(decoded.outputOffset), root, result)) {
        result = TEVLightXmlReadResult();
        EncodingFailure(decoded, result);
      }
      return result;
    }
    data = reinterpret_cast<const unsigned char*>(converted.data());
    length = converted.size();
  }
  {
    Run run(*m_state, factory, options, result);
    XML_Parser parser = run.Start();
    run.SetWindow(data, 0, length);
    const XML_Status status = TEVLightXmlExpatFeedAll(parser, data, length);
    run.Finish(status, true, root);
  }
  NoteEncoding(encoding, result);
  return result;
}

TEVLightXmlReadResult TEVLightXmlReader::Read(TEVLightXmlInputStream& stream,
                                              TEVLightXmlElementItf& root,
                                              const TEVLightXmlReadOptions& options) {
  return Read(stream, kOwnFactory, root, options);
}

namespace {

// The stream's bytes from the first one a position or message may still need, in UTF-8: known
// after the first piece, UTF-8 goes to expat as it is and any other encoding through the
// decoder. The bytes from unfed on have not gone to expat yet.
struct StreamWindow {
  enum class Fault { kNone, kDetection, kDecoding };

  std::vector<unsigned char> bytes;
  uint64_t start = 0;
  size_t unfed = 0;
  TEVLightXmlEncodingInfo encoding;
  std::unique_ptr<TEVLightXmlDecoder> decoder;
  std::string converted;
  bool first = true;

  void DropBefore(uint64_t keep) {
    if (keep <= start)
      return;
    const size_t drop = static_cast<size_t>(keep - start);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(drop));
    start = keep;
    unfed -= drop;
  }

  // Appends the next piece as read and returns its length; ended once the stream gives less
  // than it was asked for (a stream gives all it is asked for while it has that many bytes).
  size_t ReadPiece(TEVLightXmlInputStream& stream, bool& ended) {
    const size_t before = bytes.size();
    bytes.resize(before + kTEVLightXmlExpatPiece);
    const int got = stream.Read(bytes.data() + before, static_cast<int>(kTEVLightXmlExpatPiece));
    const size_t piece = got > 0 ? static_cast<size_t>(got) : 0;
    bytes.resize(before + piece);
    ended = piece < kTEVLightXmlExpatPiece;
    return piece;
  }

  // Finds the encoding in the first piece, and converts the piece at before when it needs it.
  Fault Take(size_t before, size_t piece, bool ended, TEVLightXmlTranscodeResult* fault) {
    if (first) {
      first = false;
      *fault = TEVLightXmlDetectEncoding(bytes.data() + before, piece, ended, &encoding);
      if (!fault->Ok() && fault->status != TEVLightXmlTranscodeStatus::kNeedMore)
        return Fault::kDetection;
      if (!fault->Ok() || encoding.encoding != "UTF-8")
        decoder.reset(new TEVLightXmlDecoder);
    }
    if (!decoder)
      return Fault::kNone;
    converted.clear();
    *fault = decoder->Feed(bytes.data() + before, piece, ended, &converted);
    bytes.resize(before);
    bytes.insert(bytes.end(), converted.begin(), converted.end());
    return fault->Ok() ? Fault::kNone : Fault::kDecoding;
  }

  const TEVLightXmlEncodingInfo& Info() const { return decoder ? decoder->Info() : encoding; }
};

}  // namespace

TEVLightXmlReadResult TEVLightXmlReader::Read(TEVLightXmlInputStream& stream,
                                              const TEVLightXmlElementFactory& factory,
                                              TEVLightXmlElementItf& root,
                                              const TEVLightXmlReadOptions& options) {
  TEVLightXmlReadResult result;
  if (stream.Open() == 0) {
    result.status = TEVLightXmlReadStatus::kStreamFailed;
    result.message = "the stream did not open";
    return result;
  }
  struct Closer {
    TEVLightXmlInputStream& stream;
    ~Closer() { stream.Close(); }
  } closer{stream};
  StreamWindow window;
  {
    Run run(*m_state, factory, options, result);
    XML_Parser parser = run.Start();
    auto feed = [&](bool last) {
      run.SetWindow(window.bytes.data(), window.start, window.bytes.size());
      return TEVLightXmlExpatFeed(parser, window.bytes.data() + window.unfed,
                                  window.bytes.size() - window.unfed, last);
    };
    XML_Status status = XML_STATUS_OK;
    bool ended = false;
    // The unfed bytes go once there are next of them (TEVLightXmlExpatNextPiece) or the input
    // ends.
    size_t next = kTEVLightXmlExpatPiece;
    while (!ended) {
      window.DropBefore(run.Keep());
      const size_t before = window.bytes.size();
      const size_t piece = window.ReadPiece(stream, ended);
      TEVLightXmlTranscodeResult fault;
      const StreamWindow::Fault taken = window.Take(before, piece, ended, &fault);
      if (taken == StreamWindow::Fault::kDetection) {
        EncodingFailure(fault, result);
        return result;
      }
      if (taken == StreamWindow::Fault::kDecoding) {
        // What was converted before the bytes at fault goes to expat first: a fault of its
        // markup is met before them.
        status = feed(false);
        if (status != XML_STATUS_OK)
          break;
        EncodingFailure(fault, result);
        return result;
      }
      if (!ended && window.bytes.size() - window.unfed < next)
        continue;
      status = feed(ended);
      if (status != XML_STATUS_OK)
        break;
      window.unfed = window.bytes.size();
      next = TEVLightXmlExpatNextPiece(parser, window.start + window.unfed);
    }
    run.Finish(status, ended, root);
  }
  NoteEncoding(window.Info(), result);
  return result;
}

namespace {

// As the tree builder tells elements apart while it builds them: by record only for the
// library's own element type (a class derived from it is told apart by its address, as is the
// library's own where a DLL's copy of the type does not compare equal, as on Windows).
const void* IdentityOf(const TEVLightXmlElementItf& element) {
  if (Records::IsOwnElement(element))
    return Records::OfCarrier(element);
  return &element;
}

}  // namespace

TEVLightXmlPosition TEVLightXmlReadResult::PositionOf(const TEVLightXmlElementItf& element) const {
  if (!m_sorted) {
    m_byIdentity = positions;
    std::sort(m_byIdentity.begin(), m_byIdentity.end(),
              [](const TEVLightXmlElementPosition& a, const TEVLightXmlElementPosition& b) {
                return std::less<const void*>()(a.identity, b.identity);
              });
    m_sorted = true;
  }
  const void* identity = IdentityOf(element);
  TEVLightXmlPosition p;
  if (identity == nullptr)
    return p;
  auto it = std::lower_bound(m_byIdentity.begin(), m_byIdentity.end(), identity,
                             [](const TEVLightXmlElementPosition& a, const void* id) {
                               return std::less<const void*>()(a.identity, id);
                             });
  if (it != m_byIdentity.end() && it->identity == identity) {
    p.offset = it->offset;
    p.line = it->line;
    p.column = it->column;
  }
  return p;
}

TEVLightXmlPosition TEVLightXmlReadResult::AttributePositionOf(const TEVLightXmlElementItf& element,
                                                               const TEVUnicodeString& name) const {
  TEVLightXmlPosition p;
  const void* identity = IdentityOf(element);
  uint32_t index = 0;
  void* position = element.GetAttributes();
  for (;;) {
    if (position == nullptr)
      return p;
    if (element.GetAttributeName(position) == name)
      break;
    ++index;
  }
  if (!m_attributesSorted) {
    m_attributesByIdentity = attributePositions;
    std::sort(m_attributesByIdentity.begin(), m_attributesByIdentity.end(),
              [](const TEVLightXmlAttributePosition& a, const TEVLightXmlAttributePosition& b) {
                if (a.identity != b.identity)
                  return std::less<const void*>()(a.identity, b.identity);
                return a.index < b.index;
              });
    m_attributesSorted = true;
  }
  auto it = std::lower_bound(m_attributesByIdentity.begin(), m_attributesByIdentity.end(), index,
                             [identity](const TEVLightXmlAttributePosition& a, uint32_t wanted) {
                               if (a.identity != identity)
                                 return std::less<const void*>()(a.identity, identity);
                               return a.index < wanted;
                             });
  if (it != m_attributesByIdentity.end() && it->identity == identity && it->index == index) {
    p.offset = it->offset;
    p.line = it->line;
    p.column = it->column;
  }
  return p;
}
