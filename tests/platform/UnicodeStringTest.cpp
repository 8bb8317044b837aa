/*
 * Edits, copies, compares and converts TEVUnicodeString values and checks the results against
 * std::u16string or literal text. Short strings keep their units inside the object and longer ones
 * in a heap block that copies may share, so the same edits are run on both sides of that limit and
 * with a second copy alive. The first tests look only at contents and return values, where 1 means
 * done and 0 means refused with the text unchanged. The later ones compare addresses to see when a
 * block is kept, replaced or given up for the object itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TEVUnicodeString.h"

namespace {

// Copies by the reported length and not up to a terminator, so a U+0000 inside the text takes part
// in the comparison.
std::u16string Units(const TEVUnicodeString& s) {
  return std::u16string(s.ConvertToUCChar(), static_cast<size_t>(s.GetLengthInChar()));
}

// Strings on both sides of the seven-unit inline limit.
const char16_t* const kSamples[] = {u"", u"a", u"abcdefg", u"abcdefgh", u"abcdefghijklmnopqrst"};

TEST(UnicodeString, ConstructsFromCharText) {
  struct Case {
    const char* text;
    std::u16string expected;
  };
  // Entity text stays as written. The four bytes of U+1F600 become two units, and the lone 0x80
  // becomes U+FFFD while the letters around it survive.
  const Case kCases[] = {
      {"", u""},
      {"&lt;", u"&lt;"},
      {"&quot;", u"&quot;"},
      {"\"", u"\""},
      {"abcdefg", u"abcdefg"},
      {"abcdefgh", u"abcdefgh"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"a\x80z", u"a\xFFFDz"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.expected, Units(TEVUnicodeString(c.text))) << c.text;
  // The cast picks the char constructor; a bare nullptr would fit the one for units as well.
  EXPECT_EQ(0, TEVUnicodeString(static_cast<const char*>(nullptr)).GetLengthInChar());
  EXPECT_EQ(0, TEVUnicodeString().GetLengthInChar());
}

TEST(UnicodeString, ConstructsFromUnits) {
  EXPECT_EQ(u"abcdefghij", Units(TEVUnicodeString(u"abcdefghij")));
  EXPECT_EQ(0, TEVUnicodeString(static_cast<const UCChar*>(nullptr)).GetLengthInChar());
  // Counted units need no terminator and may hold U+0000.
  const UCChar kUnits[] = {u'x', 0, u'y', u'z'};
  // The count of 3 leaves out the 'z'. The expected string needs its own count too, or it would
  // end at the zero.
  EXPECT_EQ(std::u16string(u"x\0y", 3), Units(TEVUnicodeString(kUnits, 3)));
  EXPECT_EQ(0, TEVUnicodeString(kUnits, -1).GetLengthInChar());
}

TEST(UnicodeString, BuildFromUCCharReplacesContents) {
  const UCChar* const kSource = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // With the samples, these counts replace inline text by heap text and the reverse, as well as
  // staying on one side.
  const int kCounts[] = {0, 1, 7, 8, 26};
  for (const char16_t* initial : kSamples) {
    for (int count : kCounts) {
      TEVUnicodeString s(initial);
      s.BuildFromUCChar(kSource, count);
      EXPECT_EQ(std::u16string(kSource, static_cast<size_t>(count)), Units(s))
          << "from " << TEVUnicodeString(initial).ToUtf8() << ", count " << count;
    }
  }
}

TEST(UnicodeString, BuildFromUCCharReadsItsOwnUnits) {
  struct Case {
    const char16_t* initial;
    int offset;
    int count;
    std::u16string expected;
  };
  // The source pointer lies inside the string being rebuilt, so its units must be read before they
  // are overwritten or their block is released. Offset 1 and count 3 of "abcdef" must give "bcd".
  const Case kCases[] = {
      {u"abcdef", 1, 3, u"bcd"},
      {u"abcdefghij", 2, 5, u"cdefg"},
      {u"abcdefghijkl", 1, 9, u"bcdefghij"},
      {u"abcdefghijkl", 0, 12, u"abcdefghijkl"},
  };
  for (const Case& c : kCases) {
    for (bool shared : {false, true}) {
      TEVUnicodeString s(c.initial);
      TEVUnicodeString copy;
      // For the longer samples the copy now shares the heap block, so the units may not be shifted
      // within it.
      if (shared)
        copy = s;
      EXPECT_EQ(1, s.BuildFromUCChar(s.ConvertToUCChar() + c.offset, c.count));
      EXPECT_EQ(c.expected, Units(s)) << c.offset << "," << c.count << " shared " << shared;
      if (shared) {
        EXPECT_EQ(c.initial, Units(copy));
      }
    }
  }
}

TEST(UnicodeString, BuildFromUCCharRefusesBadArguments) {
  TEVUnicodeString s(u"abcdefghij");
  EXPECT_EQ(0, s.BuildFromUCChar(u"xy", -1));
  // Null units are refused for a count of 2 but accepted for 0 below, where there is nothing to
  // read and the string becomes empty.
  EXPECT_EQ(0, s.BuildFromUCChar(nullptr, 2));
  EXPECT_EQ(u"abcdefghij", Units(s));
  EXPECT_EQ(1, s.BuildFromUCChar(nullptr, 0));
  EXPECT_EQ(0, s.GetLengthInChar());
}

TEST(UnicodeString, InsertsAtEveryPosition) {
  const char16_t* const kTexts[] = {u"", u"X", u"WXYZ", u"12345678"};
  for (const char16_t* base : kSamples) {
    for (const char16_t* text : kTexts) {
      const std::u16string before(base);
      // The position equal to the length is included: inserting there appends.
      for (size_t position = 0; position <= before.size(); ++position) {
        TEVUnicodeString s(base);
        EXPECT_EQ(1, s.Insert(static_cast<int>(position), TEVUnicodeString(text)));
        std::u16string expected = before;
        expected.insert(position, text);
        EXPECT_EQ(expected, Units(s)) << "at " << position;
      }
    }
  }
}

TEST(UnicodeString, InsertRefusesPositionsOutsideTheString) {
  // For three units 3 is still a valid position, so 4 is the first one refused.
  const int kPositions[] = {-1, 4};
  for (int position : kPositions) {
    TEVUnicodeString s(u"abc");
    EXPECT_EQ(0, s.Insert(position, TEVUnicodeString("x"))) << position;
    EXPECT_EQ(u"abc", Units(s));
  }
}

TEST(UnicodeString, InsertsItself) {
  struct Case {
    const char16_t* initial;
    int position;
    std::u16string expected;
  };
  // The text is split while it is also the source: "abc" at 1 is "a", then the whole "abc", then
  // "bc". Shifting the tail first would change units that are still to be copied.
  const Case kCases[] = {
      {u"abc", 0, u"abcabc"},
      {u"abc", 1, u"aabcbc"},
      {u"abcd", 2, u"ababcdcd"},
      {u"abcdefghij", 5, u"abcdeabcdefghijfghij"},
      {u"abcdefghij", 10, u"abcdefghijabcdefghij"},
  };
  for (const Case& c : kCases) {
    TEVUnicodeString s(c.initial);
    EXPECT_EQ(1, s.Insert(c.position, s));
    EXPECT_EQ(c.expected, Units(s)) << c.position;
  }
  // A block with room to spare must not be edited in place while it is the inserted text.
  TEVUnicodeString roomy(u"abcdefghijklmnopqrst");
  // Eight units remain, one too many for the object, so the string stays on the heap. The result
  // needs 16, fewer than the 20 the block was filled with.
  roomy.Remove(8, 12);
  EXPECT_EQ(1, roomy.Insert(4, roomy));
  EXPECT_EQ(u"abcdabcdefghefgh", Units(roomy));
}

TEST(UnicodeString, RemovesEveryRange) {
  for (const char16_t* base : kSamples) {
    const std::u16string before(base);
    for (size_t position = 0; position <= before.size(); ++position) {
      // Runs from removing nothing up to removing all that follows the position.
      for (size_t count = 0; position + count <= before.size(); ++count) {
        TEVUnicodeString s(base);
        EXPECT_EQ(1, s.Remove(static_cast<int>(position), static_cast<int>(count)));
        std::u16string expected = before;
        expected.erase(position, count);
        EXPECT_EQ(expected, Units(s)) << position << "," << count;
      }
    }
  }
}

TEST(UnicodeString, RemoveRefusesRangesOutsideTheString) {
  // {4, 0} is refused although it removes nothing, because the position is past the end. {3, 1}
  // and {2, 2} start inside but would reach 4 in a string of three.
  const int kRanges[][2] = {{-1, 1}, {0, -1}, {4, 0}, {3, 1}, {2, 2}};
  for (const auto& range : kRanges) {
    TEVUnicodeString s(u"abc");
    EXPECT_EQ(0, s.Remove(range[0], range[1])) << range[0] << "," << range[1];
    EXPECT_EQ(u"abc", Units(s));
  }
}

TEST(UnicodeString, ChangingOneCopyLeavesTheOtherInPlace) {
  using Change = void (*)(TEVUnicodeString&);
  // Each change must alter the text of both samples, since the loop below also expects the changed
  // string to differ. The two PrepareBuffer entries write through the returned pointer, which must
  // therefore belong to the changed string alone, even when the length stays the same.
  const Change kChanges[] = {
      [](TEVUnicodeString& s) { s.Insert(0, TEVUnicodeString("Z")); },
      [](TEVUnicodeString& s) { s.Insert(s.GetLengthInChar(), TEVUnicodeString("ZZZZZZZZ")); },
      [](TEVUnicodeString& s) { s.Remove(0, 1); },
      [](TEVUnicodeString& s) { s.BuildFromUCChar(u"zz", 2); },
      [](TEVUnicodeString& s) { s.BuildFromUCChar(u"zzzzzzzzzz", 10); },
      [](TEVUnicodeString& s) { s.PrepareBuffer(s.GetLengthInChar())[0] = u'Z'; },
      [](TEVUnicodeString& s) { s.PrepareBuffer(30)[29] = u'Z'; },
      [](TEVUnicodeString& s) { s.SetLength(1); },
      [](TEVUnicodeString& s) { s = TEVUnicodeString("Q"); },
  };
  // The first text fits in the object, the second needs a heap block that the two strings can
  // share.
  for (const char16_t* text : {u"abcdef", u"abcdefghijklmnop"}) {
    for (size_t i = 0; i < sizeof(kChanges) / sizeof(kChanges[0]); ++i) {
      // Either side may be the one that changes; the string made first has no special claim to the
      // block.
      for (bool changeCopy : {false, true}) {
        TEVUnicodeString original(text);
        TEVUnicodeString copy(original);
        TEVUnicodeString& changed = changeCopy ? copy : original;
        const TEVUnicodeString& kept = changeCopy ? original : copy;
        // Taken before the change: the kept string must go on using the same units, not merely
        // equal ones. Pointers handed out earlier by ConvertToUCChar depend on this.
        const UCChar* units = kept.ConvertToUCChar();
        kChanges[i](changed);
        EXPECT_EQ(units, kept.ConvertToUCChar()) << "change " << i;
        EXPECT_EQ(text, Units(kept)) << "change " << i;
        EXPECT_NE(text, Units(changed)) << "change " << i;
      }
    }
  }
}

TEST(UnicodeString, ComparesUnits) {
  struct Case {
    TEVUnicodeString a;
    TEVUnicodeString b;
    bool equal;
  };
  // The last case has a zero as its second unit. Comparing up to a terminator would call it equal
  // to "a", while comparing three units against one does not.
  const Case kCases[] = {
      {"", "", true},
      {"a", "", false},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"abcdefghij", "abcdefghij", true},
      {"abcdefghij", "abcdefghiJ", false},
      {TEVUnicodeString(u"a\0b", 3), "a", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.equal, c.a == c.b) << c.a.ToUtf8() << " / " << c.b.ToUtf8();
    EXPECT_EQ(!c.equal, c.a != c.b) << c.a.ToUtf8() << " / " << c.b.ToUtf8();
  }
  for (const char16_t* text : kSamples) {
    TEVUnicodeString s(text);
    // For the longer samples both strings can hold the same block here, and must still compare
    // equal.
    TEVUnicodeString copy(s);
    EXPECT_TRUE(copy == s);
    EXPECT_FALSE(copy != s);
  }
}

TEST(UnicodeString, AssignsAndMoves) {
  for (const char16_t* text : kSamples) {
    TEVUnicodeString source(text);
    // Starts on the heap, so assigning a short sample also has to let go of a block.
    TEVUnicodeString target(u"previous contents, long enough for the heap");
    EXPECT_EQ(&target, &(target = source));
    EXPECT_EQ(text, Units(target));
    // Assigning a string to itself must keep the text; releasing the old units before taking the
    // new ones would lose it.
    const TEVUnicodeString& self = target;
    target = self;
    EXPECT_EQ(text, Units(target));
    TEVUnicodeString moved(std::move(target));
    EXPECT_EQ(text, Units(moved));
    // A moved-from string is empty, not just in some valid state.
    EXPECT_EQ(0, target.GetLengthInChar());
  }
}

TEST(UnicodeString, PrepareBufferKeepsThePrefix) {
  struct Case {
    const char16_t* initial;
    int length;
    std::u16string kept;
  };
  // What survives is the shorter of the old text and the new length: "abcdefghij" prepared for 9
  // keeps nine units, prepared for 20 keeps all ten.
  const Case kCases[] = {
      {u"abc", 0, u""},
      {u"abc", 5, u"abc"},
      {u"abc", 12, u"abc"},
      {u"abcdefghij", 3, u"abc"},
      {u"abcdefghij", 9, u"abcdefghi"},
      {u"abcdefghij", 20, u"abcdefghij"},
  };
  for (const Case& c : kCases) {
    TEVUnicodeString s(c.initial);
    UCChar* units = s.PrepareBuffer(c.length);
    ASSERT_NE(nullptr, units);
    // The new length counts at once, before the caller has written anything.
    EXPECT_EQ(c.length, s.GetLengthInChar());
    EXPECT_EQ(c.kept, std::u16string(units, c.kept.size())) << c.length;
    // The units past the kept prefix are not examined as they come back. They are filled first, so
    // that the whole string can be compared: "abc" prepared for 12 gets nine stars.
    for (int i = static_cast<int>(c.kept.size()); i < c.length; ++i) units[i] = u'*';
    EXPECT_EQ(c.kept + std::u16string(c.length - c.kept.size(), u'*'), Units(s));
  }
  TEVUnicodeString s(u"abc");
  EXPECT_EQ(nullptr, s.PrepareBuffer(-1));
  EXPECT_EQ(u"abc", Units(s));
}

TEST(UnicodeString, SetLengthOnlyShortens) {
  struct Case {
    const char16_t* initial;
    int length;
    int result;
    std::u16string expected;
  };
  // Asking for the present length, 10, succeeds and changes nothing. 11 and -1 are refused, so the
  // string never gains units that nobody wrote.
  const Case kCases[] = {
      {u"abcdefghij", 3, 1, u"abc"},         {u"abcdefghij", 8, 1, u"abcdefgh"},
      {u"abcdefghij", 10, 1, u"abcdefghij"}, {u"abcdefghij", 11, 0, u"abcdefghij"},
      {u"abcdefghij", -1, 0, u"abcdefghij"}, {u"abc", 0, 1, u""},
  };
  for (const Case& c : kCases) {
    TEVUnicodeString s(c.initial);
    EXPECT_EQ(c.result, s.SetLength(c.length)) << c.length;
    EXPECT_EQ(c.expected, Units(s)) << c.length;
  }
}

TEST(UnicodeString, DecodesUtf8) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  // In the last case E2 82 is broken off by the second E2, which gives one U+FFFD; that E2 is then
  // read again and starts the euro sign. Literals are split before an 'A' because a hex escape
  // would otherwise take the letter in as another digit.
  const Case kCases[] = {
      {"", u""},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
      {"\xE0\xA0\x80\xEF\xBF\xBF", u"\u0800\uFFFF"},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\xD800\xDC00\xDBFF\xDFFF"},
      // The lowest and highest following bytes once the lead allows the whole range.
      {"\xE1\x80\x80\xF1\x80\x80\x80\xED\x9F\xBF", u"\u1000\xD8C0\xDC00\uD7FF"},
      // Stray bytes: continuation without lead, never-used leads.
      {"\x80", u"\xFFFD"},
      {"\xC0\xC1\xF5\xFF", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      // Overlong forms, encoded surrogates and values above U+10FFFF: one per byte.
      {"\xC0\x80", u"\xFFFD\xFFFD"},
      {"\xE0\x80\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
      {"\xF0\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      // A sequence that breaks off is one replacement; the breaking byte counts on its own.
      {"\xE2\x82", u"\xFFFD"},
      {"\xE2\x82"
       "A",
       u"\xFFFD"
       u"A"},
      {"\xF0\x9F\x98"
       "A",
       u"\xFFFD"
       u"A"},
      {"\xE2\x82\xE2\x82\xAC", u"\xFFFD\u20AC"},
  };
  for (const Case& c : kCases) {
    // The byte count is passed along, so the zero inside "a\0b" is decoded like any other
    // character.
    EXPECT_EQ(c.expected, Units(TEVUnicodeString::FromUtf8(c.bytes.data(), c.bytes.size())))
        << testing::PrintToString(c.bytes);
  }
  // Null bytes give an empty string even with a count of 3.
  EXPECT_EQ(0, TEVUnicodeString::FromUtf8(nullptr, 3).GetLengthInChar());
}

TEST(UnicodeString, EncodesUtf8) {
  struct Case {
    std::u16string units;
    std::string expected;
  };
  // A high and a low unit combine into one character: D83D DE00 is 0x10000 + 0xF400 + 0x200 =
  // 0x1F600, four bytes. A surrogate without its partner becomes EF BF BD, the encoding of U+FFFD,
  // and a pair in the wrong order becomes two of them.
  const Case kCases[] = {
      {u"", ""},
      {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
      // Each length at both of its ends.
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"\xD800\xDC00", "\xF0\x90\x80\x80"},
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"\xD800", "\xEF\xBF\xBD"},
      {u"\xDC00", "\xEF\xBF\xBD"},
      // The surrogate range at both of its ends, alone and as the wrong half of a pair.
      {u"\uD7FF\uE000", "\xED\x9F\xBF\xEE\x80\x80"},
      {u"\xDBFF", "\xEF\xBF\xBD"},
      {u"\xDFFF", "\xEF\xBF\xBD"},
      {u"\xDBFF\uE000", "\xEF\xBF\xBD\xEE\x80\x80"},
      {u"\uD7FF\xDC00", "\xED\x9F\xBF\xEF\xBF\xBD"},
      {u"\xD800"
       u"A",
       "\xEF\xBF\xBD"
       "A"},
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : kCases) {
    TEVUnicodeString s(c.units.data(), static_cast<int>(c.units.size()));
    EXPECT_EQ(c.expected, s.ToUtf8()) << testing::PrintToString(c.units);
  }
}

// The object holds every unit but its last, which tells the two forms apart.
constexpr int kInline = static_cast<int>(sizeof(TEVUnicodeString) / sizeof(UCChar)) - 1;

// Inline units begin at the object's own address, which heap units cannot share.
bool HeldInline(const TEVUnicodeString& s) {
  return static_cast<const void*>(s.ConvertToUCChar()) == static_cast<const void*>(&s);
}

// Neighbouring units differ, so a lost or shifted one shows in the comparison.
std::u16string Letters(int count) {
  std::u16string out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char16_t>(u'a' + i));
  return out;
}

TEST(UnicodeString, ComesBackIntoTheObjectAtTheInlineCapacity) {
  // Ten units over the capacity, so each change below starts from a heap block.
  const std::u16string heap = Letters(kInline + 10);
  using Change = void (*)(TEVUnicodeString&, int length);
  // Four ways to cut a string to n units. The last rebuilds it from its own block, which must
  // outlive the copying into the object.
  const Change kChanges[] = {
      [](TEVUnicodeString& s, int n) { s.Remove(n, s.GetLengthInChar() - n); },
      [](TEVUnicodeString& s, int n) { s.SetLength(n); },
      [](TEVUnicodeString& s, int n) { s.PrepareBuffer(n); },
      [](TEVUnicodeString& s, int n) { s.BuildFromUCChar(s.ConvertToUCChar(), n); },
  };
  for (size_t i = 0; i < sizeof(kChanges) / sizeof(kChanges[0]); ++i) {
    // At the capacity the text must return to the object; with one unit more it must stay on the
    // heap.
    for (int length : {kInline, kInline + 1}) {
      SCOPED_TRACE(testing::Message() << "change " << i << ", " << length << " units");
      TEVUnicodeString s(heap.data(), static_cast<int>(heap.size()));
      kChanges[i](s, length);
      EXPECT_EQ(heap.substr(0, static_cast<size_t>(length)), Units(s));
      EXPECT_EQ(length == kInline, HeldInline(s));
    }
  }
  // Growing from the object: to the capacity in place, one more to the heap.
  for (int length : {kInline, kInline + 1}) {
    TEVUnicodeString s(u"a");
    // Everything after the 'a' already present, so the insert lands exactly on the wanted length.
    const std::u16string rest = Letters(length).substr(1);
    s.Insert(1, TEVUnicodeString(rest.data(), static_cast<int>(rest.size())));
    EXPECT_EQ(Letters(length), Units(s));
    EXPECT_EQ(length == kInline, HeldInline(s)) << length;
  }
}

TEST(UnicodeString, GrowsByHalfOnlyWhatAlreadyNeededTheHeap) {
  // One unit past the object takes a block of exactly that size: the next unit moves it. (These
  // units, read as the heap form's length, would be one that looks worth growing by half.)
  std::u16string units(kInline, u'\x06');
  units[5] = 0;
  TEVUnicodeString small(units.data(), kInline);
  small.Insert(kInline, TEVUnicodeString(u"x"));
  const UCChar* exact = small.ConvertToUCChar();
  // Spare room would let this insert keep the address, so a changed address shows that the block
  // had none.
  small.Insert(0, TEVUnicodeString(u"y"));
  EXPECT_NE(exact, small.ConvertToUCChar());
  // A block that grows leaves room for half as much again, used in place.
  TEVUnicodeString s(u"abcdefghijklmnopqrst");
  // Half as much again as 20 is 30, so the nine inserts below, for lengths 22 to 30, must all find
  // room.
  s.Insert(20, TEVUnicodeString(u"u"));
  const UCChar* grown = s.ConvertToUCChar();
  for (int length = 22; length <= 30; ++length) {
    // Inserting at the front moves all the units along inside the block while its address stays.
    s.Insert(0, TEVUnicodeString(u"v"));
    EXPECT_EQ(grown, s.ConvertToUCChar()) << length;
  }
  // A block copied because another copy shares it is as long as what it holds.
  {
    TEVUnicodeString shared(u"abcdefghijklmnopqrst");
    TEVUnicodeString copy(shared);
    // The length stays at 20, so only the sharing forces a new block here. It has no spare room,
    // and the next insert has to move again.
    copy.PrepareBuffer(20)[0] = u'Z';
    const UCChar* own = copy.ConvertToUCChar();
    copy.Insert(20, TEVUnicodeString(u"u"));
    EXPECT_NE(own, copy.ConvertToUCChar());
    EXPECT_EQ(u"Zbcdefghijklmnopqrstu", Units(copy));
  }
  // Room in a block that another copy shares is not room.
  const std::u16string before = Units(s);
  // Both changes need fewer units than the 30 in the block, yet must not write there: s still
  // reads from it.
  for (int change = 0; change < 2; ++change) {
    TEVUnicodeString copy(s);
    if (change == 0)
      copy.SetLength(29);
    else
      copy.BuildFromUCChar(u"0123456789", 10);
    EXPECT_NE(grown, copy.ConvertToUCChar()) << change;
    EXPECT_EQ(before, Units(s)) << change;
  }
}

TEST(UnicodeString, ReadableEndCoversTheObjectOrTheUnits) {
  // Held inside the object: readable to the object's end, whatever the length.
  for (const char16_t* text : {u"", u"a", u"seven u"}) {
    TEVUnicodeString s(text);
    EXPECT_EQ(static_cast<const void*>(&s), static_cast<const void*>(s.ConvertToUCChar()));
    // Compared as byte addresses, because the object's end is found from its size and not from its
    // length.
    EXPECT_EQ(reinterpret_cast<const char*>(&s) + sizeof s,
              reinterpret_cast<const char*>(s.ReadableEnd()));
  }
  // On the heap: only the units themselves.
  TEVUnicodeString heap(u"eight un");
  // The readable range stops right after the eighth unit, so a block-wise reader may not go
  // further.
  EXPECT_EQ(heap.ConvertToUCChar() + 8, heap.ReadableEnd());
}

TEST(UnicodeString, CopiesOfOneBlockChangeOnSeveralThreads) {
  const std::u16string kText = u"one heap block shared by every thread";
  const int kThreads = 4;
  TEVUnicodeString original(kText.c_str());
  // Each seed is a copy of the original, so all of them start on the same heap block.
  std::vector<TEVUnicodeString> seeds(kThreads, original);
  // One counter for each thread, so they need no lock; the main thread reads them only after
  // joining.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop goes on changing it. The vectors can be
    // captured by reference since the threads are joined before they go out of scope.
    threads.emplace_back([&seeds, &failures, &kText, t] {
      TEVUnicodeString& mine = seeds[static_cast<size_t>(t)];
      for (int i = 0; i < 2000; ++i) {
        TEVUnicodeString copy(mine);
        // The two inserted units are removed from the same position below, so other must end up as
        // the starting text while mine was never touched.
        copy.Insert(i % 10, TEVUnicodeString("xy"));
        TEVUnicodeString other(copy);
        other.Remove(i % 10, 2);
        if (Units(mine) != kText || Units(other) != kText)
          ++failures[static_cast<size_t>(t)];
      }
      mine = TEVUnicodeString();  // some thread drops the block's last reference
    });
  }
  // Released while the threads may still be copying, so the main thread takes part in the
  // reference counting too.
  original = TEVUnicodeString();
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(0, failures[static_cast<size_t>(t)]) << t;
}

}  // namespace
