// Builds a full-shape tree from the input's bytes, every name an XML name and every text made of
// XML characters, and checks that the XML reader (full shape, white space kept) reads back the
// same tree from what is written of it: by a plain serializer kept here as the reference, and by
// the XML writer. Now and then a name is one that only the fifth edition takes (a character above
// U+FFFF, a letter it added); the writer refuses those, and with the names encoded writes them
// all the same, which the reader reads back as the tree of encoded names.
//
// The trees are the ones a read can give: a text run is an element's value only when nothing
// comes before it inside the element, two runs are never neighbours, comments hold no "--" and
// do not end in '-', processing instructions have a target other than "xml" and data without
// "?>" that does not start with white space, and neither holds a carriage return (which no
// escape can keep there).
#include <string>
#include <vector>

#include "../tests/support/EscapeReference.h"
#include "FuzzCommon.h"
#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlReader.h"
#include "TEVLightXmlWriter.h"

namespace {

// Each piece is valid where it is used, and so is any sequence of them; the fifth edition's
// pieces are names or parts of names there only.
const char* const kNameStarts[] = {"a", "Zq", "_", ":", "\u00E9", "\u4E00", "x", "xml"};
const char* const kNameRests[] = {"0", "-", ".", "b", "\u00B7", "\u0300", "M", "l"};
const char* const kFifthNameStarts[] = {"\U00010000", "\u3400", "\u0221", "\U00020000"};
const char* const kFifthNameRests[] = {"\U0001D7CE", "\u0221", "\u0904", "\U000E0100"};
const char* const kTexts[] = {
    "a",      " ",    "\t",     "\n",  "\r",   "\r\n",   "<",      ">",
    "&",      "\"",   "'",      "]]>", "&lt;", "\u00E9", "?",      "\xF0\x9F\x98\x80",
    "\u2028", "\x7F", "\u0085", "-",   "--",   "?>",     "\uFFFD", "x"};

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_next < m_size; }
  uint8_t Next() { return m_next < m_size ? m_data[m_next++] : 0; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_next = 0;
};

template <size_t N>
const char* Pick(const char* const (&pieces)[N], Bytes& in) {
  return pieces[in.Next() % N];
}

// How a tree is built: with its names as they are or encoded as the XML writer encodes them,
// and whether some name is one that only the fifth edition takes.
struct Build {
  bool encodeNames = false;
  bool fifthInNames = false;    // an element's or attribute's name
  bool fifthInTargets = false;  // a PI's target, which no encoding changes
};

// One in sixteen pieces is the fifth edition's.
template <size_t N, size_t M>
const char* PickName(const char* const (&pieces)[N], const char* const (&fifth)[M], Bytes& in,
                     bool& fifthPicked) {
  const uint8_t byte = in.Next();
  if (byte % 16 != 15)
    return pieces[byte % N];
  fifthPicked = true;
  return fifth[(byte / 16) % M];
}

std::string Name(Bytes& in, bool& fifth) {
  std::string name = PickName(kNameStarts, kFifthNameStarts, in, fifth);
  for (int rest = in.Next() % 4; rest > 0; --rest)
    name += PickName(kNameRests, kFifthNameRests, in, fifth);
  return name;
}

TEVUnicodeString Units(const std::string& text) {
  return TEVUnicodeString::FromUtf8(text.data(), text.size());
}

// An element's or attribute's name, encoded when the build asks for it.
TEVUnicodeString NodeName(Bytes& in, Build& build) {
  TEVUnicodeString name = Units(Name(in, build.fifthInNames));
  if (!build.encodeNames)
    return name;
  return escape_reference::EncodeName(name);
}

// A text of up to seven pieces; for comments and processing instructions the pieces that their
// rules forbid are left out.
enum class TextUse { kText, kComment, kPi };

std::string Text(Bytes& in, TextUse use) {
  std::string text;
  for (int count = in.Next() % 8; count > 0; --count) {
    std::string piece = Pick(kTexts, in);
    if (use != TextUse::kText && piece.find('\r') != std::string::npos)
      continue;
    if (use == TextUse::kComment && piece.find('-') != std::string::npos)
      piece = "=";
    if (use == TextUse::kPi && piece.find('?') != std::string::npos)
      continue;
    text += piece;
  }
  if (use == TextUse::kPi)
    text.erase(0, text.find_first_not_of(" \t\n"));
  return text;
}

bool IsXmlTarget(const std::string& name) {
  return name.size() == 3 && (name[0] | 0x20) == 'x' && (name[1] | 0x20) == 'm' &&
         (name[2] | 0x20) == 'l';
}

struct Open {
  TEVLightXmlElement element;
  TEVLightXmlElement lastText;  // the last child when it is a #text node
};

TEVLightXmlElement Node(const char* name, const std::string& value) {
  TEVLightXmlElement node;
  node.SetName(name);
  if (!value.empty())
    node.SetValue(TEVUnicodeString::FromUtf8(value.data(), value.size()));
  return node;
}

void AddChild(Open& parent, const TEVLightXmlElement& child) {
  parent.element.AddChild(child);
  parent.lastText = TEVLightXmlElement();
}

void AddText(Open& parent, const std::string& text) {
  if (text.empty())
    return;
  TEVUnicodeString units = TEVUnicodeString::FromUtf8(text.data(), text.size());
  if (parent.element.GetChildren() == nullptr) {
    // The value goes on until the first child node.
    TEVUnicodeString joined = parent.element.GetValue();
    joined.Insert(joined.GetLengthInChar(), units);
    parent.element.SetValue(joined);
  } else if (parent.lastText.GetName().GetLengthInChar() > 0) {
    TEVUnicodeString joined = parent.lastText.GetValue();
    joined.Insert(joined.GetLengthInChar(), units);
    parent.lastText.SetValue(joined);
  } else {
    TEVLightXmlElement node = Node(kTEVLightXmlTextName, text);
    parent.element.AddChild(node);
    parent.lastText = node;
  }
}

TEVLightXmlElement BuildTree(Bytes& in, Build& build) {
  std::vector<Open> open(1);
  open[0].element.SetName(NodeName(in, build));
  TEVLightXmlElement root = open[0].element;
  while (in.More()) {
    Open& top = open.back();
    switch (in.Next() % 6) {
      case 0: {
        TEVLightXmlElement child;
        child.SetName(NodeName(in, build));
        AddChild(top, child);
        open.push_back({child, TEVLightXmlElement()});
        break;
      }
      case 1:
        if (open.size() > 1)
          open.pop_back();
        break;
      case 2: {
        TEVUnicodeString name = NodeName(in, build);
        top.element.SetAttributeValue(name, Units(Text(in, TextUse::kText)));
        break;
      }
      case 3:
        AddText(top, Text(in, TextUse::kText));
        break;
      case 4:
        AddChild(top, Node(kTEVLightXmlCommentName, Text(in, TextUse::kComment)));
        break;
      case 5: {
        std::string target = Name(in, build.fifthInTargets);
        if (IsXmlTarget(target))
          target += "0";
        TEVLightXmlElement pi = Node(kTEVLightXmlPiName, Text(in, TextUse::kPi));
        pi.SetAttributeValue(kTEVLightXmlPiTarget, Units(target));
        AddChild(top, pi);
        break;
      }
    }
  }
  return root;
}

// The reference serializer: every special character escaped, attributes' white space and
// carriage returns as character references. Iterative.
void Escape(const TEVUnicodeString& units, bool attribute, std::string& out) {
  for (char c : units.ToUtf8()) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\r':
        out += "&#xD;";
        break;
      case '\t':
        out += attribute ? "&#x9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#xA;" : "\n";
        break;
      default:
        out += c;
    }
  }
}

void StartNode(const TEVLightXmlElementItf& node, std::string& out) {
  const TEVUnicodeString& name = node.GetName();
  switch (TEVLightXmlKindOf(name)) {
    case TEVLightXmlNodeKind::kText:
      Escape(node.GetValue(), false, out);
      return;
    case TEVLightXmlNodeKind::kComment:
      out += "<!--";
      out += node.GetValue().ToUtf8();
      out += "-->";
      return;
    case TEVLightXmlNodeKind::kPi: {
      std::string data = node.GetValue().ToUtf8();
      out += "<?";
      out += node.GetAttributeValue(kTEVLightXmlPiTarget).ToUtf8();
      if (!data.empty()) {
        out += ' ';
        out += data;
      }
      out += "?>";
      return;
    }
    default:
      break;
  }
  out += '<';
  out += name.ToUtf8();
  for (void* position = node.GetAttributes(); position != nullptr;) {
    const TEVUnicodeString& attribute = node.GetAttributeName(position);
    out += ' ';
    out += attribute.ToUtf8();
    out += "=\"";
    Escape(node.GetAttributeValue(attribute), true, out);
    out += "\"";
  }
  out += ">";
  Escape(node.GetValue(), false, out);
}

std::string Serialize(const TEVLightXmlElementItf& root) {
  std::string out;
  struct Frame {
    const TEVLightXmlElementItf* element;
    void* position;
  };
  StartNode(root, out);
  std::vector<Frame> frames{{&root, root.GetChildren()}};
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.position == nullptr) {
      out += "</";
      out += top.element->GetName().ToUtf8();
      out += '>';
      frames.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = top.element->GetChild(top.position);
    StartNode(child, out);
    if (TEVLightXmlKindOf(child.GetName()) == TEVLightXmlNodeKind::kElement)
      frames.push_back({&child, child.GetChildren()});
  }
  return out;
}

void CheckReadsBack(const std::string& xml, const TEVLightXmlElement& tree) {
  static TEVLightXmlReader reader;
  TEVLightXmlReadOptions options;
  options.shape = TEVLightXmlShape::kFull;
  options.positions = false;
  TEVLightXmlElement back;
  TEVLightXmlReadResult result = reader.Read(xml.data(), xml.size(), back, options);
  TEVLIGHTXML_FUZZ_CHECK(result.status == TEVLightXmlReadStatus::kOk);
  TEVLIGHTXML_FUZZ_CHECK(SameTree(tree, back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096)
    return 0;
  Bytes in(data, size);
  Build build;
  TEVLightXmlElement tree = BuildTree(in, build);
  std::string written;
  TEVLightXmlWriteResult result =
      TEVLightXmlWriteXmlString(tree, TEVLightXmlDocumentInfo(), written);
  if (build.fifthInNames || build.fifthInTargets) {
    // What an older reader refuses is never written.
    TEVLIGHTXML_FUZZ_CHECK(!result && (result.status == TEVLightXmlWriteStatus::kNameNotXml ||
                                       result.status == TEVLightXmlWriteStatus::kNodeNotXml));
  } else {
    CheckReadsBack(Serialize(tree), tree);
    TEVLIGHTXML_FUZZ_CHECK(result);
    CheckReadsBack(written, tree);
  }

  // The same tree with its names encoded, built again from the same bytes, is what the reader
  // reads from the writer's encoded output.
  Bytes again(data, size);
  Build encodedBuild;
  encodedBuild.encodeNames = true;
  TEVLightXmlElement encodedTree = BuildTree(again, encodedBuild);
  TEVLightXmlWriteOptions options;
  options.encodeNames = true;
  std::string encoded;
  result = TEVLightXmlWriteXmlString(tree, TEVLightXmlDocumentInfo(), encoded, options);
  if (build.fifthInTargets) {
    TEVLIGHTXML_FUZZ_CHECK(!result && result.status == TEVLightXmlWriteStatus::kNodeNotXml);
  } else {
    TEVLIGHTXML_FUZZ_CHECK(result);
    CheckReadsBack(encoded, encodedTree);
  }
  return 0;
}
