/*
 * Checks the name-character predicates against expat's own verdicts from U+0000 to U+FFFF, and
 * expects both to refuse the code points sampled above that range.
 */
#include <gtest/gtest.h>

#include "support/ExpatNameProbe.h"
#include "xml/TEVLightXmlNameChars.h"

TEST(NameChars, AgreeWithExpatOnEveryCharacterOfTheBasicPlane) {
  ExpatNameProbe expat;
  int mismatches = 0;
  // Stops at 20 mismatches, so that a shifted table does not print thousands of failures.
  for (char32_t c = 0; c <= 0xFFFF && mismatches < 20; ++c) {
    // Surrogates have no UTF-8; no reader takes them anywhere.
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    // U+0000 is not put to expat either; both predicates must refuse it.
    const bool start = !surrogate && c != 0 && expat.TakesFirst(c);
    const bool later = !surrogate && c != 0 && expat.TakesLater(c);
    if (start != TEVLightXmlIsNameStartChar(c) || later != TEVLightXmlIsNameChar(c)) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": expat takes it first "
                    << start << ", later " << later;
    }
  }
}

TEST(NameChars, NothingAboveTheBasicPlane) {
  for (char32_t c : {0x10000u, 0x10400u, 0x20000u, 0xEFFFFu, 0x10FFFFu, 0x110000u}) {
    EXPECT_FALSE(TEVLightXmlIsNameStartChar(c)) << static_cast<unsigned>(c);
    EXPECT_FALSE(TEVLightXmlIsNameChar(c)) << static_cast<unsigned>(c);
  }
}
