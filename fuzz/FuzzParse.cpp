// Arbitrary bytes through Parse, read whole and in fuzzer-chosen pieces: the result and the tree
// must not depend on how the input was cut, the stream is opened and closed once, a failed
// parse leaves the root alone, and the tree is walked and destroyed. A factory of elements of a
// derived class takes the parser through the element interface instead of its shortcuts for
// its own elements, with the same outcome; one that runs out of elements at a fuzzer-chosen
// point makes the parse fail cleanly. The same bytes, taken as the text of a start tag, go
// through the attribute scan, which must find what the plain step-by-step scan that it speeds
// up finds.
#include <vector>

#include "FuzzCommon.h"
#include "parser/TEVLightXmlAttributeScan.h"

using namespace TEVLightXmlInternal;

namespace {

struct Span {
  int nameStart;
  int nameLength;
  int valueStart;
  int valueLength;
  bool operator==(const Span& other) const {
    return nameStart == other.nameStart && nameLength == other.nameLength &&
           valueStart == other.valueStart && valueLength == other.valueLength;
  }
};

inline bool IsWhiteSpace(UCChar unit) { return unit <= 0x20; }

// The scan as the parser's rules state it, step by step. The searches for the next '=' and for
// the next equal unit are looked up in tables, and two outcomes that depend only on where they
// start are remembered: the quote search after an '=', and the name-end search from a unit on.
// Without that the cost grows with the fourth power of the length. The units are bytes.
std::vector<Span> PlainScan(const UCChar* t, int begin, int e) {
  const size_t n = static_cast<size_t>(e);
  std::vector<int> nextEquals(n + 1, e);
  std::vector<int> nextSame(n, e);
  std::vector<int> lastSeen(256, e);
  for (int p = e - 1; p >= 0; --p) {
    const size_t at = static_cast<size_t>(p);
    nextEquals[at] = t[p] == u'=' ? p : nextEquals[at + 1];
    nextSame[at] = lastSeen[t[p]];
    lastSeen[t[p]] = p;
  }
  // For the '=' at k: the opening quote of the value after it, or -1 when there is none.
  std::vector<int> openingAfter(n, -2);
  auto opening = [&](int k) {
    int& known = openingAfter[static_cast<size_t>(k)];
    if (known != -2)
      return known;
    int v = k + 1;
    for (;;) {
      if (v >= e)
        return known = -1;
      if (IsWhiteSpace(t[v])) {
        ++v;
        continue;
      }
      if (v + 1 >= e)
        return known = -1;
      if (nextSame[static_cast<size_t>(v)] >= e) {
        ++v;
        continue;
      }
      return known = v;
    }
  };
  // For the name-end search entered at j: the end of the name that gets a value, or -1 when the
  // search runs out of units. Every position it passes leads to the same outcome.
  std::vector<int> nameEndFrom(n + 1, -2);
  std::vector<int> trail;
  auto nameEnd = [&](int j) {
    trail.clear();
    int result;
    for (;;) {
      if (j >= e) {
        result = -1;
        break;
      }
      if (nameEndFrom[static_cast<size_t>(j)] != -2) {
        result = nameEndFrom[static_cast<size_t>(j)];
        break;
      }
      trail.push_back(j);
      if (t[j] != u'=' && !IsWhiteSpace(t[j])) {
        ++j;
        continue;
      }
      const int k = nextEquals[static_cast<size_t>(j)];
      if (k < e && opening(k) >= 0) {
        result = j;
        break;
      }
      ++j;
    }
    for (int p : trail) nameEndFrom[static_cast<size_t>(p)] = result;
    return result;
  };

  std::vector<Span> spans;
  int i = begin;
  while (i < e) {
    if (IsWhiteSpace(t[i])) {
      ++i;
      continue;
    }
    const int j = nameEnd(i + 1);
    if (j < 0) {
      ++i;
      continue;
    }
    const int v = opening(nextEquals[static_cast<size_t>(j)]);
    const int m = nextSame[static_cast<size_t>(v)];
    spans.push_back({i, j - i, v + 1, m - v - 1});
    i = m + 2;
  }
  return spans;
}

void CheckAttributeScan(const uint8_t* bytes, size_t size) {
  const int length = static_cast<int>(size);
  std::vector<UCChar> tag(bytes, bytes + length);
  std::vector<Span> found;
  TEVLightXmlAttributeScan scan(tag.data(), 0, length);
  TEVLightXmlAttributeSpan span;
  while (scan.Next(span)) {
    found.push_back({span.nameStart, span.nameLength, span.valueStart, span.valueLength});
  }
  TEVLIGHTXML_FUZZ_CHECK(found == PlainScan(tag.data(), 0, length));
}

// Behaves as the library's element, but is not of its class.
class FuzzElement : public TEVLightXmlElement {};

// Makes FuzzElements, and null once limit of them have been made (never for a negative limit).
class FuzzFactory : public TEVLightXmlElementFactory {
 public:
  explicit FuzzFactory(int limit) : m_limit(limit) {}
  TEVLightXmlElementItf* CreateElement() const override {
    if (m_limit >= 0 && made >= m_limit)
      return nullptr;
    ++made;
    return new FuzzElement;
  }
  mutable int made = 0;

 private:
  int m_limit;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte says how many of the following bytes are piece sizes.
  size_t splitCount = size > 0 ? data[0] % 16 : 0;
  if (splitCount + 1 > size)
    splitCount = 0;
  const uint8_t* splits = data + 1;
  const uint8_t* doc = size > 0 ? data + 1 + splitCount : data;
  size_t docSize = size > 0 ? size - 1 - splitCount : 0;

  TEVLightXmlParser parser;
  TEVLightXmlElement whole;
  TEVLightXmlInputStreamBuffer block(doc, static_cast<int>(docSize));
  int wholeResult = parser.Parse(block, whole);

  // A root that already has a record: a failed parse must leave that very record.
  TEVLightXmlElement pieces;
  pieces.SetName("before");
  const TEVUnicodeString* before = &pieces.GetName();
  FuzzSplitInput split(doc, docSize, splits, splitCount);
  int piecesResult = parser.Parse(split, pieces);
  TEVLIGHTXML_FUZZ_CHECK(split.opens == 1 && split.closes == 1);
  TEVLIGHTXML_FUZZ_CHECK(wholeResult == piecesResult);
  if (piecesResult == 0) {
    TEVLIGHTXML_FUZZ_CHECK(&pieces.GetName() == before);
  } else {
    TEVLIGHTXML_FUZZ_CHECK(SameTree(whole, pieces));
  }

  // Through the interface, with and without running out of elements.
  FuzzFactory derived(-1);
  TEVLightXmlElement viaInterface;
  FuzzSplitInput again(doc, docSize, splits, splitCount);
  TEVLIGHTXML_FUZZ_CHECK(parser.Parse(again, derived, viaInterface) == wholeResult);
  if (wholeResult == 1)
    TEVLIGHTXML_FUZZ_CHECK(SameTree(whole, viaInterface));
  FuzzFactory scarce(size > 0 ? (data[0] >> 4) * 10 : 0);
  TEVLightXmlElement starved;
  starved.SetName("before");
  before = &starved.GetName();
  FuzzSplitInput third(doc, docSize, splits, splitCount);
  const int starvedResult = parser.Parse(third, scarce, starved);
  TEVLIGHTXML_FUZZ_CHECK(third.opens == 1 && third.closes == 1);
  if (scarce.made == derived.made) {
    TEVLIGHTXML_FUZZ_CHECK(starvedResult == wholeResult);
    if (wholeResult == 1)
      TEVLIGHTXML_FUZZ_CHECK(SameTree(whole, starved));
  } else {
    TEVLIGHTXML_FUZZ_CHECK(starvedResult == 0 && &starved.GetName() == before);
  }

  CheckAttributeScan(doc, docSize);
  return 0;
}
