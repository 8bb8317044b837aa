/*
 * Turns readings into text that can be compared, and derives from a full tree the smaller tree
 * that an elements-only reader should give. DumpReading writes the prolog, root and epilog through
 * one tree walk, so two readings agree when their dumps are equal strings, and FirstDifference
 * then words a mismatch. ElementsShapeOf rebuilds a tree by the run rules that its result is
 * judged on. MakeNode and AppendTextRun build full-shape trees in the form the other functions
 * here expect. Both tree walks keep their own stack, so deep nesting does not use up the call
 * stack.
 */
#include "xml/conformance/ConformanceTree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "support/TestTrees.h"

namespace {

bool IsReserved(const TEVLightXmlElementItf& node, TEVLightXmlNodeKind kind) {
  return TEVLightXmlKindOf(node.GetName()) == kind;
}

// The declaration's text with every line end as one line feed: a reader takes its line ends so
// (as in the rest of the document), so a writer may write them either way.
std::u16string WithLineFeeds(const TEVUnicodeString& text) {
  // CR LF becomes one line feed and a lone CR becomes one too: "a\r\n\rb" gives "a\n\nb".
  std::u16string out;
  const UCChar* units = text.ConvertToUCChar();
  const int length = text.GetLengthInChar();
  for (int i = 0; i < length; ++i) {
    if (units[i] == u'\r') {
      out += u'\n';
      if (i + 1 < length && units[i + 1] == u'\n')
        ++i;
    } else {
      out += static_cast<char16_t>(units[i]);
    }
  }
  return out;
}

// A node b at depth 1 with x="1" and value "hi" gives "  b @x='1' = 'hi'". An empty value prints
// nothing, so it looks the same as no value.
void DumpNode(const TEVLightXmlElementItf& node, size_t depth, const DumpOptions& options,
              std::string& out) {
  out.append(depth * 2, ' ');
  out += Show(node.GetName());
  std::vector<std::pair<std::string, std::string>> attributes;
  // GetAttributeName moves position on to the next attribute, which is what ends the loop.
  for (void* position = node.GetAttributes(); position != nullptr;) {
    const TEVUnicodeString& name = node.GetAttributeName(position);
    attributes.emplace_back(Show(name), Show(node.GetAttributeValue(name)));
  }
  if (options.sortAttributes)
    std::sort(attributes.begin(), attributes.end());
  for (const auto& [name, value] : attributes) out += " @" + name + "='" + value + "'";
  if (node.GetValue().GetLengthInChar() > 0) {
    if (!IsReserved(node, TEVLightXmlNodeKind::kDoctype))
      out += " = '" + Show(node.GetValue()) + "'";
    else if (options.doctypeText)
      out += " = '" + Show(WithLineFeeds(node.GetValue())) + "'";
    else
      out += " ...";
  }
  out += '\n';
}

void DumpTreeLines(const TEVLightXmlElementItf& root, const DumpOptions& options,
                   std::string& out) {
  struct Frame {
    const TEVLightXmlElementItf* element;
    void* position;
  };
  DumpNode(root, 0, options, out);
  std::vector<Frame> frames{{&root, root.GetChildren()}};
  while (!frames.empty()) {
    // top refers into frames, so it must not be used after the push_back below, which may move the
    // frames.
    Frame& top = frames.back();
    if (top.position == nullptr) {
      frames.pop_back();
      continue;
    }
    // GetChild advances the position held in the frame itself, so the walk resumes at the next
    // sibling once this child's frame is popped.
    const TEVLightXmlElementItf& child = top.element->GetChild(top.position);
    // The stack holds the child's ancestors, so its size is the child's depth: 1 below the root.
    DumpNode(child, frames.size(), options, out);
    frames.push_back({&child, child.GetChildren()});
  }
}

}  // namespace

std::string DumpReading(const XmlReading& reading, DumpOptions options) {
  // The message stays out of the dump, so refusals at the same place compare equal whatever their
  // wording.
  if (!reading.accepted)
    return "refused at " + std::to_string(reading.line) + ":" + std::to_string(reading.column) +
           "\n";
  std::string out;
  const TEVLightXmlDeclaration& declaration = reading.info.declaration;
  if (options.outside && options.declaration) {
    if (declaration.present)
      out += "?xml version='" + declaration.version + "' encoding='" + declaration.encoding +
             "' standalone=" + std::to_string(declaration.standalone) + "\n";
    else
      out += "?xml none\n";
  }
  if (options.outside)
    for (const TEVLightXmlElement& node : reading.info.prolog) DumpTreeLines(node, options, out);
  DumpTreeLines(reading.root, options, out);
  if (options.outside)
    for (const TEVLightXmlElement& node : reading.info.epilog) DumpTreeLines(node, options, out);
  return out;
}

std::string FirstDifference(std::string_view expected, std::string_view actual) {
  size_t line = 1;
  size_t start = 0;
  size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
    if (expected[i] == '\n') {
      ++line;
      start = i + 1;
    }
    ++i;
  }
  auto lineAt = [start](std::string_view text) {
    // One text may end where the other goes on.
    if (start >= text.size())
      return std::string("(end)");
    size_t end = text.find('\n', start);
    std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    return std::string(piece.substr(0, 300));
  };
  return "line " + std::to_string(line) + ": expected [" + lineAt(expected) + "] got [" +
         lineAt(actual) + "]";
}

XmlReading ElementsShapeOf(const XmlReading& full) {
  XmlReading shape;
  shape.accepted = full.accepted;
  shape.line = full.line;
  shape.column = full.column;
  shape.info = full.info;
  shape.losses = 0;
  if (!full.accepted)
    return shape;
  struct Pending {
    const TEVLightXmlElementItf* from;
    // Shares its record with the node already placed in the new tree, so what is set through it
    // shows up there.
    TEVLightXmlElement to;
  };
  // A handle shares its record only once it has one: every copy is named before it is shared.
  shape.root.SetName(full.root.GetName());
  std::vector<Pending> work{{&full.root, shape.root}};
  while (!work.empty()) {
    Pending item = work.back();
    work.pop_back();
    const TEVLightXmlElementItf& from = *item.from;
    for (void* position = from.GetAttributes(); position != nullptr;) {
      const TEVUnicodeString& name = from.GetAttributeName(position);
      item.to.SetAttributeValue(name, from.GetAttributeValue(name));
    }
    // The first run goes on across references (which are lost) and ends at any other node.
    enum class Run { kNotYet, kOpen, kEnded } run = Run::kNotYet;
    std::u16string value;
    auto take = [&value](const TEVUnicodeString& text) {
      value.append(text.ConvertToUCChar(), static_cast<size_t>(text.GetLengthInChar()));
    };
    if (from.GetValue().GetLengthInChar() > 0) {
      take(from.GetValue());
      run = Run::kOpen;
    }
    std::vector<Pending> children;
    for (void* position = from.GetChildren(); position != nullptr;) {
      const TEVLightXmlElementItf& child = from.GetChild(position);
      TEVLightXmlNodeKind kind = TEVLightXmlKindOf(child.GetName());
      // Value "a" with children #ref, #text "b", #ref, an element and #text "c" gives value "ab"
      // and 3 losses: both references and "c".
      if (kind == TEVLightXmlNodeKind::kText && run != Run::kEnded) {
        take(child.GetValue());
        run = Run::kOpen;
        continue;
      }
      // A run not yet begun is left alone, so text after a leading child element can still become
      // the value.
      if (kind != TEVLightXmlNodeKind::kRef && run == Run::kOpen)
        run = Run::kEnded;
      if (kind == TEVLightXmlNodeKind::kElement) {
        TEVLightXmlElement copy;
        copy.SetName(child.GetName());
        item.to.AddChild(copy);
        children.push_back({&child, copy});
      } else {
        ++shape.losses;
      }
    }
    if (!value.empty())
      item.to.SetValue(TEVUnicodeString(value.data(), static_cast<int>(value.size())));
    // Reversed, so that the stack takes them in document order (the counts do not care; a
    // debugger does).
    work.insert(work.end(), children.rbegin(), children.rend());
  }
  return shape;
}

TEVLightXmlElement MakeNode(const char* reservedName, const std::string& valueUtf8,
                            const std::string& piTarget) {
  TEVLightXmlElement node;
  node.SetName(reservedName);
  if (!piTarget.empty())
    node.SetAttributeValue(kTEVLightXmlPiTarget, Utf8(piTarget));
  if (!valueUtf8.empty())
    node.SetValue(Utf8(valueUtf8));
  return node;
}

// Adjacent calls are not merged: a second one adds a #text child, so a caller must join the pieces
// of a run first.
void AppendTextRun(TEVLightXmlElement& element, const std::string& textUtf8) {
  if (textUtf8.empty())
    return;
  if (element.GetValue().GetLengthInChar() == 0 && element.GetChildren() == nullptr)
    element.SetValue(Utf8(textUtf8));
  else
    element.AddChild(MakeNode(kTEVLightXmlTextName, textUtf8));
}
