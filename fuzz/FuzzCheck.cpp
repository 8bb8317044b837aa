// Arbitrary bytes through the checker: it must not fail on any input, and what it reports must
// hold together. Findings come in document order, each at a place inside the document with a
// line and column from 1 and a message without placeholders; the counts add up; the parse
// result it reports is what Parse itself gives; and a cap of one finding keeps the errors and
// counts the rest.
#include <string.h>

#include <string>

#include "FuzzCommon.h"
#include "TEVLightXmlCheck.h"

namespace {

void Expect(bool condition) {
  if (!condition)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TEVLightXmlChecker checker;
  TEVLightXmlCheckReport report;
  Expect(checker.Check(data, size, report) == 1);
  Expect(report.bytes == static_cast<long long>(size));
  long long errors = 0;
  long long warnings = 0;
  long long lastByte = 0;
  for (const TEVLightXmlCheckFinding& f : report.findings) {
    Expect(f.byteOffset >= lastByte && f.byteOffset <= static_cast<long long>(size));
    lastByte = f.byteOffset;
    Expect(f.line >= 1 && f.column >= 1);
    Expect(!f.message.empty() && f.message.find('\x01') == std::string::npos);
    Expect(strcmp(TEVLightXmlCheckKindName(f.kind), "unknown") != 0);
    (f.severity == kTEVLightXmlCheckError ? errors : warnings) += 1;
  }
  Expect(errors + warnings + report.omitted == report.errors + report.warnings);
  Expect(errors <= report.errors && warnings <= report.warnings);
  Expect(!report.wellFormed || report.xmlChecked);

  TEVLightXmlInputStreamBuffer in(data, static_cast<int>(size));
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  Expect(parser.Parse(in, root) == report.parseResult);

  TEVLightXmlChecker capped;
  capped.SetMaxFindings(1);
  TEVLightXmlCheckReport few;
  capped.Check(data, size, few);
  Expect(few.errors == report.errors && few.warnings == report.warnings);
  Expect(few.findings.size() <= 1 + static_cast<size_t>(few.errors));
  Expect(static_cast<long long>(few.findings.size()) + few.omitted ==
         report.errors + report.warnings);
  return 0;
}
