#ifndef TEVLIGHTXML_COMPANIONQUERY_H
#define TEVLIGHTXML_COMPANIONQUERY_H

/// \file
/// XPath 1.0 queries over the element tree, compiled once and evaluated as often as needed. C++17;
/// the work is done in the companion's library. It brings TEVLightXmlCompanion.h with it.
///
/// \code
///   TEVLightXmlQuery query("//book[@year > 2000]/title");
///   if (!query) { fprintf(stderr, "%s\n", query.Message().c_str()); return 1; }
///   for (const TEVLightXmlQueryNode& title : query.Evaluate(document).Nodes())
///     puts(title.Value().c_str());
/// \endcode
///
/// The tree as XPath sees it. Evaluated on a document, the root of the query ("/") is the
/// document, whose children are its root element and the comments and processing instructions
/// around it; evaluated on a node or a place, it is a document above the start of the way, whose
/// only child is that start. An element's children are its own value, as a first text node when
/// not empty, then its child entries: elements; the full shape's \#text children as text nodes,
/// \#comment as comments, \#pi as processing instructions (target and data); \#ref children are
/// passed by. Over a tree read in the elements shape or built by hand, text() is therefore the
/// element's value. Attributes are attribute nodes, save the xmlns declarations, which only bind
/// prefixes. Element and attribute names are matched by namespace URI and local name: a prefix
/// of the query is resolved through the map given to the constructor, one of the document
/// through the xmlns attributes in scope; a name without prefix in the query matches only names
/// in no namespace, as XPath has it.
///
/// A node is known by its way from the query's root: one record that two parents share is two
/// nodes, each with its own parent. Node-sets come in document order without duplicates.
///
/// Not kept by the tree, hence not offered: id() needs attribute types from a DTD, which the
/// tree does not keep, so it returns an empty node-set; the namespace axis is refused when
/// compiling.
///
/// Failures are results: an expression that does not compile gives Message() and ErrorOffset();
/// an evaluation that cannot finish (a variable not bound, a path step from a value that is no
/// node-set, a tree that holds itself through AddChild) gives a result that converts to false
/// with the reason. Neither the compiler nor the evaluation recurses as deep as the expression
/// or the document; predicates may nest 32 deep. The only exception is std::bad_alloc.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "TEVLightXmlCompanionExport.h"
#include "TEVLightXmlCompanionPlace.h"

/// What a result holds: XPath's four types.
enum class TEVLightXmlQueryType {
  kNodeSet,  ///< nodes, in document order
  kNumber,   ///< a double
  kString,   ///< UTF-8 text
  kBoolean,  ///< true or false
};

/// What kind of node a query found.
enum class TEVLightXmlQueryNodeKind {
  kRoot,       ///< the root of the query ("/")
  kElement,    ///< an element
  kText,       ///< a text node: a \#text child, or an element's own value
  kComment,    ///< a \#comment child
  kPi,         ///< a \#pi child: a processing instruction
  kAttribute,  ///< an attribute
};

namespace TEVLightXmlQueryDetail {
struct Program;
struct Result;
}  // namespace TEVLightXmlQueryDetail

/// One node of a result.
class TEVLightXmlQueryNode {
 public:
  /// What kind of node it is.
  TEVLightXmlQueryNodeKind Kind() const noexcept { return m_kind; }
  /// The element or node of the full shape, with its way from the query's root. For an
  /// attribute and for the text node of an element's own value, the element; for the root, the
  /// start of the way (the root element of a document).
  const TEVLightXmlPlace& Place() const noexcept { return m_place; }
  /// The node of Place().
  TEVLightXmlNode Node() const { return m_place.Node(); }
  /// The element's name, the attribute's, the processing instruction's target; "" otherwise.
  const std::string& Name() const noexcept { return m_name; }
  /// XPath's string-value: the text of the node and all below it.
  const std::string& Value() const noexcept { return m_value; }
  /// The path that finds the node again from the query's root, as TEVLightXmlPlace::Path()
  /// gives it, with /\@name for an attribute.
  /// std::nullopt when an edit made the way stale.
  TEVLIGHTXML_COMPANION_API std::optional<std::string> Path() const;

 private:
  friend struct TEVLightXmlQueryDetail::Result;
  TEVLightXmlQueryNodeKind m_kind = TEVLightXmlQueryNodeKind::kRoot;
  TEVLightXmlPlace m_place;
  std::string m_name;
  std::string m_value;
  bool m_valueText = false;  // the text node of the element's own value
};

/// The value of an evaluation, or why there is none.
class TEVLightXmlQueryResult {
 public:
  /// True when the evaluation finished.
  explicit operator bool() const noexcept { return m_message.empty(); }
  /// Why it did not; "" when it did.
  const std::string& Message() const noexcept { return m_message; }
  /// Which of XPath's types the value is.
  TEVLightXmlQueryType Type() const noexcept { return m_type; }
  /// The nodes of a node-set, in document order; 0 for the other types.
  TEVLIGHTXML_COMPANION_API std::size_t Size() const noexcept;
  /// The index-th node of the node-set (from 0, below Size()).
  TEVLIGHTXML_COMPANION_API TEVLightXmlQueryNode At(std::size_t index) const;
  /// All of them.
  TEVLIGHTXML_COMPANION_API std::vector<TEVLightXmlQueryNode> Nodes() const;
  /// The value converted as XPath's number(), string() and boolean() convert it.
  TEVLIGHTXML_COMPANION_API double Number() const;
  /// As string(): a node-set's first node's string-value.
  TEVLIGHTXML_COMPANION_API std::string String() const;
  /// As boolean(): a node-set is true when it is not empty.
  TEVLIGHTXML_COMPANION_API bool Boolean() const;

 private:
  friend class TEVLightXmlQuery;
  TEVLightXmlQueryType m_type = TEVLightXmlQueryType::kBoolean;
  std::string m_message;
  std::shared_ptr<const TEVLightXmlQueryDetail::Result> m_result;
};

/// An XPath 1.0 expression compiled once, with the namespace prefixes and variables it is
/// evaluated with.
class TEVLightXmlQuery {
 public:
  /// Prefix and namespace URI pairs for the prefixes of the expression.
  using Namespaces = std::vector<std::pair<std::string, std::string>>;

  /// Compiles the expression; see Message() when it does not compile.
  TEVLIGHTXML_COMPANION_API explicit TEVLightXmlQuery(std::string_view expression,
                                                      const Namespaces& namespaces = {});
  /// True when the expression compiled.
  explicit operator bool() const noexcept { return m_program != nullptr; }
  /// "offset N: reason" for an expression that does not compile; "" otherwise.
  const std::string& Message() const noexcept { return m_message; }
  /// The byte offset in the expression where compiling stopped.
  std::size_t ErrorOffset() const noexcept { return m_errorOffset; }

  /// Binds $name for later evaluations (a name with a prefix as written in the expression).
  TEVLIGHTXML_COMPANION_API void SetVariable(std::string_view name, double value);
  /// Binds $name to a string.
  TEVLIGHTXML_COMPANION_API void SetVariable(std::string_view name, std::string_view value);
  /// Binds $name to a boolean.
  TEVLIGHTXML_COMPANION_API void SetVariable(std::string_view name, bool value);
  /// Binds $name to a string.
  void SetVariable(std::string_view name, const char* value) {
    SetVariable(name, std::string_view(value));
  }

  /// The value of the expression, with the document, the node or the place as context node.
  TEVLIGHTXML_COMPANION_API TEVLightXmlQueryResult
  Evaluate(const TEVLightXmlDocument& document) const;
  /// With the node as context node and the start of a way; see the top of the header.
  TEVLIGHTXML_COMPANION_API TEVLightXmlQueryResult Evaluate(const TEVLightXmlNode& node) const;
  /// With the place as context node, its way up to the root; a stale way is refused.
  TEVLIGHTXML_COMPANION_API TEVLightXmlQueryResult Evaluate(const TEVLightXmlPlace& place) const;

 private:
  struct Variable {
    std::string name;
    TEVLightXmlQueryType type;
    double number;
    std::string text;
  };
  void Bind(Variable variable);
  TEVLightXmlQueryResult Run(std::shared_ptr<TEVLightXmlQueryDetail::Result> result,
                             int context) const;

  std::shared_ptr<const TEVLightXmlQueryDetail::Program> m_program;
  std::vector<Variable> m_variables;
  std::string m_message;
  std::size_t m_errorOffset = 0;
};

#endif  // TEVLIGHTXML_COMPANIONQUERY_H
