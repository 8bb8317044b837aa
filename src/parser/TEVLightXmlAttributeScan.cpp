#include "parser/TEVLightXmlAttributeScan.h"

#include <string.h>

#include "parser/TEVLightXmlNameTable.h"
#include "parser/TEVLightXmlUnitScan.h"

namespace TEVLightXmlInternal {

namespace {

inline bool IsWhiteSpace(UCChar unit) { return unit <= 0x20; }

// Up to this many units left, candidates that do not recur are searched for plainly: their cost
// is bounded by the square of this.
const int kPlainSearchLimit = 64;

}  // namespace

// Most attributes are a name, '=' (perhaps with white space around it) and a quoted value whose
// quote recurs. For those the general steps reduce to one pass: the name runs to the first '='
// or white space, the first '=' after it follows only white space, the first unit above U+0020
// after it is the quote, and its next occurrence closes the value. The span also tells whether
// the value holds an '&', so that it is not searched for again. Anything else (no '=' in reach,
// another unit before the '=', a value that never closes) goes to the general steps from the same
// index, which give the same result for the plain case too.
int TEVLightXmlAttributeScan::Next(TEVLightXmlAttributeSpan& span) {
  const UCChar* t = m_tag;
  const int e = m_end;
  int i = m_next;
  while (i < e && IsWhiteSpace(t[i])) ++i;
  if (i >= e) {
    m_next = e;
    return 0;
  }
  const int j = static_cast<int>(FindWhiteSpaceOrEquals(t + i + 1, t + e) - t);
  int k = j;
  while (k < e && IsWhiteSpace(t[k])) ++k;
  if (k < e && t[k] == u'=') {
    int v = k + 1;
    while (v + 1 < e && IsWhiteSpace(t[v])) ++v;
    if (v + 1 < e) {
      // A quotation mark or apostrophe that the tag scan found opening a quoted part closes
      // where that part does: both look for the next unit equal to it.
      int m = e;
      bool ampersand = false;
      if (!FindQuoted(v, m, ampersand) || m >= e) {
        const UCChar quote = t[v];
        const UCChar* const stop = t + e;
        const UCChar* p = t + v + 1;
        ampersand = false;
        for (;;) {
          p = FindEitherUnit(p, stop, quote, u'&');
          if (p == stop || *p == quote)
            break;
          ampersand = true;
          ++p;
        }
        m = static_cast<int>(p - t);
      }
      if (m != e) {
        span.nameStart = i;
        span.nameLength = j - i;
        span.valueStart = v + 1;
        span.valueLength = m - v - 1;
        span.plainValue = !ampersand;
        m_next = m + 2;
        return 1;
      }
    }
  }
  return NextGeneral(i, span);
}

int TEVLightXmlAttributeScan::NextGeneral(int i, TEVLightXmlAttributeSpan& span) {
  const UCChar* t = m_tag;
  const int e = m_end;
  if (i < e) {
    int j = i + 1;
    while (j < e && t[j] != u'=' && !IsWhiteSpace(t[j])) ++j;
    if (j < e) {
      int k = static_cast<int>(FindUnit(t + j, t + e, u'=') - t);
      int open;
      int close;
      if (k < e && FindValue(k + 1, open, close)) {
        span.nameStart = i;
        span.nameLength = j - i;
        span.valueStart = open + 1;
        span.valueLength = close - open - 1;
        span.plainValue = false;
        m_next = close + 2;
        return 1;
      }
    }
  }
  m_next = e;
  return 0;
}

int TEVLightXmlAttributeScan::FindValue(int from, int& open, int& close) {
  const UCChar* t = m_tag;
  const int e = m_end;
  for (int v = from; v + 1 < e; ++v) {
    UCChar quote = t[v];
    if (IsWhiteSpace(quote))
      continue;
    if (m_last && IsLastOccurrence(v))
      continue;
    int m = static_cast<int>(FindUnit(t + v + 1, t + e, quote) - t);
    if (m < e) {
      open = v;
      close = m;
      return 1;
    }
    // Every later candidate lies beyond v: tell at once which of them recur.
    if (!m_last && e - v > kPlainSearchLimit)
      MarkLastOccurrences(v + 1);
  }
  return 0;
}

void TEVLightXmlAttributeScan::MarkLastOccurrences(int base) {
  const UCChar* t = m_tag;
  const int count = m_end - base;
  const size_t words = static_cast<size_t>(count) / 64 + 1;
  std::unique_ptr<uint64_t[]> last(new uint64_t[words]());
  uint64_t seen[65536 / 64];
  memset(seen, 0, sizeof(seen));
  for (int p = m_end - 1; p >= base; --p) {
    UCChar unit = t[p];
    uint64_t bit = uint64_t{1} << (unit & 63);
    if ((seen[unit >> 6] & bit) == 0) {
      seen[unit >> 6] |= bit;
      unsigned offset = static_cast<unsigned>(p - base);
      last[offset >> 6] |= uint64_t{1} << (offset & 63);
    }
  }
  m_last = std::move(last);
  m_lastBase = base;
}
}  // namespace TEVLightXmlInternal
