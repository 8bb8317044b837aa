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

// Outcomes of a refill besides new units.
const int kEndOfInput = -1;
const int kTooLong = -2;

UCChar* AllocateUnits(int count) {
  void* units = malloc(static_cast<size_t>(count) * sizeof(UCChar));
  if (units == nullptr)
    throw std::bad_alloc();
  return static_cast<UCChar*>(units);
}

// The units read and not yet consumed. Positions are indexes, since growth moves the units.
class TEVLightXmlParseWindow {
 public:
  TEVLightXmlParseWindow() : m_units(AllocateUnits(kFirstWindow)), m_capacity(kFirstWindow) {}
  TEVLightXmlParseWindow(const TEVLightXmlParseWindow&) = delete;
  TEVLightXmlParseWindow& operator=(const TEVLightXmlParseWindow&) = delete;
  ~TEVLightXmlParseWindow() { free(m_units); }

  UCChar* Units() const { return m_units; }
  int Capacity() const { return m_capacity; }

  // Keeps the units from start to end, at the front of the window, and reads behind them;
  // the window doubles first when they fill more than half of it. Afterwards start is 0, scan
  // the first new unit and end one past the last. Returns the number of new units, kEndOfInput,
  // or kTooLong when more than maxRun units are pending.
  int Refill(int& start, int& scan, int& end, int maxRun, TEVLightXmlInputStream& stream) {
    int pending = end - start;
    if (pending > maxRun)
      return kTooLong;
    if (pending > m_capacity / 2) {
      UCChar* units = AllocateUnits(m_capacity * 2);
      memcpy(units, m_units + start, static_cast<size_t>(pending) * sizeof(UCChar));
      free(m_units);
      m_units = units;
      m_capacity *= 2;
    } else if (pending > 0 && start > 0) {
      memmove(m_units, m_units + start, static_cast<size_t>(pending) * sizeof(UCChar));
    }
    int count = ReadChars(m_units + pending, m_capacity - pending, stream);
    if (count < 1)
      return kEndOfInput;
    start = 0;
    scan = pending;
    end = pending + count;
    return count;
  }

 private:
  UCChar* m_units;
  int m_capacity;
};

// Holds the parse's name table in the parser's field and releases it on every exit.
class TEVLightXmlNameTableScope {
 public:
  explicit TEVLightXmlNameTableScope(TEVLightXmlNameTable*& field)
      : m_field(field), m_table(CreateNameTable()) {
    m_field = m_table;
  }
  TEVLightXmlNameTableScope(const TEVLightXmlNameTableScope&) = delete;
  TEVLightXmlNameTableScope& operator=(const TEVLightXmlNameTableScope&) = delete;
  ~TEVLightXmlNameTableScope() { Release(); }

  TEVLightXmlNameTable* Table() const { return m_table; }
  void Release() {
    if (m_table == nullptr)
      return;
    FreeNameTable(&m_table);
    m_field = nullptr;
  }

 private:
  TEVLightXmlNameTable*& m_field;
  TEVLightXmlNameTable* m_table;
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

}  // namespace

int ParseDocument(TEVLightXmlNameTable*& nameTable, TEVLightXmlInputStream& stream,
                  const TEVLightXmlElementFactory& factory, TEVLightXmlElementItf& root,
                  int maxWindow) {
  if (stream.Open() == 0)
    return 0;
  TEVLightXmlParseWindow window;
  bool inQuotes = false;
  UCChar quote = 0;
  int count = ReadChars(window.Units(), window.Capacity(), stream);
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

  const int maxRun = maxWindow / 2;
  int textStart = 0;
  int scan = 0;
  int end = count;
  bool complete = false;       // the input ended outside a tag
  bool textAmpersand = false;  // an '&' lies between textStart and scan
  for (;;) {
    // Text phase: quotes mean nothing here.
    const UCChar* units = window.Units();
    const UCChar* p = units + scan;
    for (;;) {
      p = FindEitherUnit(p, units + end, u'<', u'&');
      if (p == units + end || *p == u'<')
        break;
      textAmpersand = true;
      ++p;
    }
    const int lt = static_cast<int>(p - units);
    if (lt == end) {
      int refill = window.Refill(textStart, scan, end, maxRun, stream);
      if (refill == kEndOfInput)
        complete = true;
      if (refill < 0)
        break;
      continue;
    }
    if (lt - textStart > maxRun)
      break;
    if (lt > textStart && stack.top >= 0) {
      TEVLightXmlElementItf& element = *stack.items[stack.top];
      TEVLightXmlElement* const own = TEVLightXmlRecords::AsOwnElement(element);
      if (own != nullptr) {
        const TEVLightXmlElementData* record = TEVLightXmlRecords::Of(*own);
        if (record == nullptr || TEVLightXmlRecords::Value(*record).GetLengthInChar() == 0) {
          TEVUnicodeString value;
          // Text without '&' decodes to itself; the search for '<' has told already.
          if (textAmpersand) {
            DecodeText(units + textStart, lt - textStart, value);
          } else {
            value.BuildFromUCChar(units + textStart, lt - textStart);
          }
          TEVLightXmlRecords::SetValue(TEVLightXmlRecords::Ensure(*own), std::move(value));
        }
      } else if (element.GetValue().GetLengthInChar() == 0) {
        TEVUnicodeString value;
        DecodeText(units + textStart, lt - textStart, value);
        element.SetValue(value);
      }
    }

    // Tag phase, from the unit after '<'; a refused comment goes on with the same tag start.
    int tagStart = lt + 1;
    scan = tagStart;
    int result = kTEVLightXmlTagUnfinishedComment;
    while (result == kTEVLightXmlTagUnfinishedComment) {
      const int gt = ScanTag(window.Units(), scan, end, inQuotes, quote);
      if (gt == end) {
        if (window.Refill(tagStart, scan, end, maxRun, stream) < 0)
          break;
        continue;
      }
      if (gt - tagStart > maxRun)
        break;
      result = ProcessTag(names.Table(), window.Units() + tagStart, gt - tagStart, &stack, factory);
      scan = gt + 1;
    }
    if (result != kTEVLightXmlTagDone)
      break;
    textStart = scan;
    textAmpersand = false;
  }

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
