#ifndef TEVLIGHTXML_COMPANION_CHECK_H
#define TEVLIGHTXML_COMPANION_CHECK_H

// Loading with the checker's findings: the document, plus what the checker says about the very
// text the parser read. Programs that include this header link TEVLightXml::Check and
// TEVLightXml::Companion; TEVLightXmlCompanion.h alone needs no checker, and its loads cost
// nothing for this.
//
//   TEVLightXmlCheckedLoadResult loaded = TEVLightXmlLoadFileChecked("config.xml");
//   for (const TEVLightXmlCheckFinding& f : loaded.Report().findings)
//     fprintf(stderr, "config.xml:%lld:%lld: %s\n", f.line, f.column, f.message.c_str());
//
// The text checked is the UTF-8 the parser read: a document in another encoding is checked
// after its conversion (offsets count in that UTF-8; lines and columns, in characters, are the
// document's own), without a byte-order mark. The encoding its declaration names is then not
// taken as the encoding of that text, so the report speaks of the document, not of the
// conversion. A character above U+FFFF survives the layer's loading, so the report does not
// list it as read as '?' (the counts keep any such finding omitted past the cap).
//
// The cost, for the loads that ask for it: one copy of the text and the checker's pass over it.

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TEVLightXmlCheck.h"
#include "TEVLightXmlCompanion.h"

/// A load result with the checker's report of the same text.
class TEVLightXmlCheckedLoadResult : public TEVLightXmlLoadResult {
 public:
  TEVLightXmlCheckedLoadResult() = default;
  /// The load and the report of its text; checked as Checked() gives it.
  TEVLightXmlCheckedLoadResult(TEVLightXmlLoadResult loaded, TEVLightXmlCheckReport report,
                               bool checked)
      : TEVLightXmlLoadResult(std::move(loaded)), m_report(std::move(report)), m_checked(checked) {}

  /// True when the text was checked: the source was read whole and converted, even if the
  /// parse then failed (a document that ends inside a tag, or holds no element, is checked, and
  /// the report says where it goes wrong). False when the source could not be read or converted,
  /// or memory ran out while checking; the report is then empty.
  bool Checked() const noexcept { return m_checked; }
  /// The checker's findings in the text the parser read, after any conversion.
  const TEVLightXmlCheckReport& Report() const noexcept { return m_report; }

 private:
  TEVLightXmlCheckReport m_report;
  bool m_checked = false;
};

namespace TEVLightXmlDetail {

inline void DropAboveBmpFindings(TEVLightXmlCheckReport& report) {
  auto& findings = report.findings;
  auto kept = std::remove_if(findings.begin(), findings.end(), [&](const auto& finding) {
    if (finding.kind != kTEVLightXmlCheckAboveBmp)
      return false;
    --(finding.severity == kTEVLightXmlCheckError ? report.errors : report.warnings);
    return true;
  });
  findings.erase(kept, findings.end());
}

}  // namespace TEVLightXmlDetail

/// Loads a whole document with the forgiving parser, whose departures from XML the checker
/// reports (TEVLightXmlLoad with TEVLightXmlLoadOptions::forgiving), and checks the text that
/// was parsed.
inline TEVLightXmlCheckedLoadResult TEVLightXmlLoadChecked(
    const TEVLightXmlSource& source, const TEVLightXmlChecker& checker = TEVLightXmlChecker()) {
  std::vector<unsigned char> text;
  TEVLightXmlLoadResult loaded = TEVLightXmlLoader::Run(source, &text);
  switch (loaded.Status()) {
    case TEVLightXmlLoadStatus::kOk:
    case TEVLightXmlLoadStatus::kEmpty:
    case TEVLightXmlLoadStatus::kEndsInsideTag:
    case TEVLightXmlLoadStatus::kNoElement:
      break;
    default:
      return TEVLightXmlCheckedLoadResult(std::move(loaded), TEVLightXmlCheckReport(), false);
  }
  TEVLightXmlCheckReport report;
  try {
    if (loaded.Encoding() != "UTF-8")
      TEVLightXmlLoader::ForgetDeclaredEncoding(text);
    checker.Check(text.data(), text.size(), report);
    TEVLightXmlDetail::DropAboveBmpFindings(report);
  } catch (const std::bad_alloc&) {
    return TEVLightXmlCheckedLoadResult(std::move(loaded), TEVLightXmlCheckReport(), false);
  }
  return TEVLightXmlCheckedLoadResult(std::move(loaded), std::move(report), true);
}
inline TEVLightXmlCheckedLoadResult TEVLightXmlLoadFileChecked(
    const std::string& path, const TEVLightXmlChecker& checker = TEVLightXmlChecker()) {
  return TEVLightXmlLoadChecked(TEVLightXmlSource::Path(path), checker);
}
inline TEVLightXmlCheckedLoadResult TEVLightXmlLoadTextChecked(
    std::string_view text, const TEVLightXmlChecker& checker = TEVLightXmlChecker()) {
  return TEVLightXmlLoadChecked(TEVLightXmlSource::Text(text), checker);
}

#endif  // TEVLIGHTXML_COMPANION_CHECK_H
