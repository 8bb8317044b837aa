#include "parser/TEVLightXmlParse.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <utility>

#include "TEVLightXmlParser.h"
#include "parser/TEVLightXmlDecode.h"
#include "parser/TEVLightXmlTag.h"
#include "parser/TEVLightXmlUnitScan.h"
#include "parser/TEVLightXmlUtf8Input.h"
#include "platform/TEVLightXmlPool.h"
#include "platform/TEVLightXmlSimd.h"
#include "platform/TEVUnicodeStringAccess.h"
#include "tree/TEVLightXmlTreeBuilder.h"

namespace TEVLightXmlInternal {

namespace {

const int kFirstWindow = 4096;

// How a refill went: new units came, the input ended, or too many units are pending.
enum class TEVLightXmlRefill { kRead, kEndOfInput, kTooLong };

UCChar* AllocateUnits(int count) {
  void* units = malloc(static_cast<size_t>(count) * sizeof(UCChar));
  if (units == nullptr)
    throw std::bad_alloc();
  return static_cast<UCChar*>(units);
}

// The units read and not yet consumed. Positions are indexes, since growth moves the units.
// The first window lives in the object itself, on the parse's stack: most documents never need
// a bigger one, and a parse of a small document then costs no allocation for it.
template <class Observer>
class TEVLightXmlParseWindow {
 public:
  explicit TEVLightXmlParseWindow(const Observer& observer)
      : m_units(m_first), m_capacity(kFirstWindow), m_observer(observer) {}
  TEVLightXmlParseWindow(const TEVLightXmlParseWindow&) = delete;
  TEVLightXmlParseWindow& operator=(const TEVLightXmlParseWindow&) = delete;
  ~TEVLightXmlParseWindow() { FreeUnits(); }

  UCChar* Units() const { return m_units; }
  // The document offset of the window's first unit.
  long long Base() const { return m_base; }

  // The first units of the document; as ReadChars.
  int ReadFirst(TEVLightXmlInputStream& stream) { return Read(0, stream); }

  // Keeps the units from start to end, at the front of the window, and reads behind them;
  // the window doubles first when they fill more than half of it. Afterwards start is 0, scan
  // the first new unit and end one past the last. kTooLong when more than maxRun units are
  // pending.
  TEVLightXmlRefill Refill(int& start, int& scan, int& end, int maxRun,
                           TEVLightXmlInputStream& stream) {
    int pending = end - start;
    if (pending > maxRun)
      return TEVLightXmlRefill::kTooLong;
    if (pending > m_capacity / 2) {
      UCChar* units = AllocateUnits(m_capacity * 2);
      memcpy(units, m_units + start, static_cast<size_t>(pending) * sizeof(UCChar));
      FreeUnits();
      m_units = units;
      m_capacity *= 2;
    } else if (pending > 0 && start > 0) {
      memmove(m_units, m_units + start, static_cast<size_t>(pending) * sizeof(UCChar));
    }
    m_base += start;
    start = 0;
    scan = pending;
    end = pending;
    int count = Read(pending, stream);
    if (count < 1)
      return TEVLightXmlRefill::kEndOfInput;
    end = pending + count;
    return TEVLightXmlRefill::kRead;
  }

 private:
  int Read(int from, TEVLightXmlInputStream& stream) {
    if constexpr (Observer::kActive) {
      TEVLightXmlObservedRead observed{m_observer.Get(), m_base + from};
      return ReadChars(m_units + from, m_capacity - from, stream, &observed);
    }
    return ReadChars(m_units + from, m_capacity - from, stream);
  }

  void FreeUnits() {
    if (m_units != m_first)
      free(m_units);
  }

  UCChar* m_units;
  int m_capacity;
  const Observer m_observer;
  long long m_base = 0;
  UCChar m_first[kFirstWindow];
};

// Holds the parse's name table in the parser's field and releases it on every exit. The table
// itself lives here, on the parse's stack, with its first buckets and entries.
class TEVLightXmlNameTableScope {
 public:
  TEVLightXmlNameTableScope(TEVLightXmlNameTable*& field, TEVLightXmlPool* pool) : m_field(field) {
    InitNameTable(m_table);
    m_table.pool = pool;
    m_field = &m_table;
  }
  TEVLightXmlNameTableScope(const TEVLightXmlNameTableScope&) = delete;
  TEVLightXmlNameTableScope& operator=(const TEVLightXmlNameTableScope&) = delete;
  ~TEVLightXmlNameTableScope() { Release(); }

  TEVLightXmlNameTable* Table() { return &m_table; }
  void Release() {
    if (!m_live)
      return;
    m_live = false;
    ReleaseNameTable(m_table);
    m_field = nullptr;
  }

 private:
  TEVLightXmlNameTable*& m_field;
  TEVLightXmlNameTable m_table;
  bool m_live = true;
};

// One parse after the stream opened and gave its first units: the window, the slot stack, the
// name table and where the scan stands. Text and tags alternate; each step moves the positions
// on and tells how the parse goes on. Builder is how the tree is built (TEVLightXmlTreeBuilder
// or, for the library's own factory, TEVLightXmlRecordTreeBuilder); Observer who hears of the
// decisions (TEVLightXmlUnobserved or TEVLightXmlObserved).
template <class Builder, class Observer>
class TEVLightXmlParseRun {
 public:
  TEVLightXmlParseRun(TEVLightXmlParseWindow<Observer>& window, int count, Builder& builder,
                      TEVLightXmlNameTable* names, TEVLightXmlInputStream& stream, int maxWindow,
                      const Observer& observer)
      : m_window(window),
        m_builder(builder),
        m_names(names),
        m_stream(stream),
        m_maxRun(maxWindow / 2),
        m_observer(observer),
        m_end(count) {}

  // Alternates text and tags until the input ends; true when it ended outside a tag.
  bool Run() {
    for (;;) {
      int lt;
      switch (FindTextEnd(lt)) {
        case TextEnd::kInputEnded:
          ObserveInputEnd();
          return true;
        case TextEnd::kTooLong:
          if constexpr (Observer::kActive)
            m_observer.Get()->ParseFailed(Offset(m_textStart), nullptr, 0, -1, true);
          return false;
        case TextEnd::kLessThan:
          break;
      }
      StoreTextRun(lt);
      if (!ProcessNextTag(lt + 1))
        return false;
    }
  }

 private:
  enum class TextEnd { kLessThan, kInputEnded, kTooLong };

  // The text phase: from the scan position to the next '<', refilling the window on the way;
  // quotes mean nothing here. lt: where the '<' stands.
  TextEnd FindTextEnd(int& lt) {
    for (;;) {
      const UCChar* const units = m_window.Units();
      const UCChar* p = units + m_scan;
      for (;;) {
        p = FindEitherUnit(p, units + m_end, u'<', u'&');
        if (p == units + m_end || *p == u'<')
          break;
        m_textAmpersand = true;
        ++p;
      }
      lt = static_cast<int>(p - units);
      if (lt < m_end)
        return lt - m_textStart > m_maxRun ? TextEnd::kTooLong : TextEnd::kLessThan;
      switch (m_window.Refill(m_textStart, m_scan, m_end, m_maxRun, m_stream)) {
        case TEVLightXmlRefill::kRead:
          break;
        case TEVLightXmlRefill::kEndOfInput:
          return TextEnd::kInputEnded;
        case TEVLightXmlRefill::kTooLong:
          return TextEnd::kTooLong;
      }
    }
  }

  long long Offset(int index) const { return m_window.Base() + index; }

  void ObserveText(TEVLightXmlParseObserver::Text fate, int from, int to) {
    if constexpr (Observer::kActive) {
      if (to > from)
        m_observer.Get()->TextRun(fate, Offset(from), m_window.Units() + from, to - from);
    }
  }

  void ObserveInputEnd() {
    if constexpr (Observer::kActive) {
      ObserveText(TEVLightXmlParseObserver::Text::kAtEnd, m_textStart, m_end);
      m_observer.Get()->InputEnded(Offset(m_end), m_builder.Current(), m_builder.Depth() - 1);
    }
  }

  // The run from the text start to lt becomes the value of the innermost open element, when
  // there is one and its value is still empty.
  void StoreTextRun(int lt) {
    if (lt <= m_textStart)
      return;
    if (m_builder.Depth() == 0) {
      ObserveText(TEVLightXmlParseObserver::Text::kNoElement, m_textStart, lt);
      return;
    }
    if constexpr (Observer::kActive) {
      ObserveText(m_builder.Current()->GetValue().GetLengthInChar() == 0
                      ? TEVLightXmlParseObserver::Text::kStored
                      : TEVLightXmlParseObserver::Text::kElementHasOne,
                  m_textStart, lt);
    }
    if (m_builder.Value().GetLengthInChar() != 0)
      return;
    const UCChar* const run = m_window.Units() + m_textStart;
    const int length = lt - m_textStart;
    TEVUnicodeString value;
    // Text without '&' decodes to itself, the search for '<' has told already; an element of
    // another implementation copies what it gets.
    if (m_textAmpersand || !m_builder.OnRecords()) {
      DecodeText(run, length, value);
    } else {
      TEVUnicodeStringAccess::BuildPooled(m_builder.pool, value, run, length);
    }
    m_builder.SetValue(std::move(value));
  }

  // The tag phase, from the unit after '<' to the '>' outside quotes that ends the tag, which
  // goes to ProcessTag; a refused comment goes on with the same tag start. False when the input
  // ended inside the tag or the tag cannot be taken.
  bool ProcessNextTag(int tagStart) {
    m_scan = tagStart;
    m_quoted.Clear();
    TEVLightXmlTagResult result = TEVLightXmlTagResult::kUnfinishedComment;
    while (result == TEVLightXmlTagResult::kUnfinishedComment) {
      const int gt = ScanTag(tagStart);
      if (gt == m_end) {
        const TEVLightXmlRefill refill =
            m_window.Refill(tagStart, m_scan, m_end, m_maxRun, m_stream);
        if (refill != TEVLightXmlRefill::kRead) {
          ObserveFailure(tagStart, refill == TEVLightXmlRefill::kTooLong);
          return false;
        }
        continue;
      }
      if (gt - tagStart > m_maxRun) {
        ObserveFailure(tagStart, true);
        return false;
      }
      result = ProcessTag(m_names, m_window.Units() + tagStart, gt - tagStart, m_builder,
                          m_observer, Offset(tagStart), &m_quoted);
      m_scan = gt + 1;
    }
    if (result != TEVLightXmlTagResult::kDone)
      return false;
    m_textStart = m_scan;
    m_textAmpersand = false;
    return true;
  }

  // Finds the '>' that ends the tag from tagStart, outside quotation marks and apostrophes, from
  // the scan position on; the quote state carries over from one call to the next. The quoted
  // parts go to m_quoted, as indexes from the tag start, which a refill leaves valid. m_end
  // when the units run out.
  //
  // Tags with many short attributes change between inside and outside quotes every few units,
  // so rather than a search per change, each block of units is looked at once for all the
  // units that matter in either state ('>', the two quotes and '&'), and those are taken in
  // order.
  int ScanTag(int tagStart) {
    const UCChar* const units = m_window.Units();
    const TEVLightXmlUnitIsAmong marks(u'>', u'"', u'\'', u'&');
    int i = m_scan;
    for (; m_end - i >= kTEVLightXmlBlockLanes; i += kTEVLightXmlBlockLanes) {
      for (unsigned found = TEVLightXmlUnitMask(units + i, marks); found != 0; found &= found - 1) {
        const int at = i + TEVLightXmlLowestLane(found);
        if (TakeTagMark(units[at], at, tagStart))
          return at;
      }
    }
    for (; i < m_end; ++i) {
      if (marks.Is(units[i]) && TakeTagMark(units[i], i, tagStart))
        return i;
    }
    return m_end;
  }

  // One unit of the tag scan that may matter, at index at: true when it is the '>' that ends
  // the tag. A quote outside quotes opens a quoted part, the same quote closes it, and an '&'
  // inside one is noted; everything else is passed over.
  bool TakeTagMark(UCChar unit, int at, int tagStart) {
    if (m_inQuotes) {
      if (unit == m_quote) {
        m_inQuotes = false;
        m_quoted.Add(m_quoteOpen, at - tagStart, m_quoteAmpersand);
      } else if (unit == u'&') {
        m_quoteAmpersand = true;
      }
      return false;
    }
    if (unit == u'>')
      return true;
    if (unit == u'"' || unit == u'\'') {
      m_inQuotes = true;
      m_quote = unit;
      m_quoteOpen = at - tagStart;
      m_quoteAmpersand = false;
    }
    return false;
  }

  // The quoted part still open began at the last unit of its kind in the tag: any later one
  // would have closed it.
  void ObserveFailure(int tagStart, bool tooLong) {
    if constexpr (Observer::kActive) {
      const UCChar* const units = m_window.Units();
      int quoteAt = -1;
      for (int i = m_end - 1; m_inQuotes && i >= tagStart && quoteAt < 0; --i) {
        if (units[i] == m_quote)
          quoteAt = i;
      }
      m_observer.Get()->ParseFailed(Offset(tagStart), units + tagStart, m_end - tagStart,
                                    quoteAt >= 0 ? Offset(quoteAt) : -1, tooLong);
    }
  }

  TEVLightXmlParseWindow<Observer>& m_window;
  Builder& m_builder;
  TEVLightXmlNameTable* const m_names;
  TEVLightXmlInputStream& m_stream;
  const int m_maxRun;
  const Observer m_observer;
  int m_textStart = 0;
  int m_scan = 0;
  int m_end;
  bool m_textAmpersand = false;  // an '&' lies between the text start and the scan position
  bool m_inQuotes = false;       // the quote state of the tag scan, kept over refills and tags
  UCChar m_quote = 0;
  int m_quoteOpen = 0;            // the open quoted part: where it opened, from the tag start
  bool m_quoteAmpersand = false;  // and whether an '&' came in it so far
  TEVLightXmlQuotedParts m_quoted;
};

// The parse once the window holds the first count units: the builder starts, the run goes.
template <class Builder, class Observer>
int BuildTree(TEVLightXmlParseWindow<Observer>& window, int count, TEVLightXmlPool& pool,
              TEVLightXmlNameTable*& nameTable, TEVLightXmlInputStream& stream,
              const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root, int maxWindow,
              const Observer& observer) {
  Builder builder;
  if (!builder.Start(factory, &pool)) {
    stream.Close();
    return 0;
  }
  TEVLightXmlNameTableScope names(nameTable, &pool);
  TEVLightXmlParseRun<Builder, Observer> run(window, count, builder, names.Table(), stream,
                                             maxWindow, observer);
  // The tree counts as delivered only when the root took it.
  const bool complete = run.Run() && builder.Finish(root) == 1;
  stream.Close();
  names.Release();
  return complete ? 1 : 0;
}

template <class Observer>
int ParseObserved(TEVLightXmlNameTable*& nameTable, TEVLightXmlInputStream& stream,
                  const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root,
                  int maxWindow, const Observer& observer) {
  if (stream.Open() == 0)
    return 0;
  TEVLightXmlParseWindow<Observer> window(observer);
  const int count = window.ReadFirst(stream);
  if (count < 1) {
    stream.Close();
    return 0;
  }
  // The tree's records, entries and strings are carved out of blocks that go when their last
  // object does, whichever thread frees it: the pool only hands its last block over to them.
  TEVLightXmlPool pool;
  // An observed parse goes the way of any factory, which serves the library's own too: one
  // instantiation fewer, and the observer's calls cost more than the builder's tests.
  if constexpr (!Observer::kActive) {
    if (TEVLightXmlTreeSlots::IsLibraryFactory(factory)) {
      return BuildTree<TEVLightXmlRecordTreeBuilder>(window, count, pool, nameTable, stream,
                                                     factory, root, maxWindow, observer);
    }
  }
  return BuildTree<TEVLightXmlTreeBuilder>(window, count, pool, nameTable, stream, factory, root,
                                           maxWindow, observer);
}

}  // namespace

int ParseDocument(TEVLightXmlNameTable*& nameTable, TEVLightXmlInputStream& stream,
                  const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root,
                  int maxWindow, TEVLightXmlParseObserver* observer) {
  if (observer == nullptr)
    return ParseObserved(nameTable, stream, factory, root, maxWindow, TEVLightXmlUnobserved{});
  return ParseObserved(nameTable, stream, factory, root, maxWindow, TEVLightXmlObserved{observer});
}

}  // namespace TEVLightXmlInternal

using namespace TEVLightXmlInternal;

int TEVLightXmlParser::Parse(TEVLightXmlInputStream& stream, TEVLightXmlElementItf& root) {
  TEVLightXmlElementFactory factory;
  return Parse(stream, factory, root);
}

int TEVLightXmlParser::Parse(TEVLightXmlInputStream& stream,
                             const TEVLightXmlElementFactory& factory,
                             TEVLightXmlElementItf& root) {
  return ParseDocument(m_nameTable, stream, factory, root, kTEVLightXmlMaxWindow);
}
