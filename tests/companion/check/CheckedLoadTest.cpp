#include <string>

#include "../Utf16Text.h"
#include "TEVLightXmlCompanionCheck.h"
#include "gtest/gtest.h"
#include "support/TempDirectory.h"

namespace {

std::string Describe(const TEVLightXmlCheckReport& report) {
  std::string out;
  for (const TEVLightXmlCheckFinding& f : report.findings)
    out += std::string(TEVLightXmlCheckKindName(f.kind)) + "@" + std::to_string(f.line) + ":" +
           std::to_string(f.column) + " " + f.message + "\n";
  return out;
}

// The first finding of the kind; null when there is none.
const TEVLightXmlCheckFinding* Find(const TEVLightXmlCheckReport& report,
                                    TEVLightXmlCheckKind kind) {
  for (const TEVLightXmlCheckFinding& f : report.findings) {
    if (f.kind == kind)
      return &f;
  }
  return nullptr;
}

TEST(CompanionCheckedLoad, ACleanDocumentHasNoFindings) {
  TEVLightXmlCheckedLoadResult loaded =
      TEVLightXmlLoadTextChecked("<?xml version=\"1.0\"?><a x=\"1\"><b>t</b></a>");
  ASSERT_TRUE(loaded) << loaded.Message();
  ASSERT_TRUE(loaded.Checked());
  EXPECT_TRUE(loaded.Report().findings.empty()) << Describe(loaded.Report());
  EXPECT_TRUE(loaded.Report().wellFormed);
  EXPECT_EQ(2, loaded.Report().elements);
  EXPECT_EQ("t", loaded.Root().Child("b").Text());
}

TEST(CompanionCheckedLoad, ABrokenDocumentGivesWhereItBreaks) {
  // The forgiving parse reads it; XML does not.
  TEVLightXmlCheckedLoadResult mismatched = TEVLightXmlLoadTextChecked("<a>\n  <b>x</c>\n</a>");
  ASSERT_TRUE(mismatched) << mismatched.Message();
  ASSERT_TRUE(mismatched.Checked());
  // XML's reader stops at the name of the end tag, the departure is the end tag itself.
  const TEVLightXmlCheckFinding* error = Find(mismatched.Report(), kTEVLightXmlCheckXmlError);
  ASSERT_NE(nullptr, error) << Describe(mismatched.Report());
  EXPECT_EQ(2, error->line);
  EXPECT_EQ(9, error->column);
  EXPECT_EQ(kTEVLightXmlCheckError, error->severity);
  const TEVLightXmlCheckFinding* closes =
      Find(mismatched.Report(), kTEVLightXmlCheckEndTagMismatch);
  ASSERT_NE(nullptr, closes) << Describe(mismatched.Report());
  EXPECT_EQ(2, closes->line);
  EXPECT_EQ(7, closes->column);
  EXPECT_FALSE(mismatched.Report().wellFormed);

  // A document the parse cannot read is still checked, and the report says why.
  TEVLightXmlCheckedLoadResult cut = TEVLightXmlLoadTextChecked("<a>\n<b c=\"1\"");
  EXPECT_EQ(TEVLightXmlLoadStatus::kEndsInsideTag, cut.Status());
  ASSERT_TRUE(cut.Checked());
  EXPECT_EQ(0, cut.Report().parseResult);
  EXPECT_NE(nullptr, Find(cut.Report(), kTEVLightXmlCheckParseFails)) << Describe(cut.Report());
}

TEST(CompanionCheckedLoad, AConvertedDocumentIsCheckedAfterItsConversion) {
  // UTF-16 declared as such: checked as the UTF-8 the parser read, so neither the encoding nor
  // the declaration is a finding; line and column count characters.
  const std::u16string clean =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a t=\"\u00E9\u20AC\">caf\u00E9</a>";
  TEVLightXmlCheckedLoadResult loaded = TEVLightXmlLoadTextChecked(Utf16(clean, false, true));
  ASSERT_TRUE(loaded) << loaded.Message();
  EXPECT_EQ("UTF-16LE", loaded.Encoding());
  ASSERT_TRUE(loaded.Checked());
  EXPECT_TRUE(loaded.Report().findings.empty()) << Describe(loaded.Report());
  EXPECT_TRUE(loaded.Report().wellFormed);

  const std::u16string broken =
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<a>\u00E9\u00E9<b></a>";
  TEVLightXmlCheckedLoadResult bad = TEVLightXmlLoadTextChecked(Utf16(broken, true, false));
  ASSERT_TRUE(bad) << bad.Message();
  ASSERT_TRUE(bad.Checked());
  // Columns count characters: each \u00E9 is one, as in the document.
  const TEVLightXmlCheckFinding* error = Find(bad.Report(), kTEVLightXmlCheckXmlError);
  ASSERT_NE(nullptr, error) << Describe(bad.Report());
  EXPECT_EQ(2, error->line);
  EXPECT_EQ(11, error->column);
  EXPECT_EQ(nullptr, Find(bad.Report(), kTEVLightXmlCheckEncoding)) << Describe(bad.Report());

  // A one-byte encoding, from a file.
  TempDirectory dir;
  const std::string path =
      dir.WriteFile("latin.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>");
  TEVLightXmlCheckedLoadResult latin = TEVLightXmlLoadFileChecked(path);
  ASSERT_TRUE(latin) << latin.Message();
  ASSERT_TRUE(latin.Checked());
  EXPECT_TRUE(latin.Report().findings.empty()) << Describe(latin.Report());
  EXPECT_EQ("caf\xC3\xA9", latin.Root().Text());
}

TEST(CompanionCheckedLoad, ACharacterAboveTheBmpIsNotReportedAsLost) {
  // The layer's input keeps it, where the plain parse reads '?'.
  TEVLightXmlCheckedLoadResult loaded = TEVLightXmlLoadTextChecked("<a>\xF0\x9F\x98\x80</a>");
  ASSERT_TRUE(loaded) << loaded.Message();
  ASSERT_TRUE(loaded.Checked());
  EXPECT_TRUE(loaded.Report().findings.empty()) << Describe(loaded.Report());
  EXPECT_EQ(0, loaded.Report().warnings);
  EXPECT_EQ("\xF0\x9F\x98\x80", loaded.Root().Text());
}

TEST(CompanionCheckedLoad, TextThatCannotBeReadIsNotChecked) {
  TempDirectory dir;
  TEVLightXmlCheckedLoadResult missing = TEVLightXmlLoadFileChecked(dir.Path("none.xml"));
  EXPECT_EQ(TEVLightXmlLoadStatus::kNoSuchFile, missing.Status());
  EXPECT_FALSE(missing.Checked());
  EXPECT_TRUE(missing.Report().findings.empty());

  // A lone surrogate in UTF-16LE.
  const std::string lone = Utf16(u"<a>x", false, true) + std::string("\x00\xD8\x41\x00", 4) +
                           Utf16(u"</a>", false, false);
  TEVLightXmlCheckedLoadResult invalid = TEVLightXmlLoadTextChecked(lone);
  EXPECT_EQ(TEVLightXmlLoadStatus::kBadEncoding, invalid.Status());
  EXPECT_FALSE(invalid.Checked());
}

}  // namespace
