#ifndef TEVLIGHTXML_CHECK_SHAPE_H
#define TEVLIGHTXML_CHECK_SHAPE_H

#include <deque>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"

// The shape of a parsed tree, which is all the check asks of it: the elements' names, how they
// nest and whether each kept a text. Attribute values and texts, most of a document's bytes, are
// never stored, so the check's parse touches far less memory than a parse into the library's
// elements (on a drawing of long paths, the pages of those values cost as much as the parse).
// The parse builds it through a factory like any caller's elements.

class TEVLightXmlShapeTree;
struct TEVLightXmlShapeNode;

// A handle to one node of a shape tree. Handles do not own nodes: the tree does, and every
// handle made for it must end before it.
class TEVLightXmlShapeElement final : public TEVLightXmlElementItf {
 public:
  explicit TEVLightXmlShapeElement(TEVLightXmlShapeTree& tree, TEVLightXmlShapeNode* node = nullptr)
      : m_tree(&tree), m_node(node) {}
  TEVLightXmlShapeElement(const TEVLightXmlShapeElement& other) noexcept
      : TEVLightXmlElementItf(other), m_tree(other.m_tree), m_node(other.m_node) {}
  TEVLightXmlShapeElement& operator=(const TEVLightXmlShapeElement&) = delete;

  TEVLightXmlElementItf& Assign(const TEVLightXmlElementItf& source) override;
  // A node joins one parent's list once, as every element of a parse does.
  int AddChild(const TEVLightXmlElementItf& child) override;
  void RemoveChild(const TEVLightXmlElementItf&) override {}
  void* GetChildren() const override;
  TEVLightXmlElementItf& GetChild(void*& position) const override;
  const TEVUnicodeString& GetName() const override;
  int SetName(const TEVUnicodeString& name) override;
  void* GetAttributes() const override { return nullptr; }
  const TEVUnicodeString& GetAttributeName(void*& position) const override {
    position = nullptr;
    return EmptyString;
  }
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString&) const override {
    return EmptyString;
  }
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString&,
                                            const TEVUnicodeString& defaultValue) const override {
    return defaultValue;
  }
  // Makes the node (the attribute itself is not kept).
  int SetAttributeValue(const TEVUnicodeString& name, const TEVUnicodeString& value) override;
  void RemoveAttribute(const TEVUnicodeString&) override {}
  // A one-unit stand-in when the element kept a text: whether it did is what the parse asks.
  const TEVUnicodeString& GetValue() const override;
  int SetValue(const TEVUnicodeString& value) override;
  void Reset() override { m_node = nullptr; }

  // Without name, children or attributes: no element, for a root.
  bool IsBare() const;

 private:
  TEVLightXmlShapeNode& Node();

  TEVLightXmlShapeTree* m_tree;
  TEVLightXmlShapeNode* m_node;
};

struct TEVLightXmlShapeNode {
  explicit TEVLightXmlShapeNode(TEVLightXmlShapeTree& tree) : handle(tree, this) {}
  TEVLightXmlShapeElement handle;  // the one a child list hands out
  TEVUnicodeString name;
  TEVLightXmlShapeNode* firstChild = nullptr;
  TEVLightXmlShapeNode* lastChild = nullptr;
  TEVLightXmlShapeNode* next = nullptr;
  bool inList = false;
  bool hasAttributes = false;
  bool hasText = false;
};

// Owns the nodes of one parse and makes its elements. Freed in one sweep, without recursion.
class TEVLightXmlShapeTree : public TEVLightXmlElementFactory {
 public:
  TEVLightXmlShapeTree() : m_standIn("x") {}
  TEVLightXmlShapeTree(const TEVLightXmlShapeTree&) = delete;
  TEVLightXmlShapeTree& operator=(const TEVLightXmlShapeTree&) = delete;

  TEVLightXmlElementItf* CreateElement() const override;
  // Throws std::bad_alloc.
  TEVLightXmlShapeNode* NewNode() { return &m_nodes.emplace_back(*this); }
  const TEVUnicodeString& StandIn() const { return m_standIn; }

 private:
  TEVLightXmlShapeTree* const m_self = this;  // what the elements it makes change
  std::deque<TEVLightXmlShapeNode> m_nodes;
  TEVUnicodeString m_standIn;
};

#endif  // TEVLIGHTXML_CHECK_SHAPE_H
