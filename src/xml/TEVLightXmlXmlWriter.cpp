/*
 * Turns a tree of elements, with an optional declaration, prolog and epilog, into XML text on an
 * output stream. WriteDocument picks a target for the encoding and gives it to a tree walk, whose
 * policy is called back on entering a node and on leaving an element that stayed open. The policy
 * checks placement, names and characters as it goes and collects UTF-8 in one fixed buffer, which
 * goes to the target's stream to be passed on or converted. Its calls must come in the order
 * Begin, WriteDeclaration, WriteTop for each top node, End. The first failure is kept in the
 * policy and stops the writing, so a refusal can leave part of the document on the stream.
 */
#include "xml/TEVLightXmlXmlWriter.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlWriter.h"
#include "writer/TEVLightXmlEscape.h"
#include "writer/TEVLightXmlOutputBuffer.h"
#include "writer/TEVLightXmlTreeWalk.h"
#include "xml/TEVLightXmlNameChars.h"
#include "xml/TEVLightXmlTranscode.h"

using namespace TEVLightXmlInternal;

namespace {

using Status = TEVLightXmlWriteStatus;
using Step = TEVLightXmlWalkStep;

// --- XML characters and names ---------------------------------------------------------------

bool IsXmlChar(char32_t c) {
  if (c < 0x20)
    return c == 0x9 || c == 0xA || c == 0xD;
  // The gaps are the surrogates D800 to DFFF and the two noncharacters FFFE and FFFF, which XML
  // 1.0 leaves out.
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character at units[i], a surrogate pair joined (i then moves to its second unit). A lone
// surrogate comes back as itself, which IsXmlChar refuses.
char32_t CharAt(const UCChar* units, int& i, int n) {
  char32_t c = units[i];
  if (IsHighSurrogate(c) && i + 1 < n && IsLowSurrogate(units[i + 1])) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
    ++i;
  }
  return c;
}

// Whether name is an XML name by the rules of every edition, so that every reader takes it; if
// not, offending is the first character that cannot stand where it is.
bool IsXmlName(const TEVUnicodeString& name, char32_t& offending) {
  const UCChar* units = name.ConvertToUCChar();
  const int n = name.GetLengthInChar();
  for (int i = 0; i < n; ++i) {
    // Taken before CharAt, which moves i to 1 when the name starts with a surrogate pair.
    const bool first = i == 0;
    char32_t c = CharAt(units, i, n);
    if (!(first ? TEVLightXmlIsNameStartChar(c) : TEVLightXmlIsNameChar(c))) {
      offending = c;
      return false;
    }
  }
  // An empty name is refused without setting offending, so a caller that reports the character has
  // to rule out the empty name first, as WriteName does.
  return n > 0;
}

bool IsWhiteSpace(const TEVUnicodeString& text) {
  const UCChar* units = text.ConvertToUCChar();
  const int n = text.GetLengthInChar();
  for (int i = 0; i < n; ++i) {
    UCChar u = units[i];
    if (u != ' ' && u != '\t' && u != '\n' && u != '\r')
      return false;
  }
  return true;
}

bool Equals(const TEVUnicodeString& text, const char* ascii) {
  const int n = text.GetLengthInChar();
  // Equal lengths are settled first, so the loop below cannot run past the end of either string.
  if (strlen(ascii) != static_cast<size_t>(n))
    return false;
  const UCChar* units = text.ConvertToUCChar();
  for (int i = 0; i < n; ++i) {
    if (units[i] != static_cast<unsigned char>(ascii[i]))
      return false;
  }
  return true;
}

// Whether units holds the two ASCII units ab in a row.
bool Holds(const TEVUnicodeString& text, UCChar a, UCChar b) {
  const UCChar* units = text.ConvertToUCChar();
  const int n = text.GetLengthInChar();
  // Stops one short of the end because it reads a pair; an empty or one-unit text holds none.
  for (int i = 0; i + 1 < n; ++i) {
    if (units[i] == a && units[i + 1] == b)
      return true;
  }
  return false;
}

// An empty name counts as an element here. As the root or inside an element it is then refused by
// WriteName as kEmptyName.
TEVLightXmlNodeKind KindOf(const TEVUnicodeString& name) {
  // Only a name that starts with '#' can be reserved.
  if (name.GetLengthInChar() == 0 || name.ConvertToUCChar()[0] != u'#')
    return TEVLightXmlNodeKind::kElement;
  return TEVLightXmlKindOf(name);
}

std::string CharName(char32_t c) {
  // Four hex digits at least, more when needed: U+000B, U+1F600. Even eight digits with the prefix
  // and the terminator take 11 bytes.
  char text[16];
  snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// --- Targets -------------------------------------------------------------------------------

class TEVLightXmlUtf8Target : public TEVLightXmlXmlTarget {
 public:
  explicit TEVLightXmlUtf8Target(TEVLightXmlOutputStream& stream) : m_stream(stream) {}
  const char* EncodingName() const override { return "UTF-8"; }
  bool CanEncode(char32_t) override { return true; }
  TEVLightXmlOutputStream& Stream() override { return m_stream; }

 private:
  // Held by reference, so the stream must outlive the target.
  TEVLightXmlOutputStream& m_stream;
};

// An empty name stands for UTF-8. TEVLightXmlMakeXmlTarget uses this to choose the target and the
// policy to decide whether to ask CanEncode, so both go by one rule.
bool IsUtf8Name(const std::string& name) {
  return name.empty() || TEVLightXmlCanonicalEncodingName(name) == "UTF-8";
}

// Another encoding: the UTF-8 converted on its way to the stream.
class TEVLightXmlEncodingTarget : public TEVLightXmlXmlTarget, TEVLightXmlOutputStream {
 public:
  explicit TEVLightXmlEncodingTarget(TEVLightXmlOutputStream& stream) : m_stream(stream) {}

  // Chooses the encoding and does not touch the stream, which the private Open() below opens
  // later. It has to succeed before the target is used; TEVLightXmlMakeXmlTarget drops the target
  // otherwise.
  bool Open(const std::string& name) { return m_encoder.Open(name).Ok(); }

  const char* EncodingName() const override { return m_encoder.Name().c_str(); }
  bool CanEncode(char32_t c) override { return m_encoder.CanEncode(c); }
  // The object is its own stream: the policy's buffers arrive in Write as UTF-8, and Pass sends
  // the converted bytes to m_stream. The stream base is private, so outside code gets at it
  // through this method.
  TEVLightXmlOutputStream& Stream() override { return *this; }

 private:
  int Open() override { return m_stream.Open(); }
  // Reports the UTF-8 bytes taken, not the converted bytes sent, which may be more or fewer. A
  // caller comparing the result with what it handed over would otherwise see a failure.
  int Write(unsigned char* buffer, int length) override {
    return Pass(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length), false) ? length
                                                                                           : 0;
  }
  int Close() override {
    // Tells the encoder that no more input follows; whatever it still gives has to reach the
    // stream before the stream closes.
    if (!Pass(nullptr, 0, true))
      return 0;
    return m_stream.Close();
  }

  bool Pass(const char* utf8, size_t size, bool atEnd) {
    m_converted.clear();
    if (!m_encoder.Encode(utf8, size, atEnd, &m_converted).Ok())
      return false;
    // The stream takes an int at a time.
    for (size_t at = 0; at < m_converted.size();) {
      // At most 1,048,576 bytes go in one call: 2,500,000 converted bytes leave as two full pieces
      // and one of 402,848. A short write by the stream counts as failure and is not retried.
      const int piece = static_cast<int>(std::min<size_t>(m_converted.size() - at, 1 << 20));
      if (m_stream.Write(reinterpret_cast<unsigned char*>(&m_converted[at]), piece) != piece)
        return false;
      at += static_cast<size_t>(piece);
    }
    return true;
  }

  TEVLightXmlOutputStream& m_stream;
  TEVLightXmlEncoder m_encoder;
  // A member and not a local of Pass, so that its memory can serve the next buffer too.
  std::string m_converted;
};

class TEVLightXmlStringStream : public TEVLightXmlOutputStream {
 public:
  // Open empties the string, so a write replaces what it held. With an unknown encoding the stream
  // is not opened and the string keeps its contents; after a later refusal it may hold the
  // beginning of a document.
  explicit TEVLightXmlStringStream(std::string& out) : m_out(out) {}
  int Open() override {
    m_out.clear();
    return 1;
  }
  int Write(unsigned char* buffer, int length) override {
    m_out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    return length;
  }
  int Close() override { return 1; }

 private:
  std::string& m_out;
};

// --- The policy ----------------------------------------------------------------------------

enum class Where { kRoot, kProlog, kEpilog };

// What each character of a run of text becomes.
enum class Context { kText, kAttribute, kVerbatim };

// The ASCII units that are not copied as they are: the controls (refused or escaped) and the
// escaped ones.
constexpr bool IsSpecial(char32_t c, Context context) {
  // Tab and line feed are flagged in text as well as in attributes; Escape then decides which of
  // them need a reference. In kVerbatim the carriage return stays flagged, because WriteChars
  // turns it into a line feed.
  if (c < 0x20)
    return context != Context::kVerbatim || (c != '\t' && c != '\n');
  switch (context) {
    case Context::kText:
      // '>' is escaped so that "]]>", which XML forbids in character data, cannot appear in the
      // text.
      return c == '<' || c == '&' || c == '>';
    case Context::kAttribute:
      // Values are written between double quotes, so a double quote inside must be escaped, while
      // a single quote and '>' may stand.
      return c == '<' || c == '&' || c == '"';
    default:
      return false;
  }
}

// IsSpecial's answers for the copy loop, by context: true for a unit that stays as it is.
struct PlainTable {
  // Indexed by the numeric value of Context, then by the unit, which must be below 0x80.
  bool plain[3][128];
};

constexpr PlainTable MakePlain() {
  PlainTable table{};
  // The bound and the cast rely on Context having three values numbered from 0; a fourth would
  // need a larger table as well.
  for (int context = 0; context < 3; ++context) {
    for (char32_t c = 0; c < 128; ++c)
      table.plain[context][c] = !IsSpecial(c, static_cast<Context>(context));
  }
  return table;
}

constexpr PlainTable kPlain = MakePlain();

// One policy serves one document: the buffer, the first failure and the count of doctypes carry
// over from one top node to the next, and nothing resets them.
class TEVLightXmlXmlPolicy {
 public:
  // The walk hands Enter the parent's State, null for a top node, along with the node's own to
  // fill. An element sets all four fields before it returns kOpen, since its children will read
  // them.
  struct State {
    bool preserve;   // under xml:space="preserve"
    bool mixed;      // holds text other than white space, or is inside such an element
    bool formatted;  // its children go on lines of their own
    bool wroteNode;  // a child was written (on a line of its own when formatted)
  };

  // The target must already have its encoding, because its name is read here. Tabs mean one
  // character per level, and a zero or negative indent turns formatting off.
  TEVLightXmlXmlPolicy(TEVLightXmlXmlTarget& target, const TEVLightXmlWriteOptions& options)
      : m_target(target),
        m_stream(target.Stream()),
        m_utf8(IsUtf8Name(target.EncodingName())),
        m_encodeNames(options.encodeNames),
        m_indent(options.indentWithTab ? 1 : (options.indent > 0 ? options.indent : 0)),
        m_indentUnit(options.indentWithTab ? '\t' : ' ') {}

  // --- The walk's calls

  Step Enter(const TEVLightXmlNode& node, State* parent, State& state, void*& children) {
    Step step = EnterNode(node, parent, state, children);
    // The name it points to may be gone after this return. A failure found later, in Leave or by
    // the walk, then finds null and copies no name.
    m_entering = nullptr;
    return step;
  }

  // Takes back the increment of EnterElement before anything is written, so that the end tag lines
  // up with its start tag.
  int Leave(const TEVUnicodeString& name, State& state) {
    --m_depth;
    // Without a written child there is no line to end: a formatted element whose children were all
    // white space becomes <a></a>.
    if (state.formatted && state.wroteNode && !NewLine(m_depth))
      return 0;
    return Put('<') && Put('/') && WriteName(name, "the element's name") && Put('>');
  }

  // --- The document's parts

  int Begin() {
    if (m_stream.Open() == 0)
      return Refuse(Status::kStreamFailed, "the stream did not open");
    return 1;
  }

  int WriteDeclaration(const TEVLightXmlDeclaration* declaration) {
    std::string text = "<?xml version=\"";
    // Kept only as "1." followed by digits, so "1.1" stays while "2.0", "1." and "1.x" become 1.0.
    // This also keeps quotes and markup out of the declaration.
    const bool versionKept =
        declaration != nullptr && declaration->version.size() >= 3 &&
        declaration->version.compare(0, 2, "1.") == 0 &&
        declaration->version.find_first_not_of("0123456789", 2) == std::string::npos;
    text += versionKept ? declaration->version : std::string("1.0");
    text += "\" encoding=\"";
    // Asked of the target, which does the encoding, so that the declaration names the encoding of
    // the bytes that follow.
    text += m_target.EncodingName();
    text += '"';
    // A negative standalone means that nothing was said about it, and the attribute is left out.
    if (declaration != nullptr && declaration->standalone >= 0)
      text += declaration->standalone ? " standalone=\"yes\"" : " standalone=\"no\"";
    text += "?>\n";
    return PutAscii(text.data(), text.size());
  }

  // Writes one node of the prolog or epilog, or the root, with walk, which holds this policy.
  template <class Walk>
  int WriteTop(Walk& walk, const TEVLightXmlElementItf& node, Where where, int index) {
    m_where = where;
    m_depth = 0;
    // Each top node ends its own line, the root element too, even when formatting is off.
    if (walk.Write(node))
      return Put('\n');
    // The walk finds a cycle itself, so the policy may have no failure recorded yet. If it has
    // one, Fail keeps that one.
    if (walk.CycleFound())
      Fail(Status::kCycle, "an element inside itself");
    // A stream failure is no fault of the node that happened to be written, so no place is
    // reported.
    if (m_status == Status::kStreamFailed) {
      m_whereText.clear();
    } else if (where != Where::kRoot) {
      m_whereText = std::string(" in node ") + std::to_string(index + 1) + " of the " +
                    (where == Where::kProlog ? "prolog" : "epilog");
    } else {
      m_whereText = " at ";
      walk.DescribePath(walk.CycleFound() ? nullptr : &m_failedName,
                        [this](const TEVUnicodeString& name, int i, int count) {
                          m_whereText += '/';
                          m_whereText += name.ToUtf8();
                          // An index appears only where the walk counts more than one, as in " at
                          // /list/item[3]"; a single head in the list stays /list/head.
                          if (count > 1) {
                            m_whereText += '[';
                            m_whereText += std::to_string(i);
                            m_whereText += ']';
                          }
                        });
    }
    return 0;
  }

  int End() {
    // The last partly filled buffer has to go out before Close. A failure in either step is
    // recorded for Result, not just returned.
    if (m_fill > 0 && !FlushBuffer(m_bytes, m_fill, m_stream))
      return Refuse(Status::kStreamFailed, "the stream did not take every byte");
    if (m_stream.Close() == 0)
      return Refuse(Status::kStreamFailed, "the stream did not close");
    return 1;
  }

  TEVLightXmlWriteResult Result() const {
    TEVLightXmlWriteResult result;
    result.status = m_status;
    if (m_status != Status::kOk)
      result.message = m_reason + m_whereText;
    return result;
  }

 private:
  // The order of the checks matters: data before the name is read, placement before any byte is
  // written, and the line break of a formatted parent before the node itself. Elements stay open
  // for their children; the other kinds are written whole and closed here.
  Step EnterNode(const TEVLightXmlNode& node, State* parent, State& state, void*& children) {
    if (!node.HasData())
      return Fail(Status::kEmptyName, "an element without data");
    const TEVUnicodeString& name = node.Name();
    // Set before the first check that can refuse the node by name, because Fail copies the name
    // from here for the path in the message.
    m_entering = &name;
    const TEVLightXmlNodeKind kind = KindOf(name);
    if (!Placed(kind, parent))
      return Step::kFailed;
    if (parent != nullptr) {
      // This returns before wroteNode is set, so skipped white space does not by itself put the
      // end tag on a new line.
      if (parent->formatted && kind == TEVLightXmlNodeKind::kText && IsWhiteSpace(node.Value()))
        return Step::kClosed;  // the indentation stands for it
      if (parent->formatted && !NewLine(m_depth))
        return Step::kFailed;
      parent->wroteNode = true;
    }
    if (kind == TEVLightXmlNodeKind::kElement)
      return EnterElement(node, parent, state, children);
    if (node.Children() != nullptr)
      return Fail(Status::kNodeNotXml, std::string("a ") + name.ToUtf8() + " node with children");
    if (kind == TEVLightXmlNodeKind::kPi)
      return WritePi(node) ? Step::kClosed : Step::kFailed;
    // The callback returns 0 at the first attribute it is given, which makes Attributes report
    // failure; success therefore means there are none. PIs have left above, since their target is
    // an attribute.
    if (!node.Attributes([](const TEVUnicodeString&, const TEVUnicodeString&) { return 0; }))
      return Fail(Status::kNodeNotXml, std::string("a ") + name.ToUtf8() + " node with attributes");
    const TEVUnicodeString& value = node.Value();
    int written = 0;
    switch (kind) {
      case TEVLightXmlNodeKind::kText:
        written = WriteChars(value, Context::kText, "the text");
        break;
      case TEVLightXmlNodeKind::kComment:
        written = WriteComment(value);
        break;
      case TEVLightXmlNodeKind::kRef:
        written = WriteRef(value);
        break;
      // Elements and PIs have returned by now, which leaves the #doctype.
      default:
        written = WriteDoctype(value);
        break;
    }
    return written ? Step::kClosed : Step::kFailed;
  }

  // --- Refusals

  Step Fail(Status status, std::string reason) {
    // Only the first failure is recorded. Those reported while the calls unwind are usually its
    // consequences and would hide the cause.
    if (m_status == Status::kOk) {
      m_status = status;
      m_reason = std::move(reason);
      // The walk's copy of another implementation's name goes when Enter returns.
      if (m_entering != nullptr)
        m_failedName = *m_entering;
    }
    return Step::kFailed;
  }

  // Fail for the methods that return 1 or 0, so that they can refuse in one statement and be
  // chained with &&.
  int Refuse(Status status, std::string reason) {
    Fail(status, std::move(reason));
    return 0;
  }

  // Whether a node of this kind may stand here: the reserved nodes only inside the root element
  // or where the prolog and epilog allow them.
  bool Placed(TEVLightXmlNodeKind kind, const State* parent) {
    using Kind = TEVLightXmlNodeKind;
    const char* refusal = nullptr;
    // A null parent means a top node, and then m_where, set by WriteTop, tells which part of the
    // document it belongs to.
    if (parent != nullptr) {
      if (kind == Kind::kDoctype)
        refusal = "a #doctype node inside an element";
    } else if (m_where == Where::kRoot) {
      if (kind != Kind::kElement)
        refusal = "a reserved node as the root element";
    } else if (kind == Kind::kDoctype) {
      // The test for a second one also counts: the first #doctype sees 0 and passes, the next sees
      // 1. An epilog #doctype is refused before it is counted.
      if (m_where == Where::kEpilog)
        refusal = "a #doctype node after the root element";
      else if (m_doctypes++ > 0)
        refusal = "a second #doctype node";
    } else if (kind != Kind::kComment && kind != Kind::kPi) {
      refusal = "a node other than a comment, PI or #doctype outside the root element";
    }
    if (refusal == nullptr)
      return true;
    Fail(Status::kMisplacedNode, refusal);
    return false;
  }

  // --- Elements

  Step EnterElement(const TEVLightXmlNode& node, State* parent, State& state, void*& children) {
    // Inherited first, then changed by the element's own xml:space in the attribute callback. A
    // value other than "preserve" or "default" leaves the inherited setting.
    state.preserve = parent != nullptr && parent->preserve;
    if (!Put('<') || !WriteName(node.Name(), "the element's name"))
      return Step::kFailed;
    auto attribute = [&](const TEVUnicodeString& name, const TEVUnicodeString& value) {
      if (!Put(' ') || !WriteName(name, "an attribute's name") || !Put('=') || !Put('"'))
        return 0;
      if (!WriteChars(value, Context::kAttribute, "the value")) {
        // Puts the name in front of the reason just recorded, giving for example: attribute "id":
        // the value holds U+0001, which XML cannot carry. A stream failure has nothing to do with
        // the attribute and stays as it is.
        if (m_status != Status::kStreamFailed)
          m_reason = "attribute \"" + name.ToUtf8() + "\": " + m_reason;
        return 0;
      }
      if (!Put('"'))
        return 0;
      if (Equals(name, "xml:space")) {
        if (Equals(value, "preserve"))
          state.preserve = true;
        else if (Equals(value, "default"))
          state.preserve = false;
      }
      // Collected while writing and checked afterwards, so a repeated attribute is refused when
      // the start tag is already partly out.
      if (!node.IsOwn())
        m_attributeNames.push_back(name);
      return 1;
    };
    m_attributeNames.clear();
    if (!node.Attributes(attribute))
      return Step::kFailed;
    // A record's names are unique; another implementation may give one twice.
    if (!node.IsOwn()) {
      if (const TEVUnicodeString* twice = Repeated(m_attributeNames))
        return Fail(Status::kDuplicateAttribute,
                    "the attribute \"" + twice->ToUtf8() + "\" given twice");
    }
    children = node.Children();
    const TEVUnicodeString& value = node.Value();
    // Null children and an empty value give the short form <a/>. The element then never opens, so
    // the depth is left alone and no end tag is due.
    if (value.GetLengthInChar() == 0 && children == nullptr)
      return Put('/') && Put('>') ? Step::kClosed : Step::kFailed;
    // Mixed content stays as it is, down to its deepest element.
    state.mixed = m_indent > 0 &&
                  ((parent != nullptr && parent->mixed) || !IsWhiteSpace(value) || !NoText(node));
    // Line breaks are added only where they change no content: not under preserved space, not in
    // mixed content, and not without children.
    state.formatted = m_indent > 0 && !state.preserve && !state.mixed && children != nullptr;
    state.wroteNode = false;
    if (!Put('>'))
      return Step::kFailed;
    // In a formatted element the value is known to be white space, and the new line breaks take
    // its place.
    if (!state.formatted && !WriteChars(value, Context::kText, "the text"))
      return Step::kFailed;
    // The children of the root thus start at depth 1. Leave takes the step back, so each kOpen
    // needs its Leave.
    ++m_depth;
    return Step::kOpen;
  }

  // A name that names holds more than once, or null.
  static const TEVUnicodeString* Repeated(std::vector<TEVUnicodeString>& names) {
    // Sorting by UTF-16 units brings equal names together, so comparing neighbours finds a repeat
    // without testing each pair. The pointer returned leads into names and holds until the vector
    // changes.
    auto less = [](const TEVUnicodeString& a, const TEVUnicodeString& b) {
      return std::lexicographical_compare(
          a.ConvertToUCChar(), a.ConvertToUCChar() + a.GetLengthInChar(), b.ConvertToUCChar(),
          b.ConvertToUCChar() + b.GetLengthInChar());
    };
    std::sort(names.begin(), names.end(), less);
    for (size_t i = 1; i < names.size(); ++i) {
      if (names[i] == names[i - 1])
        return &names[i];
    }
    return nullptr;
  }

  // Whether the element's children hold no text but white space: mixed content is left as it is.
  static bool NoText(const TEVLightXmlNode& node) {
    return node.EachChild([](const auto& child) {
      if (!child.HasData())
        return 1;
      TEVLightXmlNodeKind kind = KindOf(child.Name());
      // A reference stands for text of unknown content, so it makes the element mixed. Comments,
      // PIs and child elements do not.
      if (kind == TEVLightXmlNodeKind::kRef)
        return 0;
      return kind != TEVLightXmlNodeKind::kText || IsWhiteSpace(child.Value()) ? 1 : 0;
    }) != 0;
  }

  int WriteName(const TEVUnicodeString& name, const char* what) {
    // Checked ahead of both ways of writing a name; it also means that offending is set whenever
    // IsXmlName fails below.
    if (name.GetLengthInChar() == 0)
      return Refuse(Status::kEmptyName, std::string(what) + " is empty");
    // Encoded names skip the XML name check, and a failure of WriteEncodedName is reported as a
    // stream failure.
    if (m_encodeNames) {
      if (!WriteEncodedName(m_bytes, m_fill, kOutputBufferCapacity, name, m_stream))
        return StreamFailed();
      return 1;
    }
    char32_t offending = 0;
    if (!IsXmlName(name, offending)) {
      Fail(Status::kNameNotXml, std::string(what) + " \"" + name.ToUtf8() +
                                    "\" is not an XML name (" + CharName(offending) + ")");
      return 0;
    }
    // A character reference is not recognised inside a name, so a character that the encoding
    // lacks is refused and not replaced.
    return WriteChars(name, Context::kVerbatim, what);
  }

  // --- Other nodes

  int WriteComment(const TEVUnicodeString& value) {
    const int n = value.GetLengthInChar();
    // XML allows no "--" within a comment, and a final '-' would run into the closing mark as
    // "--->".
    if (Holds(value, '-', '-') || (n > 0 && value.ConvertToUCChar()[n - 1] == u'-'))
      return Refuse(Status::kNodeNotXml, "a comment holding \"--\" or ending in '-'");
    return PutAscii("<!--", 4) && WriteChars(value, Context::kVerbatim, "a comment") &&
           PutAscii("-->", 3);
  }

  int WritePi(const TEVLightXmlNode& node) {
    const TEVUnicodeString* target = nullptr;
    int others = 0;
    node.Attributes([&](const TEVUnicodeString& name, const TEVUnicodeString& value) {
      if (Equals(name, kTEVLightXmlPiTarget))
        target = &value;
      else
        ++others;
      // Goes on after the target is found, so that surplus attributes are counted and refused.
      return 1;
    });
    if (target == nullptr || others > 0)
      return Refuse(Status::kNodeNotXml, "a #pi node without a target or with other attributes");
    char32_t offending = 0;
    if (!IsXmlName(*target, offending))
      return Refuse(Status::kNodeNotXml,
                    "a PI target \"" + target->ToUtf8() + "\" that is not an XML name");
    std::string lower = target->ToUtf8();
    // XML reserves this target in any mix of cases, so "XML" and "Xml" are refused too. The whole
    // name is compared: "xml-stylesheet" passes.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "xml")
      return Refuse(Status::kNodeNotXml, "a PI target \"" + target->ToUtf8() + "\"");
    const TEVUnicodeString& value = node.Value();
    if (Holds(value, '?', '>'))
      return Refuse(Status::kNodeNotXml, "a PI holding \"?>\"");
    if (!PutAscii("<?", 2) || !WriteChars(*target, Context::kVerbatim, "a PI target"))
      return 0;
    // The space separates target and data, so it is left out when there is no data: <?page?>, but
    // <?page break?>.
    if (value.GetLengthInChar() > 0 &&
        (!Put(' ') || !WriteChars(value, Context::kVerbatim, "a PI")))
      return 0;
    return PutAscii("?>", 2);
  }

  int WriteRef(const TEVUnicodeString& value) {
    char32_t offending = 0;
    // The value is the bare entity name, without '&' and ';'. Numeric references such as "#65" are
    // no names and are refused.
    if (!IsXmlName(value, offending))
      return Refuse(Status::kNodeNotXml,
                    "a #ref \"" + value.ToUtf8() + "\" that is not an XML name");
    return Put('&') && WriteChars(value, Context::kVerbatim, "a #ref") && Put(';');
  }

  int WriteDoctype(const TEVUnicodeString& value) {
    static constexpr char kOpen[] = "<!DOCTYPE";
    const int n = value.GetLengthInChar();
    const UCChar* units = value.ConvertToUCChar();
    // "<!DOCTYPE" has nine characters; asking for more than nine units keeps the comparison below
    // within the string.
    bool shaped = n > 9 && units[n - 1] == u'>';
    for (int i = 0; shaped && i < 9; ++i) shaped = units[i] == static_cast<UCChar>(kOpen[i]);
    if (!shaped)
      return Refuse(Status::kNodeNotXml, "a #doctype that is not \"<!DOCTYPE ...>\"");
    return WriteChars(value, Context::kVerbatim, "the #doctype");
  }

  // --- Characters

  // Writes the characters of text: in Context::kText and kAttribute with their escapes and a
  // character reference for a character the encoding cannot hold; in kVerbatim as they are,
  // such a character refused, and each carriage return (with a line feed after it or not) as
  // one line feed, which no reader could tell from it there.
  int WriteChars(const TEVUnicodeString& text, Context context, const char* what) {
    const UCChar* units = text.ConvertToUCChar();
    const int n = text.GetLengthInChar();
    for (int i = 0; i < n; ++i) {
      // A run of ASCII that stays as it is, while it fits.
      const bool* plain = kPlain.plain[static_cast<int>(context)];
      // The run may not go beyond the free part of the buffer: at i = 5 with 20 bytes free it
      // stops at 25 or at the end of the text, whichever is nearer.
      const int end = std::min(n, i + (kOutputBufferCapacity - m_fill));
      unsigned char* to = m_bytes + m_fill - i;
      int from = i;
      // The test against 0x80 must come first, as the table has just 128 entries per context.
      while (i < end && units[i] < 0x80 && plain[units[i]]) {
        to[i] = static_cast<unsigned char>(units[i]);
        ++i;
      }
      m_fill += i - from;
      if (i == n)
        break;
      char32_t c = units[i];
      if (c < 0x80) {
        // A plain unit gets here because the buffer was full, not because of what it is. Put makes
        // room, and the fast copy resumes with the next unit.
        if (!IsSpecial(c, context)) {
          if (!Put(static_cast<unsigned char>(c)))
            return 0;
          continue;
        }
        if (!IsXmlChar(c))
          return RefuseChar(c, what);
        // The carriage return is the one character left here: the other controls were refused
        // above, and nothing else is special in this context. Before a line feed it is dropped,
        // and the next turn writes the line feed, so "\r\n" gives one line end.
        if (context == Context::kVerbatim) {
          // A reader turns every line end into a line feed: written as it will be read.
          if ((i + 1 < n && units[i + 1] == u'\n') || Put('\n'))
            continue;
          return 0;
        }
        // Null means that the character stands as it is, which happens for tab and line feed in
        // text.
        const char* escape = Escape(c, context);
        if (!(escape != nullptr ? PutAscii(escape, strlen(escape))
                                : Put(static_cast<unsigned char>(c)))) {
          return 0;
        }
        continue;
      }
      // Moves i to the second half of a pair, and the loop's own ++i then steps past it.
      c = CharAt(units, i, n);
      if (!IsXmlChar(c))
        return RefuseChar(c, what);
      if (!m_utf8 && !m_target.CanEncode(c)) {
        // References are not expanded in names, comments and PIs; one written there would be read
        // as plain characters or break the syntax.
        if (context == Context::kVerbatim) {
          Fail(Status::kNotEncodable, std::string(what) + " holds " + CharName(c) + ", which " +
                                          m_target.EncodingName() + " cannot hold");
          return 0;
        }
        // U+20AC becomes "&#x20AC;". The longest, "&#x10FFFF;", needs 11 bytes with its
        // terminator.
        char reference[16];
        int length = snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(c));
        if (!PutAscii(reference, static_cast<size_t>(length)))
          return 0;
        continue;
      }
      if (!PutUtf8(c))
        return 0;
    }
    return 1;
  }

  int RefuseChar(char32_t c, const char* what) {
    Fail(Status::kCharacterNotXml,
         std::string(what) + " holds " +
             (IsHighSurrogate(c) || IsLowSurrogate(c) ? "a lone surrogate " : "") + CharName(c) +
             ", which XML cannot carry");
    return 0;
  }

  // Carriage returns need a reference because a reader turns a literal one into a line feed. In
  // attribute values a reader also turns literal tabs and line feeds into spaces, so there they
  // get references as well.
  static const char* Escape(char32_t c, Context context) {
    switch (c) {
      case '<':
        return "&lt;";
      case '>':
        return "&gt;";
      case '&':
        return "&amp;";
      case '"':
        return "&quot;";
      case '\r':
        return "&#xD;";
      case '\t':
        return context == Context::kAttribute ? "&#x9;" : nullptr;
      case '\n':
        return context == Context::kAttribute ? "&#xA;" : nullptr;
      default:
        return nullptr;
    }
  }

  // --- Bytes

  int StreamFailed() {
    Fail(Status::kStreamFailed, "the stream did not take every byte");
    return 0;
  }

  int Put(unsigned char b) {
    if (!PutByte(m_bytes, m_fill, kOutputBufferCapacity, b, m_stream))
      return StreamFailed();
    return 1;
  }

  int PutAscii(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      if (!Put(static_cast<unsigned char>(text[i])))
        return 0;
    }
    return 1;
  }

  // One whole sequence in one buffer, so that a converter never sees half a character.
  int PutUtf8(char32_t c) {
    // U+20AC takes the three-byte branch and becomes E2 82 AC. The caller has already refused
    // surrogates and values above 10FFFF, so four bytes are enough.
    unsigned char sequence[4];
    int k;
    if (c < 0x80) {
      sequence[0] = static_cast<unsigned char>(c);
      k = 1;
    } else if (c < 0x800) {
      sequence[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
      sequence[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      k = 2;
    } else if (c < 0x10000) {
      sequence[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      sequence[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      sequence[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      k = 3;
    } else {
      sequence[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      sequence[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      sequence[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      sequence[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      k = 4;
    }
    // With two bytes free and a sequence of three, the buffer is sent two bytes short of full, and
    // the sequence starts the next one.
    if (m_fill + k > kOutputBufferCapacity && !FlushBuffer(m_bytes, m_fill, m_stream))
      return StreamFailed();
    memcpy(m_bytes + m_fill, sequence, static_cast<size_t>(k));
    m_fill += k;
    return 1;
  }

  // Depth 2 with an indent of 4 gives a line feed and eight spaces; with tabs m_indent is 1, which
  // gives two tabs. Depth 0 adds nothing after the line feed.
  int NewLine(int depth) {
    if (!Put('\n'))
      return 0;
    for (int i = 0; i < depth * m_indent; ++i) {
      if (!Put(static_cast<unsigned char>(m_indentUnit)))
        return 0;
    }
    return 1;
  }

  TEVLightXmlXmlTarget& m_target;
  TEVLightXmlOutputStream& m_stream;
  const bool m_utf8;
  const bool m_encodeNames;
  // Indent characters per level; 0 means that nothing is formatted.
  const int m_indent;
  const char m_indentUnit;
  // Holds UTF-8 whatever the output encoding is, since conversion happens behind m_stream.
  unsigned char m_bytes[kOutputBufferCapacity];
  int m_fill = 0;
  int m_depth = 0;
  int m_doctypes = 0;
  Where m_where = Where::kRoot;
  const TEVUnicodeString* m_entering = nullptr;  // the name of the element being entered
  // A copy, because WriteTop builds the path after Enter has returned.
  TEVUnicodeString m_failedName;
  std::vector<TEVUnicodeString> m_attributeNames;  // another implementation's, per element
  Status m_status = Status::kOk;
  std::string m_reason;
  std::string m_whereText;
};

TEVLightXmlWriteResult WriteDocument(const TEVLightXmlElementItf& root,
                                     const TEVLightXmlDocumentInfo* info,
                                     TEVLightXmlOutputStream& stream,
                                     const TEVLightXmlWriteOptions& options) {
  // Comes first because the policy keeps references into the target, so the target must outlive
  // the walk. An unknown encoding returns before the stream is opened.
  std::unique_ptr<TEVLightXmlXmlTarget> target = TEVLightXmlMakeXmlTarget(options.encoding, stream);
  if (target == nullptr) {
    TEVLightXmlWriteResult result;
    result.status = Status::kUnknownEncoding;
    result.message = "the encoding \"" + options.encoding + "\" cannot be written";
    return result;
  }
  TEVLightXmlTreeWalk<TEVLightXmlXmlPolicy> walk(*target, options);
  TEVLightXmlXmlPolicy& policy = walk.GetPolicy();
  // From here written guards each step, so nothing follows the first failure.
  bool written = policy.Begin();
  // The option asks for a declaration even when the document has none. With info present its
  // version and standalone are used in either case; without it the defaults apply.
  if (written && (options.declaration || (info != nullptr && info->declaration.present)))
    written = policy.WriteDeclaration(info != nullptr ? &info->declaration : nullptr);
  if (info != nullptr) {
    for (size_t i = 0; written && i < info->prolog.size(); ++i)
      written = policy.WriteTop(walk, info->prolog[i], Where::kProlog, static_cast<int>(i));
  }
  written = written && policy.WriteTop(walk, root, Where::kRoot, 0);
  if (info != nullptr) {
    for (size_t i = 0; written && i < info->epilog.size(); ++i)
      written = policy.WriteTop(walk, info->epilog[i], Where::kEpilog, static_cast<int>(i));
  }
  if (written)
    policy.End();
  // Read from the policy and not from written, because a failure in End shows only there.
  return policy.Result();
}

}  // namespace

// Returns null when the encoding cannot be opened. The caller owns the target but must keep the
// stream alive, as the target only refers to it.
std::unique_ptr<TEVLightXmlXmlTarget> TEVLightXmlMakeXmlTarget(const std::string& name,
                                                               TEVLightXmlOutputStream& stream) {
  if (IsUtf8Name(name))
    return std::make_unique<TEVLightXmlUtf8Target>(stream);
  auto target = std::make_unique<TEVLightXmlEncodingTarget>(stream);
  if (!target->Open(name))
    return nullptr;
  return target;
}

// Writes the root alone: no prolog or epilog, and a declaration only when the options ask for one.
TEVLightXmlWriteResult TEVLightXmlWriteXml(const TEVLightXmlElementItf& root,
                                           TEVLightXmlOutputStream& stream,
                                           const TEVLightXmlWriteOptions& options) {
  return WriteDocument(root, nullptr, stream, options);
}

TEVLightXmlWriteResult TEVLightXmlWriteXml(const TEVLightXmlElementItf& root,
                                           const TEVLightXmlDocumentInfo& info,
                                           TEVLightXmlOutputStream& stream,
                                           const TEVLightXmlWriteOptions& options) {
  return WriteDocument(root, &info, stream, options);
}

// The string is filled through a stream of its own, so it receives the bytes in the chosen
// encoding, which need not be UTF-8.
TEVLightXmlWriteResult TEVLightXmlWriteXmlString(const TEVLightXmlElementItf& root,
                                                 const TEVLightXmlDocumentInfo& info,
                                                 std::string& out,
                                                 const TEVLightXmlWriteOptions& options) {
  TEVLightXmlStringStream stream(out);
  return WriteDocument(root, &info, stream, options);
}
