#ifndef TEVLIGHTXML_WRITER_TREEWALK_H
#define TEVLIGHTXML_WRITER_TREEWALK_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <utility>
#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "tree/TEVLightXmlRecords.h"

namespace TEVLightXmlInternal {

// The depth-first walk of a tree for writing, shared by every writer of the library: the path
// on the heap instead of the call stack, the cycle check, the library's own records read
// directly and other implementations through the interface. What is written for an element is
// the policy's: GetXml's core policy and the XML writer's each instantiate the walk.
//
// Only inline code lives here (the record accessors included), so that a library that carries a
// copy of a writer reaches no internal function of the core.

// The keys of the elements open on the current path that could be met again. Keys leave in the
// reverse order of their arrival, so with linear probing a slot can simply be cleared: no key
// still present was placed past a slot that a later key took.
class TEVLightXmlOpenSet {
 public:
  // false when the key is already open.
  bool Insert(const void* key) {
    if ((m_order.size() + 1) * 2 > m_slots.size())
      Grow();
    size_t slot = SlotOf(key);
    while (m_slots[slot] != nullptr) {
      if (m_slots[slot] == key)
        return false;
      slot = (slot + 1) & m_mask;
    }
    m_slots[slot] = key;
    m_order.push_back(key);
    return true;
  }

  // Removes the key inserted last.
  void RemoveLast() {
    const void* key = m_order.back();
    m_order.pop_back();
    size_t slot = SlotOf(key);
    while (m_slots[slot] != key) slot = (slot + 1) & m_mask;
    m_slots[slot] = nullptr;
  }

 private:
  size_t SlotOf(const void* key) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15u;
    return static_cast<size_t>(h >> 32) & m_mask;
  }

  void Grow() {
    size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
    std::vector<const void*> order;
    order.swap(m_order);
    m_slots.assign(size, nullptr);
    m_mask = size - 1;
    // Reinserted in their order of arrival, which keeps clearing on removal sound.
    m_order.reserve(order.size() + 1);
    for (const void* key : order) Insert(key);
  }

  std::vector<const void*> m_slots;
  std::vector<const void*> m_order;
  size_t m_mask = 0;
};

// One element as the walk and its policies read it, whichever kind it is: the library's own
// element through its record (none when it has no data), another implementation through the
// interface, with a copy of its name that the walk keeps. Only the reader tells the kinds apart.
class TEVLightXmlNode {
 public:
  // The element that handle stands for. Another implementation's name is not asked for yet: the
  // walk takes it once the element is known not to be open already.
  static TEVLightXmlNode Of(const TEVLightXmlElementItf& handle) {
    if (!TEVLightXmlRecords::IsOwnElement(handle))
      return TEVLightXmlNode(&handle, nullptr, nullptr);
    const TEVLightXmlElementData* record = TEVLightXmlRecords::OfCarrier(handle);
    return TEVLightXmlNode(nullptr, record,
                           record != nullptr ? &TEVLightXmlRecords::Name(*record) : nullptr);
  }
  // The same with its name, for a look ahead.
  static TEVLightXmlNode Named(const TEVLightXmlElementItf& handle) {
    TEVLightXmlNode node = Of(handle);
    if (!node.IsOwn())
      node.m_name = &handle.GetName();
    return node;
  }

  bool IsOwn() const { return m_element == nullptr; }
  // false for an element without data, which cannot be written.
  bool HasData() const { return m_element != nullptr || m_record != nullptr; }
  const TEVUnicodeString& Name() const { return *m_name; }
  // The record of the library's own element (null without data).
  const TEVLightXmlElementData* Record() const { return m_record; }
  void UseName(const TEVUnicodeString& name) { m_name = &name; }
  const TEVUnicodeString& Value() const {
    return IsOwn() ? TEVLightXmlRecords::Value(*m_record) : m_element->GetValue();
  }
  // The position of the first child, for Child.
  void* Children() const {
    return IsOwn() ? TEVLightXmlRecords::FirstChild(*m_record) : m_element->GetChildren();
  }
  // The child at position, which moves on to the next one (null after the last).
  const TEVLightXmlElementItf& Child(void*& position) const {
    if (!IsOwn())
      return m_element->GetChild(position);
    TEVLightXmlChildEntry* entry = static_cast<TEVLightXmlChildEntry*>(position);
    position = TEVLightXmlRecords::NextChild(*entry);
    // The next sibling's entry comes in while this child is written, instead of being waited
    // for when the walk returns to it.
    if (position != nullptr)
      __builtin_prefetch(position);
    return TEVLightXmlRecords::ChildOf(*entry);
  }
  // visit(name, value) for each attribute in order, until it returns 0; 0 then, 1 otherwise.
  template <class Visit>
  int Attributes(Visit&& visit) const {
    if (!IsOwn()) {
      void* position = m_element->GetAttributes();
      while (position != nullptr) {
        const TEVUnicodeString& name = m_element->GetAttributeName(position);
        if (!visit(name, m_element->GetAttributeValue(name)))
          return 0;
      }
      return 1;
    }
    for (const TEVLightXmlAttributeEntry* attribute = TEVLightXmlRecords::FirstAttribute(*m_record);
         attribute != nullptr; attribute = TEVLightXmlRecords::NextAttribute(*attribute)) {
      // Names are unique in a record, so this is the value a lookup by name would find.
      if (!visit(TEVLightXmlRecords::AttributeName(*attribute),
                 TEVLightXmlRecords::AttributeValue(*attribute))) {
        return 0;
      }
    }
    return 1;
  }
  // visit(child) for each child in order, until it returns 0; for policies that look ahead at
  // an element's content. The walk itself steps one child at a time.
  template <class Visit>
  int EachChild(Visit&& visit) const {
    for (void* position = Children(); position != nullptr;) {
      if (!visit(Named(Child(position))))
        return 0;
    }
    return 1;
  }

 private:
  TEVLightXmlNode(const TEVLightXmlElementItf* element, const TEVLightXmlElementData* record,
                  const TEVUnicodeString* name)
      : m_element(element), m_record(record), m_name(name) {}

  const TEVLightXmlElementItf* m_element;  // null for the library's own element
  const TEVLightXmlElementData* m_record;
  const TEVUnicodeString* m_name;
};

// A name the walk keeps. A type of the library's own, so that the container's code for it stays
// inside the library like the rest of the walk, where the exported string type would take it out.
struct TEVLightXmlKeptName {
  TEVUnicodeString name;
};

// What the policy did with an element.
enum class TEVLightXmlWalkStep {
  kFailed,  // stop the walk
  kClosed,  // written in full; its children are not walked
  kOpen,    // its children follow from the position the policy gave, then Leave
};

// Policy, the writer of one kind of output:
//   struct State;  kept with each open element
//   TEVLightXmlWalkStep Enter(const TEVLightXmlNode& node, State* parent, State& state,
//                             void*& children);
//     writes the element's start; for kOpen, sets children to node.Children() (or null) and
//     state to what Leave needs; parent is the state of the open element it is a child of
//     (null for the root).
//   int Leave(const TEVUnicodeString& name, State& state);
//     writes the end of the open element named name; 1 or 0.
//
// Cycle check: an element is open twice on the path only if two handles lead to its record,
// the one it was first reached through and the one reaching it again; they differ unless both
// are the root handle itself. A tree of the library's own elements is all such elements, and
// their records count their handles, so only records counted twice need to be looked up. For
// other implementations nothing is known, and every element is looked up by its address.
template <class Policy>
class TEVLightXmlTreeWalk {
 public:
  using State = typename Policy::State;

  // The walk holds its policy, so that the writing code reaches the policy's buffer at a fixed
  // place from the walk, as it would its own members.
  template <class... Arguments>
  explicit TEVLightXmlTreeWalk(Arguments&&... arguments)
      : m_policy(std::forward<Arguments>(arguments)...) {}

  Policy& GetPolicy() { return m_policy; }

  // 1 when the policy wrote every element; 0 when it failed or the tree contains itself
  // (CycleFound). Once more for another tree after it returned 1. Throws std::bad_alloc when
  // memory runs out.
  int Write(const TEVLightXmlElementItf& root) {
    m_root = &root;
    m_checkAll = !TEVLightXmlRecords::IsOwnElement(root);
    m_cycle = false;
    if (!Enter(root))
      return 0;
    while (!m_path.empty()) {
      OpenElement& top = m_path.back();
      if (top.position != nullptr) {
        if (!Enter(top.node.Child(top.position)))
          return 0;
        continue;
      }
      if (!Leave())
        return 0;
    }
    return 1;
  }

  // After Write returned 0: whether it stopped at an element that would be written inside
  // itself.
  bool CycleFound() const { return m_cycle; }

  // For messages, after Write failed in an element's start: visit(name, index, count) for each
  // element from the root to the one being entered, whose name is *entering (null: to the last
  // open element); index (from 1) counts the element among its siblings of the same name, count
  // says how many there are.
  template <class Visit>
  void DescribePath(const TEVUnicodeString* entering, Visit&& visit) const {
    auto nameAt = [&](size_t k) -> const TEVUnicodeString& {
      return k == m_path.size() ? *entering : m_path[k].node.Name();
    };
    const size_t last = entering != nullptr ? m_path.size() : m_path.size() - 1;
    if (entering == nullptr && m_path.empty())
      return;
    visit(nameAt(0), 1, 1);
    for (size_t k = 0; k < last; ++k) {
      const OpenElement& parent = m_path[k];
      const TEVUnicodeString& name = nameAt(k + 1);
      int index = 0;
      int count = 0;
      bool passed = false;
      // The child being written is the one before the parent's position.
      for (void* position = parent.node.Children(); position != nullptr;) {
        const TEVLightXmlElementItf& child = parent.node.Child(position);
        if (NameOf(child) == name) {
          ++count;
          index += passed ? 0 : 1;
        }
        passed = passed || position == parent.position;
      }
      visit(name, index > 0 ? index : 1, count > 0 ? count : 1);
    }
  }

 private:
  // One open element on the path: its start is written, children may follow.
  struct OpenElement {
    TEVLightXmlNode node;
    void* position;  // the next child, for node.Child
    bool tracked;    // its key is in the open set
    State state;
  };

  static const TEVUnicodeString& NameOf(const TEVLightXmlElementItf& element) {
    TEVLightXmlNode node = TEVLightXmlNode::Of(element);
    return node.IsOwn() && node.HasData() ? node.Name() : element.GetName();
  }

  State* Parent() { return m_path.empty() ? nullptr : &m_path.back().state; }

  int Enter(const TEVLightXmlElementItf& handle) {
    TEVLightXmlNode node = TEVLightXmlNode::Of(handle);
    bool tracked = false;
    if (!Track(node, handle, tracked)) {
      m_cycle = true;
      return 0;
    }
    if (!node.IsOwn()) {
      // A copy: the end tag needs the name after calls that may change what GetName referred to.
      m_names.push_back(TEVLightXmlKeptName{handle.GetName()});
      node.UseName(m_names.back().name);
    }
    State state{};
    void* children = nullptr;
    TEVLightXmlWalkStep step = m_policy.Enter(node, Parent(), state, children);
    if (step == TEVLightXmlWalkStep::kOpen) {
      m_path.push_back(OpenElement{node, children, tracked, state});
      return 1;
    }
    Forget(node, tracked);
    return step == TEVLightXmlWalkStep::kClosed;
  }

  // Puts the element's key into the open set when it needs one; false when it is open already.
  bool Track(const TEVLightXmlNode& node, const TEVLightXmlElementItf& handle, bool& tracked) {
    const void* key = &handle;
    if (node.IsOwn()) {
      if (!node.HasData())
        return true;
      if (&handle == m_root && !m_path.empty())
        return false;
      if (!m_checkAll && TEVLightXmlRecords::References(*node.Record()) < 2)
        return true;
      key = node.Record();
    }
    tracked = m_open.Insert(key);
    return tracked;
  }

  // Undoes what Enter kept of an element that is no longer open.
  void Forget(const TEVLightXmlNode& node, bool tracked) {
    if (tracked)
      m_open.RemoveLast();
    if (!node.IsOwn())
      m_names.pop_back();
  }

  int Leave() {
    OpenElement& top = m_path.back();
    int left = m_policy.Leave(top.node.Name(), top.state);
    Forget(top.node, top.tracked);
    m_path.pop_back();
    return left;
  }

  Policy m_policy;
  const TEVLightXmlElementItf* m_root = nullptr;
  bool m_checkAll = false;
  bool m_cycle = false;
  std::vector<OpenElement> m_path;
  // The names of the other implementations' open elements; a deque keeps them in place.
  std::deque<TEVLightXmlKeptName> m_names;
  TEVLightXmlOpenSet m_open;
};

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_WRITER_TREEWALK_H
