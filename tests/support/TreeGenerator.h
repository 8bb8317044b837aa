/*
 * Builds pseudo-random element trees as test input from one std::mt19937. Tree recurses down to
 * the given depth and draws a name, attributes, perhaps a value and then children from two tables
 * of text pieces. The draws share one generator, so a call to Coin or an earlier Tree changes what
 * a later Tree returns.
 */
#ifndef TEVLIGHTXML_TESTS_SUPPORT_TREEGENERATOR_H
#define TEVLIGHTXML_TESTS_SUPPORT_TREEGENERATOR_H

#include <random>
#include <string>
#include <vector>

#include "TEVLightXmlElement.h"
#include "support/TestTrees.h"

// Seeded, so every run builds the same trees. Names and texts are made of pieces that each
// meet another rule of the escaping, the name escapes and their look-alikes included. With
// longTexts some texts and values run to thousands of units, across buffer boundaries.
class TreeGenerator {
 public:
  explicit TreeGenerator(unsigned seed, bool longTexts = false)
      : m_random(seed), m_longTexts(longTexts) {}

  TEVLightXmlElement Tree(int depth) {
    TEVLightXmlElement element;
    element.SetName(Str(Pick(kNamePieces, 1, 4)));
    // Gives 0 to 3 draws; the element may end up with fewer attributes, as a name drawn twice
    // replaces the earlier value.
    int attributes = Below(4);
    for (int i = 0; i < attributes; ++i) {
      element.SetAttributeValue(Str(Pick(kNamePieces, 1, 3)), Str(Text(0)));
    }
    if (Below(3) != 0)
      element.SetValue(Str(Text(1)));
    int children = depth == 0 ? 0 : Below(4);
    for (int i = 0; i < children; ++i) element.AddChild(Tree(depth - 1));
    return element;
  }

  bool Coin() { return Below(2) == 0; }

 private:
  static const std::vector<std::u16string> kNamePieces;
  static const std::vector<std::u16string> kValuePieces;

  int Below(int bound) { return static_cast<int>(m_random() % static_cast<unsigned>(bound)); }

  std::u16string Pick(const std::vector<std::u16string>& pieces, int least, int most) {
    std::u16string text;
    // Both ends are included: 1 and 4 give 1 + Below(4), so 1 to 4 pieces.
    int count = least + Below(most - least + 1);
    for (int i = 0; i < count; ++i) text += pieces[static_cast<size_t>(Below(pieces.size()))];
    return text;
  }

  int Below(size_t bound) { return Below(static_cast<int>(bound)); }

  std::u16string Text(int least) {
    // m_longTexts is tested first, so the short mode draws no number for this choice.
    return m_longTexts && Below(5) == 0 ? Pick(kValuePieces, 100, 1500)
                                        : Pick(kValuePieces, least, 6);
  }

  std::mt19937 m_random;
  bool m_longTexts;
};

// Pieces also join into new sequences: "_x0041" followed by "_" becomes a full escape. U+0000
// needs the counted constructor, since a string built from a plain literal would end before it.
inline const std::vector<std::u16string> TreeGenerator::kNamePieces = {
    u"a",          u"Zq",
    u"0",          u"-",
    u".",          u":",
    u"_",          u" ",
    u"\u00E9",     u"<",
    u"=",          u"/",
    u"\"",         u"'",
    u"\t",         u"_x0041",
    u"_x0041_",    u"_x00e9_",
    u"_xBEEF",     u"x0020_",
    u"\U0001F600", std::u16string(1, char16_t{0xD800}),
    u"\uFFFF",     std::u16string(1, u'\0')};

inline const std::vector<std::u16string> TreeGenerator::kValuePieces = {
    u"v",          u"<",
    u">",          u"&",
    u"\"",         u"'",
    u"\t",         u"\n",
    u"\r",         u" ",
    u"\u00E9",     u"\u20AC",
    u"\U0001F600", std::u16string(1, char16_t{0xDC00}),
    u"&lt;",       u"&#xA;",
    u"&amp;",      u"\uFFFF",
    u"\uFEFF",     u"/>",
    u"<!--",       u"]]>",
    u"_x0041_",    std::u16string(1, u'\0')};

#endif  // TEVLIGHTXML_TESTS_SUPPORT_TREEGENERATOR_H
