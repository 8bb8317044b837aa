/*
 * Handles start without a node. Reading calls on such a handle give empty answers, while the
 * setters and AddChild go through Node(), which has the tree make one. Copied handles and Assign
 * share the node itself, so a change through one handle shows through the others.
 */
#include "check/TEVLightXmlCheckShape.h"

namespace {

const TEVLightXmlShapeElement* AsShape(const TEVLightXmlElementItf& element) {
  return dynamic_cast<const TEVLightXmlShapeElement*>(&element);
}

}  // namespace

TEVLightXmlElementItf& TEVLightXmlShapeElement::Assign(const TEVLightXmlElementItf& source) {
  const TEVLightXmlShapeElement* shape = AsShape(source);
  if (shape == nullptr)
    return NullElement;
  m_node = shape->m_node;
  return *this;
}

int TEVLightXmlShapeElement::AddChild(const TEVLightXmlElementItf& child) {
  const TEVLightXmlShapeElement* shape = AsShape(child);
  // A node has a single next link, so joining a second list, or its own, would tangle or loop the
  // chains; 0 tells the caller nothing was added.
  if (shape == nullptr || shape->m_node == nullptr || shape->m_node == m_node ||
      shape->m_node->inList)
    return 0;
  TEVLightXmlShapeNode& parent = Node();
  TEVLightXmlShapeNode* node = shape->m_node;
  node->inList = true;
  if (parent.lastChild == nullptr) {
    parent.firstChild = node;
  } else {
    parent.lastChild->next = node;
  }
  parent.lastChild = node;
  return 1;
}

void* TEVLightXmlShapeElement::GetChildren() const {
  return m_node != nullptr ? m_node->firstChild : nullptr;
}

TEVLightXmlElementItf& TEVLightXmlShapeElement::GetChild(void*& position) const {
  if (position == nullptr)
    return NullElement;
  TEVLightXmlShapeNode* node = static_cast<TEVLightXmlShapeNode*>(position);
  // Stepping on before returning leaves position null after the last child, which ends the
  // caller's loop.
  position = node->next;
  return node->handle;
}

const TEVUnicodeString& TEVLightXmlShapeElement::GetName() const {
  return m_node != nullptr ? m_node->name : EmptyString;
}

int TEVLightXmlShapeElement::SetName(const TEVUnicodeString& name) {
  Node().name = name;
  return 1;
}

int TEVLightXmlShapeElement::SetAttributeValue(const TEVUnicodeString&, const TEVUnicodeString&) {
  Node().hasAttributes = true;
  return 1;
}

const TEVUnicodeString& TEVLightXmlShapeElement::GetValue() const {
  return m_node != nullptr && m_node->hasText ? m_tree->StandIn() : EmptyString;
}

int TEVLightXmlShapeElement::SetValue(const TEVUnicodeString& value) {
  // An empty value clears the flag again, so GetValue goes back to EmptyString.
  Node().hasText = value.GetLengthInChar() > 0;
  return 1;
}

// Text is not looked at: a node with nothing but text is still bare.
bool TEVLightXmlShapeElement::IsBare() const {
  return m_node == nullptr || (m_node->name.GetLengthInChar() == 0 &&
                               m_node->firstChild == nullptr && !m_node->hasAttributes);
}

TEVLightXmlShapeNode& TEVLightXmlShapeElement::Node() {
  if (m_node == nullptr)
    m_node = m_tree->NewNode();
  return *m_node;
}

TEVLightXmlElementItf* TEVLightXmlShapeTree::CreateElement() const {
  return new TEVLightXmlShapeElement(*m_self);
}
