// The tree work of TEVLightXmlNode: over the element interface, as the header-only views are.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "TEVLightXmlCompanionNodes.h"

// A depth-first search with its own stack, so a deep tree costs heap and not call depth; root
// itself counts as contained. Elements are told apart by the address GetName() returns, since two
// handles to one element give the same address.
bool TEVLightXmlDetail::Contains(const TEVLightXmlElementItf& root,
                                 const TEVLightXmlElementItf& target) {
  const void* wanted = &target.GetName();
  // EmptyString is shared, so its address identifies no single element and would match unrelated
  // ones.
  if (wanted == &EmptyString)
    return false;
  std::unordered_set<const void*> visited;
  std::vector<const TEVLightXmlElementItf*> pending{&root};
  while (!pending.empty()) {
    const TEVLightXmlElementItf* element = pending.back();
    pending.pop_back();
    const void* record = &element->GetName();
    if (record == wanted)
      return true;
    // A record met before is not expanded again, which keeps a shared subtree from being walked
    // twice and a cycle from running for ever.
    if (record == &EmptyString || !visited.insert(record).second)
      continue;
    for (void* position = element->GetChildren(); position != nullptr;) {
      const TEVLightXmlElementItf& child = element->GetChild(position);
      if (&child != &NullElement)
        pending.push_back(&child);
    }
  }
  return false;
}

namespace {

// The child list also holds entries with reserved names; they are not counted or searched as
// elements, and neither is NullElement.
bool IsElementNode(const TEVLightXmlElementItf& child) {
  return &child != &NullElement && !TEVLightXmlDetail::IsReservedName(child.GetName());
}

const void* RecordOf(const TEVLightXmlElementItf& element) { return &element.GetName(); }

// The child list of parent with child put before (after) the first entry that shares
// reference's record: the list is taken down and built again, as the interface only appends.
// Copies of every entry are taken first, so that a failure to allocate them changes nothing.
bool Insert(TEVLightXmlElementItf& parent, const TEVLightXmlElement& child,
            const TEVLightXmlElementItf& reference, bool after) {
  std::vector<TEVLightXmlElement> entries;
  std::size_t at = 0;
  bool found = false;
  for (void* position = parent.GetChildren(); position != nullptr;) {
    const TEVLightXmlElementItf& entry = parent.GetChild(position);
    const TEVLightXmlElement* library = TEVLightXmlDetail::AsLibraryElement(entry);
    // Giving up here comes before the first removal, so parent is left as it was.
    if (library == nullptr)
      return false;
    if (!found && RecordOf(entry) == RecordOf(reference)) {
      found = true;
      // For the list A, B, C and reference B, at becomes 1 for before and 2 for after, because B
      // itself is not pushed yet.
      at = entries.size() + (after ? 1 : 0);
    }
    entries.push_back(*library);
  }
  if (!found)
    return false;
  // With X put in at 1, entries is A, X, B, C; the loop below then runs i over 0, 1, 2 and removes
  // the entries at 0, 2 and 3, passing over the new one.
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), child);
  // The first entry is always the first that shares its record, so each removal takes the
  // list's head.
  for (std::size_t i = 0; i + 1 < entries.size(); ++i)
    parent.RemoveChild(entries[i < at ? i : i + 1]);
  // The handles in entries have kept the elements alive while parent's list was down; appending
  // them in order gives the final order.
  for (const TEVLightXmlElement& entry : entries) parent.AddChild(entry);
  return true;
}

// The tests run left to right, so the pointers and reference are checked before they are used.
// Contains refuses a child that is parent itself or holds it further down, as either would close a
// cycle.
bool InsertShared(TEVLightXmlElementItf* parent, const TEVLightXmlElement* child,
                  const TEVLightXmlNode& reference, bool after) {
  return parent != nullptr && child != nullptr && !reference.IsEmpty() &&
         !TEVLightXmlDetail::Contains(*child, *parent) &&
         Insert(*parent, *child, reference.Element(), after);
}

// A view of a new element of that name; an empty one for a reserved name.
TEVLightXmlNode NewElement(std::string_view name) {
  TEVLightXmlElement element;
  if (TEVLightXmlDetail::IsReservedName(name) || !element.SetName(TEVLightXmlUnicode(name)))
    return TEVLightXmlNode();
  // element is a local handle, so the view has to share its record to stay good after the return.
  return TEVLightXmlNode::Share(element);
}

}  // namespace

// The index counts element nodes only, as index-- runs only when IsElementNode holds: in the list
// reserved, a, reserved, b the index 1 gives b. An index past the last one gives an empty view.
TEVLightXmlNode TEVLightXmlNode::ChildAt(std::size_t index) const {
  if (m_element == nullptr)
    return TEVLightXmlNode();
  for (void* position = m_element->GetChildren(); position != nullptr;) {
    TEVLightXmlElementItf& child = m_element->GetChild(position);
    if (IsElementNode(child) && index-- == 0)
      return Of(child);
  }
  return TEVLightXmlNode();
}

bool TEVLightXmlNode::InsertChildBefore(const TEVLightXmlNode& child,
                                        const TEVLightXmlNode& reference) {
  return InsertShared(m_element, child.LibraryElement(), reference, /*after=*/false);
}

bool TEVLightXmlNode::InsertChildAfter(const TEVLightXmlNode& child,
                                       const TEVLightXmlNode& reference) {
  return InsertShared(m_element, child.LibraryElement(), reference, /*after=*/true);
}

TEVLightXmlNode TEVLightXmlNode::InsertChildBefore(std::string_view name,
                                                   const TEVLightXmlNode& reference) {
  // A refused name leaves child empty and the insertion is then refused too, so the one test below
  // covers both failures.
  TEVLightXmlNode child = NewElement(name);
  return InsertChildBefore(child, reference) ? child : TEVLightXmlNode();
}

TEVLightXmlNode TEVLightXmlNode::InsertChildAfter(std::string_view name,
                                                  const TEVLightXmlNode& reference) {
  TEVLightXmlNode child = NewElement(name);
  return InsertChildAfter(child, reference) ? child : TEVLightXmlNode();
}

// Collects matching descendants in document order; the element itself is not tested. An element
// that hangs in two places is found once for each, because onWay holds only the current path and
// not everything seen.
std::vector<TEVLightXmlNode> TEVLightXmlNode::FindAllByAttribute(std::string_view attribute,
                                                                 std::string_view value) const {
  std::vector<TEVLightXmlNode> found;
  if (m_element == nullptr)
    return found;
  const TEVUnicodeString name = TEVLightXmlUnicode(attribute);
  const TEVUnicodeString wanted = TEVLightXmlUnicode(value);
  // Passed as the default, it is recognised by its address, so an absent attribute differs from
  // one whose value is empty, even when wanted is empty.
  static const TEVUnicodeString missing;
  // The records on the way down: meeting one of them again is a cycle, passed by.
  std::unordered_set<const void*> onWay{RecordOf(*m_element)};
  std::vector<std::pair<const TEVLightXmlElementItf*, void*>> stack{
      {m_element, m_element->GetChildren()}};
  while (!stack.empty()) {
    // A reference into the stack: GetChild moves the position on in place, so the walk resumes at
    // the next sibling after a subtree.
    void*& position = stack.back().second;
    if (position == nullptr) {
      onWay.erase(RecordOf(*stack.back().first));
      stack.pop_back();
      continue;
    }
    TEVLightXmlElementItf& child = stack.back().first->GetChild(position);
    if (!IsElementNode(child) || !onWay.insert(RecordOf(child)).second)
      continue;
    const TEVUnicodeString& got = child.GetAttributeValue(name, missing);
    if (&got != &missing && got == wanted)
      found.push_back(Of(child));
    // Last in the loop, since growing the stack may move its entries and leave position dangling.
    stack.emplace_back(&child, child.GetChildren());
  }
  return found;
}

TEVLightXmlNode TEVLightXmlNode::FindByAttribute(std::string_view attribute,
                                                 std::string_view value) const {
  // The walk is the same one; a first match is rarely far from the start.
  std::vector<TEVLightXmlNode> all = FindAllByAttribute(attribute, value);
  // The whole subtree has been walked by now; the front is the first match in document order.
  return all.empty() ? TEVLightXmlNode() : all.front();
}

// A deep copy made without recursion, each level holding a source element, its next child and the
// copy being filled. Entries with reserved names are copied like the others.
TEVLightXmlNode TEVLightXmlNode::Copy() const {
  if (m_element == nullptr)
    return TEVLightXmlNode();
  const auto copyOne = [](const TEVLightXmlElementItf& from, TEVLightXmlElement& to) {
    to.SetName(from.GetName());
    if (from.GetValue().GetLengthInChar() > 0)
      to.SetValue(from.GetValue());
    for (void* position = from.GetAttributes(); position != nullptr;) {
      const TEVUnicodeString& name = from.GetAttributeName(position);
      if (&name != &EmptyString)
        to.SetAttributeValue(name, from.GetAttributeValue(name));
    }
  };
  TEVLightXmlElement root;
  copyOne(*m_element, root);
  struct Level {
    const TEVLightXmlElementItf* from;
    void* position;
    TEVLightXmlElement to;  // shares the copy's record with its entry in the parent's list
  };
  std::unordered_set<const void*> onWay{RecordOf(*m_element)};
  std::vector<Level> stack;
  // The level's handle shares root's record, so children added through it appear in the root
  // returned at the end.
  stack.push_back(Level{m_element, m_element->GetChildren(), root});
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.position == nullptr) {
      onWay.erase(RecordOf(*level.from));
      stack.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = level.from->GetChild(level.position);
    if (&child == &NullElement)
      continue;
    // Meeting a record again on the way down is a cycle, which has no finite copy; the result is
    // an empty view, where FindAllByAttribute merely skips.
    if (!onWay.insert(RecordOf(child)).second)
      return TEVLightXmlNode();
    TEVLightXmlElement copy;
    copyOne(child, copy);
    // The copy joins its parent before its own children exist; they reach it later through the
    // shared record.
    if (!level.to.AddChild(copy))
      return TEVLightXmlNode();
    void* first = child.GetChildren();
    stack.push_back(Level{&child, first, copy});
  }
  return Share(root);
}

bool TEVLightXmlNode::MoveChild(const TEVLightXmlNode& child, TEVLightXmlNode& newParent) {
  const TEVLightXmlElement* library = child.LibraryElement();
  if (m_element == nullptr || library == nullptr || newParent.IsEmpty())
    return false;
  bool isChild = false;
  for (void* position = m_element->GetChildren(); position != nullptr && !isChild;)
    isChild = RecordOf(m_element->GetChild(position)) == RecordOf(*library);
  if (!isChild)
    return false;
  // Held here, so that the removal does not free it before the new parent has it.
  const TEVLightXmlElement kept = *library;
  // Appending comes before removing, so a refused append leaves the child where it was.
  if (!newParent.AppendChild(Share(kept)))
    return false;
  m_element->RemoveChild(kept);
  return true;
}

void TEVLightXmlNode::RemoveChildren() {
  if (m_element == nullptr)
    return;
  while (m_element->GetChildren() != nullptr) {
    // A fresh position each round, as GetChild moves it on and the removal changes the list.
    void* position = m_element->GetChildren();
    TEVLightXmlElementItf& first = m_element->GetChild(position);
    if (const TEVLightXmlElement* library = TEVLightXmlDetail::AsLibraryElement(first)) {
      // A handle of its own, so that the argument does not die with the list entry it came from.
      const TEVLightXmlElement kept = *library;
      m_element->RemoveChild(kept);
    } else {
      // The entry cannot be removed, and trying again would loop for ever; it and those after it
      // stay.
      return;
    }
  }
}
