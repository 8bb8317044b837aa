#ifndef TEVLIGHTXML_WRITER_TREEWALK_H
#define TEVLIGHTXML_WRITER_TREEWALK_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "tree/TEVLightXmlRecords.h"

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

template <class Visit>
int TEVLightXmlVisitChild(const TEVLightXmlElementItf& element, Visit& visit);

// One element as the walk hands it to the policy, in two kinds, so that the policy's code for
// the library's own elements reads their records with nothing to decide: the library's own
// element by its record (null when it has no data), and another implementation through the
// interface, with the walk's copy of its name.
class TEVLightXmlOwnNode {
 public:
  explicit TEVLightXmlOwnNode(const TEVLightXmlElementData* record) : m_record(record) {}

  static constexpr bool IsOwn() { return true; }
  // false for an element without data, which cannot be written.
  bool HasData() const { return m_record != nullptr; }
  const TEVUnicodeString& Name() const { return TEVLightXmlRecords::Name(*m_record); }
  const TEVUnicodeString& Value() const { return TEVLightXmlRecords::Value(*m_record); }
  // The position of the first child, as the walk takes it back from the policy.
  void* Children() const { return TEVLightXmlRecords::FirstChild(*m_record); }
  // visit(name, value) for each attribute in order, until it returns 0; 0 then, 1 otherwise.
  template <class Visit>
  int Attributes(Visit&& visit) const {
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
  // visit(child) for each child in order (an own or other node), until it returns 0; for
  // policies that look ahead at an element's content. The walk itself steps one at a time.
  template <class Visit>
  int EachChild(Visit&& visit) const {
    for (TEVLightXmlChildEntry* entry = TEVLightXmlRecords::FirstChild(*m_record); entry != nullptr;
         entry = TEVLightXmlRecords::NextChild(*entry)) {
      if (!TEVLightXmlVisitChild(TEVLightXmlRecords::ChildOf(*entry), visit))
        return 0;
    }
    return 1;
  }

 private:
  const TEVLightXmlElementData* m_record;
};

class TEVLightXmlOtherNode {
 public:
  TEVLightXmlOtherNode(const TEVLightXmlElementItf& element, const TEVUnicodeString& name)
      : m_element(element), m_name(name) {}

  static constexpr bool IsOwn() { return false; }
  static constexpr bool HasData() { return true; }
  const TEVUnicodeString& Name() const { return m_name; }
  const TEVUnicodeString& Value() const { return m_element.GetValue(); }
  void* Children() const { return m_element.GetChildren(); }
  template <class Visit>
  int Attributes(Visit&& visit) const {
    void* position = m_element.GetAttributes();
    while (position != nullptr) {
      const TEVUnicodeString& name = m_element.GetAttributeName(position);
      if (!visit(name, m_element.GetAttributeValue(name)))
        return 0;
    }
    return 1;
  }
  template <class Visit>
  int EachChild(Visit&& visit) const {
    void* position = m_element.GetChildren();
    while (position != nullptr) {
      if (!TEVLightXmlVisitChild(m_element.GetChild(position), visit))
        return 0;
    }
    return 1;
  }

 private:
  const TEVLightXmlElementItf& m_element;
  const TEVUnicodeString& m_name;
};

template <class Visit>
int TEVLightXmlVisitChild(const TEVLightXmlElementItf& element, Visit& visit) {
  if (TEVLightXmlRecords::IsOwnElement(element))
    return visit(TEVLightXmlOwnNode(TEVLightXmlRecords::OfCarrier(element)));
  return visit(TEVLightXmlOtherNode(element, element.GetName()));
}

// What the policy did with an element.
enum class TEVLightXmlWalkStep {
  kFailed,  // stop the walk
  kClosed,  // written in full; its children are not walked
  kOpen,    // its children follow from the position the policy gave, then Leave
};

// Policy, the writer of one kind of output:
//   struct State;  kept with each open element
//   template <class Node>  // TEVLightXmlOwnNode or TEVLightXmlOtherNode
//   template <class Node>  // TEVLightXmlOwnNode or TEVLightXmlOtherNode
//   TEVLightXmlWalkStep Enter(const Node& node, State* parent, State& state, void*& children);
//     writes the element's start; for kOpen, sets children to node.Children() (or null) and
//     state to what Leave needs; parent is the state of the open element it is a child of
//     (null for the root).
//   int Leave(const TEVUnicodeString& name, State& state, State* parent);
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
      if (top.record != nullptr) {
        TEVLightXmlChildEntry* entry = static_cast<TEVLightXmlChildEntry*>(top.position);
        if (entry != nullptr) {
          top.position = TEVLightXmlRecords::NextChild(*entry);
          if (!EnterOwn(TEVLightXmlRecords::ChildOf(*entry)))
            return 0;
          continue;
        }
      } else if (top.position != nullptr) {
        if (!Enter(top.element->GetChild(top.position)))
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
    size_t others = 0;
    auto nameAt = [&](size_t k) -> const TEVUnicodeString& {
      if (k == m_path.size())
        return *entering;
      if (m_path[k].record != nullptr)
        return TEVLightXmlRecords::Name(*m_path[k].record);
      return m_endNames[others++];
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
      auto tally = [&](const TEVLightXmlElementItf& child, void* after) {
        if (NameOf(child) == name) {
          ++count;
          index += passed ? 0 : 1;
        }
        passed = passed || after == parent.position;
      };
      if (parent.record != nullptr) {
        for (TEVLightXmlChildEntry* entry = TEVLightXmlRecords::FirstChild(*parent.record);
             entry != nullptr; entry = TEVLightXmlRecords::NextChild(*entry)) {
          tally(TEVLightXmlRecords::ChildOf(*entry), TEVLightXmlRecords::NextChild(*entry));
        }
      } else {
        void* position = parent.element->GetChildren();
        while (position != nullptr) {
          const TEVLightXmlElementItf& child = parent.element->GetChild(position);
          tally(child, position);
        }
      }
      visit(name, index > 0 ? index : 1, count > 0 ? count : 1);
    }
  }

 private:
  // One open element on the path: its start is written, children may follow.
  struct OpenElement {
    // The library's own element: its record, read directly. Null for another implementation.
    const TEVLightXmlElementData* record;
    // Another implementation, walked through the interface; null for the library's element.
    const TEVLightXmlElementItf* element;
    // The next child: a child entry of record, or element's iteration position.
    void* position;
    bool tracked;  // its key is in the open set
    State state;
  };

  static const TEVUnicodeString& NameOf(const TEVLightXmlElementItf& element) {
    if (TEVLightXmlRecords::IsOwnElement(element)) {
      const TEVLightXmlElementData* record = TEVLightXmlRecords::OfCarrier(element);
      return record != nullptr ? TEVLightXmlRecords::Name(*record) : element.GetName();
    }
    return element.GetName();
  }

  State* Parent() { return m_path.empty() ? nullptr : &m_path.back().state; }

  int Enter(const TEVLightXmlElementItf& element) {
    return TEVLightXmlRecords::IsOwnElement(element) ? EnterOwn(element) : EnterOther(element);
  }

  int EnterOwn(const TEVLightXmlElementItf& handle) {
    const TEVLightXmlElementData* record = TEVLightXmlRecords::OfCarrier(handle);
    bool tracked = false;
    if (record != nullptr) {
      if (&handle == m_root && !m_path.empty()) {
        m_cycle = true;
        return 0;
      }
      if (m_checkAll || TEVLightXmlRecords::References(*record) >= 2) {
        if (!m_open.Insert(record)) {
          m_cycle = true;
          return 0;
        }
        tracked = true;
      }
    }
    State state{};
    void* children = nullptr;
    TEVLightXmlWalkStep step =
        m_policy.Enter(TEVLightXmlOwnNode(record), Parent(), state, children);
    if (step == TEVLightXmlWalkStep::kOpen) {
      m_path.push_back(OpenElement{record, nullptr, children, tracked, state});
      return 1;
    }
    if (tracked)
      m_open.RemoveLast();
    return step == TEVLightXmlWalkStep::kClosed;
  }

  int EnterOther(const TEVLightXmlElementItf& element) {
    if (!m_open.Insert(&element)) {
      m_cycle = true;
      return 0;
    }
    // A copy: the end tag needs the name after calls that may change what GetName referred to.
    TEVUnicodeString name(element.GetName());
    State state{};
    void* children = nullptr;
    TEVLightXmlWalkStep step =
        m_policy.Enter(TEVLightXmlOtherNode(element, name), Parent(), state, children);
    if (step == TEVLightXmlWalkStep::kOpen) {
      m_path.push_back(OpenElement{nullptr, &element, children, true, state});
      m_endNames.push_back(std::move(name));
      return 1;
    }
    m_open.RemoveLast();
    return step == TEVLightXmlWalkStep::kClosed;
  }

  int Leave() {
    OpenElement& top = m_path.back();
    if (top.tracked)
      m_open.RemoveLast();
    State* parent = m_path.size() >= 2 ? &m_path[m_path.size() - 2].state : nullptr;
    int left;
    if (top.record != nullptr) {
      left = m_policy.Leave(TEVLightXmlRecords::Name(*top.record), top.state, parent);
    } else {
      left = m_policy.Leave(m_endNames.back(), top.state, parent);
      m_endNames.pop_back();
    }
    m_path.pop_back();
    return left;
  }

  Policy m_policy;
  const TEVLightXmlElementItf* m_root = nullptr;
  bool m_checkAll = false;
  bool m_cycle = false;
  std::vector<OpenElement> m_path;
  std::vector<TEVUnicodeString> m_endNames;
  TEVLightXmlOpenSet m_open;
};

#endif  // TEVLIGHTXML_WRITER_TREEWALK_H
