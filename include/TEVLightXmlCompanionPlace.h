#ifndef TEVLIGHTXML_COMPANIONPLACE_H
#define TEVLIGHTXML_COMPANIONPLACE_H

/// \file
/// A node together with the way it was reached, for its parent, its siblings and its path.
/// C++17; the work is done in the companion's library.
///
/// One record can be the child of several parents (AddChild shares it), so an element has no
/// parent of its own: a TEVLightXmlNode made from a bare element, or handed out by Child() or a
/// loop, knows none. A TEVLightXmlPlace remembers the way it came: the elements from where the way
/// started down to the node's parent, and the entry that led on in each of their child lists.
/// Its parent and siblings are those of that way. The start of a way (a place made from a node or
/// a document) has no parent and no siblings.
///
/// An edit can make a way stale: the entry that led on removed, or its list rebuilt by an insert.
/// Every step that follows the way first checks that the entry is still in its parent's list and
/// still holds the same element (a walk of that list up to the entry); a stale step gives an
/// empty place, or std::nullopt for a path, and is never followed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TEVLightXmlCompanionExport.h"
#include "TEVLightXmlCompanionNodes.h"

namespace TEVLightXmlQueryDetail {
struct Result;
}

/// A node with the way it was reached (see the top of the header).
class TEVLightXmlPlace {
 public:
  /// Nowhere: an empty node.
  TEVLightXmlPlace() = default;
  /// The start of a way: node itself, with no parent.
  explicit TEVLightXmlPlace(const TEVLightXmlNode& node) : m_node(node) {}
  /// The start of a way at the document's root element.
  explicit TEVLightXmlPlace(const TEVLightXmlDocument& document) : m_node(document.Root()) {}

  /// The node, an element or another node of the full shape.
  const TEVLightXmlNode& Node() const noexcept { return m_node; }
  /// The node's members, as place->Name().
  const TEVLightXmlNode* operator->() const noexcept { return &m_node; }
  /// True unless nowhere.
  explicit operator bool() const noexcept { return !m_node.IsEmpty(); }
  /// Steps from the start of the way; 0 at the start.
  std::size_t Depth() const noexcept { return m_way.size(); }
  /// True when every step of the way still holds.
  TEVLIGHTXML_COMPANION_API bool IsCurrent() const;

  /// The parent on the way; nowhere at its start or when the last step is stale.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace Parent() const;
  /// The element after (before) this node among the parent's children, the full shape's other
  /// nodes passed by; nowhere at the start of a way, at the end of the list or when stale.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace NextSibling() const;
  /// The element before this node among the parent's children, as NextSibling() has it.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace PreviousSibling() const;
  /// The first child element, the first of that name and the index-th (from 0), with the way.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace FirstChild() const;
  /// The first child element of that name, with the way; nowhere when there is none.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace Child(std::string_view name) const;
  /// The index-th child element (from 0), with the way; nowhere past the end.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace ChildAt(std::size_t index) const;

  /// The path from the start of the way, as a query finds the node again from the document:
  /// "/catalog/book[3]/title", with [n] where the parent has more than one child of the name;
  /// text(), comment() and processing-instruction() for the full shape's other nodes.
  /// std::nullopt for nowhere and for a stale way.
  TEVLIGHTXML_COMPANION_API std::optional<std::string> Path() const;

  /// The namespace URI of the element's name, from the xmlns attributes of the way and the node;
  /// "" for none. The prefixes xml and xmlns are bound as XML binds them.
  TEVLIGHTXML_COMPANION_API std::string NamespaceUri() const;
  /// The namespace URI of the name of one of the element's attributes: "" without a prefix
  /// (an attribute takes no default namespace) or for an undeclared one.
  TEVLIGHTXML_COMPANION_API std::string AttributeNamespaceUri(std::string_view name) const;
  /// The namespace URI the prefix stands for here ("" for the default namespace); std::nullopt
  /// for a prefix that is not declared.
  TEVLIGHTXML_COMPANION_API std::optional<std::string> LookupNamespace(
      std::string_view prefix) const;
  /// The first element below this one whose namespace URI and local name are these, with the way.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace FindByName(std::string_view uri,
                                                        std::string_view localName) const;

  /// The way, for building a place step by step: one step down into the child entry at
  /// position (as GetChild takes it) of this node.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPlace Down(void* position) const;

 private:
  friend struct TEVLightXmlQueryDetail::Result;
  struct Step {
    TEVLightXmlNode parent;
    void* position;  // the entry of parent's list that holds the next node
  };
  /// The element of the step's entry, or NullElement when the entry is no longer there.
  static TEVLightXmlElementItf& Follow(const Step& step, const TEVLightXmlNode& child);

  TEVLightXmlNode m_node;
  std::vector<Step> m_way;
};

#endif  // TEVLIGHTXML_COMPANIONPLACE_H
