/*
 * Keeps a place in an element tree as a node and the way down to it: one step for each level,
 * holding the parent and the node's position in that parent's child list. Moves build a new place
 * and leave the old one as it was; an empty place stands for "nothing there". Since the tree may
 * change after a place was made, the moves to a parent or sibling, and Path, look recorded
 * positions up in the lists again before relying on them. Namespace lookups and the search by name
 * climb or extend the same way.
 */
#include "TEVLightXmlCompanionPlace.h"

#include <string>
#include <unordered_set>
#include <utility>

namespace {

// A list can yield the null element, which is known by its address; it and the children with
// reserved names are left out, so that the moves and the search count elements alone.
bool IsElementNode(const TEVLightXmlElementItf& child) {
  return &child != &NullElement && !TEVLightXmlDetail::IsReservedName(child.GetName());
}

// The XPath node test that selects a node of the child's kind.
std::string StepName(const TEVLightXmlElementItf& child) {
  switch (TEVLightXmlKindOf(child.GetName())) {
    case TEVLightXmlNodeKind::kText:
    case TEVLightXmlNodeKind::kRef:
      return "text()";
    case TEVLightXmlNodeKind::kComment:
      return "comment()";
    case TEVLightXmlNodeKind::kPi:
      return "processing-instruction()";
    default:
      return child.GetName().ToUtf8();
  }
}

// Decides which siblings share one numbering in a path: elements must agree in name as well as in
// kind, other nodes in kind alone.
bool SameStep(const TEVLightXmlElementItf& a, const TEVLightXmlElementItf& b) {
  const TEVLightXmlNodeKind kind = TEVLightXmlKindOf(a.GetName());
  if (kind != TEVLightXmlKindOf(b.GetName()))
    return false;
  return kind != TEVLightXmlNodeKind::kElement || a.GetName() == b.GetName();
}

// These two prefixes are bound by the XML namespaces standard itself and need no declaration in
// the tree.
const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

}  // namespace

// Finds the recorded position in the parent's present list and gives its element, or NullElement
// when the position is gone or now holds an element other than the expected child.
TEVLightXmlElementItf& TEVLightXmlPlace::Follow(const Step& step, const TEVLightXmlNode& child) {
  const TEVLightXmlElementItf& parent = step.parent.Element();
  // Only a position met in the walk is ever passed to GetChild.
  for (void* position = parent.GetChildren(); position != nullptr;) {
    // GetChild moves the position on to the next entry, so the one that belongs to this element
    // has to be kept first. The other walks here do the same.
    void* here = position;
    TEVLightXmlElementItf& element = parent.GetChild(position);
    if (here == step.position)
      return TEVLightXmlNode(element).SameElement(child) ? element : NullElement;
  }
  return NullElement;
}

// Checks the way from the top down. The child expected at a step is the parent of the step after
// it, and at the last step the node itself: for root/a/b it looks for a in root, then for b in a.
// A place without steps is current as long as it has a node.
bool TEVLightXmlPlace::IsCurrent() const {
  if (m_node.IsEmpty())
    return false;
  for (std::size_t i = 0; i < m_way.size(); ++i) {
    const TEVLightXmlNode& child = i + 1 < m_way.size() ? m_way[i + 1].parent : m_node;
    if (&Follow(m_way[i], child) == &NullElement)
      return false;
  }
  return true;
}

// Checks the last step alone, not the levels above it. The outermost element has no step and so
// gives an empty place.
TEVLightXmlPlace TEVLightXmlPlace::Parent() const {
  if (m_way.empty() || &Follow(m_way.back(), m_node) == &NullElement)
    return TEVLightXmlPlace();
  TEVLightXmlPlace parent;
  parent.m_node = m_way.back().parent;
  parent.m_way.assign(m_way.begin(), m_way.end() - 1);
  return parent;
}

TEVLightXmlPlace TEVLightXmlPlace::Down(void* position) const {
  TEVLightXmlPlace child;
  const TEVLightXmlElementItf& parent = m_node.Element();
  void* step = position;
  // The position must be one of the list's: look for it rather than trust it.
  for (void* p = parent.GetChildren(); p != nullptr;) {
    void* here = p;
    TEVLightXmlElementItf& element = parent.GetChild(p);
    if (here == step) {
      if (&element == &NullElement)
        return child;
      child.m_node = TEVLightXmlNode::Of(element);
      // Room for the extra step is taken before the copy, so that push_back need not move the
      // steps again.
      child.m_way.reserve(m_way.size() + 1);
      child.m_way = m_way;
      child.m_way.push_back(Step{m_node, position});
      return child;
    }
  }
  return child;
}

// Child lists run forward only, so the walk first has to find the node itself and then stops at
// the next element, passing over text and comments.
TEVLightXmlPlace TEVLightXmlPlace::NextSibling() const {
  if (m_way.empty())
    return TEVLightXmlPlace();
  const Step& step = m_way.back();
  const TEVLightXmlElementItf& parent = step.parent.Element();
  bool found = false;
  for (void* position = parent.GetChildren(); position != nullptr;) {
    void* here = position;
    TEVLightXmlElementItf& element = parent.GetChild(position);
    // Tested before the match below, so that the node is not returned as its own sibling.
    if (found && IsElementNode(element))
      return Parent().Down(here);
    if (here == step.position) {
      if (!TEVLightXmlNode(element).SameElement(m_node))
        return TEVLightXmlPlace();
      found = true;
    }
  }
  return TEVLightXmlPlace();
}

// Remembers the last element passed on the way to the node. With the children a, a comment and b,
// the place before b is a, since the comment is not recorded.
TEVLightXmlPlace TEVLightXmlPlace::PreviousSibling() const {
  if (m_way.empty())
    return TEVLightXmlPlace();
  const Step& step = m_way.back();
  const TEVLightXmlElementItf& parent = step.parent.Element();
  void* previous = nullptr;
  for (void* position = parent.GetChildren(); position != nullptr;) {
    void* here = position;
    TEVLightXmlElementItf& element = parent.GetChild(position);
    if (here == step.position) {
      if (!TEVLightXmlNode(element).SameElement(m_node) || previous == nullptr)
        return TEVLightXmlPlace();
      return Parent().Down(previous);
    }
    if (IsElementNode(element))
      previous = here;
  }
  return TEVLightXmlPlace();
}

TEVLightXmlPlace TEVLightXmlPlace::ChildAt(std::size_t index) const {
  const TEVLightXmlElementItf& parent = m_node.Element();
  for (void* position = parent.GetChildren(); position != nullptr;) {
    void* here = position;
    // The index goes down for elements only, as && skips the decrement for other nodes. With index
    // 1 and the children text, a, b, the text leaves it at 1, a takes it to 0 and b is the answer.
    if (IsElementNode(parent.GetChild(position)) && index-- == 0)
      return Down(here);
  }
  return TEVLightXmlPlace();
}

TEVLightXmlPlace TEVLightXmlPlace::FirstChild() const { return ChildAt(0); }

TEVLightXmlPlace TEVLightXmlPlace::Child(std::string_view name) const {
  // Text and comment nodes are stored as children with reserved names; refusing those names keeps
  // this lookup from handing one out as an element.
  if (TEVLightXmlDetail::IsReservedName(name))
    return TEVLightXmlPlace();
  const TEVUnicodeString unicode = TEVLightXmlUnicode(name);
  const TEVLightXmlElementItf& parent = m_node.Element();
  for (void* position = parent.GetChildren(); position != nullptr;) {
    void* here = position;
    if (parent.GetChild(position).GetName() == unicode)
      return Down(here);
  }
  return TEVLightXmlPlace();
}

// Builds an XPath from the outermost element down. A step gets a number, counted from 1, when more
// than one node under the same parent answers to it; a place that is no longer current has no
// path.
std::optional<std::string> TEVLightXmlPlace::Path() const {
  if (!IsCurrent())
    return std::nullopt;
  // Appended piece by piece: g++ 12 warns falsely of overlap in "/" + std::string.
  std::string path(1, '/');
  // The outermost element is the parent of the first step, or the node itself when there are no
  // steps. It has no siblings to be told apart from.
  path.append(StepName(m_way.empty() ? m_node.Element() : m_way[0].parent.Element()));
  for (std::size_t i = 0; i < m_way.size(); ++i) {
    const TEVLightXmlElementItf& parent = m_way[i].parent.Element();
    const TEVLightXmlElementItf& node =
        i + 1 < m_way.size() ? m_way[i + 1].parent.Element() : m_node.Element();
    // An element's own value is its first text node.
    std::size_t before = TEVLightXmlKindOf(node.GetName()) == TEVLightXmlNodeKind::kText &&
                                 parent.GetValue().GetLengthInChar() > 0
                             ? 1
                             : 0;
    std::size_t count = before;
    for (void* position = parent.GetChildren(); position != nullptr;) {
      void* here = position;
      const TEVLightXmlElementItf& child = parent.GetChild(position);
      // The walk goes on past the node, because the total decides whether a number is needed. For
      // the last of a, b, a, before is 1 and count ends at 2, giving a[2]; b is alone of its name
      // and stays plain.
      if (here == m_way[i].position)
        before = count;
      if (&child != &NullElement && SameStep(child, node))
        ++count;
    }
    path.append(1, '/').append(StepName(node));
    if (count > 1)
      path.append(1, '[').append(std::to_string(before + 1)).append(1, ']');
  }
  return path;
}

// An empty prefix asks for the default namespace. An empty string as the answer means "no
// namespace", while nullopt means that the prefix is not declared.
std::optional<std::string> TEVLightXmlPlace::LookupNamespace(std::string_view prefix) const {
  if (prefix == "xml")
    return std::string(kXmlNamespace);
  if (prefix == "xmlns")
    return std::string(kXmlnsNamespace);
  std::string name = "xmlns";
  if (!prefix.empty())
    name.append(1, ':').append(prefix);
  // From the node up: the nearest declaration wins.
  for (std::size_t i = m_way.size() + 1; i-- > 0;) {
    // An index equal to the number of steps stands for the node itself, lower ones for its
    // ancestors: with two steps the order is m_node, m_way[1].parent, m_way[0].parent.
    const TEVLightXmlNode& element = i == m_way.size() ? m_node : m_way[i].parent;
    if (std::optional<std::string> uri = element.Attribute(name))
      return uri->empty() && !prefix.empty() ? std::nullopt : uri;
  }
  if (prefix.empty())
    return std::string();
  return std::nullopt;
}

// A name without a colon takes the default namespace. An undeclared prefix gives the same empty
// string as no namespace.
std::string TEVLightXmlPlace::NamespaceUri() const {
  if (!m_node.IsElement())
    return std::string();
  const std::string name = m_node.Name();
  const std::size_t colon = name.find(':');
  const std::string_view prefix =
      colon == std::string::npos ? std::string_view() : std::string_view(name).substr(0, colon);
  return LookupNamespace(prefix).value_or(std::string());
}

std::string TEVLightXmlPlace::AttributeNamespaceUri(std::string_view name) const {
  const std::size_t colon = name.find(':');
  // The default namespace does not apply to attributes, so a name without a prefix has none,
  // whatever xmlns says.
  if (colon == std::string_view::npos)
    return std::string();
  return LookupNamespace(name.substr(0, colon)).value_or(std::string());
}

// Searches the elements below this place in document order, each before its children, and returns
// the first match with its full way. The starting element itself is not tested.
TEVLightXmlPlace TEVLightXmlPlace::FindByName(std::string_view uri,
                                              std::string_view localName) const {
  // Without recursion: walk is the place reached, positions the next entry of each list on its
  // way; the records on the way end a cycle.
  TEVLightXmlPlace walk = *this;
  std::vector<void*> positions{m_node.Element().GetChildren()};
  std::unordered_set<const void*> onWay{&m_node.Element().GetName()};
  // At the top of each turn positions holds one entry more than the steps walked below the start,
  // so both must grow and shrink together.
  while (!positions.empty()) {
    // A reference, so that GetChild moves the stored entry on and the list resumes there once the
    // subtree is done. It must not be used after the push_back below, which may move the vector's
    // storage.
    void*& position = positions.back();
    if (position == nullptr) {
      positions.pop_back();
      // The last list to run out is the starting element's own, for which no step was added and
      // none may be taken away.
      if (walk.m_way.size() > m_way.size()) {
        // An element that has been left may be met again in another branch; only one inside itself
        // is to be skipped.
        onWay.erase(&walk.m_node.Element().GetName());
        walk.m_node = walk.m_way.back().parent;
        walk.m_way.pop_back();
      }
      continue;
    }
    void* here = position;
    TEVLightXmlElementItf& element = walk.m_node.Element().GetChild(position);
    if (!IsElementNode(element) || !onWay.insert(&element.GetName()).second)
      continue;
    walk.m_way.push_back(Step{walk.m_node, here});
    walk.m_node = TEVLightXmlNode::Of(element);
    if (walk.m_node.LocalName() == localName && walk.NamespaceUri() == uri)
      return walk;
    positions.push_back(element.GetChildren());
  }
  return TEVLightXmlPlace();
}
