/*
 * Handles the attributes that the inline pass hands over. The name is cut off first, then the next
 * '=' is found, and from there each unit above U+0020 is tried as an opening quote. Once a
 * candidate in a long remainder fails, a bitmap kept for the rest of the scan rules out later ones
 * without searching.
 */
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

int TEVLightXmlAttributeScan::NextGeneral(int i, TEVLightXmlAttributeSpan& span) {
  const UCChar* t = m_tag;
  const int e = m_end;
  if (i < e) {
    int j = i + 1;
    while (j < e && t[j] != u'=' && !IsWhiteSpace(t[j])) ++j;
    if (j < e) {
      // For a b="x" with i = 0, j is 1 and k is 3, so the value has open 4 and close 6.
      int k = static_cast<int>(FindUnit(t + j, t + e, u'=') - t);
      int open;
      int close;
      if (k < e && FindValue(k + 1, open, close)) {
        span.nameStart = i;
        span.nameLength = j - i;
        span.valueStart = open + 1;
        span.valueLength = close - open - 1;
        span.plainValue = false;
        // May end up one past m_end when the closing unit is the last one; the i >= e test in Next
        // covers that.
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
    // The scan only moves right, so v is never below m_lastBase here.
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
  // Going backwards, the first sight of a unit is its last occurrence.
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
