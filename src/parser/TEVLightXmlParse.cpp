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
#include "tree/TEVLightXmlRecords.h"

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
class TEVLightXmlParseWindow {
 public:
  TEVLightXmlParseWindow() : m_units(m_first), m_capacity(kFirstWindow) {}
  TEVLightXmlParseWindow(const TEVLightXmlParseWindow&) = delete;
  TEVLightXmlParseWindow& operator=(const TEVLightXmlParseWindow&) = delete;
  ~TEVLightXmlParseWindow() { FreeUnits(); }

  UCChar* Units() const { return m_units; }
  int Capacity() const { return m_capacity; }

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
    int count = ReadChars(m_units + pending, m_capacity - pending, stream);
    if (count < 1)
      return TEVLightXmlRefill::kEndOfInput;
    start = 0;
    scan = pending;
    end = pending + count;
    return TEVLightXmlRefill::kRead;
  }

 private:
  void FreeUnits() {
    if (m_units != m_first)
      free(m_units);
  }

  UCChar* m_units;
  int m_capacity;
  UCChar m_first[kFirstWindow];
};

// Holds the parse's name table in the parser's field and releases it on every exit. The table
// itself lives here, on the parse's stack, with its first buckets and entries.
class TEVLightXmlNameTableScope {
 public:
  explicit TEVLightXmlNameTableScope(TEVLightXmlNameTable*& field) : m_field(field) {
    InitNameTable(m_table);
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

// Finds the '>' that ends a tag, outside quotation marks and apostrophes, from scan on; the
// quote state carries over from one call to the next. end when the units run out.
inline int ScanTag(const UCChar* units, int scan, int end, bool& inQuotes, UCChar& quote) {
  const UCChar* p = units + scan;
  const UCChar* const stop = units + end;
  for (;;) {
    if (inQuotes) {
      p = FindUnit(p, stop, quote);
      if (p == stop)
        return end;
      inQuotes = false;
      ++p;
      continue;
    }
    p = FindTagMark(p, stop);
    if (p == stop)
      return end;
    if (*p == u'>')
      return static_cast<int>(p - units);
    inQuotes = true;
    quote = *p++;
  }
}

// One parse after the stream opened and gave its first units: the window, the slot stack, the
// name table and where the scan stands. Text and tags alternate; each step moves the positions
// on and tells how the parse goes on.
class TEVLightXmlParseRun {
 public:
  TEVLightXmlParseRun(TEVLightXmlParseWindow& window, int count, TEVLightXmlElementStack& stack,
                      TEVLightXmlNameTable* names, const TEVLightXmlElementFactory& factory,
                      TEVLightXmlInputStream& stream, int maxWindow)
      : m_window(window),
        m_stack(stack),
        m_names(names),
        m_factory(factory),
        m_stream(stream),
        m_maxRun(maxWindow / 2),
        m_end(count) {}

  // Alternates text and tags until the input ends; true when it ended outside a tag.
  bool Run() {
    for (;;) {
      int lt;
      switch (FindTextEnd(lt)) {
        case TextEnd::kInputEnded:
          return true;
        case TextEnd::kTooLong:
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

  // The run from the text start to lt becomes the value of the innermost open element, when
  // there is one and its value is still empty.
  void StoreTextRun(int lt) {
    if (lt <= m_textStart || m_stack.top < 0)
      return;
    const UCChar* const run = m_window.Units() + m_textStart;
    const int length = lt - m_textStart;
    TEVLightXmlElementItf& element = *m_stack.items[m_stack.top];
    TEVLightXmlElement* const own = TEVLightXmlRecords::AsOwnElement(element);
    if (own != nullptr) {
      const TEVLightXmlElementData* record = TEVLightXmlRecords::Of(*own);
      if (record == nullptr || TEVLightXmlRecords::Value(*record).GetLengthInChar() == 0) {
        TEVUnicodeString value;
        // Text without '&' decodes to itself; the search for '<' has told already.
        if (m_textAmpersand) {
          DecodeText(run, length, value);
        } else {
          value.BuildFromUCChar(run, length);
        }
        TEVLightXmlRecords::SetValue(TEVLightXmlRecords::Ensure(*own), std::move(value));
      }
    } else if (element.GetValue().GetLengthInChar() == 0) {
      TEVUnicodeString value;
      DecodeText(run, length, value);
      element.SetValue(value);
    }
  }

  // The tag phase, from the unit after '<' to the '>' outside quotes that ends the tag, which
  // goes to ProcessTag; a refused comment goes on with the same tag start. False when the input
  // ended inside the tag or the tag cannot be taken.
  bool ProcessNextTag(int tagStart) {
    m_scan = tagStart;
    TEVLightXmlTagResult result = TEVLightXmlTagResult::kUnfinishedComment;
    while (result == TEVLightXmlTagResult::kUnfinishedComment) {
      const int gt = ScanTag(m_window.Units(), m_scan, m_end, m_inQuotes, m_quote);
      if (gt == m_end) {
        if (m_window.Refill(tagStart, m_scan, m_end, m_maxRun, m_stream) !=
            TEVLightXmlRefill::kRead)
          return false;
        continue;
      }
      if (gt - tagStart > m_maxRun)
        return false;
      result = ProcessTag(m_names, m_window.Units() + tagStart, gt - tagStart, &m_stack, m_factory);
      m_scan = gt + 1;
    }
    if (result != TEVLightXmlTagResult::kDone)
      return false;
    m_textStart = m_scan;
    m_textAmpersand = false;
    return true;
  }

  TEVLightXmlParseWindow& m_window;
  TEVLightXmlElementStack& m_stack;
  TEVLightXmlNameTable* const m_names;
  const TEVLightXmlElementFactory& m_factory;
  TEVLightXmlInputStream& m_stream;
  const int m_maxRun;
  int m_textStart = 0;
  int m_scan = 0;
  int m_end;
  bool m_textAmpersand = false;  // an '&' lies between the text start and the scan position
  bool m_inQuotes = false;       // the quote state of the tag scan, kept over refills and tags
  UCChar m_quote = 0;
};

}  // namespace

int ParseDocument(TEVLightXmlNameTable*& nameTable, TEVLightXmlInputStream& stream,
                  const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root,
                  int maxWindow) {
  if (stream.Open() == 0)
    return 0;
  TEVLightXmlParseWindow window;
  const int count = ReadChars(window.Units(), window.Capacity(), stream);
  if (count < 1) {
    stream.Close();
    return 0;
  }
  TEVLightXmlElementStack stack;
  if (!FillElementStack(stack, factory)) {
    stream.Close();
    return 0;
  }
  TEVLightXmlNameTableScope names(nameTable);
  TEVLightXmlParseRun run(window, count, stack, names.Table(), factory, stream, maxWindow);
  bool complete = run.Run();
  // The tree counts as delivered only when the root took it: NullElement never does, and a
  // library root refuses a slot element of another implementation.
  if (complete && (&root == &NullElement || &root.Assign(*stack.items[0]) == &NullElement))
    complete = false;
  stream.Close();
  names.Release();
  return complete ? 1 : 0;
}

int TEVLightXmlParser::Parse(TEVLightXmlInputStream& stream, TEVLightXmlElementItf& root) {
  TEVLightXmlElementFactory factory;
  return Parse(stream, factory, root);
}

int TEVLightXmlParser::Parse(TEVLightXmlInputStream& stream,
                             const TEVLightXmlElementFactory& factory,
                             TEVLightXmlElementItf& root) {
  return ParseDocument(m_nameTable, stream, factory, root, kTEVLightXmlMaxWindow);
}
