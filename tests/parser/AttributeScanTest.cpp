#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/TEVLightXmlAttributeScan.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"

using namespace TEVLightXmlInternal;

namespace {

bool IsWhite(UCChar unit) { return unit <= 0x20; }

// The attribute scan exactly as its steps are written, retries and all. Far too slow for long
// tags, which is why the library does it otherwise; it is the reference the fast scan must
// match.
std::vector<TEVLightXmlAttributeSpan> LiteralScan(const std::u16string& t, int begin, int e) {
  std::vector<TEVLightXmlAttributeSpan> found;
  enum Step { kSkipWhite, kNameEnd, kEquals, kOpenQuote, kCloseQuote };
  Step step = kSkipWhite;
  int i = begin;
  int j = 0;
  int v = 0;
  for (;;) {
    switch (step) {
      case kSkipWhite:  // steps 1 and 2
        if (i >= e)
          return found;
        if (IsWhite(t[i])) {
          ++i;
        } else {
          j = i + 1;
          step = kNameEnd;
        }
        break;
      case kNameEnd:  // step 3
        if (j >= e) {
          ++i;
          step = kSkipWhite;
        } else if (t[j] != u'=' && !IsWhite(t[j])) {
          ++j;
        } else {
          step = kEquals;
        }
        break;
      case kEquals: {  // step 4
        int k = j;
        while (k < e && t[k] != u'=') ++k;
        v = k + 1;
        step = kOpenQuote;
        break;
      }
      case kOpenQuote:  // step 5
        if (v >= e) {
          ++j;
          step = kNameEnd;
        } else if (IsWhite(t[v])) {
          ++v;
        } else {
          step = kCloseQuote;
        }
        break;
      case kCloseQuote: {  // steps 6 to 8
        if (v + 1 >= e) {
          ++j;
          step = kNameEnd;
          break;
        }
        int m = v + 1;
        while (m < e && t[m] != t[v]) ++m;
        if (m >= e) {
          ++v;
          step = kOpenQuote;
          break;
        }
        found.push_back({i, j - i, v + 1, m - v - 1, false});
        i = m + 2;
        step = kSkipWhite;
        break;
      }
    }
  }
}

std::vector<TEVLightXmlAttributeSpan> FastScan(const std::u16string& t, int begin, int e) {
  std::vector<TEVLightXmlAttributeSpan> found;
  TEVLightXmlAttributeScan scan(t.data(), begin, e);
  TEVLightXmlAttributeSpan span;
  while (scan.Next(span)) {
    // The no-'&' promise that the scan gives along with a span must hold.
    if (span.plainValue) {
      EXPECT_EQ(std::u16string::npos, t.substr(span.valueStart, span.valueLength).find(u'&'));
    }
    found.push_back(span);
  }
  EXPECT_EQ(0, scan.Next(span));
  return found;
}

std::string Format(const std::u16string& t, const std::vector<TEVLightXmlAttributeSpan>& spans) {
  std::string out;
  for (const TEVLightXmlAttributeSpan& s : spans) {
    if (!out.empty())
      out += ";";
    out += Show(t.data() + s.nameStart, s.nameLength) + "=" +
           Show(t.data() + s.valueStart, s.valueLength);
  }
  return out;
}

TEST(AttributeScan, FindsAttributesAsThePositionalStepsDo) {
  struct Case {
    std::u16string text;
    const char* expected;
  };
  const Case kCases[] = {
      {u"a=\"1\" b='2'", "a=1;b=2"},
      {u"a = '1'", "a=1"},
      {u"a\t=\n\"1\"\r", "a=1"},
      {u"a b=\"x\"", "a=x"},
      {u"a=xyx", "a=y"},
      {u"a=\"1\"b=\"2\"", "a=1"},
      {u"a=\"1\"xb=\"2\"", "a=1;b=2"},
      {u"a=\"1\"  b=\"2\"", "a=1;b=2"},
      {u"x=\"\"", "x="},
      {u"a=\"1\" a=\"2\"", "a=1;a=2"},
      {u"a='x\"y'", "a=x\"y"},
      {u"a=\" 1 \"", "a= 1 "},
      {u"=a=\"1\"", "=a=1"},
      {u"a=\"x", ""},
      {u"a=\"1\" b", "a=1"},
      {u"a b c", ""},
      {u"a=", ""},
      {u"a= ", ""},
      {u"   ", ""},
      {u"", ""},
  };
  for (const Case& c : kCases) {
    const int e = static_cast<int>(c.text.size());
    EXPECT_EQ(c.expected, Format(c.text, FastScan(c.text, 0, e))) << Show(c.text);
    EXPECT_EQ(c.expected, Format(c.text, LiteralScan(c.text, 0, e))) << Show(c.text);
  }
}

// Seeded tags over alphabets dense in the units that matter, short ones and ones long enough
// for the scan's other way of telling which candidate quotes recur.
TEST(AttributeScan, MatchesTheLiteralStepsOnGeneratedTags) {
  const std::u16string kAlphabets[] = {
      u"ab= \"'",
      u"a=\" x",
      u"ab=\"'\t/xy",
      u"=  \"\"''ab",
  };
  uint32_t random = 12345;
  auto next = [&random]() {
    random = random * 1664525u + 1013904223u;
    return random >> 8;
  };
  int compared = 0;
  for (int round = 0; round < 6000; ++round) {
    const std::u16string& alphabet = kAlphabets[round % 4];
    const int length =
        round % 5 == 0 ? 65 + static_cast<int>(next() % 60) : static_cast<int>(next() % 24);
    std::u16string tag;
    UCChar rare = 0x100;
    for (int p = 0; p < length; ++p) {
      // Units that occur once: candidate quotes that never recur.
      if (next() % 5 == 0) {
        tag += rare++;
      } else {
        tag += alphabet[next() % alphabet.size()];
      }
    }
    const int begin = length > 0 ? static_cast<int>(next() % 3) % (length + 1) : 0;
    ASSERT_EQ(Format(tag, LiteralScan(tag, begin, length)),
              Format(tag, FastScan(tag, begin, length)))
        << Show(tag) << " from " << begin;
    ++compared;
  }
  EXPECT_EQ(6000, compared);
}

// Tags made of plain name="value" pairs broken here and there by the units that send the scan
// off its plain path: a missing or doubled '=', a value that never closes, odd quotes, white
// space around '=', pairs without white space between them.
TEST(AttributeScan, MatchesTheLiteralStepsOnMostlyPlainTags) {
  const std::u16string kPieces[] = {
      u"a=\"1\"", u"bc='x&amp;y'", u"d = \"&\"", u"e=\"\"", u" ",  u"\t",  u"  ",
      u"=",       u"\"",           u"'",         u"f",      u"g=", u"h=x", u"=\"",
      u"&",       u"i=\"'\"",
  };
  uint32_t random = 777;
  auto next = [&random]() {
    random = random * 1664525u + 1013904223u;
    return random >> 8;
  };
  for (int round = 0; round < 6000; ++round) {
    std::u16string tag;
    const int pieces = static_cast<int>(next() % 10);
    for (int p = 0; p < pieces; ++p) {
      // Mostly plain pairs with white space between them.
      if (next() % 3 != 0) {
        tag += kPieces[next() % 4];
        tag += u' ';
      } else {
        tag += kPieces[next() % (sizeof(kPieces) / sizeof(kPieces[0]))];
      }
    }
    const int length = static_cast<int>(tag.size());
    const int begin = length > 0 ? static_cast<int>(next() % 2) % (length + 1) : 0;
    ASSERT_EQ(Format(tag, LiteralScan(tag, begin, length)),
              Format(tag, FastScan(tag, begin, length)))
        << Show(tag) << " from " << begin;
  }
}

TEST(AttributeScan, StaysLinearOnHostileTags) {
  // Names and white space before an '=' whose value never closes: the literal steps retry every
  // name end for every start.
  std::u16string names;
  for (int i = 0; i < 50000; ++i) names += u"a ";
  names += u"=\"";
  EXPECT_EQ("", Format(names, FastScan(names, 0, static_cast<int>(names.size()))));

  // Candidate quotes that never recur, one after another, before one that does.
  std::u16string distinct = u"a=";
  for (UCChar u = 0x100; u < 0xF000; ++u) distinct += u;
  distinct += u"'v'";
  EXPECT_EQ("a=v", Format(distinct, FastScan(distinct, 0, static_cast<int>(distinct.size()))));

  // Many attributes, each with a first candidate that never recurs.
  std::u16string many;
  for (UCChar u = 0x100; u < 0x8100; ++u) {
    many += u"a=";
    many += u;
    many += u"\"x\" ";
  }
  std::vector<TEVLightXmlAttributeSpan> spans = FastScan(many, 0, static_cast<int>(many.size()));
  ASSERT_EQ(0x8000u, spans.size());
  EXPECT_EQ("a=x", Format(many, {spans.back()}));
}

}  // namespace
