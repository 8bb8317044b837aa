// Arbitrary bytes through the checker: it must not fail on any input, and what it reports must
// hold together. Findings come in document order, each at a place inside the document with a
// line and column from 1 and a message without placeholders; the counts add up; the parse
// result, elements and depth it reports are those of Parse's own tree; and a cap of one finding
// keeps the errors and counts the rest.
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCommon.h"
#include "TEVLightXmlCheck.h"

namespace {

void Expect(bool condition) {
  if (!condition)
    __builtin_trap();
}

// Elements and depth of a tree, without recursion; a root without name, children or attributes
// is no element.
std::pair<long long, long long> Measure(const TEVLightXmlElement& root) {
  if (root.GetName().GetLengthInChar() == 0 && root.GetChildren() == nullptr &&
      root.GetAttributes() == nullptr)
    return {0, 0};
  long long elements = 1;
  long long depth = 1;
  std::vector<std::pair<const TEVLightXmlElementItf*, void*>> stack{{&root, root.GetChildren()}};
  while (!stack.empty()) {
    if (stack.back().second == nullptr) {
      stack.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = stack.back().first->GetChild(stack.back().second);
    stack.emplace_back(&child, child.GetChildren());
    ++elements;
    depth = std::max(depth, static_cast<long long>(stack.size()));
  }
  return {elements, depth};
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
  Expect(Measure(root) == std::make_pair(report.elements, report.depth));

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
