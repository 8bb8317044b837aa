#ifndef TEVLIGHTXML_TREE_TREEBUILDER_H
#define TEVLIGHTXML_TREE_TREEBUILDER_H

#include <utility>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlPool.h"
#include "tree/TEVLightXmlRecords.h"

namespace TEVLightXmlInternal {

// Slots a builder starts with.
const int kTEVLightXmlFirstSlots = 20;

// The slots of a tree builder, and everything about them that does not depend on how the
// innermost element is reached: see TEVLightXmlTreeBuilderOf.
//
// The open elements sit in reusable slots: slots 0 to top hold them, outermost first; a slot
// above top keeps the element it last held until Open takes it again and resets it. The builder
// owns the slot elements and deletes them, through the interface, with itself.
//
// The first slots' pointers live in the builder itself, and so do the first slot elements when
// the factory is the library's own: only a caller's factory can tell how its elements are made,
// and it still gets its CreateElement calls. Those of the builder's own are made as the document
// first reaches their depth, so a small document pays neither for slots nor for their release.
class TEVLightXmlTreeSlots {
 public:
  // For reading; only the calls of the builder change them. A slot the document has not
  // reached yet is read through Slot, which makes it.
  int top;
  int capacity;
  TEVLightXmlElementItf** items;
  TEVLightXmlElementItf* firstItems[kTEVLightXmlFirstSlots];
  // Where the records, entries and strings of the library's own elements come from; null:
  // each on its own.
  TEVLightXmlPool* pool;

  TEVLightXmlTreeSlots() noexcept
      : top(-1), capacity(0), items(nullptr), pool(nullptr), m_factory(nullptr) {}
  TEVLightXmlTreeSlots(const TEVLightXmlTreeSlots&) = delete;
  TEVLightXmlTreeSlots& operator=(const TEVLightXmlTreeSlots&) = delete;
  // Deletes the slot elements in index order, passing over empty slots, then the array.
  ~TEVLightXmlTreeSlots();

  // Whether factory is the library's own, not one derived from it: its elements would be the
  // very ones the builder makes in itself, and nothing outside can tell the difference.
  static bool IsLibraryFactory(const TEVLightXmlElementFactory& factory) noexcept;

  // Gives an empty builder its first slots, filled in index order by factory, which the
  // builder keeps for the slots it makes later; what it builds comes from pool when that is not
  // null. 1 on success; 0 when the factory returned null (the slots made so far stay with the
  // builder). Throws std::bad_alloc.
  int Start(const TEVLightXmlElementFactory& factory, TEVLightXmlPool* buildPool = nullptr);

  // How many elements are open.
  int Depth() const noexcept { return top + 1; }
  // The innermost open element; null when none is.
  TEVLightXmlElementItf* Current() const noexcept { return top >= 0 ? items[top] : nullptr; }
  // The element of slot index, open or not, as it stands (index below capacity).
  TEVLightXmlElementItf& Slot(int index) noexcept {
    if (index >= m_made)
      MakeOwnSlots(index + 1);
    return *items[index];
  }
  // The innermost element as the library's own element; null for another implementation's.
  TEVLightXmlElement* Own() const noexcept { return m_own; }
  // Where strings meant for the innermost element are best made: the pool for the library's
  // own elements; null for others, which copy what they are given.
  TEVLightXmlPool* ValuePool() const noexcept { return m_own != nullptr ? pool : nullptr; }
  // What stays the same for the innermost element while it is built, for telling it apart: its
  // record for the library's own elements (null until SetName or another call gave it one),
  // the element's address otherwise.
  const void* Identity() const noexcept {
    if (m_own != nullptr)
      return TEVLightXmlRecords::Of(*m_own);
    return Current();
  }

  // Hands the tree of slot 0 to root. 1 when root took it; 0 for NullElement, which never
  // does, and for a library root that refuses a slot element of another implementation.
  int Finish(TEVLightXmlElementItf& root) {
    return &root != &NullElement && &root.Assign(Slot(0)) != &NullElement ? 1 : 0;
  }

 protected:
  // The next slot, made when need be, as Open takes it; false when the factory returned null
  // for a new one. Throws std::bad_alloc.
  bool NextSlot() {
    if (top + 1 >= capacity && !Grow())
      return false;
    if (top + 1 >= m_made)
      MakeOwnSlots(top + 2);
    return true;
  }

  const TEVLightXmlElementFactory* m_factory;
  TEVLightXmlElement* m_own = nullptr;  // the innermost element, when it is the library's own
  TEVLightXmlAttributeEntry** m_attributeEnd = nullptr;  // for AppendAttribute, once known

 private:
  // Doubles the slots and fills the new ones; 0 at the first null from the factory.
  int Grow();
  // Makes the builder's own slot elements up to slot count - 1.
  void MakeOwnSlots(int count) noexcept;
  TEVLightXmlElement* OwnSlot(int index) noexcept {
    return reinterpret_cast<TEVLightXmlElement*>(m_ownSlots) + index;
  }

  // Slots below m_made hold an element; those above it, up to the first slots' end, are the
  // builder's own still to be made (for a caller's factory, m_made is the capacity).
  int m_made = 0;
  alignas(TEVLightXmlElement) unsigned char m_ownSlots[kTEVLightXmlFirstSlots *
                                                       sizeof(TEVLightXmlElement)];
};

// Builds one document's tree from the outside in, the innermost open element at a time, for
// every reader of documents: the rules of how a read tree is made (which factory calls, in which
// order, slot reuse, how a closed element joins its parent) live here once.
//
// Every call on the innermost element takes one of two paths: the record path, with the pool,
// for the library's own elements, and the interface for any other. kOwnOnly is for a builder
// started with the library's own factory, whose slots all hold the library's own elements: it
// takes the record path without asking. Callers do not choose otherwise.
template <bool kOwnOnly>
class TEVLightXmlTreeBuilderOf : public TEVLightXmlTreeSlots {
 public:
  // Whether the innermost element takes the record path.
  bool OnRecords() const noexcept { return kOwnOnly || m_own != nullptr; }

  // Opens a new innermost element in the next slot, doubling the slots when they are all open,
  // and resets it. The element; null when the factory returned null for a new slot (nothing
  // opened). Throws std::bad_alloc.
  TEVLightXmlElementItf* Open() {
    if (!NextSlot())
      return nullptr;
    TEVLightXmlElementItf& element = *items[++top];
    m_own = AsOwn(element);
    m_attributeEnd = nullptr;
    if (OnRecords()) {
      TEVLightXmlRecords::Drop(*m_own);
    } else {
      element.Reset();
    }
    return &element;
  }

  // The innermost element's name. Throws std::bad_alloc.
  void SetName(const TEVUnicodeString& name) {
    if (OnRecords()) {
      TEVLightXmlRecords::SetName(TEVLightXmlRecords::Ensure(*m_own, pool), name);
    } else {
      items[top]->SetName(name);
    }
  }
  // The innermost element's value.
  const TEVUnicodeString& Value() const {
    if (OnRecords()) {
      const TEVLightXmlElementData* record = TEVLightXmlRecords::Of(*m_own);
      return record != nullptr ? TEVLightXmlRecords::Value(*record) : EmptyString;
    }
    return items[top]->GetValue();
  }
  // Sets the innermost element's value. Throws std::bad_alloc.
  void SetValue(TEVUnicodeString&& value) {
    if (OnRecords()) {
      TEVLightXmlRecords::SetValue(TEVLightXmlRecords::Ensure(*m_own, pool), std::move(value));
    } else {
      items[top]->SetValue(value);
    }
  }

  // Appends an attribute to the innermost element, for a caller that knows its names are
  // unique within the element; right after Open, with no other attribute call between. Throws
  // std::bad_alloc.
  void AppendAttribute(const TEVUnicodeString& name, TEVUnicodeString&& value) {
    if (!OnRecords()) {
      items[top]->SetAttributeValue(name, value);
      return;
    }
    TEVLightXmlElementData& record = TEVLightXmlRecords::Ensure(*m_own, pool);
    if (m_attributeEnd == nullptr)
      m_attributeEnd = TEVLightXmlRecords::AttributeEnd(record);
    TEVLightXmlRecords::AppendAttribute(record, m_attributeEnd, name, std::move(value), pool);
  }
  // Sets an attribute of the innermost element as SetAttributeValue does, a repeated name
  // replacing the earlier value. unique keeps the names of the tag so far for the library's own
  // elements: a TEVLightXmlTagAttributes over Own() and ValuePool(), used for one element; name
  // is anything it takes for a name, and UniqueNames::NameOf(name) the name itself. Throws
  // std::bad_alloc.
  template <class UniqueNames, class Name>
  void SetAttribute(UniqueNames& unique, const Name& name, TEVUnicodeString&& value) {
    if (OnRecords()) {
      unique.Set(name, std::move(value));
    } else {
      items[top]->SetAttributeValue(UniqueNames::NameOf(name), value);
    }
  }

  // Closes the innermost open element and adds it to its parent, if it has one. At least one
  // element is open. Throws std::bad_alloc.
  void Close() {
    if (top > 0) {
      TEVLightXmlElementItf& parent = *items[top - 1];
      TEVLightXmlElement* ownParent = AsOwn(parent);
      if (kOwnOnly || (ownParent != nullptr && m_own != nullptr)) {
        TEVLightXmlRecords::AddChild(*ownParent, *m_own, pool);
      } else {
        parent.AddChild(*items[top]);
      }
      m_own = ownParent;
    } else {
      m_own = nullptr;
    }
    m_attributeEnd = nullptr;
    --top;
  }

 private:
  static TEVLightXmlElement* AsOwn(TEVLightXmlElementItf& element) noexcept {
    if (kOwnOnly)
      return static_cast<TEVLightXmlElement*>(&element);
    return TEVLightXmlRecords::AsOwnElement(element);
  }
};

// For any factory.
using TEVLightXmlTreeBuilder = TEVLightXmlTreeBuilderOf<false>;
// Only for a builder started with the library's own factory (IsLibraryFactory).
using TEVLightXmlRecordTreeBuilder = TEVLightXmlTreeBuilderOf<true>;

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_TREE_TREEBUILDER_H
