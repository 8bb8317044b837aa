// The XPath compiler: tokens, then one pass with an operator stack per open predicate, so that
// nothing recurses as the expression nests.
#include <string>
#include <string_view>
#include <vector>

#include "TEVLightXmlCompanionNodes.h"
#include "companion/TEVLightXmlQueryProgram.h"

namespace TEVLightXmlQueryDetail {
namespace {

// Turns the text of an XPath 1.0 expression into postfix instruction lists, with side tables of
// steps, filters and strings. Program::Compile is the way in: the Tokenizer reads the whole text,
// and the Compiler runs only if that succeeds. The Compiler switches between two states, operand
// due and operand read, kept in m_operand. Operands are emitted at once, while operators,
// parentheses and calls wait on the current Frame's stack. A '[' pushes a Frame with its own code,
// and ']' pops it and hangs that code on a step or filter. The first failure ends the run with a
// byte offset and a reason.
enum class Tok {
  kEnd,
  kNumber,
  kLiteral,
  kVariable,
  kNameTest,  // a QName, "*" or "prefix:*"
  kNodeType,  // comment, text, processing-instruction, node, before '('
  kFunction,  // a function name, before '('
  kAxis,      // an axis name with its "::"
  kOperator,  // and or mod div * / // | + - = != < <= > >=
  kLeftParen,
  kRightParen,
  kLeftBracket,
  kRightBracket,
  kDot,
  kDotDot,
  kAt,
  kComma,
};

// text leaves out what merely marks the kind: the quotes of a literal, the '$' of a variable, the
// "::" of an axis. number is set for kNumber alone. offset is the byte position of the token's
// first character and travels on into instructions and failures.
struct Token {
  Tok kind = Tok::kEnd;
  std::string text;
  double number = 0;
  std::size_t offset = 0;
};

// Every byte from 0x80 up counts as part of a name, so multi-byte UTF-8 characters pass through
// whole without being decoded. The parameter is unsigned because a plain char may be signed, and
// such a byte would then compare as negative.
bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}
// Since '-' and '.' continue a name, "a-b" is one name test, while "a - b" is a subtraction.
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Failure {
  std::size_t offset;
  std::string reason;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : m_text(text) {}

  // A successful run ends the list with a kEnd token. The Compiler indexes the tokens without a
  // bounds check and relies on meeting kEnd before the list runs out. The loop ends because each
  // successful Next consumes at least one character.
  bool Run(std::vector<Token>& tokens, Failure& failure) {
    for (;;) {
      while (m_at < m_text.size() && IsSpace(m_text[m_at])) ++m_at;
      Token token;
      token.offset = m_at;
      if (m_at == m_text.size()) {
        tokens.push_back(token);
        return true;
      }
      // A name or '*' is an operator after anything that ends an operand.
      const bool operatorNext = !tokens.empty() && EndsOperand(tokens.back());
      if (!Next(token, operatorNext, failure))
        return false;
      tokens.push_back(std::move(token));
    }
  }

 private:
  // Settles what '*' and names mean. In "* * *" the first '*' has no token before it and is a name
  // test, the second follows an operand and multiplies, and the third follows an operator and is a
  // name test again. In the same way "and and and" is a name, an operator and a name. A new token
  // kind falls under default and so counts as ending an operand.
  static bool EndsOperand(const Token& t) {
    switch (t.kind) {
      case Tok::kAt:
      case Tok::kAxis:
      case Tok::kLeftParen:
      case Tok::kLeftBracket:
      case Tok::kComma:
      case Tok::kOperator:
        return false;
      default:
        return true;
    }
  }
  // Gives NUL past the end, which none of the characters tested for matches, so callers can look
  // ahead without checking the length.
  char Peek(std::size_t ahead = 0) const {
    return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0';
  }
  std::size_t ScanName(std::size_t from) const {
    std::size_t end = from;
    while (end < m_text.size() && IsNameChar(static_cast<unsigned char>(m_text[end]))) ++end;
    return end;
  }

  bool Single(Token& token, Tok kind, std::size_t length) {
    token.kind = kind;
    token.text = std::string(m_text.substr(m_at, length));
    m_at += length;
    return true;
  }

  bool Next(Token& token, bool operatorNext, Failure& failure) {
    const char c = Peek();
    if (c == '"' || c == '\'')
      return ScanLiteral(token, failure);
    if (c == '$')
      return ScanVariable(token, failure);
    // The order of the tests on a dot matters: ".." first, then a dot before a digit, as in ".5",
    // and the lone dot last. Testing the lone dot earlier would split both of the others.
    if (c == '.' && Peek(1) == '.')
      return Single(token, Tok::kDotDot, 2);
    if ((c >= '0' && c <= '9') || (c == '.' && Peek(1) >= '0' && Peek(1) <= '9'))
      return ScanNumber(token);
    if (c == '.')
      return Single(token, Tok::kDot, 1);
    if (IsNameStart(static_cast<unsigned char>(c)))
      return ScanNameToken(token, operatorNext, failure);
    return ScanMark(token, operatorNext, failure);
  }

  // Brackets, punctuation and the operators written with symbols.
  bool ScanMark(Token& token, bool operatorNext, Failure& failure) {
    switch (Peek()) {
      case '(':
        return Single(token, Tok::kLeftParen, 1);
      case ')':
        return Single(token, Tok::kRightParen, 1);
      case '[':
        return Single(token, Tok::kLeftBracket, 1);
      case ']':
        return Single(token, Tok::kRightBracket, 1);
      case '@':
        return Single(token, Tok::kAt, 1);
      case ',':
        return Single(token, Tok::kComma, 1);
      case '|':
      case '+':
      case '-':
      case '=':
        return Single(token, Tok::kOperator, 1);
      case '/':
        // The longer mark wins, so "a//b" holds one "//". With a space, "a/ /b" gives two '/'
        // tokens, and the Compiler refuses the second because a step is due there.
        return Single(token, Tok::kOperator, Peek(1) == '/' ? 2 : 1);
      case '<':
      case '>':
        return Single(token, Tok::kOperator, Peek(1) == '=' ? 2 : 1);
      case '!':
        if (Peek(1) == '=')
          return Single(token, Tok::kOperator, 2);
        failure = {m_at, "'!' without '='"};
        return false;
      case '*':
        return Single(token, operatorNext ? Tok::kOperator : Tok::kNameTest, 1);
      default:
        failure = {m_at, "an unexpected character"};
        return false;
    }
  }

  bool ScanLiteral(Token& token, Failure& failure) {
    // The literal ends at the next quote of the kind that opened it. There is no escape, but the
    // other kind of quote may stand inside, as in "it's" between double quotes. The text may be
    // empty.
    const std::size_t end = m_text.find(Peek(), m_at + 1);
    if (end == std::string_view::npos) {
      failure = {m_at, "a literal without its closing quote"};
      return false;
    }
    token.kind = Tok::kLiteral;
    token.text = std::string(m_text.substr(m_at + 1, end - m_at - 1));
    m_at = end + 1;
    return true;
  }

  bool ScanVariable(Token& token, Failure& failure) {
    // The name must follow '$' directly, as ScanQName returns its starting point when no name
    // begins there. A prefix is kept in the text, so "$p:x" gives "p:x".
    const std::size_t end = ScanQName(m_at + 1);
    if (end == m_at + 1) {
      failure = {m_at, "'$' without a variable name"};
      return false;
    }
    token.kind = Tok::kVariable;
    token.text = std::string(m_text.substr(m_at + 1, end - m_at - 1));
    m_at = end;
    return true;
  }

  // Takes digits with at most one dot, so "1.", ".5" and "1.5" are each one number. There is no
  // sign, as '-' is an operator of its own, and no exponent: "1e3" reads as 1 and then fails on
  // "e3", where an operator is due.
  bool ScanNumber(Token& token) {
    std::size_t end = m_at;
    while (end < m_text.size() && m_text[end] >= '0' && m_text[end] <= '9') ++end;
    if (end < m_text.size() && m_text[end] == '.') {
      ++end;
      while (end < m_text.size() && m_text[end] >= '0' && m_text[end] <= '9') ++end;
    }
    token.kind = Tok::kNumber;
    token.number = ParseNumber(m_text.substr(m_at, end - m_at));
    token.text = std::string(m_text.substr(m_at, end - m_at));
    m_at = end;
    return true;
  }

  // A name: a word operator, an axis, a node type or function before '(', or a name test.
  bool ScanNameToken(Token& token, bool operatorNext, Failure& failure) {
    std::size_t end = ScanName(m_at);
    std::string_view name = m_text.substr(m_at, end - m_at);
    if (operatorNext) {
      // The name is scanned in full before it is compared, so "6 div 2" works but "6 div2" fails
      // on "div2".
      if (name != "and" && name != "or" && name != "mod" && name != "div") {
        failure = {m_at, "an operator expected, not a name"};
        return false;
      }
      return Single(token, Tok::kOperator, name.size());
    }
    // prefix:* and prefix:local; a "::" makes it an axis.
    if (end + 1 < m_text.size() && m_text[end] == ':' && m_text[end + 1] == '*') {
      end += 2;
    } else if (end + 1 < m_text.size() && m_text[end] == ':' &&
               IsNameStart(static_cast<unsigned char>(m_text[end + 1]))) {
      end = ScanName(end + 1);
    }
    token.text = std::string(m_text.substr(m_at, end - m_at));
    std::size_t after = end;
    while (after < m_text.size() && IsSpace(m_text[after])) ++after;
    // Spaces may stand before the "::", so "child :: a" is an axis too. The prefix tests above
    // leave "child::a" alone, because the character after its first colon is neither '*' nor the
    // start of a name.
    if (after + 1 < m_text.size() && m_text[after] == ':' && m_text[after + 1] == ':') {
      token.kind = Tok::kAxis;
      m_at = after + 2;
      return true;
    }
    if (after < m_text.size() && m_text[after] == '(') {
      const bool nodeType = token.text == "comment" || token.text == "text" ||
                            token.text == "processing-instruction" || token.text == "node";
      token.kind = nodeType ? Tok::kNodeType : Tok::kFunction;
      // Only the name is consumed, and the '(' becomes the next token. A kNodeType or kFunction is
      // therefore followed by a kLeftParen in every list, which lets the Compiler step over both
      // without looking.
      m_at = end;
      return true;
    }
    token.kind = Tok::kNameTest;
    m_at = end;
    return true;
  }
  std::size_t ScanQName(std::size_t from) const {
    if (from >= m_text.size() || !IsNameStart(static_cast<unsigned char>(m_text[from])))
      return from;
    std::size_t end = ScanName(from);
    if (end + 1 < m_text.size() && m_text[end] == ':' &&
        IsNameStart(static_cast<unsigned char>(m_text[end + 1])))
      end = ScanName(end + 1);
    return end;
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

struct FunctionInfo {
  const char* name;
  Function function;
  int least;
  int most;  // -1: any number
};

// The order of the rows is free. FindFunction searches by name, a Pending call keeps the row
// number to reach the argument limits, and the emitted instruction carries the Function value
// instead.
constexpr FunctionInfo kFunctions[] = {
    {"last", Function::kLast, 0, 0},
    {"position", Function::kPosition, 0, 0},
    {"count", Function::kCount, 1, 1},
    {"id", Function::kId, 1, 1},
    {"local-name", Function::kLocalName, 0, 1},
    {"namespace-uri", Function::kNamespaceUri, 0, 1},
    {"name", Function::kName, 0, 1},
    {"string", Function::kString, 0, 1},
    {"concat", Function::kConcat, 2, -1},
    {"starts-with", Function::kStartsWith, 2, 2},
    {"contains", Function::kContains, 2, 2},
    {"substring-before", Function::kSubstringBefore, 2, 2},
    {"substring-after", Function::kSubstringAfter, 2, 2},
    {"substring", Function::kSubstring, 2, 3},
    {"string-length", Function::kStringLength, 0, 1},
    {"normalize-space", Function::kNormalizeSpace, 0, 1},
    {"translate", Function::kTranslate, 3, 3},
    {"boolean", Function::kBoolean, 1, 1},
    {"not", Function::kNot, 1, 1},
    {"true", Function::kTrue, 0, 0},
    {"false", Function::kFalse, 0, 0},
    {"lang", Function::kLang, 1, 1},
    {"number", Function::kNumber, 0, 1},
    {"sum", Function::kSum, 1, 1},
    {"floor", Function::kFloor, 1, 1},
    {"ceiling", Function::kCeiling, 1, 1},
    {"round", Function::kRound, 1, 1},
};

struct AxisInfo {
  const char* name;
  Axis axis;
};

constexpr AxisInfo kAxes[] = {
    {"child", Axis::kChild},
    {"descendant", Axis::kDescendant},
    {"descendant-or-self", Axis::kDescendantOrSelf},
    {"parent", Axis::kParent},
    {"ancestor", Axis::kAncestor},
    {"ancestor-or-self", Axis::kAncestorOrSelf},
    {"following-sibling", Axis::kFollowingSibling},
    {"preceding-sibling", Axis::kPrecedingSibling},
    {"following", Axis::kFollowing},
    {"preceding", Axis::kPreceding},
    {"attribute", Axis::kAttribute},
    {"self", Axis::kSelf},
};

// An entry of a frame's operator stack. Binary operators and negations carry a precedence and can
// be popped by a later operator. kParen and kCall are barriers that stop such popping until their
// ')' arrives. function is a row of kFunctions, and arguments counts the commas seen so far.
struct Pending {
  enum Kind { kBinary, kNegate, kParen, kCall } kind;
  Op op = Op::kNegate;
  int precedence = 0;
  uint32_t function = 0;
  uint32_t arguments = 0;
  std::size_t offset = 0;
};

// The state of the whole expression or of one open predicate. Because pending belongs to the
// frame, a ')' inside a predicate cannot close a '(' outside it: "(a[b)]" fails at the ')'. code
// is the position in the program's codes that Emit writes to while this frame is on top.
struct Frame {
  uint32_t code;
  std::vector<Pending> pending;
  bool forStep;  // the predicate of steps[owner]; otherwise one of a filter
  uint32_t owner;
  std::size_t offset;
  uint32_t lastStep = 0;  // the step this frame's code emitted last
};

// A higher number binds tighter. Zero means that op is no binary operator, as with "/" and "//",
// and code is then left unset, so check the result before reading it. The gap at 7 belongs to
// negation, which OperandOperator sets itself.
int PrecedenceOf(std::string_view op, Op& code) {
  struct Entry {
    const char* text;
    Op op;
    int precedence;
  };
  static const Entry kOperators[] = {
      {"or", Op::kOr, 1},       {"and", Op::kAnd, 2},         {"=", Op::kEqual, 3},
      {"!=", Op::kNotEqual, 3}, {"<", Op::kLess, 4},          {"<=", Op::kLessEqual, 4},
      {">", Op::kGreater, 4},   {">=", Op::kGreaterEqual, 4}, {"+", Op::kAdd, 5},
      {"-", Op::kSubtract, 5},  {"*", Op::kMultiply, 6},      {"div", Op::kDivide, 6},
      {"mod", Op::kModulo, 6},  {"|", Op::kUnion, 8},
  };
  for (const Entry& e : kOperators) {
    if (op == e.text) {
      code = e.op;
      return e.precedence;
    }
  }
  return 0;
}

// Keeps references to the tokens, bindings and program, so all three must outlive it. An object is
// good for one Run, since its position and frames are not reset.
class Compiler {
 public:
  Compiler(const std::vector<Token>& tokens, const TEVLightXmlQuery::Namespaces& namespaces,
           Program& program)
      : m_tokens(tokens), m_namespaces(namespaces), m_program(program) {}

  bool Run(Failure& failure) {
    // The outer expression is code 0, and the frame below names that index outright. The program
    // must therefore hold no codes when Run starts.
    m_program.codes.emplace_back();
    m_frames.push_back(Frame{0, {}, false, 0, 0});
    for (;;) {
      const Token& t = m_tokens[m_at];
      const Progress progress = m_operand ? Operand(t, failure) : AfterOperand(t, failure);
      if (progress != Progress::kMore)
        return progress == Progress::kDone;
    }
  }

 private:
  enum class Progress { kMore, kFailed, kDone };
  // Says what the operand just read accepts. After a step, '[' adds a predicate to that step;
  // after a primary, it makes a filter over the whole result. So "a[1]" and "(a)[1]" compile
  // differently. With kNone neither '[' nor a further '/' may follow.
  enum Postfix { kNone, kAfterStep, kAfterPrimary };

  Progress Failed(Failure& failure, std::size_t offset, std::string reason) {
    Fail(failure, offset, std::move(reason));
    return Progress::kFailed;
  }
  Progress OperandDone(Postfix postfix) {
    m_operand = false;
    m_postfix = postfix;
    return Progress::kMore;
  }
  // Leaves m_operand true, since an operand must still follow a '-' or a '('. That is how "--1"
  // comes to stack two negations.
  Progress Open(Pending pending) {
    Pendings().push_back(pending);
    ++m_at;
    return Progress::kMore;
  }

  Progress Operand(const Token& t, Failure& failure) {
    m_postfix = kNone;
    switch (t.kind) {
      case Tok::kNumber:
        Emit(Op::kNumber, 0, 0, t.number, t.offset);
        ++m_at;
        return OperandDone(kAfterPrimary);
      case Tok::kLiteral:
      case Tok::kVariable:
        Emit(t.kind == Tok::kLiteral ? Op::kLiteral : Op::kVariable, String(t.text), 0, 0,
             t.offset);
        ++m_at;
        return OperandDone(kAfterPrimary);
      case Tok::kFunction:
        return OpenCall(t, failure);
      case Tok::kLeftParen: {
        Pending paren{Pending::kParen};
        paren.offset = t.offset;
        return Open(paren);
      }
      case Tok::kOperator:
        return OperandOperator(t, failure);
      default:
        if (StartsStep(t)) {
          // A relative path needs a starting point ahead of its first step: "a/b" becomes
          // kContext, step a, step b, where "/a/b" starts with kRoot.
          Emit(Op::kContext, 0, 0, 0, t.offset);
          if (!ParseStep(failure))
            return Progress::kFailed;
          return OperandDone(kAfterStep);
        }
        return Failed(failure, t.offset,
                      t.kind == Tok::kEnd ? "the expression ends where an operand is expected"
                                          : "an operand expected");
    }
  }

  // Leaves the call on the stack as a barrier. Its arguments then compile as ordinary expressions,
  // and CloseOrNextArgument emits the call after them. An empty list is caught here because a ')'
  // where an operand is due is an error.
  Progress OpenCall(const Token& t, Failure& failure) {
    uint32_t index = 0;
    if (!FindFunction(t.text, index))
      return Failed(failure, t.offset, "no function named " + t.text);
    Pending call{Pending::kCall};
    call.function = index;
    call.offset = t.offset;
    Pendings().push_back(call);
    m_at += 2;  // the name and '('
    if (m_tokens[m_at].kind == Tok::kRightParen) {
      // No argument: closed below as any call is.
      m_emptyCall = true;
      return OperandDone(kNone);
    }
    return Progress::kMore;
  }

  // Where an operand is due, an operator can only be a negation or the start of a path.
  Progress OperandOperator(const Token& t, Failure& failure) {
    if (t.text == "-") {
      Pending negate{Pending::kNegate};
      // Lies between '*' at 6 and '|' at 8. In "-2 * 3" the '*' pops the negation first, giving
      // (-2) * 3. In "-a | b" the '|' does not, so the union is emitted before the negation.
      // Nothing is popped here, as a prefix operator has no left operand to finish.
      negate.precedence = 7;
      negate.offset = t.offset;
      return Open(negate);
    }
    if (t.text != "/" && t.text != "//")
      return Failed(failure, t.offset, "an expression expected before " + t.text);
    Emit(Op::kRoot, 0, 0, 0, t.offset);
    ++m_at;
    if (t.text == "//") {
      // "//a" becomes kRoot, a descendant-or-self step and then child a. A lone "//" gets past
      // this point and fails in ParseStep, which finds no node test.
      EmitStep(Axis::kDescendantOrSelf, NodeTest{}, t.offset);
    } else if (!StartsStep(m_tokens[m_at])) {
      return OperandDone(kNone);  // "/" alone: the root
    }
    if (!ParseStep(failure))
      return Progress::kFailed;
    return OperandDone(kAfterStep);
  }

  // An operator, a closing mark, or a postfix: a predicate or a further step.
  Progress AfterOperand(const Token& t, Failure& failure) {
    switch (t.kind) {
      case Tok::kLeftBracket:
        return OpenPredicate(t, failure);
      case Tok::kRightBracket:
        return ClosePredicate(t, failure);
      case Tok::kRightParen:
      case Tok::kComma:
        return CloseOrNextArgument(t, failure);
      case Tok::kOperator:
        // A '/' after something that takes no step goes on to BinaryOperator, where its precedence
        // of 0 turns it into a failure.
        if ((t.text == "/" || t.text == "//") && m_postfix != kNone)
          return FurtherStep(t, failure);
        return BinaryOperator(t, failure);
      case Tok::kEnd:
        if (m_frames.size() > 1)
          return Failed(failure, m_frames.back().offset, "'[' without ']'");
        return Flush(failure, t.offset) ? Progress::kDone : Progress::kFailed;
      default:
        return Failed(failure, t.offset, "an operator expected");
    }
  }

  Progress OpenPredicate(const Token& t, Failure& failure) {
    if (m_postfix == kNone)
      return Failed(failure, t.offset, "a predicate after what takes none");
    // The outer expression is a frame too, so the size is one more than the number of open
    // predicates. With a limit of 3, the third '[' sees size 3 and passes, and the fourth sees 4
    // and is refused.
    if (static_cast<int>(m_frames.size()) > kMaxPredicateDepth)
      return Failed(failure, t.offset,
                    "predicates nested deeper than " + std::to_string(kMaxPredicateDepth));
    Frame frame{
        static_cast<uint32_t>(m_program.codes.size()), {}, m_postfix == kAfterStep, 0, t.offset};
    if (frame.forStep) {
      // The last entry of steps would be the wrong owner. In "a[b][c]" step a is 0 and b is 1, and
      // when the second '[' opens, this frame's lastStep is still 0, so c also goes to a.
      frame.owner = m_frames.back().lastStep;
    } else {
      frame.owner = static_cast<uint32_t>(m_program.filters.size());
      m_program.filters.emplace_back();
      // Emitted before the new frame is pushed, so that it lands in the enclosing code and not in
      // the predicate's own. Each '[' after a primary gets its own filter: "$x[1][2]" makes two,
      // applied in turn.
      Emit(Op::kFilter, frame.owner, 0, 0, t.offset);
    }
    m_program.codes.emplace_back();
    m_frames.push_back(std::move(frame));
    ++m_at;
    m_operand = true;
    return Progress::kMore;
  }

  Progress ClosePredicate(const Token& t, Failure& failure) {
    if (m_frames.size() == 1)
      return Failed(failure, t.offset, "']' without '['");
    // Must come before the pop, because the operators still pending have to go out into the
    // predicate's own code.
    if (!Flush(failure, t.offset))
      return Progress::kFailed;
    const Frame frame = m_frames.back();
    m_frames.pop_back();
    if (frame.forStep) {
      m_program.steps[frame.owner].predicates.push_back(frame.code);
    } else {
      m_program.filters[frame.owner].push_back(frame.code);
    }
    ++m_at;
    m_postfix = frame.forStep ? kAfterStep : kAfterPrimary;
    return Progress::kMore;
  }

  Progress CloseOrNextArgument(const Token& t, Failure& failure) {
    std::vector<Pending>& pending = Pendings();
    // Finishes the argument or group before its mark is handled: in "count(a | b)" the union goes
    // out ahead of the call. The loop stops at the nearest barrier, so operators waiting outside
    // the parentheses stay where they are.
    while (!pending.empty() && pending.back().kind != Pending::kParen &&
           pending.back().kind != Pending::kCall)
      PopTo(pending);
    if (pending.empty())
      return Failed(failure, t.offset,
                    t.kind == Tok::kComma ? "',' outside a function call" : "')' without '('");
    Pending& open = pending.back();
    if (t.kind == Tok::kComma) {
      if (open.kind != Pending::kCall)
        return Failed(failure, t.offset, "',' outside a function call");
      ++open.arguments;
      ++m_at;
      m_operand = true;
      return Progress::kMore;
    }
    if (open.kind == Pending::kCall) {
      // Commas number one less than the arguments, so the last is added here: "concat(a, b, c)"
      // counts 2 at its commas and 3 at the ')'. With "true()" there is nothing to add, and
      // m_emptyCall keeps the count at 0.
      if (!m_emptyCall)
        ++open.arguments;
      const FunctionInfo& info = kFunctions[open.function];
      if (static_cast<int>(open.arguments) < info.least ||
          (info.most >= 0 && static_cast<int>(open.arguments) > info.most))
        return Failed(failure, open.offset,
                      std::string(info.name) + "() takes " + Arity(info) + ", not " +
                          std::to_string(open.arguments));
      Emit(Op::kCall, static_cast<uint32_t>(info.function), open.arguments, 0, open.offset);
    }
    m_emptyCall = false;
    pending.pop_back();
    ++m_at;
    m_postfix = kAfterPrimary;
    return Progress::kMore;
  }

  // Steps are emitted at once and never wait on the stack, so a path binds tighter than any
  // operator: "-a/b" negates the whole path. No kContext goes out here, as the step carries on
  // from the operand before it.
  Progress FurtherStep(const Token& t, Failure& failure) {
    ++m_at;
    if (t.text == "//")
      EmitStep(Axis::kDescendantOrSelf, NodeTest{}, t.offset);
    if (!StartsStep(m_tokens[m_at]))
      return Failed(failure, m_tokens[m_at].offset, "a step expected after " + t.text);
    if (!ParseStep(failure))
      return Progress::kFailed;
    m_postfix = kAfterStep;
    return Progress::kMore;
  }

  Progress BinaryOperator(const Token& t, Failure& failure) {
    Op op;
    const int precedence = PrecedenceOf(t.text, op);
    if (precedence == 0)
      return Failed(failure, t.offset, "an operator expected");
    std::vector<Pending>& pending = Pendings();
    // Popping on equal precedence makes operators group to the left. "8 - 3 - 2" emits 8, 3,
    // subtract, 2, subtract and gives 3; with a strict comparison it would give 7. In "1 + 2 * 3"
    // the '+' at 5 stays below the '*' at 6, so the product goes out first.
    while (!pending.empty() &&
           (pending.back().kind == Pending::kBinary || pending.back().kind == Pending::kNegate) &&
           pending.back().precedence >= precedence)
      PopTo(pending);
    Pending binary{Pending::kBinary};
    binary.op = op;
    binary.precedence = precedence;
    binary.offset = t.offset;
    pending.push_back(binary);
    ++m_at;
    m_operand = true;
    return Progress::kMore;
  }

  std::vector<Pending>& Pendings() { return m_frames.back().pending; }
  // Writes to the code of the innermost frame, so the moment a frame is pushed or popped decides
  // where an instruction lands.
  void Emit(Op op, uint32_t index, uint32_t count, double number, std::size_t offset) {
    Instruction instruction;
    instruction.op = op;
    instruction.index = index;
    instruction.count = count;
    instruction.number = number;
    instruction.offset = offset;
    m_program.codes[m_frames.back().code].instructions.push_back(instruction);
  }
  void PopTo(std::vector<Pending>& pending) {
    const Pending p = pending.back();
    pending.pop_back();
    Emit(p.kind == Pending::kNegate ? Op::kNegate : p.op, 0, 0, 0, p.offset);
  }
  // Ends the frame's expression: every operator still pending goes out.
  bool Flush(Failure& failure, std::size_t offset) {
    std::vector<Pending>& pending = Pendings();
    while (!pending.empty()) {
      // A '(' or call still open here never met its ')'. The failure points at that opening rather
      // than at the end of the text, so "(1 + 2" reports offset 0.
      if (pending.back().kind == Pending::kParen || pending.back().kind == Pending::kCall)
        return Fail(failure, pending.back().offset, "'(' without ')'");
      PopTo(pending);
    }
    (void)offset;
    return true;
  }
  uint32_t String(const std::string& text) {
    // Equal strings are not shared: every literal and variable adds an entry, and the instruction
    // refers to it by index.
    m_program.strings.push_back(text);
    return static_cast<uint32_t>(m_program.strings.size() - 1);
  }
  static bool FindFunction(const std::string& name, uint32_t& index) {
    for (uint32_t i = 0; i < sizeof(kFunctions) / sizeof(kFunctions[0]); ++i) {
      if (name == kFunctions[i].name) {
        index = i;
        return true;
      }
    }
    return false;
  }
  static std::string Arity(const FunctionInfo& info) {
    if (info.most < 0)
      return std::to_string(info.least) + " or more arguments";
    if (info.least == info.most)
      return std::to_string(info.least) + (info.least == 1 ? " argument" : " arguments");
    return std::to_string(info.least) + " to " + std::to_string(info.most) + " arguments";
  }
  static bool StartsStep(const Token& t) {
    return t.kind == Tok::kNameTest || t.kind == Tok::kNodeType || t.kind == Tok::kAxis ||
           t.kind == Tok::kAt || t.kind == Tok::kDot || t.kind == Tok::kDotDot;
  }
  // The step is stored without predicates and the instruction holds only its index. ClosePredicate
  // can thus add predicates to the step after the instruction has gone out.
  void EmitStep(Axis axis, NodeTest test, std::size_t offset) {
    m_program.steps.push_back(Step{axis, std::move(test), {}});
    m_frames.back().lastStep = static_cast<uint32_t>(m_program.steps.size() - 1);
    Emit(Op::kStep, static_cast<uint32_t>(m_program.steps.size() - 1), 0, 0, offset);
  }
  bool Fail(Failure& failure, std::size_t offset, std::string reason) {
    failure = {offset, std::move(reason)};
    return false;
  }
  bool Resolve(std::string_view prefix, std::size_t offset, std::string& uri, Failure& failure) {
    // Answered before the caller's bindings are searched, so "xml" needs no binding and cannot be
    // given another meaning.
    if (prefix == "xml") {
      uri = "http://www.w3.org/XML/1998/namespace";
      return true;
    }
    for (const auto& binding : m_namespaces) {
      if (binding.first == prefix) {
        uri = binding.second;
        return true;
      }
    }
    return Fail(failure, offset, "the prefix " + std::string(prefix) + " is not bound");
  }

  // One step: an axis or abbreviation, then its node test. The predicates follow as postfixes.
  bool ParseStep(Failure& failure) {
    const Token& t = m_tokens[m_at];
    const std::size_t offset = t.offset;
    if (t.kind == Tok::kDot || t.kind == Tok::kDotDot) {
      EmitStep(t.kind == Tok::kDot ? Axis::kSelf : Axis::kParent, NodeTest{}, offset);
      ++m_at;
      return true;
    }
    // The child axis stands unless ParseAxis finds a token that names another, so "a" means
    // "child::a". ParseAxis consumes nothing in that case.
    Axis axis = Axis::kChild;
    NodeTest test;
    if (!ParseAxis(axis, failure) || !ParseNodeTest(test, failure))
      return false;
    EmitStep(axis, std::move(test), offset);
    return true;
  }

  bool ParseAxis(Axis& axis, Failure& failure) {
    const Token& t = m_tokens[m_at];
    if (t.kind == Tok::kAt) {
      axis = Axis::kAttribute;
      ++m_at;
    } else if (t.kind == Tok::kAxis) {
      bool known = false;
      for (const AxisInfo& info : kAxes) {
        if (t.text == info.name) {
          axis = info.axis;
          known = true;
        }
      }
      // Has to come before the test of known: this axis is not in kAxes and would otherwise be
      // reported as a name that does not exist.
      if (t.text == "namespace")
        return Fail(failure, t.offset, "the namespace axis is not supported");
      if (!known)
        return Fail(failure, t.offset, "no axis named " + t.text);
      ++m_at;
    }
    return true;
  }

  bool ParseNodeTest(NodeTest& test, Failure& failure) {
    const Token& n = m_tokens[m_at];
    if (n.kind == Tok::kNameTest)
      return ParseNameTest(n, test, failure);
    if (n.kind != Tok::kNodeType)
      return Fail(failure, n.offset, "a node test expected");
    test.kind = n.text == "node"      ? TestKind::kNode
                : n.text == "text"    ? TestKind::kText
                : n.text == "comment" ? TestKind::kComment
                                      : TestKind::kPi;
    m_at += 2;  // the name and '('
    // Only processing-instruction takes an argument, as in processing-instruction('x'), whose
    // literal becomes the name to match. A literal in text('x') is left in place and fails the ')'
    // test below.
    if (test.kind == TestKind::kPi && m_tokens[m_at].kind == Tok::kLiteral) {
      test.local = TEVLightXmlUnicode(m_tokens[m_at].text);
      ++m_at;
    }
    if (m_tokens[m_at].kind != Tok::kRightParen)
      return Fail(failure, m_tokens[m_at].offset, "')' expected after " + n.text + "(");
    ++m_at;
    return true;
  }

  bool ParseNameTest(const Token& n, NodeTest& test, Failure& failure) {
    const std::size_t colon = n.text.find(':');
    if (n.text == "*") {
      test.kind = TestKind::kAnyName;
    } else if (colon != std::string::npos) {
      // "p:a" keeps the URI bound to p, not the prefix, and a prefix without a binding fails the
      // compile. "p:*" sets the URI and leaves the local name unset.
      if (!Resolve(std::string_view(n.text).substr(0, colon), n.offset, test.uri, failure))
        return false;
      if (n.text.compare(colon + 1, std::string::npos, "*") == 0) {
        test.kind = TestKind::kNamespaceAny;
      } else {
        test.kind = TestKind::kName;
        test.local = TEVLightXmlUnicode(std::string_view(n.text).substr(colon + 1));
      }
    } else {
      // A name without a prefix looks up no binding, and test.uri keeps its initial value.
      test.kind = TestKind::kName;
      test.local = TEVLightXmlUnicode(n.text);
    }
    ++m_at;
    return true;
  }

  const std::vector<Token>& m_tokens;
  const TEVLightXmlQuery::Namespaces& m_namespaces;
  Program& m_program;
  std::vector<Frame> m_frames;
  std::size_t m_at = 0;
  // Set when a call opens straight onto its ')', and cleared once that ')' is handled. Left set,
  // it would make the next call count one argument too few.
  bool m_emptyCall = false;
  bool m_operand = true;  // an operand comes next
  Postfix m_postfix = kNone;
};

}  // namespace

// On failure, offset and reason are set, and program may already hold part of the code, so it must
// not be run. On success, offset and reason are left as they were.
bool Program::Compile(std::string_view text, const TEVLightXmlQuery::Namespaces& namespaces,
                      Program& program, std::size_t& offset, std::string& reason) {
  std::vector<Token> tokens;
  Failure failure{0, std::string()};
  Tokenizer tokenizer(text);
  if (!tokenizer.Run(tokens, failure) || !Compiler(tokens, namespaces, program).Run(failure)) {
    offset = failure.offset;
    reason = failure.reason;
    return false;
  }
  return true;
}

}  // namespace TEVLightXmlQueryDetail
