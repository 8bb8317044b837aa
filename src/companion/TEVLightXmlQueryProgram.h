#ifndef TEVLIGHTXML_COMPANION_QUERYPROGRAM_H
#define TEVLIGHTXML_COMPANION_QUERYPROGRAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "TEVLightXmlCompanionQuery.h"
#include "TEVUnicodeString.h"

namespace TEVLightXmlQueryDetail {

enum class Axis {
  kChild,
  kDescendant,
  kDescendantOrSelf,
  kParent,
  kAncestor,
  kAncestorOrSelf,
  kFollowingSibling,
  kPrecedingSibling,
  kFollowing,
  kPreceding,
  kAttribute,
  kSelf,
};

enum class TestKind { kName, kAnyName, kNamespaceAny, kNode, kText, kComment, kPi };

struct NodeTest {
  TestKind kind = TestKind::kNode;
  TEVUnicodeString local;  // kName; the target for kPi (empty: any)
  std::string uri;         // kName, kNamespaceAny: the namespace URI ("" for none)
};

// In four groups, node-set, string, boolean and number functions: the evaluator dispatches
// on where each group starts.
enum class Function {
  kLast,
  kPosition,
  kCount,
  kId,
  kLocalName,
  kNamespaceUri,
  kName,
  kString,
  kConcat,
  kStartsWith,
  kContains,
  kSubstringBefore,
  kSubstringAfter,
  kSubstring,
  kStringLength,
  kNormalizeSpace,
  kTranslate,
  kBoolean,
  kNot,
  kTrue,
  kFalse,
  kLang,
  kNumber,
  kSum,
  kFloor,
  kCeiling,
  kRound,
};

enum class Op : uint8_t {
  kNumber,    // push number
  kLiteral,   // push strings[index]
  kVariable,  // push the variable strings[index]
  kContext,   // push the context node
  kRoot,      // push the root of the context node
  kStep,      // the node-set on top through steps[index]
  kFilter,    // the value on top filtered by the predicates of filters[index]
  kCall,      // functions: index, count arguments
  kNegate,
  kOr,
  kAnd,
  kEqual,
  kNotEqual,
  kLess,
  kLessEqual,
  kGreater,
  kGreaterEqual,
  kAdd,
  kSubtract,
  kMultiply,
  kDivide,
  kModulo,
  kUnion,
  kJumpIfFalse,  // and: keep false and skip the right side
  kJumpIfTrue,   // or: keep true and skip the right side
};

struct Instruction {
  Op op;
  uint32_t index = 0;
  uint32_t count = 0;
  double number = 0;
  std::size_t offset = 0;  // in the expression, for messages
};

struct Step {
  Axis axis;
  NodeTest test;
  std::vector<uint32_t> predicates;  // programs
};

struct Code {
  std::vector<Instruction> instructions;
};

struct Program {
  std::vector<Code> codes;  // 0 is the expression; the others its predicates
  std::vector<Step> steps;
  std::vector<std::vector<uint32_t>> filters;
  std::vector<std::string> strings;
  // Compiles text into program; false with the offset and reason.
  static bool Compile(std::string_view text, const TEVLightXmlQuery::Namespaces& namespaces,
                      Program& program, std::size_t& offset, std::string& reason);
};

// XPath's number(): white space around an optional '-' and digits with an optional point; NaN
// for anything else. The one reading of numbers, for the compiler's literals too.
double ParseNumber(std::string_view text);

// How deep predicates may nest: the evaluation of each level is a call.
inline constexpr int kMaxPredicateDepth = 32;

}  // namespace TEVLightXmlQueryDetail

#endif  // TEVLIGHTXML_COMPANION_QUERYPROGRAM_H
