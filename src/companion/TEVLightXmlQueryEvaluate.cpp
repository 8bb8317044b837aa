// The XPath evaluation: a stack machine over the compiled code, with the nodes it meets kept
// in one arena, each known by its parent and its place among the parent's children, so that
// document order is a comparison of those places and no walk recurses.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "TEVLightXmlCompanionQuery.h"
#include "companion/TEVLightXmlQueryProgram.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace TEVLightXmlQueryDetail {

using Kind = TEVLightXmlQueryNodeKind;

// One node met by the evaluation; the flags last, so that the record packs into 56 bytes.
struct Node {
  // An index into the arena. A node is appended after its parent, so this is smaller than the
  // node's own index; HoldSelected relies on that when it rewrites the pointers from front to
  // back.
  int32_t parent;  // -1 for the root
  // Steps down from the root, which has 0. Compare lifts the deeper of two nodes to the other's
  // depth before it looks at ordinals, so a wrong depth breaks document order.
  int32_t depth;
  // Attributes count up from kAttributeOrdinal, the text of an element's own value has 0 and list
  // entries count from 1. Entries that make no node still use up a number, so ForEachChild, the
  // descendant walk and Evaluate for a place must number one entry alike.
  int64_t ordinal;                       // among the parent's children; attributes come before them
  const TEVLightXmlElementItf* element;  // the element or entry; an attribute's owner
  // Plays no part in document order; PlaceOf turns it into the step that leads from the parent to
  // this node.
  void* position;                        // the entry in the parent's list; null without a list
  // Points at the name in the owner's attribute list during the evaluation, and at a copy in
  // Result::names once HoldSelected has run.
  const TEVUnicodeString* attribute;     // the attribute's name
  // Elements: the default namespace in scope (null: none), found when first asked for.
  const TEVUnicodeString* defaultNs;
  Kind kind;
  // Such a node has no entry in a list, so its position stays null, and a place for it is the
  // place of its parent.
  bool valueText;  // the text node of the element's own value; element is the owner
  // While this is false a null defaultNs says nothing; once it is true, null means that no default
  // namespace is in scope.
  bool nsKnown;
};

// The arena and what a result needs to read its nodes later.
struct Result {
  // Index 0 is the root, made by NewResult. Ids are indices because the vector moves its elements
  // when it grows: an id stays good, a reference to a Node does not.
  std::vector<Node> nodes;
  // Ids into nodes, in document order and without duplicates, as the query's Run normalizes the
  // set before storing it. The first one is the node whose text stands for the whole set.
  std::vector<int32_t> selected;
  TEVLightXmlQueryType type = TEVLightXmlQueryType::kBoolean;
  double number = 0;
  std::string text;
  bool boolean = false;
  // Handles on every library record the arena points at, so that reading a result after an
  // edit of the tree reads records that still exist.
  std::vector<TEVLightXmlElement> held;                // reserved once: the arena points into it
  // A deque, since push_back leaves its earlier elements where they are and the arena keeps
  // pointers to them.
  std::deque<TEVUnicodeString> names;                  // the selected attributes' names
  // Empty when the evaluation starts from a node or a place; the root then has rootElement as its
  // one child.
  std::vector<TEVLightXmlElement> rootChildren;        // a document's prolog, root and epilog
  TEVLightXmlPlace start;                              // the start of the ways
  const TEVLightXmlElementItf* rootElement = nullptr;  // the start, for a node or a place
  // For an element of the library rootElement points at this very member, so a Result must not be
  // moved or copied once it is set; it lives behind a shared_ptr from NewResult on.
  TEVLightXmlElement rootHandle;                       // holds that start

  TEVLightXmlQueryNode At(std::size_t index) const;
  // The elements of the place's way from its start, with the entries that lead to them; false
  // when a step is stale.
  static bool Chain(const TEVLightXmlPlace& place,
                    std::vector<std::pair<const TEVLightXmlElementItf*, void*>>& chain);
  // The place of the element node id, its way from the root's child.
  TEVLightXmlPlace PlaceOf(int32_t id) const;
};

// Takes white space around an optional minus, digits and an optional point; anything else is NaN.
// So " -.5 " gives -0.5 and "5." gives 5, while "+5", "1e3", "." and the empty text give NaN.
double ParseNumber(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  s = s.substr(b, e - b);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  bool negative = false;
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  // Gathered without the sign, then filled up so that a digit stands on both sides of a point:
  // ".5" goes to the conversion as "0.5" and "5." as "5.0".
  std::string digits;
  bool any = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, any = true) digits.push_back(s[i]);
  if (i < s.size() && s[i] == '.') {
    digits.push_back('.');
    ++i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, any = true) digits.push_back(s[i]);
  }
  // Two failures meet here: no digit at all, as in "-" or ".", and a character left over after the
  // number, as in "12px".
  if (!any || i != s.size())
    return nan;
  if (digits.front() == '.')
    digits.insert(0, 1, '0');
  if (digits.back() == '.')
    digits.push_back('0');
  // Through the typed getters' conversion, which also serves standard libraries without
  // from_chars for floating point. Out of range means too many digits before the point
  // (infinity) or too many zeros after it (zero), as rounding the exact value gives.
  double value = 0;
  if (TEVLightXmlDetail::ConvertNumber(digits, value) == TEVLightXmlValueStatus::kOutOfRange) {
    // Tells the two out-of-range cases apart. In "0.000...1" the first character that is not '0'
    // is the point itself, at 1, and 1 < 1 is false: zero. In "1000..." it is at 0 and find gives
    // npos for the missing point: infinity.
    const bool large = digits.find_first_not_of('0') < digits.find('.');
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // The sign is applied last so that "-0" keeps it: the result is -0, and dividing 1 by it gives
  // -Infinity.
  return negative ? -value : value;
}

namespace {

// Far enough below 0 that attributes, counting up from here in list order, sort before the value
// text at 0 and the entries from 1 on.
const int64_t kAttributeOrdinal = -(int64_t{1} << 40);
// The depth of a walk at which CycleGuard starts to keep records; shallower trees pay only for a
// comparison per push.
const std::size_t kGuardFrom = 256;

const TEVUnicodeString& XmlnsName() {
  static const TEVUnicodeString name("xmlns");
  return name;
}
// Passed as the default to GetAttributeValue and recognised by its address, not by its content. An
// attribute that is there but empty must stay distinct from a missing one, since xmlns="" takes
// the default namespace away.
const TEVUnicodeString& MissingValue() {
  static const TEVUnicodeString missing;
  return missing;
}

TEVUnicodeString UnicodeOf(std::u16string_view units) {
  TEVUnicodeString s;
  s.BuildFromUCChar(reinterpret_cast<const UCChar*>(units.data()), static_cast<int>(units.size()));
  return s;
}
std::string Utf8Of(std::u16string_view units) { return UnicodeOf(units).ToUtf8(); }

// True for "xmlns" and for names that begin with "xmlns:", but not for "xmlnsfoo": after the five
// letters the name must end or go on with a colon.
bool IsXmlns(const TEVUnicodeString& name) {
  const int length = name.GetLengthInChar();
  const UCChar* units = name.ConvertToUCChar();
  static const char16_t kPrefix[] = u"xmlns";
  if (length < 5)
    return false;
  for (int i = 0; i < 5; ++i) {
    if (units[i] != kPrefix[i])
      return false;
  }
  return length == 5 || units[5] == u':';
}

// Names that begin with '#' mark what is no element. When skip is set, the kind returned means
// nothing and the caller must pass over the entry, though the entry still counts for the ordinals.
Kind KindOfName(const TEVUnicodeString& name, bool& skip) {
  skip = false;
  const int length = name.GetLengthInChar();
  const UCChar* units = name.ConvertToUCChar();
  if (length == 0 || units[0] != u'#')
    return Kind::kElement;
  // The text runs between elements are most of these: known without the call.
  constexpr int kTextLength = sizeof(kTEVLightXmlTextName) - 1;
  if (length == kTextLength &&
      std::equal(units, units + kTextLength, kTEVLightXmlTextName,
                 [](UCChar unit, char c) { return unit == static_cast<unsigned char>(c); }))
    return Kind::kText;
  switch (TEVLightXmlKindOf(name)) {
    case TEVLightXmlNodeKind::kElement:
      return Kind::kElement;
    case TEVLightXmlNodeKind::kText:
      return Kind::kText;
    case TEVLightXmlNodeKind::kComment:
      return Kind::kComment;
    case TEVLightXmlNodeKind::kPi:
      return Kind::kPi;
    default:
      skip = true;
      return Kind::kText;
  }
}

Kind KindOfEntry(const TEVLightXmlElementItf& entry, bool& skip) {
  return KindOfName(entry.GetName(), skip);
}

// The local part of a name, and whether it has a prefix.
std::u16string_view LocalOf(const TEVUnicodeString& name, std::u16string_view* prefix) {
  std::u16string_view all(reinterpret_cast<const char16_t*>(name.ConvertToUCChar()),
                          static_cast<std::size_t>(name.GetLengthInChar()));
  // Splits at the first colon: "a:b" gives the prefix "a" and the local part "b", and "b" an empty
  // prefix. Both views look into the units of name, so they must not outlive it.
  const std::size_t colon = all.find(u':');
  if (colon == std::u16string_view::npos) {
    if (prefix != nullptr)
      *prefix = std::u16string_view();
    return all;
  }
  if (prefix != nullptr)
    *prefix = all.substr(0, colon);
  return all.substr(colon + 1);
}
std::u16string_view View(const TEVUnicodeString& s) {
  return std::u16string_view(reinterpret_cast<const char16_t*>(s.ConvertToUCChar()),
                             static_cast<std::size_t>(s.GetLengthInChar()));
}

// ---- values ------------------------------------------------------------------------------

struct Value {
  // Tells which of the fields below holds the value; the makers that follow leave the others at
  // their defaults.
  TEVLightXmlQueryType type = TEVLightXmlQueryType::kBoolean;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<int32_t> nodes;
  // When false, nodes may be out of order and hold one tree node more than once. Normalize must
  // run before anything counts the nodes, takes the first or numbers them.
  bool ordered = true;  // nodes in document order without duplicates
};

Value NumberValue(double n) {
  Value v;
  v.type = TEVLightXmlQueryType::kNumber;
  v.number = n;
  return v;
}
Value StringValue(std::string s) {
  Value v;
  v.type = TEVLightXmlQueryType::kString;
  v.text = std::move(s);
  return v;
}
Value BooleanValue(bool b) {
  Value v;
  v.type = TEVLightXmlQueryType::kBoolean;
  v.boolean = b;
  return v;
}
Value NodesValue(std::vector<int32_t> nodes, bool ordered) {
  Value v;
  v.type = TEVLightXmlQueryType::kNodeSet;
  v.nodes = std::move(nodes);
  // With fewer than two nodes there is nothing to sort or to drop, so the set counts as ordered
  // whatever the caller knows.
  v.ordered = ordered || v.nodes.size() < 2;
  return v;
}

bool IsXPathSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string FormatNumber(double n) {
  if (std::isnan(n))
    return "NaN";
  if (std::isinf(n))
    return n > 0 ? "Infinity" : "-Infinity";
  // Also catches -0, which compares equal to 0 and must be written without a sign.
  if (n == 0)
    return "0";
  // Fixed notation writes out the zeros: the largest doubles take 309 digits, and the smallest
  // need over 320 places after the point. 400 characters hold both, with the sign.
  char buffer[400];
  std::to_chars_result r;
  // Whole numbers below 1e18 fit a long long and are written as integers, so 3.0 becomes "3".
  // Larger ones go the fixed way, which uses no exponent either.
  if (n == std::floor(n) && std::fabs(n) < 1e18) {
    r = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<long long>(n));
  } else {
    r = std::to_chars(buffer, buffer + sizeof(buffer), n, std::chars_format::fixed);
  }
  return std::string(buffer, r.ptr);
}

// The characters of a text, as the functions that count them see them: its UTF-16 units with
// a surrogate pair taken together, and back.
std::vector<char32_t> Decode(std::string_view s) {
  const TEVUnicodeString text = TEVLightXmlUnicode(s);
  const UCChar* units = text.ConvertToUCChar();
  const int length = text.GetLengthInChar();
  std::vector<char32_t> out;
  out.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
      // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, one character. String
      // lengths and substring positions count this entry as 1, not as 2 units.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}
std::string Encode(const std::vector<char32_t>& characters) {
  std::u16string units;
  units.reserve(characters.size());
  for (char32_t c : characters) {
    // The reverse of Decode: characters from 0x10000 on are split into two units again. 0x1F600
    // less 0x10000 is 0xF600, which gives 0xD800 + 0x3D and 0xDC00 + 0x200.
    if (c < 0x10000) {
      units.push_back(static_cast<char16_t>(c));
    } else {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
  }
  return Utf8Of(units);
}

// XPath's round: half up, NaN and infinities as they are, -0 kept.
double Round(double x) {
  if (std::isnan(x) || std::isinf(x))
    return x;
  // Without this case -0.3 would give floor(0.2), a zero that has lost its minus.
  if (x < 0 && x >= -0.5)
    return -0.0;
  // Halves go towards positive infinity: 2.5 gives 3, and -2.5 gives floor(-2.0), that is -2.
  return std::floor(x + 0.5);
}

// The long walks read the lists of the library's own elements through the records, without a
// virtual call per step; any other element through the interface. The steps are the same.
struct ListStep {
  static bool IsOwn(const TEVLightXmlElementItf& element) {
    return TEVLightXmlRecords::IsOwnElement(element);
  }
  // own must be what IsOwn said of this element, since it decides whether the cast below is
  // allowed. A handle without a record has no list and gives null, which the walk takes for an
  // empty one.
  static void* First(const TEVLightXmlElementItf& element, bool own) {
    if (!own)
      return element.GetChildren();
    const TEVLightXmlElementData* record =
        TEVLightXmlRecords::Of(static_cast<const TEVLightXmlElement&>(element));
    return record != nullptr ? TEVLightXmlRecords::FirstChild(*record) : nullptr;
  }
  // Only ever given a position of the element's own list, met in this walk.
  static const TEVLightXmlElementItf& Next(const TEVLightXmlElementItf& element, bool own,
                                           void*& position) {
    if (!own)
      return element.GetChild(position);
    TEVLightXmlChildEntry* entry = static_cast<TEVLightXmlChildEntry*>(position);
    // The position is moved on before the child is returned, as GetChild does for the other
    // elements. A caller that needs the entry's own position has to copy it first.
    position = TEVLightXmlRecords::NextChild(*entry);
    return TEVLightXmlRecords::ChildOf(*entry);
  }
  static const TEVUnicodeString& Name(const TEVLightXmlElementItf& element, bool own) {
    if (!own)
      return element.GetName();
    const TEVLightXmlElementData* record =
        TEVLightXmlRecords::Of(static_cast<const TEVLightXmlElement&>(element));
    return record != nullptr ? TEVLightXmlRecords::Name(*record) : EmptyString;
  }
};

// The records on the way of a walk, tracked once it is deep enough to hold a cycle worth the
// cost: a record met again on its own way is a tree that holds itself.
class CycleGuard {
 public:
  // False for a cycle.
  template <typename Stack, typename RecordOf>
  bool Push(const Stack& stack, const TEVLightXmlElementItf& element, RecordOf recordOf) {
    // Short ways are not tracked, so a cycle is first run round until the way is kGuardFrom levels
    // long, and only then found.
    if (stack.size() < kGuardFrom)
      return true;
    if (!m_tracking) {
      // Enters the whole way so far. With a cycle of three elements the 256 levels collapse to a
      // few records in the set, so the insert below fails at once for the next element.
      for (const auto& level : stack) m_onWay.insert(recordOf(level));
      m_tracking = true;
    }
    return m_onWay.insert(&element.GetName()).second;
  }
  template <typename Stack>
  void Popped(const Stack& stack, const TEVLightXmlElementItf& element) {
    if (!m_tracking)
      return;
    // Called after the level has left the stack. The record goes out of the set because it may
    // lawfully turn up again on another branch; only a second time on one way is a cycle.
    m_onWay.erase(&element.GetName());
    // Below the limit the set is dropped, and the next Push that reaches the limit rebuilds it
    // from the stack. Left in place it would miss the levels pushed in between without tracking.
    if (stack.size() < kGuardFrom) {
      m_onWay.clear();
      m_tracking = false;
    }
  }

 private:
  std::unordered_set<const void*> m_onWay;
  bool m_tracking = false;
};

// The address of the name stands for the record behind a handle, so that two handles on one record
// are known to be the same.
const void* RecordOf(const TEVLightXmlElementItf& element) { return &element.GetName(); }

// The text nodes of element and all below it, in document order; false for a tree that holds
// itself.
bool AppendText(const TEVLightXmlElementItf& element, std::u16string& text) {
  struct Level {
    const TEVLightXmlElementItf* element;
    void* position;
  };
  const auto recordOf = [](const Level& level) { return RecordOf(*level.element); };
  // The stack holds, for each open element, the position of the next entry to read. GetChild moves
  // that position on before a child is pushed, so the walk resumes behind the child when its level
  // is popped.
  std::vector<Level> stack{{&element, element.GetChildren()}};
  // An element's own value comes before its children; the same is done below when a child element
  // is entered.
  text.append(View(element.GetValue()));
  CycleGuard guard;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.position == nullptr) {
      const TEVLightXmlElementItf* popped = level.element;
      stack.pop_back();
      guard.Popped(stack, *popped);
      continue;
    }
    const TEVLightXmlElementItf& child = level.element->GetChild(level.position);
    if (&child == &NullElement)
      continue;
    bool skip;
    const Kind kind = KindOfEntry(child, skip);
    if (skip)
      continue;
    if (kind == Kind::kText) {
      // Comments and processing instructions take neither branch: their text is no part of an
      // element's string-value.
      text.append(View(child.GetValue()));
    } else if (kind == Kind::kElement) {
      // Must come before the push: the guard expects the stack to hold the way above child and not
      // child itself.
      if (!guard.Push(stack, child, recordOf))
        return false;
      text.append(View(child.GetValue()));
      stack.push_back(Level{&child, child.GetChildren()});
    }
  }
  return true;
}

// The elements among the root's children.
std::vector<const TEVLightXmlElementItf*> RootElements(const Result& result,
                                                       const TEVLightXmlElementItf* only) {
  std::vector<const TEVLightXmlElementItf*> starts;
  for (const TEVLightXmlElement& child : result.rootChildren) {
    bool skip;
    if (KindOfEntry(child, skip) == Kind::kElement && !skip && !TEVLightXmlDetail::HasNoData(child))
      starts.push_back(&child);
  }
  // A node or a place has no prolog or epilog, so its start element alone counts; it is ignored as
  // soon as there are root children.
  if (result.rootChildren.empty() && only != nullptr)
    starts.push_back(only);
  return starts;
}

// Runs one program against one arena. Run works through a code; a step goes by ApplyStep to
// AxisNodes and ApplyPredicates, and the latter calls Run again one depth further for a predicate.
// A false along that path means that m_error is set and the whole evaluation ends.
class Evaluator {
 public:
  Evaluator(const Program& program, const std::vector<std::pair<std::string, Value>>& variables,
            Result& result)
      : m_program(program), m_variables(variables), m_nodes(result.nodes), m_result(result) {
    // Room for every depth at once, so that a deeper call never moves a shallower one's stack.
    m_stacks.reserve(kMaxPredicateDepth + 2);
  }

  const std::string& Error() const { return m_error; }

  // May move the arena. A Node reference taken before this call must not be used after it, which
  // is why the walks copy the node they start from and pass ids around.
  int32_t Add(const Node& node) {
    m_nodes.push_back(node);
    return static_cast<int32_t>(m_nodes.size() - 1);
  }

  // The default namespace an element declares, or its parent's.
  const TEVUnicodeString* DefaultNamespaceOf(const TEVLightXmlElementItf& element,
                                             const TEVUnicodeString* inherited) {
    // Most of the work is saved here for an element without attributes: no lookup is made and the
    // inherited value stands.
    if (element.GetAttributes() == nullptr)
      return inherited;
    const TEVUnicodeString& value = element.GetAttributeValue(XmlnsName(), MissingValue());
    if (&value == &MissingValue())
      return inherited;
    // An empty declaration switches the default namespace off for the element and what is below
    // it, so it gives null rather than the inherited value.
    return value.GetLengthInChar() == 0 ? nullptr : &value;
  }

  int32_t AddChild(int32_t parent, const TEVLightXmlElementItf& entry, void* position,
                   int64_t ordinal, Kind kind) {
    Node node{};
    node.parent = parent;
    node.kind = kind;
    node.depth = m_nodes[static_cast<std::size_t>(parent)].depth + 1;
    node.ordinal = ordinal;
    node.element = &entry;
    node.position = position;
    node.defaultNs = nullptr;
    // Only elements are asked for a default namespace. Other kinds count as known from the start,
    // so that DefaultNs has nothing to look up for them.
    node.nsKnown = kind != Kind::kElement;
    return Add(node);
  }

  // The default namespace in scope at node id, found up its way once and kept.
  const TEVUnicodeString* DefaultNs(int32_t id) {
    // Climbs to the nearest node that knows its answer; the root does from the start, so the climb
    // ends there at the latest. The elements passed on the way are kept to be filled in on the way
    // back.
    std::vector<int32_t> unknown;
    int32_t at = id;
    while (!m_nodes[static_cast<std::size_t>(at)].nsKnown) {
      unknown.push_back(at);
      at = m_nodes[static_cast<std::size_t>(at)].parent;
    }
    const TEVUnicodeString* ns = m_nodes[static_cast<std::size_t>(at)].defaultNs;
    // From the outermost inwards, because each element needs its parent's answer as the inherited
    // one. Each is stored, so a later question from a sibling climbs only one step.
    for (std::size_t i = unknown.size(); i-- > 0;) {
      Node& n = m_nodes[static_cast<std::size_t>(unknown[i])];
      if (n.kind == Kind::kElement)
        ns = DefaultNamespaceOf(*n.element, ns);
      n.defaultNs = ns;
      n.nsKnown = true;
    }
    return ns;
  }

  // ---- the tree as XPath sees it ---------------------------------------------------------

  // Calls visit(id) for each child of id in order, making their nodes.
  template <typename Visit>
  void ForEachChild(int32_t id, Visit&& visit) {
    // A copy, because visit and AddChild append to the arena and may move it.
    const Node n = m_nodes[static_cast<std::size_t>(id)];
    if (n.kind == Kind::kRoot) {
      int64_t ordinal = 0;
      for (const TEVLightXmlElement& child : m_result.rootChildren) {
        bool skip;
        const Kind kind = KindOfEntry(child, skip);
        if (!skip && !TEVLightXmlDetail::HasNoData(child))
          visit(AddChild(id, child, nullptr, ordinal, kind));
        // Counted for skipped children as well, so that an ordinal depends on the child's place
        // alone.
        ++ordinal;
      }
      if (m_result.rootChildren.empty() && m_result.rootElement != nullptr)
        visit(AddChild(id, *m_result.rootElement, nullptr, 0, Kind::kElement));
      return;
    }
    if (n.kind != Kind::kElement)
      return;
    const TEVLightXmlElementItf& element = *n.element;
    // An element's own value acts as a text node in front of its list. It gets ordinal 0 while the
    // entries start at 1, so Compare puts it first among the children.
    if (element.GetValue().GetLengthInChar() > 0) {
      Node text = n;
      text.parent = id;
      text.kind = Kind::kText;
      text.valueText = true;
      text.depth = n.depth + 1;
      text.ordinal = 0;
      text.position = nullptr;
      visit(Add(text));
    }
    int64_t ordinal = 1;
    for (void* position = element.GetChildren(); position != nullptr; ++ordinal) {
      // GetChild moves position on to the next entry, so the entry's own position has to be kept
      // before the call.
      void* here = position;
      const TEVLightXmlElementItf& child = element.GetChild(position);
      // The continue still runs ++ordinal, so an entry that yields nothing uses up its number here
      // as it does in the descendant walk.
      if (&child == &NullElement)
        continue;
      bool skip;
      const Kind kind = KindOfEntry(child, skip);
      if (!skip)
        visit(AddChild(id, child, here, ordinal, kind));
    }
  }

  template <typename Visit>
  void ForEachAttribute(int32_t id, Visit&& visit) {
    const Node n = m_nodes[static_cast<std::size_t>(id)];
    if (n.kind != Kind::kElement)
      return;
    int64_t ordinal = kAttributeOrdinal;
    for (void* position = n.element->GetAttributes(); position != nullptr; ++ordinal) {
      const TEVUnicodeString& name = n.element->GetAttributeName(position);
      // Namespace declarations are no attributes to XPath, so @* must not find them. The first
      // test compares addresses: EmptyString itself is the answer for an entry without a name.
      if (&name == &EmptyString || IsXmlns(name))
        continue;
      Node a = n;
      a.parent = id;
      a.kind = Kind::kAttribute;
      a.depth = n.depth + 1;
      a.ordinal = ordinal;
      a.position = nullptr;
      // Points into the element's attribute list, so it holds only while the list stays as it is;
      // HoldSelected later swaps it for a copy if the node is selected.
      a.attribute = &name;
      a.defaultNs = nullptr;
      a.nsKnown = true;
      visit(Add(a));
    }
  }

  // The namespace URI a prefix stands for at element id; false when it is not declared.
  bool ResolvePrefix(int32_t id, std::u16string_view prefix, std::u16string_view& uri) {
    // This prefix is bound without a declaration, so the way up is not searched for it.
    if (prefix == u"xml") {
      uri = u"http://www.w3.org/XML/1998/namespace";
      return true;
    }
    std::u16string name = u"xmlns:";
    name.append(prefix);
    const TEVUnicodeString key = UnicodeOf(name);
    // The nearest declaration decides. The start may be an element or any node below one; nodes
    // that are no elements, such as the root, are passed over.
    for (int32_t at = id; at >= 0; at = m_nodes[static_cast<std::size_t>(at)].parent) {
      const Node& n = m_nodes[static_cast<std::size_t>(at)];
      if (n.kind != Kind::kElement)
        continue;
      const TEVUnicodeString& value = n.element->GetAttributeValue(key, MissingValue());
      if (&value != &MissingValue()) {
        uri = View(value);
        // A prefix declared with an empty value counts as not declared, and the search does not go
        // on to an outer declaration. The uri looks into the attribute's value and must not
        // outlive it.
        return !uri.empty();
      }
    }
    return false;
  }

  // The namespace URI of an element or attribute node.
  std::u16string_view UriOf(int32_t id) {
    const Node& n = m_nodes[static_cast<std::size_t>(id)];
    const TEVUnicodeString& name = n.kind == Kind::kAttribute ? *n.attribute : n.element->GetName();
    std::u16string_view prefix;
    LocalOf(name, &prefix);
    if (prefix.empty()) {
      // The default namespace does not reach attributes: in <a xmlns="u" b="1"/> the element is in
      // u and b is in no namespace.
      if (n.kind == Kind::kAttribute)
        return std::u16string_view();
      const TEVUnicodeString* ns = DefaultNs(id);
      return ns == nullptr ? std::u16string_view() : View(*ns);
    }
    std::u16string_view uri;
    // An attribute's prefix is resolved from its owner, whose own declarations count as well. An
    // undeclared prefix gives an empty view, the same as no namespace.
    const int32_t element = n.kind == Kind::kAttribute ? n.parent : id;
    return ResolvePrefix(element, prefix, uri) ? uri : std::u16string_view();
  }

  static bool PrincipalMatch(Kind kind, Axis axis) {
    return axis == Axis::kAttribute ? kind == Kind::kAttribute : kind == Kind::kElement;
  }

  bool Matches(const NodeTest& test, Axis axis, int32_t id) {
    const Node& n = m_nodes[static_cast<std::size_t>(id)];
    switch (test.kind) {
      case TestKind::kNode:
        return true;
      case TestKind::kText:
        return n.kind == Kind::kText;
      case TestKind::kComment:
        return n.kind == Kind::kComment;
      case TestKind::kPi:
        // The target is read from the attribute "target" of the entry; a test without a name has
        // an empty local part and takes any target.
        return n.kind == Kind::kPi &&
               (test.local.GetLengthInChar() == 0 ||
                n.element->GetAttributeValue(TEVUnicodeString("target")) == test.local);
      case TestKind::kAnyName:
        return PrincipalMatch(n.kind, axis);
      case TestKind::kNamespaceAny:
        return PrincipalMatch(n.kind, axis) && UriOf(id) == std::u16string_view(Utf16(test.uri));
      case TestKind::kName: {
        if (!PrincipalMatch(n.kind, axis))
          return false;
        const TEVUnicodeString& name =
            n.kind == Kind::kAttribute ? *n.attribute : n.element->GetName();
        if (test.uri.empty()) {
          // No namespace: the name has no prefix, and an element stands in no default one.
          return name == test.local && (n.kind == Kind::kAttribute || DefaultNs(id) == nullptr);
        }
        // The local parts are compared first, so the way up is searched for a namespace only when
        // they agree.
        return LocalOf(name, nullptr) == View(test.local) && UriOf(id) == Utf16(test.uri);
      }
    }
    return false;
  }

  // Returns a string of its own, since a view of the local u would dangle when the call ends.
  std::u16string Utf16(const std::string& s) {
    const TEVUnicodeString u = TEVLightXmlUnicode(s);
    return std::u16string(View(u));
  }

  // Descendants of id (and id itself) that pass the test, in document order. The walk makes
  // a node only for what it hands out and the way to it.
  bool Descendants(int32_t id, bool orSelf, const NodeTest& test, Axis axis,
                   std::vector<int32_t>& out) {
    if (orSelf && Matches(test, axis, id))
      out.push_back(id);
    const Node start = m_nodes[static_cast<std::size_t>(id)];
    if (start.kind == Kind::kRoot) {
      // The children are collected first and walked afterwards. The calls below come back here
      // only once, as a child of the root is never a root itself.
      std::vector<int32_t> children;
      ForEachChild(id, [&](int32_t child) { children.push_back(child); });
      for (int32_t child : children) {
        if (!Descendants(child, true, test, axis, out))
          return false;
      }
      return true;
    }
    if (start.kind != Kind::kElement)
      return true;
    // Start is handed over as a copy, since the walk adds nodes to the arena it came from.
    return DescendantWalk(*this, test, axis, out).Run(id, start);
  }

  // The walk below one element: a stack of the lists open on the way down.
  class DescendantWalk {
   public:
    DescendantWalk(Evaluator& evaluator, const NodeTest& test, Axis axis, std::vector<int32_t>& out)
        : m_evaluator(evaluator),
          m_test(test),
          m_axis(axis),
          m_out(out),
          m_quick(test.kind == TestKind::kName && test.uri.empty() && axis != Axis::kAttribute),
          m_anyElement(test.kind == TestKind::kAnyName && axis != Axis::kAttribute),
          m_elementsOnly(test.kind == TestKind::kName || test.kind == TestKind::kAnyName ||
                         test.kind == TestKind::kNamespaceAny) {
      m_stack.reserve(64);
    }

    bool Run(int32_t id, const Node& start) {
      // The start always has a node, so level 0 has an id. Materialize and LevelNs both count on
      // finding one there at the latest.
      Enter(id, *start.element, start.position, start.ordinal, start.defaultNs, start.nsKnown);
      while (!m_stack.empty()) {
        if (m_stack.back().position == nullptr) {
          const TEVLightXmlElementItf* popped = m_stack.back().element;
          m_stack.pop_back();
          // A popped level may be replaced by one without a node, so the count of finished levels
          // shrinks with the stack. It stays at 1 or more for the sake of the start.
          m_complete = std::min(m_complete, std::max<std::size_t>(m_stack.size(), 1));
          m_guard.Popped(m_stack, *popped);
        } else if (!VisitNext(m_stack.back())) {
          return false;
        }
      }
      return true;
    }

   private:
    struct Level {
      const TEVLightXmlElementItf* element;
      // The next entry to read, already past the one whose subtree is being walked.
      void* position;
      int64_t next;  // the ordinal of the entry at position
      // Most elements on the way are never asked for, so their nodes are put off until something
      // below them is kept.
      int32_t id;    // -1 until a node is made for it
      void* entry;   // the entry that led here
      int64_t ordinal;
      const TEVUnicodeString* defaultNs;
      // As in Node: while this is false, defaultNs has not been looked for.
      bool nsKnown;
      bool own;  // the list is read through the records
    };

    // The default namespace at level i, from the nearest level that knows it.
    const TEVUnicodeString* LevelNs(std::size_t i) {
      // Goes out to the nearest level that knows its namespace or has a node that can be asked.
      // Level 0 has a node, so j does not run below 0.
      std::size_t j = i;
      while (!m_stack[j].nsKnown && m_stack[j].id < 0) --j;
      if (!m_stack[j].nsKnown) {
        m_stack[j].defaultNs = m_evaluator.DefaultNs(m_stack[j].id);
        m_stack[j].nsKnown = true;
      }
      for (std::size_t k = j + 1; k <= i; ++k) {
        // Filled in from the outside inwards and kept in the levels, so a later match under the
        // same parent finds the answer without looking again.
        m_stack[k].defaultNs =
            m_evaluator.DefaultNamespaceOf(*m_stack[k].element, m_stack[k - 1].defaultNs);
        m_stack[k].nsKnown = true;
      }
      return m_stack[i].defaultNs;
    }

    // Makes the nodes of the levels that have none yet.
    void Materialize() {
      // Levels below m_complete are passed over without a look. From there on the parents come
      // first, as the node of level i - 1 must exist to be the parent of level i. The loop starts
      // at 1 or later, so i - 1 is never negative.
      for (std::size_t i = m_complete; i < m_stack.size(); ++i) {
        if (m_stack[i].id >= 0)
          continue;
        Node node{};
        node.parent = m_stack[i - 1].id;
        node.kind = Kind::kElement;
        node.depth = m_evaluator.m_nodes[static_cast<std::size_t>(node.parent)].depth + 1;
        node.ordinal = m_stack[i].ordinal;
        node.element = m_stack[i].element;
        node.position = m_stack[i].entry;
        node.defaultNs = m_stack[i].defaultNs;
        // Carries over what the level has found out about its namespace, so DefaultNs need not
        // look again for this node.
        node.nsKnown = m_stack[i].nsKnown;
        m_stack[i].id = m_evaluator.Add(node);
      }
      m_complete = m_stack.size();
    }

    void Enter(int32_t levelId, const TEVLightXmlElementItf& element, void* entry, int64_t ordinal,
               const TEVUnicodeString* defaultNs, bool nsKnown) {
      // Asked anew for each element entered, since an element of another kind may stand below the
      // library's own and the reverse.
      const bool own = ListStep::IsOwn(element);
      m_stack.push_back(Level{&element, ListStep::First(element, own), 1, levelId, entry, ordinal,
                              defaultNs, nsKnown, own});
      // The element's own value is its first text node.
      if (!m_elementsOnly && element.GetValue().GetLengthInChar() > 0 &&
          (m_test.kind == TestKind::kNode || m_test.kind == TestKind::kText)) {
        // The value text needs its owner as parent, so the whole way down to this level gets its
        // nodes now.
        Materialize();
        // A copy of the owner's node with the few fields changed that make it a text node; element
        // stays the owner, whose value is the text.
        Node text = m_evaluator.m_nodes[static_cast<std::size_t>(m_stack.back().id)];
        text.parent = m_stack.back().id;
        text.kind = Kind::kText;
        text.valueText = true;
        text.depth += 1;
        text.ordinal = 0;
        text.position = nullptr;
        m_out.push_back(m_evaluator.Add(text));
      }
    }

    // The next entry of the innermost list; false for a tree that holds itself.
    bool VisitNext(Level& level) {
      // Both the position and the ordinal belong to the entry about to be read, so they are taken
      // before Next moves the level on.
      void* here = level.position;
      const int64_t ordinal = level.next++;
      const TEVLightXmlElementItf& child =
          ListStep::Next(*level.element, level.own, level.position);
      if (&child == &NullElement)
        return true;
      // The child is read with its parent's flag: a list of the library's own holds own elements.
      const TEVUnicodeString& childName = ListStep::Name(child, level.own);
      bool skip = false;
      // Most names are elements': told by their first unit without a call.
      const Kind kind = childName.GetLengthInChar() > 0 && childName.ConvertToUCChar()[0] == u'#'
                            ? KindOfName(childName, skip)
                            : Kind::kElement;
      if (skip)
        return true;
      if (kind != Kind::kElement) {
        if (m_elementsOnly)
          return true;
        // A text, comment or processing instruction is attached to the innermost open level, so
        // that level needs a node. One that then fails the test stays in the arena, unselected.
        Materialize();
        const int32_t made = m_evaluator.AddChild(m_stack.back().id, child, here, ordinal, kind);
        if (m_evaluator.Matches(m_test, m_axis, made))
          m_out.push_back(made);
        return true;
      }
      // The push in VisitElement may move the stack, so level must not be used once this call has
      // begun; own goes along by value.
      return VisitElement(child, childName, here, ordinal, level.own);
    }

    bool VisitElement(const TEVLightXmlElementItf& child, const TEVUnicodeString& childName,
                      void* here, int64_t ordinal, bool own) {
      const TEVUnicodeString* defaultNs = nullptr;
      bool nsKnown = false;
      // For the quick test an element becomes a candidate only if its name fits and no default
      // namespace is in scope. For the others a node is made first and the test decides.
      bool candidate = !m_quick;
      if (m_quick && childName == m_test.local) {
        // The child is not on the stack yet, so the last level is its parent and gives the
        // inherited namespace.
        defaultNs = m_evaluator.DefaultNamespaceOf(child, LevelNs(m_stack.size() - 1));
        nsKnown = true;
        candidate = defaultNs == nullptr;
      }
      int32_t made = -1;
      if (candidate) {
        // The parent must have its node before AddChild can take its depth and point to it.
        Materialize();
        std::vector<Node>& nodes = m_evaluator.m_nodes;
        made = m_evaluator.AddChild(m_stack.back().id, child, here, ordinal, Kind::kElement);
        // Hands on what the quick test found. For the other tests both are still unset, and
        // Matches looks the namespace up if it needs it.
        nodes.back().defaultNs = defaultNs;
        nodes.back().nsKnown = nsKnown;
        if (m_quick || m_anyElement || m_evaluator.Matches(m_test, m_axis, made)) {
          m_out.push_back(made);
        } else {
          // Made only to be tested: forget it again, so the arena holds what is used.
          nodes.pop_back();
          // The id has just been given up with the node. Left in place, the level entered below
          // would point to whatever node comes next in the arena.
          made = -1;
        }
      }
      // A leaf that the test can find nothing in is not entered: most elements are leaves.
      if (m_elementsOnly && ListStep::First(child, own) == nullptr)
        return true;
      // The guard must see the way without child on it, so this comes before Enter.
      if (!m_guard.Push(m_stack, child, [](const Level& l) { return RecordOf(*l.element); })) {
        m_evaluator.m_error = "the tree holds itself: an element is its own descendant";
        return false;
      }
      // With made at -1 the level has no node yet and Materialize makes one if something below is
      // kept. The namespace goes along so that LevelNs can start from here.
      Enter(made, child, here, ordinal, defaultNs, nsKnown);
      return true;
    }

    Evaluator& m_evaluator;
    const NodeTest& m_test;
    const Axis m_axis;
    std::vector<int32_t>& m_out;
    // Tests that need no node to decide: a name in no namespace (the default namespace is only
    // looked for when the name matches), and any element.
    const bool m_quick;
    const bool m_anyElement;
    const bool m_elementsOnly;
    std::vector<Level> m_stack;
    CycleGuard m_guard;
    // Levels below this all have their nodes, so that making a way costs only its new part.
    std::size_t m_complete = 1;
  };

  // The string-value: the text of the node and of all text nodes below it.
  bool StringOf(int32_t id, std::string& out) {
    const Node& n = m_nodes[static_cast<std::size_t>(id)];
    switch (n.kind) {
      case Kind::kAttribute:
        out = n.element->GetAttributeValue(*n.attribute).ToUtf8();
        return true;
      case Kind::kText:
        out = n.element->GetValue().ToUtf8();
        return true;
      case Kind::kComment:
      case Kind::kPi:
        out = n.element->GetValue().ToUtf8();
        return true;
      case Kind::kRoot:
      case Kind::kElement:
        break;
    }
    // Roots and elements need the whole tree below them, gathered in UTF-16 and converted once at
    // the end. For the root only its child elements count, so comments in the prolog add nothing.
    std::u16string text;
    bool whole = true;
    if (n.kind == Kind::kRoot) {
      for (const TEVLightXmlElementItf* start : RootElements(m_result, m_result.rootElement))
        whole = whole && AppendText(*start, text);
    } else {
      whole = AppendText(*n.element, text);
    }
    if (!whole) {
      m_error = "the tree holds itself: an element is its own descendant";
      return false;
    }
    out = Utf8Of(text);
    return true;
  }

  // ---- document order ----------------------------------------------------------------------

  // -1, 0 or 1 as a comes before, is, or comes after b. Two arena nodes of one tree node (a
  // node reached twice) compare equal.
  int Compare(int32_t a, int32_t b) const {
    if (a == b)
      return 0;
    int32_t ia = a, ib = b;
    // Both nodes are first lifted to the same depth; from there their ways up have equal length
    // and meet at the root, index 0, if not before.
    const auto depth = [&](int32_t id) { return m_nodes[static_cast<std::size_t>(id)].depth; };
    while (depth(ia) > depth(ib)) ia = m_nodes[static_cast<std::size_t>(ia)].parent;
    while (depth(ib) > depth(ia)) ib = m_nodes[static_cast<std::size_t>(ib)].parent;
    int result = 0;
    while (ia != ib) {
      const Node& na = m_nodes[static_cast<std::size_t>(ia)];
      const Node& nb = m_nodes[static_cast<std::size_t>(ib)];
      // Overwritten at each level, so the difference nearest to the common parent decides. For the
      // third entry of a first child against the first entry of a second child: 3 against 1 gives
      // 1, then 1 against 2 gives -1, and -1 is the answer.
      if (na.ordinal != nb.ordinal || na.valueText != nb.valueText)
        result = na.ordinal < nb.ordinal ? -1 : na.ordinal > nb.ordinal ? 1 : 0;
      ia = na.parent;
      ib = nb.parent;
    }
    if (result != 0)
      return result;
    // No ordinal differed, so one node is the other or lies above it. The ancestor comes first,
    // and equal depth means the same tree node.
    return depth(a) < depth(b) ? -1 : depth(a) > depth(b) ? 1 : 0;
  }

  void Normalize(Value& v) {
    if (v.ordered || v.nodes.size() < 2) {
      v.ordered = true;
      return;
    }
    // Steps often deliver their nodes in order already, so a single pass looks for strictly rising
    // order first. An equal pair counts as unsorted too, since duplicates have to go.
    bool sorted = true;
    for (std::size_t i = 1; i < v.nodes.size() && sorted; ++i)
      sorted = Compare(v.nodes[i - 1], v.nodes[i]) < 0;
    if (!sorted) {
      std::stable_sort(v.nodes.begin(), v.nodes.end(),
                       [&](int32_t x, int32_t y) { return Compare(x, y) < 0; });
      // Equal nodes stand next to each other after the sort, which is what unique needs. They may
      // have different ids, so Compare decides and not the id.
      v.nodes.erase(std::unique(v.nodes.begin(), v.nodes.end(),
                                [&](int32_t x, int32_t y) { return Compare(x, y) == 0; }),
                    v.nodes.end());
    }
    v.ordered = true;
  }

  // ---- steps ---------------------------------------------------------------------------

  static bool IsReverse(Axis axis) {
    // The axes whose nodes AxisNodes gives out nearest first, against document order. ApplyStep
    // turns them round again, so this list and AxisNodes must agree.
    return axis == Axis::kParent || axis == Axis::kAncestor || axis == Axis::kAncestorOrSelf ||
           axis == Axis::kPrecedingSibling || axis == Axis::kPreceding;
  }

  // The nodes of the axis from id, in the axis's order, that pass the test.
  bool AxisNodes(int32_t id, const Step& step, std::vector<int32_t>& out) {
    // Copied, since making the nodes of the axis may move the arena while n is still needed.
    const Node n = m_nodes[static_cast<std::size_t>(id)];
    // A node just made that fails the test is made again next time rather than kept.
    const auto keepOrDrop = [&](int32_t candidate) {
      if (Matches(step.test, step.axis, candidate))
        out.push_back(candidate);
      else if (static_cast<std::size_t>(candidate) + 1 == m_nodes.size())
        m_nodes.pop_back();
    };
    switch (step.axis) {
      case Axis::kChild:
        ForEachChild(id, keepOrDrop);
        return true;
      case Axis::kAttribute:
        ForEachAttribute(id, keepOrDrop);
        return true;
      case Axis::kSelf:
        Keep(step, id, out);
        return true;
      case Axis::kDescendant:
      case Axis::kDescendantOrSelf:
        return Descendants(id, step.axis == Axis::kDescendantOrSelf, step.test, step.axis, out);
      case Axis::kParent:
        // The root has the parent -1 and thus an empty parent axis.
        if (n.parent >= 0)
          Keep(step, n.parent, out);
        return true;
      case Axis::kAncestor:
      case Axis::kAncestorOrSelf:
        for (int32_t at = step.axis == Axis::kAncestor ? n.parent : id; at >= 0;
             at = m_nodes[static_cast<std::size_t>(at)].parent)
          Keep(step, at, out);
        return true;
      case Axis::kFollowingSibling:
      case Axis::kPrecedingSibling:
        Siblings(id, n, step, out);
        return true;
      case Axis::kFollowing:
      case Axis::kPreceding:
        return FollowingOrPreceding(id, n, step, out);
    }
    return true;
  }

  // For candidates that were in the arena before or are needed for more than this test, so a
  // failing one is not dropped.
  void Keep(const Step& step, int32_t candidate, std::vector<int32_t>& out) {
    if (Matches(step.test, step.axis, candidate))
      out.push_back(candidate);
  }

  std::vector<int32_t> ChildrenOf(int32_t id) {
    std::vector<int32_t> children;
    ForEachChild(id, [&](int32_t s) { children.push_back(s); });
    return children;
  }

  void Siblings(int32_t id, const Node& n, const Step& step, std::vector<int32_t>& out) {
    // Attributes stand in no list of children, so they have no siblings; nor has the root.
    if (n.parent < 0 || n.kind == Kind::kAttribute)
      return;
    std::vector<int32_t> siblings = ChildrenOf(n.parent);
    // Turned round before the search for id, so one loop serves both directions: what comes after
    // id is then what stood before it, nearest first.
    if (step.axis == Axis::kPrecedingSibling)
      std::reverse(siblings.begin(), siblings.end());
    bool past = false;
    for (int32_t s : siblings) {
      if (past)
        Keep(step, s, out);
      else if (Compare(s, id) == 0)
        past = true;
    }
  }

  // The siblings after (before) each ancestor-or-self, with all below them.
  bool FollowingOrPreceding(int32_t id, const Node& n, const Step& step,
                            std::vector<int32_t>& out) {
    const bool following = step.axis == Axis::kFollowing;
    int32_t at = id;
    // An attribute has no entry among the children to start from, so its owner stands in for it.
    if (n.kind == Kind::kAttribute)
      at = n.parent;
    std::vector<int32_t> collected;
    for (; at >= 0 && m_nodes[static_cast<std::size_t>(at)].parent >= 0;
         at = m_nodes[static_cast<std::size_t>(at)].parent) {
      // For x in /r/a/x the loop first takes the siblings of x and then those of a. The ancestors
      // themselves are never collected, only what lies beside them.
      const std::vector<int32_t> siblings =
          ChildrenOf(m_nodes[static_cast<std::size_t>(at)].parent);
      std::vector<int32_t> part;
      bool past = false;
      if (following) {
        for (int32_t s : siblings) {
          if (past && !Descendants(s, true, step.test, step.axis, part))
            return false;
          if (!past && Compare(s, at) == 0)
            past = true;
        }
      } else {
        for (int32_t s : siblings) {
          if (Compare(s, at) == 0)
            break;
          if (!Descendants(s, true, step.test, step.axis, part))
            return false;
        }
        // The part was gathered in document order; the reverse axis needs the nearest node first.
        // As the levels also go from the inside out, the collected list is in reverse order as a
        // whole.
        std::reverse(part.begin(), part.end());
      }
      collected.insert(collected.end(), part.begin(), part.end());
    }
    out.insert(out.end(), collected.begin(), collected.end());
    return true;
  }

  bool ApplyPredicates(std::vector<int32_t>& nodes, const std::vector<uint32_t>& predicates,
                       int depth) {
    for (uint32_t code : predicates) {
      std::vector<int32_t> kept;
      // The size that last() sees, fixed before the loop. It shrinks from one predicate to the
      // next.
      const std::size_t size = nodes.size();
      for (std::size_t i = 0; i < size; ++i) {
        // What the predicate makes is used up within it: the arena goes back to its size.
        const std::size_t mark = m_nodes.size();
        Value v;
        if (!Run(code, nodes[i], i + 1, size, depth + 1, v))
          return false;
        // A number is short for a test of the position: [2] keeps the second node. Other types go
        // by their truth, so a node-set keeps the node if it is not empty.
        const bool keep = v.type == TEVLightXmlQueryType::kNumber
                              ? v.number == static_cast<double>(i + 1)
                              : ToBoolean(v);
        // The nodes being filtered all have ids below mark, so they survive. Without this the
        // arena would grow with each candidate tried.
        m_nodes.resize(mark);
        if (keep)
          kept.push_back(nodes[i]);
      }
      // The next predicate counts positions among the nodes kept so far: in [@a][1] the second one
      // takes the first node that has the attribute.
      nodes.swap(kept);
    }
    return true;
  }

  bool ApplyStep(const Step& step, Value& input, int depth) {
    Normalize(input);
    std::vector<int32_t> out;
    for (int32_t id : input.nodes) {
      // The predicates run per input node, so their positions count within the axis of that one
      // node: //a[1] finds the first a of each parent.
      std::vector<int32_t> part;
      if (!AxisNodes(id, step, part))
        return false;
      if (!ApplyPredicates(part, step.predicates, depth))
        return false;
      // Only after the predicates, whose positions follow the axis's own order: ancestor::*[1] is
      // the nearest ancestor. Afterwards the part goes on in document order.
      if (IsReverse(step.axis))
        std::reverse(part.begin(), part.end());
      if (out.empty())
        out.swap(part);
      else
        out.insert(out.end(), part.begin(), part.end());
    }
    // From one node the parts are in order. From several they may overlap or interleave, as when
    // two siblings share a parent, so the set is marked unordered and sorted when someone needs
    // it.
    input = NodesValue(std::move(out), input.nodes.size() < 2);
    return true;
  }

  // ---- conversions ---------------------------------------------------------------------

  bool ToBoolean(const Value& v) const {
    switch (v.type) {
      case TEVLightXmlQueryType::kNodeSet:
        return !v.nodes.empty();
      case TEVLightXmlQueryType::kNumber:
        // NaN needs its own test, as NaN != 0 is true.
        return v.number != 0 && !std::isnan(v.number);
      case TEVLightXmlQueryType::kString:
        return !v.text.empty();
      case TEVLightXmlQueryType::kBoolean:
        return v.boolean;
    }
    return false;
  }
  bool ToString(Value& v, std::string& out) {
    switch (v.type) {
      case TEVLightXmlQueryType::kNodeSet:
        if (v.nodes.empty()) {
          out.clear();
          return true;
        }
        // The string of a set is that of its first node in document order, so the order must be
        // settled before front() is taken; this is why v is not const.
        Normalize(v);
        return StringOf(v.nodes.front(), out);
      case TEVLightXmlQueryType::kNumber:
        out = FormatNumber(v.number);
        return true;
      case TEVLightXmlQueryType::kString:
        out = v.text;
        return true;
      case TEVLightXmlQueryType::kBoolean:
        out = v.boolean ? "true" : "false";
        return true;
    }
    return true;
  }
  bool ToNumber(Value& v, double& out) {
    switch (v.type) {
      case TEVLightXmlQueryType::kNumber:
        out = v.number;
        return true;
      case TEVLightXmlQueryType::kBoolean:
        out = v.boolean ? 1 : 0;
        return true;
      // Strings and node-sets both go by way of their string, so an empty set becomes the empty
      // text and then NaN.
      default: {
        std::string s;
        if (!ToString(v, s))
          return false;
        out = ParseNumber(s);
        return true;
      }
    }
  }

  // ---- comparisons ---------------------------------------------------------------------

  static bool CompareNumbers(Op op, double a, double b) {
    switch (op) {
      case Op::kEqual:
        return a == b;
      case Op::kNotEqual:
        return a != b;
      case Op::kLess:
        return a < b;
      case Op::kLessEqual:
        return a <= b;
      case Op::kGreater:
        return a > b;
      default:
        return a >= b;
    }
  }
  // Turns an operator round for exchanged operands: 3 < x is the same as x > 3. Equality and
  // inequality do not change.
  static Op Swapped(Op op) {
    switch (op) {
      case Op::kLess:
        return Op::kGreater;
      case Op::kLessEqual:
        return Op::kGreaterEqual;
      case Op::kGreater:
        return Op::kLess;
      case Op::kGreaterEqual:
        return Op::kLessEqual;
      default:
        return op;
    }
  }
  bool CompareValues(Op op, Value& a, Value& b, bool& result) {
    const bool aNodes = a.type == TEVLightXmlQueryType::kNodeSet;
    const bool bNodes = b.type == TEVLightXmlQueryType::kNodeSet;
    if (aNodes && bNodes)
      return CompareSets(op, a, b, result);
    if (aNodes)
      return CompareSetWith(op, op, a, b, result);
    if (bNodes)
      return CompareSetWith(op, Swapped(op), b, a, result);
    // From here on neither side is a node-set. A boolean on either side makes both booleans, then
    // a number makes both numbers, and only two strings are compared as text: 1 = '1.0' is true
    // and '1' = '1.0' is false.
    if (op == Op::kEqual || op == Op::kNotEqual) {
      if (a.type == TEVLightXmlQueryType::kBoolean || b.type == TEVLightXmlQueryType::kBoolean) {
        result = (ToBoolean(a) == ToBoolean(b)) == (op == Op::kEqual);
        return true;
      }
      if (a.type != TEVLightXmlQueryType::kNumber && b.type != TEVLightXmlQueryType::kNumber) {
        result = (a.text == b.text) == (op == Op::kEqual);
        return true;
      }
    }
    double x, y;
    // Neither conversion can fail here, since only a node-set reads the tree. Relations other than
    // equality end up here even for two strings, so '10' > '9' holds.
    ToNumber(a, x);
    ToNumber(b, y);
    result = CompareNumbers(op, x, y);
    return true;
  }

  // True when some pair of string-values, one from each set, compares.
  bool CompareSets(Op op, Value& a, Value& b, bool& result) {
    const bool equality = op == Op::kEqual || op == Op::kNotEqual;
    // The right-hand strings are made once and used for each node on the left; those on the left
    // are made one at a time, as an early hit ends the search.
    std::vector<std::string> right(b.nodes.size());
    for (std::size_t j = 0; j < b.nodes.size(); ++j) {
      if (!StringOf(b.nodes[j], right[j]))
        return false;
    }
    result = false;
    for (int32_t x : a.nodes) {
      std::string left;
      if (!StringOf(x, left))
        return false;
      for (const std::string& r : right) {
        // With != a hit is a pair that differs, so = and != can both be true for the same two
        // sets: {a, b} against {a}. If either set is empty there is no pair and the result is
        // false.
        const bool hit = equality ? ((left == r) == (op == Op::kEqual))
                                  : CompareNumbers(op, ParseNumber(left), ParseNumber(r));
        if (hit) {
          result = true;
          return true;
        }
      }
    }
    return true;
  }

  // A set against a value that is none; oriented is op with the set on its left.
  bool CompareSetWith(Op op, Op oriented, Value& set, Value& other, bool& result) {
    const bool equality = op == Op::kEqual || op == Op::kNotEqual;
    if (other.type == TEVLightXmlQueryType::kBoolean) {
      // Against a boolean the set counts as a whole, by whether it has nodes; this is the one case
      // where an empty set can give true, as in a comparison with false().
      const bool s = ToBoolean(set);
      result = equality ? ((s == other.boolean) == (op == Op::kEqual))
                        : CompareNumbers(oriented, s ? 1 : 0, other.boolean ? 1 : 0);
      return true;
    }
    result = false;
    for (int32_t x : set.nodes) {
      std::string s;
      if (!StringOf(x, s))
        return false;
      bool hit;
      if (other.type == TEVLightXmlQueryType::kNumber) {
        // Uses oriented, as the set is the left operand here even if it stood on the right in the
        // expression. The equality branch can use op, being the same both ways.
        hit = CompareNumbers(oriented, ParseNumber(s), other.number);
      } else if (equality) {
        hit = (s == other.text) == (op == Op::kEqual);
      } else {
        hit = CompareNumbers(oriented, ParseNumber(s), ParseNumber(other.text));
      }
      if (hit) {
        result = true;
        return true;
      }
    }
    return true;
  }

  // ---- functions ---------------------------------------------------------------------

  bool NameOf(int32_t id, Function f, std::string& out) {
    const Node& n = m_nodes[static_cast<std::size_t>(id)];
    out.clear();
    if (n.kind == Kind::kPi) {
      // A processing instruction answers with its target for the name and the local name and
      // leaves the namespace empty.
      if (f != Function::kNamespaceUri)
        out = n.element->GetAttributeValue(TEVUnicodeString("target")).ToUtf8();
      return true;
    }
    if (n.kind != Kind::kElement && n.kind != Kind::kAttribute)
      return true;
    const TEVUnicodeString& name = n.kind == Kind::kAttribute ? *n.attribute : n.element->GetName();
    std::u16string_view local = LocalOf(name, nullptr);
    if (f == Function::kName) {
      out = name.ToUtf8();
    } else if (f == Function::kLocalName) {
      out = Utf8Of(local);
    } else {
      out = Utf8Of(UriOf(id));
    }
    return true;
  }

  // The functions in their four groups, as the enumeration orders them.
  bool Call(Function f, std::vector<Value>& args, int32_t context, std::size_t position,
            std::size_t size, Value& out, std::size_t offset) {
    // These comparisons rely on the order of the enumerators in Function: a new function has to be
    // placed inside its group there, or it reaches the wrong one of the four.
    if (f < Function::kString)
      return NodeSetFunction(f, args, context, position, size, out, offset);
    if (f < Function::kBoolean)
      return StringFunction(f, args, context, out);
    if (f < Function::kNumber)
      return BooleanFunction(f, args, context, out);
    return NumberFunction(f, args, context, out, offset);
  }

  bool NeedNodes(const Value& v, const char* name, std::size_t offset) {
    if (v.type == TEVLightXmlQueryType::kNodeSet)
      return true;
    m_error = "offset " + std::to_string(offset) + ": " + name + "() needs a node-set";
    return false;
  }

  // The string of the first argument, or of the context node when there is none.
  bool ArgumentOrContext(std::vector<Value>& args, int32_t context, std::string& s) {
    return args.empty() ? StringOf(context, s) : ToString(args[0], s);
  }

  bool NodeSetFunction(Function f, std::vector<Value>& args, int32_t context, std::size_t position,
                       std::size_t size, Value& out, std::size_t offset) {
    switch (f) {
      case Function::kLast:
        out = NumberValue(static_cast<double>(size));
        return true;
      case Function::kPosition:
        out = NumberValue(static_cast<double>(position));
        return true;
      case Function::kCount:
        if (!NeedNodes(args[0], "count", offset))
          return false;
        // The same tree node may be in the set under several ids, so duplicates have to go before
        // the count.
        Normalize(args[0]);
        out = NumberValue(static_cast<double>(args[0].nodes.size()));
        return true;
      case Function::kId:
        // The tree keeps no attribute types, so no attribute is an ID.
        out = NodesValue({}, true);
        return true;
      default: {
        int32_t id = context;
        if (!args.empty()) {
          if (!NeedNodes(args[0], "name", offset))
            return false;
          // An empty set gives an empty name. It does not fall back on the context node, which
          // serves only when the argument is left out.
          if (args[0].nodes.empty()) {
            out = StringValue(std::string());
            return true;
          }
          Normalize(args[0]);
          id = args[0].nodes.front();
        }
        std::string s;
        NameOf(id, f, s);
        out = StringValue(std::move(s));
        return true;
      }
    }
  }

  bool StringFunction(Function f, std::vector<Value>& args, int32_t context, Value& out) {
    std::string s;
    switch (f) {
      case Function::kString:
        if (!ArgumentOrContext(args, context, s))
          return false;
        out = StringValue(std::move(s));
        return true;
      case Function::kConcat:
        for (Value& arg : args) {
          std::string part;
          if (!ToString(arg, part))
            return false;
          s += part;
        }
        out = StringValue(std::move(s));
        return true;
      case Function::kSubstring:
        return Substring(args, out);
      case Function::kStringLength:
        if (!ArgumentOrContext(args, context, s))
          return false;
        // Counts characters, not bytes: a character outside the basic plane is 1, although it
        // takes four bytes in UTF-8 and two units in UTF-16.
        out = NumberValue(static_cast<double>(Decode(s).size()));
        return true;
      case Function::kNormalizeSpace:
        if (!ArgumentOrContext(args, context, s))
          return false;
        out = StringValue(NormalizeSpace(s));
        return true;
      case Function::kTranslate:
        return Translate(args, out);
      default:
        return Search(f, args, out);
    }
  }

  // starts-with, contains, substring-before and substring-after.
  bool Search(Function f, std::vector<Value>& args, Value& out) {
    std::string a, b;
    if (!ToString(args[0], a) || !ToString(args[1], b))
      return false;
    // A search by bytes is enough, since in UTF-8 a whole character never matches in the middle of
    // another one. An empty b is found at 0, so contains is true and substring-after gives all of
    // a.
    const std::size_t at = a.find(b);
    if (f == Function::kStartsWith)
      out = BooleanValue(a.compare(0, b.size(), b) == 0);
    else if (f == Function::kContains)
      out = BooleanValue(at != std::string::npos);
    else if (at == std::string::npos)
      out = StringValue(std::string());
    else if (f == Function::kSubstringBefore)
      out = StringValue(a.substr(0, at));
    else
      out = StringValue(a.substr(at + b.size()));
    return true;
  }

  bool Substring(std::vector<Value>& args, Value& out) {
    std::string s;
    // Infinity stands for a missing third argument and makes the end infinite, so the rest of the
    // string is taken.
    double start, length = std::numeric_limits<double>::infinity();
    if (!ToString(args[0], s) || !ToNumber(args[1], start) ||
        (args.size() > 2 && !ToNumber(args[2], length)))
      return false;
    const std::vector<char32_t> chars = Decode(s);
    const double first = Round(start);
    // Positions count from 1, and both numbers are rounded before they are added. For "abcdef"
    // with 1.6 and 2.5 first is 2 and end is 5, which gives "bcd"; with 0 and 3 positions 1 and 2
    // remain, "ab". A NaN makes the comparisons false and the result empty.
    const double end = first + Round(length);
    std::vector<char32_t> result;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const double p = static_cast<double>(i + 1);
      if (p >= first && p < end)
        result.push_back(chars[i]);
    }
    out = StringValue(Encode(result));
    return true;
  }

  static std::string NormalizeSpace(const std::string& s) {
    std::string result;
    bool space = false;
    for (char c : s) {
      if (IsXPathSpace(c)) {
        // A space is only noted here and written when another character follows, so a run shrinks
        // to one and trailing space vanishes. Leading space is not even noted: "  a  b " gives "a
        // b".
        space = !result.empty();
        continue;
      }
      if (space)
        result.push_back(' ');
      space = false;
      result.push_back(c);
    }
    return result;
  }

  bool Translate(std::vector<Value>& args, Value& out) {
    std::string s, from, to;
    if (!ToString(args[0], s) || !ToString(args[1], from) || !ToString(args[2], to))
      return false;
    const std::vector<char32_t> cs = Decode(s), fs = Decode(from), ts = Decode(to);
    std::vector<char32_t> result;
    for (char32_t c : cs) {
      // The first occurrence in from decides if a character is listed twice there.
      const auto at = std::find(fs.begin(), fs.end(), c);
      if (at == fs.end()) {
        result.push_back(c);
      } else {
        const std::size_t i = static_cast<std::size_t>(at - fs.begin());
        // A character without a partner in to is dropped: "banana" with "an" and "o" turns a into
        // o and loses the n, giving "booo".
        if (i < ts.size())
          result.push_back(ts[i]);
      }
    }
    out = StringValue(Encode(result));
    return true;
  }

  bool BooleanFunction(Function f, std::vector<Value>& args, int32_t context, Value& out) {
    switch (f) {
      case Function::kBoolean:
        out = BooleanValue(ToBoolean(args[0]));
        return true;
      case Function::kNot:
        out = BooleanValue(!ToBoolean(args[0]));
        return true;
      case Function::kTrue:
      case Function::kFalse:
        out = BooleanValue(f == Function::kTrue);
        return true;
      default:
        return Lang(args, context, out);
    }
  }

  // The nearest xml:lang up the way decides.
  bool Lang(std::vector<Value>& args, int32_t context, Value& out) {
    std::string wanted;
    if (!ToString(args[0], wanted))
      return false;
    static const TEVUnicodeString kLang("xml:lang");
    out = BooleanValue(false);
    for (int32_t at = context; at >= 0; at = m_nodes[static_cast<std::size_t>(at)].parent) {
      const Node& n = m_nodes[static_cast<std::size_t>(at)];
      // An attribute or text as the context passes through to its parent here, so the search
      // starts at the element around it.
      if (n.kind != Kind::kElement)
        continue;
      const TEVUnicodeString& value = n.element->GetAttributeValue(kLang, MissingValue());
      if (&value == &MissingValue())
        continue;
      std::string lang = value.ToUtf8();
      const auto lower = [](std::string t) {
        for (char& c : t) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return t;
      };
      lang = lower(lang);
      wanted = lower(wanted);
      // "en" fits "en" and "en-US" but not "eng": after the prefix a hyphen must follow. The size
      // test comes first so that the index behind it stays inside lang.
      out = BooleanValue(lang == wanted || (lang.size() > wanted.size() &&
                                            lang.compare(0, wanted.size(), wanted) == 0 &&
                                            lang[wanted.size()] == '-'));
      return true;
    }
    return true;
  }

  bool NumberFunction(Function f, std::vector<Value>& args, int32_t context, Value& out,
                      std::size_t offset) {
    double d;
    switch (f) {
      case Function::kNumber:
        if (args.empty()) {
          std::string s;
          if (!StringOf(context, s))
            return false;
          d = ParseNumber(s);
        } else if (!ToNumber(args[0], d)) {
          return false;
        }
        out = NumberValue(d);
        return true;
      case Function::kSum: {
        if (!NeedNodes(args[0], "sum", offset))
          return false;
        Normalize(args[0]);
        // Added up from the string of each node; one that is no number makes the sum NaN, and an
        // empty set gives 0.
        double total = 0;
        for (int32_t id : args[0].nodes) {
          std::string s;
          if (!StringOf(id, s))
            return false;
          total += ParseNumber(s);
        }
        out = NumberValue(total);
        return true;
      }
      default:
        if (!ToNumber(args[0], d))
          return false;
        out = NumberValue(f == Function::kFloor     ? std::floor(d)
                          : f == Function::kCeiling ? std::ceil(d)
                                                    : Round(d));
        return true;
    }
  }

  // ---- the machine ---------------------------------------------------------------------

  bool Run(uint32_t code, int32_t context, std::size_t position, std::size_t size, int depth,
           Value& result) {
    // One stack per depth, kept from call to call: a predicate runs once per candidate.
    if (m_stacks.size() <= static_cast<std::size_t>(depth))
      m_stacks.resize(static_cast<std::size_t>(depth) + 1);
    // Stays valid through nested calls: they may resize m_stacks, but within the room reserved in
    // the constructor, so nothing moves. A depth beyond that reserve would break this reference.
    std::vector<Value>& stack = m_stacks[static_cast<std::size_t>(depth)];
    // The last run at this depth leaves its moved-from result on the stack, and a failed one may
    // leave more.
    stack.clear();
    for (const Instruction& in : m_program.codes[code].instructions) {
      switch (in.op) {
        case Op::kNumber:
          stack.push_back(NumberValue(in.number));
          break;
        case Op::kLiteral:
          stack.push_back(StringValue(m_program.strings[in.index]));
          break;
        case Op::kVariable:
          if (!PushVariable(in, stack))
            return false;
          break;
        case Op::kContext:
          stack.push_back(NodesValue({context}, true));
          break;
        case Op::kRoot:
          // Id 0 is the root in the arena, whatever the context is.
          stack.push_back(NodesValue({0}, true));
          break;
        case Op::kStep:
        case Op::kFilter:
          // Works on the top value in place: the step replaces the set it starts from.
          if (!StepOrFilter(in, stack.back(), depth))
            return false;
          break;
        case Op::kCall:
          if (!CallInstruction(in, stack, context, position, size))
            return false;
          break;
        case Op::kNegate: {
          double d;
          if (!ToNumber(stack.back(), d))
            return false;
          stack.back() = NumberValue(-d);
          break;
        }
        default:
          if (!BinaryInstruction(in, stack))
            return false;
          break;
      }
    }
    // The code must leave its value on top; what remains in the slot is cleared by the next run at
    // this depth.
    result = std::move(stack.back());
    return true;
  }

  bool PushVariable(const Instruction& in, std::vector<Value>& stack) {
    const std::string& name = m_program.strings[in.index];
    const Value* bound = nullptr;
    for (const auto& variable : m_variables) {
      if (variable.first == name)
        bound = &variable.second;
    }
    if (bound == nullptr) {
      m_error = "offset " + std::to_string(in.offset) + ": no variable $" + name;
      return false;
    }
    // A copy, since the operators move values off the stack and the variable may be used again.
    stack.push_back(*bound);
    return true;
  }

  bool StepOrFilter(const Instruction& in, Value& top, int depth) {
    if (top.type != TEVLightXmlQueryType::kNodeSet) {
      m_error = "offset " + std::to_string(in.offset) + ": " +
                (in.op == Op::kStep ? "a path step from" : "a predicate on") +
                " a value that is no node-set";
      return false;
    }
    if (in.op == Op::kStep)
      return ApplyStep(m_program.steps[in.index], top, depth);
    // A filter counts over the whole set in document order: (//a)[1] is one node, while a step's
    // predicate counts anew for each input node.
    Normalize(top);
    return ApplyPredicates(top.nodes, m_program.filters[in.index], depth);
  }

  bool CallInstruction(const Instruction& in, std::vector<Value>& stack, int32_t context,
                       std::size_t position, std::size_t size) {
    std::vector<Value> args;
    args.reserve(in.count);
    // The arguments were pushed from left to right, so the lowest of the last count values is the
    // first argument.
    for (std::size_t i = stack.size() - in.count; i < stack.size(); ++i)
      args.push_back(std::move(stack[i]));
    stack.resize(stack.size() - in.count);
    Value out;
    if (!Call(static_cast<Function>(in.index), args, context, position, size, out, in.offset))
      return false;
    stack.push_back(std::move(out));
    return true;
  }

  bool BinaryInstruction(const Instruction& in, std::vector<Value>& stack) {
    // The right operand was pushed last and so comes off first; swapping the two would turn round
    // subtraction, division and the comparisons.
    Value b = std::move(stack.back());
    stack.pop_back();
    Value a = std::move(stack.back());
    stack.pop_back();
    Value out;
    if (!Binary(in, a, b, out))
      return false;
    stack.push_back(std::move(out));
    return true;
  }

  bool Binary(const Instruction& in, Value& a, Value& b, Value& out) {
    switch (in.op) {
      case Op::kOr:
        // Both operands have been evaluated by now, so nothing is cut short: an error in the right
        // one ends the evaluation even where the left one would have settled the result.
        out = BooleanValue(ToBoolean(a) || ToBoolean(b));
        return true;
      case Op::kAnd:
        out = BooleanValue(ToBoolean(a) && ToBoolean(b));
        return true;
      case Op::kEqual:
      case Op::kNotEqual:
      case Op::kLess:
      case Op::kLessEqual:
      case Op::kGreater:
      case Op::kGreaterEqual: {
        bool r = false;
        if (!CompareValues(in.op, a, b, r))
          return false;
        out = BooleanValue(r);
        return true;
      }
      case Op::kUnion:
        return Union(in, a, b, out);
      default:
        return Arithmetic(in.op, a, b, out);
    }
  }

  // The two sets merged in document order, each node once.
  bool Union(const Instruction& in, Value& a, Value& b, Value& out) {
    if (a.type != TEVLightXmlQueryType::kNodeSet || b.type != TEVLightXmlQueryType::kNodeSet) {
      m_error = "offset " + std::to_string(in.offset) + ": '|' joins node-sets only";
      return false;
    }
    Normalize(a);
    Normalize(b);
    std::vector<int32_t> merged;
    merged.reserve(a.nodes.size() + b.nodes.size());
    std::size_t i = 0, j = 0;
    while (i < a.nodes.size() || j < b.nodes.size()) {
      if (j == b.nodes.size()) {
        merged.push_back(a.nodes[i++]);
      } else if (i == a.nodes.size()) {
        merged.push_back(b.nodes[j++]);
      } else {
        // Both sets are sorted and free of duplicates, so one pass is enough. On a tie the node of
        // a is kept and that of b passed over, though the two may have different ids.
        const int c = Compare(a.nodes[i], b.nodes[j]);
        if (c <= 0)
          merged.push_back(a.nodes[i++]);
        else
          merged.push_back(b.nodes[j++]);
        if (c == 0)
          ++j;
      }
    }
    out = NodesValue(std::move(merged), true);
    return true;
  }

  bool Arithmetic(Op op, Value& a, Value& b, Value& out) {
    double x, y;
    if (!ToNumber(a, x) || !ToNumber(b, y))
      return false;
    double r = 0;
    switch (op) {
      case Op::kAdd:
        r = x + y;
        break;
      case Op::kSubtract:
        r = x - y;
        break;
      case Op::kMultiply:
        r = x * y;
        break;
      case Op::kDivide:
        // Division by zero follows floating point: 1 by 0 gives infinity and 0 by 0 gives NaN.
        r = x / y;
        break;
      default:
        // The remainder takes the sign of the left operand: -5 and 2 give -1.
        r = std::fmod(x, y);
        break;
    }
    out = NumberValue(r);
    return true;
  }

 private:
  const Program& m_program;
  const std::vector<std::pair<std::string, Value>>& m_variables;
  std::vector<Node>& m_nodes;
  Result& m_result;
  std::string m_error;
  std::vector<std::vector<Value>> m_stacks;
};

// The shortcuts the compiler leaves to this pass: "//name" is descendant::name, without the
// step through every node, when the child step's predicates do not count positions.
void Shorten(Program& program) {
  const auto positionFree = [&](uint32_t code) {
    const std::vector<Instruction>& in = program.codes[code].instructions;
    // Only the predicate's own instructions are searched. A position() inside a nested predicate
    // lies in another code and counts there, so it does no harm.
    for (const Instruction& i : in) {
      if (i.op == Op::kCall && (static_cast<Function>(i.index) == Function::kLast ||
                                static_cast<Function>(i.index) == Function::kPosition))
        return false;
    }
    // Its value must be a boolean: a number would be a position.
    const Instruction& last = in.back();
    switch (last.op) {
      case Op::kOr:
      case Op::kAnd:
      case Op::kEqual:
      case Op::kNotEqual:
      case Op::kLess:
      case Op::kLessEqual:
      case Op::kGreater:
      case Op::kGreaterEqual:
        return true;
      case Op::kStep:
        return true;  // a node-set
      case Op::kCall: {
        const Function f = static_cast<Function>(last.index);
        return f == Function::kNot || f == Function::kBoolean || f == Function::kContains ||
               f == Function::kStartsWith || f == Function::kLang || f == Function::kTrue ||
               f == Function::kFalse;
      }
      default:
        // What is not known to give a boolean or a node-set counts as positional, such as a
        // variable that may hold a number. The path is then left as it is, slower but with the
        // same result.
        return false;
    }
  };
  for (Code& code : program.codes) {
    std::vector<Instruction>& in = code.instructions;
    for (std::size_t i = 0; i + 1 < in.size(); ++i) {
      if (in[i].op != Op::kStep || in[i + 1].op != Op::kStep)
        continue;
      const Step& first = program.steps[in[i].index];
      Step& second = program.steps[in[i + 1].index];
      // The pair this looks for is descendant-or-self::node() without predicates followed by a
      // child step. //a[1] must keep it, since it asks for the first a of each parent and
      // descendant::a[1] for the first of all.
      if (first.axis != Axis::kDescendantOrSelf || first.test.kind != TestKind::kNode ||
          !first.predicates.empty() || second.axis != Axis::kChild)
        continue;
      bool free = true;
      for (uint32_t p : second.predicates) free = free && positionFree(p);
      if (!free)
        continue;
      second.axis = Axis::kDescendant;
      // The child step, now a descendant step, moves to index i; the loop goes on with the pair
      // after it.
      in.erase(in.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// Holds every record a selected node or its way points at, and points the arena at those
// handles rather than at list entries, so that reading the result after an edit of the tree
// reads records and names that are still there.
void HoldSelected(Result& result) {
  std::vector<char> marked(result.nodes.size(), 0);
  std::size_t count = 0;
  for (int32_t id : result.selected) {
    // Climbs until the root or a node already marked, whose way up has been marked before. Shared
    // ancestors are thus counted once.
    for (int32_t at = id; at > 0 && !marked[static_cast<std::size_t>(at)];
         at = result.nodes[static_cast<std::size_t>(at)].parent) {
      marked[static_cast<std::size_t>(at)] = 1;
      ++count;
    }
  }
  // The room is made before the first pointer is taken, as growth would move the handles. The
  // count is an upper bound, since attributes and value texts need no handle of their own.
  result.held.reserve(result.held.size() + count);
  for (std::size_t i = 1; i < result.nodes.size(); ++i) {
    Node& n = result.nodes[i];
    if (!marked[i])
      continue;
    if (n.kind == Kind::kAttribute) {
      result.names.push_back(*n.attribute);
      n.attribute = &result.names.back();
    }
    if (n.kind == Kind::kAttribute || n.valueText) {
      // These share their owner's element. The parent has a smaller index and was marked too, so
      // its pointer has already been renewed when the loop gets here.
      n.element = result.nodes[static_cast<std::size_t>(n.parent)].element;
    } else if (const TEVLightXmlElement* library =
                   TEVLightXmlDetail::AsLibraryElement(*n.element)) {
      // An element that is not the library's own gets no handle; its pointer stays as it was.
      result.held.push_back(*library);
      n.element = &result.held.back();
    }
  }
}

}  // namespace

bool Result::Chain(const TEVLightXmlPlace& place,
                   std::vector<std::pair<const TEVLightXmlElementItf*, void*>>& chain) {
  // A way whose steps no longer fit the tree is refused before its positions are used.
  if (!place.IsCurrent())
    return false;
  const auto& way = place.m_way;
  // The first pair is the start, without an entry that leads to it; a place without a way is its
  // own start. The chain ends up one longer than the way.
  chain.emplace_back(way.empty() ? &place.m_node.Element() : &way[0].parent.Element(), nullptr);
  for (std::size_t i = 0; i < way.size(); ++i) {
    const TEVLightXmlNode& next = i + 1 < way.size() ? way[i + 1].parent : place.m_node;
    // Step i leads from its parent to the parent of step i + 1, and the last one to the place's
    // own node.
    chain.emplace_back(&next.Element(), way[i].position);
  }
  return true;
}

TEVLightXmlPlace Result::PlaceOf(int32_t id) const {
  std::vector<int32_t> up;
  // Stops short of the root, which is no part of a place; up then runs from the node itself to the
  // root's child.
  for (int32_t at = id; at > 0; at = nodes[static_cast<std::size_t>(at)].parent) up.push_back(at);
  TEVLightXmlPlace place;
  for (std::size_t i = up.size(); i-- > 0;) {
    const Node& n = nodes[static_cast<std::size_t>(up[i])];
    TEVLightXmlNode view = TEVLightXmlNode::Of(const_cast<TEVLightXmlElementItf&>(*n.element));
    // The outermost element only becomes the start. After that m_node is still the parent when the
    // step is added, so for /a/b/c the way is a with the entry of b, then b with the entry of c,
    // and the node is c.
    if (i + 1 < up.size())
      place.m_way.push_back(TEVLightXmlPlace::Step{place.m_node, n.position});
    place.m_node = std::move(view);
  }
  return place;
}

TEVLightXmlQueryNode Result::At(std::size_t index) const {
  TEVLightXmlQueryNode q;
  // Covers results that are no node-set too, as their selected is empty.
  if (index >= selected.size())
    return q;
  const int32_t id = selected[index];
  const Node& n = nodes[static_cast<std::size_t>(id)];
  q.m_kind = n.kind;
  q.m_valueText = n.valueText;
  std::u16string units;
  switch (n.kind) {
    case Kind::kRoot:
      q.m_place = start;
      for (const TEVLightXmlElementItf* element : RootElements(*this, rootElement))
        AppendText(*element, units);
      q.m_value = Utf8Of(units);
      return q;
    case Kind::kAttribute:
      // An attribute is no node of the tree with a place of its own: its owner's place stands for
      // it and the name tells which one is meant.
      q.m_place = PlaceOf(n.parent);
      q.m_name = n.attribute->ToUtf8();
      q.m_value = n.element->GetAttributeValue(*n.attribute).ToUtf8();
      return q;
    case Kind::kText:
      // The text of an element's value has no list entry, so the place is its owner's; a text from
      // the list has its own.
      q.m_place = PlaceOf(n.valueText ? n.parent : id);
      q.m_value = n.element->GetValue().ToUtf8();
      return q;
    case Kind::kComment:
    case Kind::kPi:
      q.m_place = PlaceOf(id);
      if (n.kind == Kind::kPi)
        q.m_name = n.element->GetAttributeValue(TEVUnicodeString("target")).ToUtf8();
      q.m_value = n.element->GetValue().ToUtf8();
      return q;
    case Kind::kElement:
      q.m_place = PlaceOf(id);
      q.m_name = n.element->GetName().ToUtf8();
      AppendText(*n.element, units);
      q.m_value = Utf8Of(units);
      return q;
  }
  return q;
}

}  // namespace TEVLightXmlQueryDetail

using TEVLightXmlQueryDetail::Result;

std::optional<std::string> TEVLightXmlQueryNode::Path() const {
  if (m_kind == TEVLightXmlQueryNodeKind::kRoot)
    return std::string("/");
  std::optional<std::string> path = m_place.Path();
  if (!path)
    return path;
  if (m_kind == TEVLightXmlQueryNodeKind::kAttribute) {
    path->append("/@").append(m_name);
  } else if (m_valueText) {
    bool more = false;
    // The value's text comes first among the text nodes of its owner, so it is [1] as soon as the
    // list holds another text; alone it needs no number.
    for (const TEVLightXmlNode& child : m_place.Node().Nodes())
      more = more || child.Kind() == TEVLightXmlNodeKind::kText;
    path->append(more ? "/text()[1]" : "/text()");
  }
  return path;
}

std::size_t TEVLightXmlQueryResult::Size() const noexcept {
  // Checks m_result first, so a failed or empty result has size 0.
  return m_result && m_type == TEVLightXmlQueryType::kNodeSet ? m_result->selected.size() : 0;
}

TEVLightXmlQueryNode TEVLightXmlQueryResult::At(std::size_t index) const {
  return m_result ? m_result->At(index) : TEVLightXmlQueryNode();
}

std::vector<TEVLightXmlQueryNode> TEVLightXmlQueryResult::Nodes() const {
  std::vector<TEVLightXmlQueryNode> all;
  all.reserve(Size());
  for (std::size_t i = 0; i < Size(); ++i) all.push_back(At(i));
  return all;
}

std::string TEVLightXmlQueryResult::String() const {
  if (!m_result)
    return std::string();
  switch (m_type) {
    case TEVLightXmlQueryType::kNodeSet:
      // The nodes are stored in document order, so the first one gives the string of the set. An
      // empty set gives an empty string.
      return Size() > 0 ? At(0).Value() : std::string();
    case TEVLightXmlQueryType::kNumber:
      return TEVLightXmlQueryDetail::FormatNumber(m_result->number);
    case TEVLightXmlQueryType::kString:
      return m_result->text;
    case TEVLightXmlQueryType::kBoolean:
      return m_result->boolean ? "true" : "false";
  }
  return std::string();
}

double TEVLightXmlQueryResult::Number() const {
  if (!m_result)
    return std::numeric_limits<double>::quiet_NaN();
  switch (m_type) {
    case TEVLightXmlQueryType::kNumber:
      return m_result->number;
    case TEVLightXmlQueryType::kBoolean:
      return m_result->boolean ? 1 : 0;
    default:
      // Node-sets and strings go through their text; an empty set gives the empty text and so NaN.
      return TEVLightXmlQueryDetail::ParseNumber(String());
  }
}

bool TEVLightXmlQueryResult::Boolean() const {
  if (!m_result)
    return false;
  switch (m_type) {
    case TEVLightXmlQueryType::kNodeSet:
      return Size() > 0;
    case TEVLightXmlQueryType::kNumber:
      return m_result->number != 0 && !std::isnan(m_result->number);
    case TEVLightXmlQueryType::kString:
      return !m_result->text.empty();
    case TEVLightXmlQueryType::kBoolean:
      return m_result->boolean;
  }
  return false;
}

TEVLightXmlQuery::TEVLightXmlQuery(std::string_view expression, const Namespaces& namespaces) {
  auto program = std::make_shared<TEVLightXmlQueryDetail::Program>();
  std::string reason;
  // On failure m_program stays null and the message waits there; Run hands it out instead of
  // evaluating.
  if (!TEVLightXmlQueryDetail::Program::Compile(expression, namespaces, *program, m_errorOffset,
                                                reason)) {
    m_message = "offset " + std::to_string(m_errorOffset) + ": " + reason;
    return;
  }
  // Rewrites the steps in place, so it has to be done before the program is stored: from then on
  // evaluations share it and only read it.
  TEVLightXmlQueryDetail::Shorten(*program);
  m_program = std::move(program);
}

void TEVLightXmlQuery::Bind(Variable variable) {
  for (Variable& v : m_variables) {
    // A name is bound at most once: a second binding replaces the first, so PushVariable finds a
    // single match.
    if (v.name == variable.name) {
      v = std::move(variable);
      return;
    }
  }
  m_variables.push_back(std::move(variable));
}

void TEVLightXmlQuery::SetVariable(std::string_view name, double value) {
  Bind(Variable{std::string(name), TEVLightXmlQueryType::kNumber, value, std::string()});
}
void TEVLightXmlQuery::SetVariable(std::string_view name, std::string_view value) {
  Bind(Variable{std::string(name), TEVLightXmlQueryType::kString, 0, std::string(value)});
}
void TEVLightXmlQuery::SetVariable(std::string_view name, bool value) {
  // The flag travels in the number field, and Run turns it back with a test against 0.
  Bind(Variable{std::string(name), TEVLightXmlQueryType::kBoolean, value ? 1.0 : 0.0,
                std::string()});
}

TEVLightXmlQueryResult TEVLightXmlQuery::Run(std::shared_ptr<Result> result, int context) const {
  using namespace TEVLightXmlQueryDetail;
  TEVLightXmlQueryResult out;
  if (!m_program) {
    out.m_message = m_message.empty() ? "no expression" : m_message;
    return out;
  }
  // Must outlive the evaluator below, which keeps a reference to it.
  std::vector<std::pair<std::string, Value>> variables;
  for (const Variable& v : m_variables) {
    Value value = v.type == TEVLightXmlQueryType::kNumber   ? NumberValue(v.number)
                  : v.type == TEVLightXmlQueryType::kString ? StringValue(v.text)
                                                            : BooleanValue(v.number != 0);
    variables.emplace_back(v.name, std::move(value));
  }
  Evaluator evaluator(*m_program, variables, *result);
  Value value;
  // Code 0 is the expression itself. At the top the context counts as the first node of one, so
  // position() and last() both give 1.
  if (!evaluator.Run(0, context, 1, 1, 0, value)) {
    out.m_message = evaluator.Error();
    return out;
  }
  out.m_type = value.type;
  result->type = value.type;
  result->number = value.number;
  result->boolean = value.boolean;
  result->text = std::move(value.text);
  if (value.type == TEVLightXmlQueryType::kNodeSet) {
    // The set may still be unordered after the last step. Sorting needs the arena as the evaluator
    // left it, so it comes before HoldSelected.
    evaluator.Normalize(value);
    result->selected = std::move(value.nodes);
    HoldSelected(*result);
  } else {
    // A number, string or boolean needs no nodes later, so the arena's memory is given back at
    // once.
    result->nodes.clear();
    result->nodes.shrink_to_fit();
  }
  out.m_result = std::move(result);
  return out;
}

namespace {

std::shared_ptr<Result> NewResult() {
  auto result = std::make_shared<Result>();
  TEVLightXmlQueryDetail::Node root{};
  root.parent = -1;
  root.kind = TEVLightXmlQueryNodeKind::kRoot;
  // The root knows its namespace, namely none. DefaultNs climbs until it meets a known answer, so
  // without this it would go on to the parent -1.
  root.nsKnown = true;
  result->nodes.push_back(root);
  return result;
}

int32_t AddNode(Result& result, int32_t parent, const TEVLightXmlElementItf& element,
                void* position, int64_t ordinal) {
  using namespace TEVLightXmlQueryDetail;
  bool skip;
  // Read before the push_back below, which may move the arena and leave this reference dangling.
  const Node& p = result.nodes[static_cast<std::size_t>(parent)];
  Node node{};
  node.parent = parent;
  node.kind = KindOfEntry(element, skip);
  node.depth = p.depth + 1;
  node.ordinal = ordinal;
  node.element = &element;
  node.position = position;
  node.defaultNs = nullptr;
  node.nsKnown = node.kind != Kind::kElement;
  result.nodes.push_back(node);
  return static_cast<int32_t>(result.nodes.size() - 1);
}

}  // namespace

TEVLightXmlQueryResult TEVLightXmlQuery::Evaluate(const TEVLightXmlDocument& document) const {
  std::shared_ptr<Result> result = NewResult();
  const TEVLightXmlDocumentInfo& info = document.Info();
  result->rootChildren = info.prolog;
  // Prolog, element and epilog go in as one list in document order; their index there becomes
  // their ordinal under the root.
  if (!document.IsEmpty())
    result->rootChildren.push_back(document.Element());
  result->rootChildren.insert(result->rootChildren.end(), info.epilog.begin(), info.epilog.end());
  result->start = TEVLightXmlPlace(document);
  // The context is id 0, the root. rootElement stays null, so an empty document simply has a root
  // without children.
  return Run(std::move(result), 0);
}

TEVLightXmlQueryResult TEVLightXmlQuery::Evaluate(const TEVLightXmlNode& node) const {
  return Evaluate(TEVLightXmlPlace(node));
}

TEVLightXmlQueryResult TEVLightXmlQuery::Evaluate(const TEVLightXmlPlace& place) const {
  std::shared_ptr<Result> result = NewResult();
  std::vector<std::pair<const TEVLightXmlElementItf*, void*>> chain;
  if (!place || !Result::Chain(place, chain)) {
    TEVLightXmlQueryResult out;
    out.m_message = place ? "the place's way is stale" : "no context node";
    return out;
  }
  // The arena points at handles that live as long as the result: its own for the start, the
  // list entries' below it.
  const TEVLightXmlElementItf* top = chain[0].first;
  if (const TEVLightXmlElement* library = TEVLightXmlDetail::AsLibraryElement(*top)) {
    // The handle is copied into the result and the arena points at that copy, so the caller's own
    // handle may go away.
    result->rootHandle = *library;
    top = &result->rootHandle;
    result->held.push_back(*library);
  }
  result->rootElement = top;
  result->start = TEVLightXmlPlace(TEVLightXmlNode::Of(const_cast<TEVLightXmlElementItf&>(*top)));
  // Ordinal 0 and no position, the same as ForEachChild gives to a lone root element; otherwise
  // Compare would take the two nodes for different ones.
  int32_t id = AddNode(*result, 0, *top, nullptr, 0);
  // The way is walked again through the lists instead of trusting the chain's elements, because
  // the arena needs the ordinal of each entry and the address of the element in the list.
  const TEVLightXmlElementItf* parent = top;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    // The entry's place in its list, as the evaluator numbers children.
    int64_t ordinal = 1;
    const TEVLightXmlElementItf* entry = nullptr;
    for (void* position = parent->GetChildren(); position != nullptr && entry == nullptr;
         ++ordinal) {
      void* here = position;
      const TEVLightXmlElementItf& child = parent->GetChild(position);
      // The entry is recognised by its position. here was taken before GetChild moved position on.
      if (here == chain[i].second)
        entry = &child;
    }
    // The parent's list no longer holds that entry, so the place cannot be reached and the query
    // is not run.
    if (entry == nullptr) {
      TEVLightXmlQueryResult out;
      out.m_message = "the place's way is stale";
      return out;
    }
    // The loop's ++ordinal has also run after the hit, hence the - 1: for the second entry ordinal
    // stands at 3, and the node gets 2.
    id = AddNode(*result, id, *entry, chain[i].second, ordinal - 1);
    parent = entry;
  }
  // The context is the last node added, the place's own; its ancestors are in the arena as well,
  // so the parent and ancestor axes work from it.
  return Run(std::move(result), id);
}
