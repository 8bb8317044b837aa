#ifndef TEVLIGHTXML_COMPANIONNODES_H
#define TEVLIGHTXML_COMPANIONNODES_H

// The companion's views and documents: UTF-8 std::string at the edge, typed attribute and text
// getters, range-for over children and attributes, the walk, and the document that owns a tree.
// C++17 over the library's exported classes (part of TEVLightXmlCompanion.h); the number
// conversions and the document's hold on what was read are in the companion's library.
//
// Lifetimes. A TEVLightXmlDocument owns its tree: copies share it, and the tree lives while a
// copy (or any view of it) does. A view (TEVLightXmlNode) of an element of the library's own
// class holds a handle on that element's record, so views the layer returns never dangle, even
// when the document is gone. A view made from a caller's TEVLightXmlElementItf& is only a
// reference to that object: the caller keeps the object alive while the view is used.
//
// Parents: one record can be the child of several parents, so a view knows no parent or
// siblings of its own; TEVLightXmlPlace (TEVLightXmlCompanionPlace.h) is a node with the way it
// was reached, which has them.
//
// Threads: as for the classes underneath, all views and documents that share one tree belong to
// one thread at a time.

#if !defined(__cplusplus) || __cplusplus < 201703L
#  error "TEVLightXmlCompanionNodes.h needs C++17 or later"
#endif

#include <cstddef>
// <iterator> brings the stream iterators and their streams along; libstdc++ keeps the
// iterator tags in a header of their own.
#if defined(__GLIBCXX__)
#  include <bits/stl_iterator_base_types.h>
#else
#  include <iterator>
#endif
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "TEVLightXmlCompanionExport.h"
#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"

// ---------------------------------------------------------------------------------------------
// Strings

/// UTF-8 to the library's UTF-16: a character above U+FFFF becomes a surrogate pair; malformed
/// input becomes U+FFFD.
inline TEVUnicodeString TEVLightXmlUnicode(std::string_view text) {
  return TEVUnicodeString::FromUtf8(text.data(), text.size());
}

/// The library's UTF-16 to standard UTF-8: surrogate pairs become four-byte sequences, an
/// unpaired surrogate becomes U+FFFD.
inline std::string TEVLightXmlUtf8(const TEVUnicodeString& text) { return text.ToUtf8(); }

// ---------------------------------------------------------------------------------------------
// Typed values

enum class TEVLightXmlValueStatus {
  kConverted,   ///< the whole text is a value of the type
  kMissing,     ///< no such attribute, or no text
  kInvalid,     ///< the text is not a value of the type
  kOutOfRange,  ///< a number that the type cannot hold
};

/// A typed attribute or text value: the converted value, or the default that was given, with
/// the reason why the default was used. Converts to true only when the value was converted.
template <typename T>
class TEVLightXmlValue {
 public:
  /// The value (or the default) and how it came.
  TEVLightXmlValue(T value, TEVLightXmlValueStatus status) : m_value(value), m_status(status) {}
  /// True when the value was converted.
  explicit operator bool() const noexcept { return m_status == TEVLightXmlValueStatus::kConverted; }
  /// The converted value, or the default.
  T Value() const noexcept { return m_value; }
  /// kConverted, or why the default was used.
  TEVLightXmlValueStatus Status() const noexcept { return m_status; }
  /// "", "missing", "not a valid value" or "out of range".
  const char* Reason() const noexcept {
    switch (m_status) {
      case TEVLightXmlValueStatus::kConverted:
        return "";
      case TEVLightXmlValueStatus::kMissing:
        return "missing";
      case TEVLightXmlValueStatus::kInvalid:
        return "not a valid value";
      case TEVLightXmlValueStatus::kOutOfRange:
        return "out of range";
    }
    return "";
  }

 private:
  T m_value;
  TEVLightXmlValueStatus m_status;
};

namespace TEVLightXmlDetail {

/// A reference to a caller's callable, for the library's calls that take one: what a
/// std::function does for them without its header, and without copying the callable. It is
/// valid while the callable is, which for a call's argument is the whole call.
template <typename Signature>
class FunctionRef;
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  /// Refers to callable: a lambda, a function object, a std::function or a function. Not
  /// explicit, so that a callable converts as it would to a std::function parameter.
  template <typename F, typename = typename std::enable_if<
                            !std::is_same<typename std::decay<F>::type, FunctionRef>::value>::type>
  FunctionRef(F&& callable) noexcept {
    using Callable = typename std::remove_reference<F>::type;
    if constexpr (std::is_function<Callable>::value) {
      m_target.function = reinterpret_cast<void (*)()>(&callable);
      m_call = [](Target target, Args... args) -> R {
        return reinterpret_cast<Callable*>(target.function)(static_cast<Args&&>(args)...);
      };
    } else {
      m_target.object = const_cast<void*>(static_cast<const void*>(&callable));
      m_call = [](Target target, Args... args) -> R {
        return (*static_cast<Callable*>(target.object))(static_cast<Args&&>(args)...);
      };
    }
  }
  /// Calls the callable.
  R operator()(Args... args) const { return m_call(m_target, static_cast<Args&&>(args)...); }

 private:
  union Target {
    void* object;
    void (*function)();
  };
  Target m_target;
  R (*m_call)(Target, Args...);
};

/// Numbers and booleans are ASCII: anything else makes the text invalid. Short texts stay on the
/// stack.
class AsciiText {
 public:
  explicit AsciiText(const TEVUnicodeString& text) {
    const int length = text.GetLengthInChar();
    const UCChar* units = text.ConvertToUCChar();
    char* out = m_small;
    if (length > static_cast<int>(sizeof(m_small))) {
      m_large.resize(static_cast<size_t>(length));
      out = &m_large[0];
    }
    for (int i = 0; i < length; ++i) {
      if (units[i] > 0x7F) {
        m_ascii = false;
        return;
      }
      out[i] = static_cast<char>(units[i]);
    }
    m_view = std::string_view(out, static_cast<size_t>(length));
  }
  bool IsAscii() const noexcept { return m_ascii; }
  std::string_view View() const noexcept { return m_view; }

 private:
  char m_small[64];
  std::string m_large;
  std::string_view m_view;
  bool m_ascii = true;
};

/// The whole text as a number (or bool: true, false, 1 or 0), as std::from_chars reads it: no
/// locale, no leading space or '+'. In the companion's library, for bool and each integer and
/// floating-point type other than the character types.
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text, bool& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               signed char& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               unsigned char& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text, short& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               unsigned short& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text, int& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               unsigned int& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text, long& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               unsigned long& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               long long& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               unsigned long long& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text, float& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text, double& out);
TEVLIGHTXML_COMPANION_API TEVLightXmlValueStatus ConvertNumber(std::string_view text,
                                                               long double& out);
template <typename T>
TEVLightXmlValueStatus Convert(std::string_view text, T& out) {
  return ConvertNumber(text, out);
}

/// The text of a number or bool as the typed getters read it back: the shortest that reads back
/// exactly. In the companion's library, for the types ConvertNumber reads.
TEVLIGHTXML_COMPANION_API std::string FormatNumber(bool value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(signed char value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(unsigned char value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(short value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(unsigned short value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(int value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(unsigned int value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(long value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(unsigned long value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(long long value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(unsigned long long value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(float value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(double value);
TEVLIGHTXML_COMPANION_API std::string FormatNumber(long double value);
template <typename T>
std::string FormatValue(T value) {
  return FormatNumber(value);
}

/// char, char16_t, char32_t and wchar_t are characters, written and read as the one character
/// they hold; signed char and unsigned char (int8_t, uint8_t) are numbers.
template <typename T>
constexpr bool IsCharacter() noexcept {
  return std::is_same<T, char>::value || std::is_same<T, char16_t>::value ||
         std::is_same<T, char32_t>::value || std::is_same<T, wchar_t>::value;
}

/// The largest code point a character type holds: plain char only ASCII, since a byte above
/// 0x7F is half a UTF-8 sequence.
template <typename T>
constexpr char32_t LargestCharacter() noexcept {
  return std::is_same<T, char>::value ? 0x7F : sizeof(T) == 2 ? 0xFFFF : 0x10FFFF;
}

/// The one character of text: kInvalid for anything else, kOutOfRange for a character that T
/// cannot hold.
template <typename T>
TEVLightXmlValueStatus ConvertCharacter(const TEVUnicodeString& text, T& out) {
  const int length = text.GetLengthInChar();
  const UCChar* units = text.ConvertToUCChar();
  char32_t c;
  if (length == 1 && (units[0] < 0xD800 || units[0] > 0xDFFF)) {
    c = units[0];
  } else if (length == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
             units[1] <= 0xDFFF) {
    c = 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
  } else {
    return TEVLightXmlValueStatus::kInvalid;
  }
  if (c > LargestCharacter<T>())
    return TEVLightXmlValueStatus::kOutOfRange;
  out = static_cast<T>(c);
  return TEVLightXmlValueStatus::kConverted;
}

/// The UTF-8 of one character; false for what is no character (a surrogate, past U+10FFFF) or,
/// for plain char, a byte above 0x7F.
template <typename T>
bool CharacterText(T value, std::string& out) {
  const char32_t c = static_cast<char32_t>(static_cast<std::make_unsigned_t<T>>(value));
  if (c > LargestCharacter<T>() || (c >= 0xD800 && c <= 0xDFFF))
    return false;
  if (c < 0x80) {
    out.assign(1, static_cast<char>(c));
  } else if (c < 0x800) {
    out = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
           static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    out = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
           static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return true;
}

template <typename T>
TEVLightXmlValue<T> ConvertUnicode(const TEVUnicodeString* text, T defaultValue) {
  static_assert(std::is_arithmetic<T>::value, "typed values are numbers or bool");
  if (text == nullptr)
    return TEVLightXmlValue<T>(defaultValue, TEVLightXmlValueStatus::kMissing);
  T value = defaultValue;
  TEVLightXmlValueStatus status;
  if constexpr (IsCharacter<T>()) {
    status = ConvertCharacter(*text, value);
  } else {
    AsciiText ascii(*text);
    if (!ascii.IsAscii())
      return TEVLightXmlValue<T>(defaultValue, TEVLightXmlValueStatus::kInvalid);
    status = Convert(ascii.View(), value);
  }
  return TEVLightXmlValue<T>(status == TEVLightXmlValueStatus::kConverted ? value : defaultValue,
                             status);
}

/// The handle inside a library element's child entry is exactly TEVLightXmlElement; anything
/// else is a caller's own implementation, which a view can only refer to.
inline const TEVLightXmlElement* AsLibraryElement(const TEVLightXmlElementItf& element) noexcept {
  if (typeid(element) != typeid(TEVLightXmlElement))
    return nullptr;
  return static_cast<const TEVLightXmlElement*>(&element);
}

/// A library element without a record answers GetName with EmptyString itself.
inline bool HasNoData(const TEVLightXmlElement& element) noexcept {
  return &element.GetName() == &EmptyString;
}

/// The reserved names of the full shape (TEVLightXmlDocumentInfo.h) name nodes that are no
/// elements, which the element navigation passes by. Only a name that starts with '#' needs the
/// whole test.
inline bool IsReservedName(const TEVUnicodeString& name) {
  return name.GetLengthInChar() > 1 && name.ConvertToUCChar()[0] == u'#' &&
         TEVLightXmlKindOf(name) != TEVLightXmlNodeKind::kElement;
}
inline bool IsReservedName(std::string_view name) {
  return name.size() > 1 && name[0] == '#' && IsReservedName(TEVLightXmlUnicode(name));
}

/// True when target's record is root's or one below it. A record is known by the address of its
/// name; a tree that already holds itself (the element interface's AddChild lets an ancestor in)
/// ends the search too.
TEVLIGHTXML_COMPANION_API bool Contains(const TEVLightXmlElementItf& root,
                                        const TEVLightXmlElementItf& target);

}  // namespace TEVLightXmlDetail

// ---------------------------------------------------------------------------------------------
// Views

class TEVLightXmlNode;
class TEVLightXmlReadResult;
class TEVLightXmlChildRange;
class TEVLightXmlAttributeRange;
namespace TEVLightXmlDetail {
struct NodeAccess;
}

/// A cheap, copyable view of one element (see the lifetimes at the top). An empty view stands
/// for no element: its getters give empty results and its mutators refuse.
class TEVLightXmlNode {
 public:
  /// An empty view.
  TEVLightXmlNode() noexcept : m_element(nullptr) {}
  /// A reference to the caller's element, of any implementation; the caller keeps it alive.
  /// NullElement gives an empty view.
  explicit TEVLightXmlNode(TEVLightXmlElementItf& element) noexcept
      : m_element(&element == &NullElement ? nullptr : &element) {}

  /// A copy of a view holds a handle of its own, even when the view was the one a child loop
  /// lends out.
  TEVLightXmlNode(const TEVLightXmlNode& other) noexcept
      : m_handle(other.m_borrowed ? *static_cast<const TEVLightXmlElement*>(other.m_element)
                                  : other.m_handle),
        m_element(other.m_borrowed ? &m_handle : other.Retarget(this)) {}
  /// Views what other views, as the copy does.
  TEVLightXmlNode& operator=(const TEVLightXmlNode& other) noexcept {
    if (this != &other) {
      if (other.m_borrowed) {
        m_handle = *static_cast<const TEVLightXmlElement*>(other.m_element);
        m_element = &m_handle;
      } else {
        m_handle = other.m_handle;
        m_element = other.Retarget(this);
      }
      m_borrowed = false;
    }
    return *this;
  }
  ~TEVLightXmlNode() = default;

  /// A view that holds its own handle on the record of a library element.
  static TEVLightXmlNode Share(const TEVLightXmlElement& element) {
    TEVLightXmlNode node;
    if (&element != &NullElement && !TEVLightXmlDetail::HasNoData(element)) {
      node.m_handle = element;
      node.m_element = &node.m_handle;
    }
    return node;
  }
  /// The view the layer makes of an element it reached: a handle for a library element, a
  /// reference for a caller's own implementation.
  static TEVLightXmlNode Of(TEVLightXmlElementItf& element) {
    if (&element == &NullElement)
      return TEVLightXmlNode();
    if (const TEVLightXmlElement* library = TEVLightXmlDetail::AsLibraryElement(element))
      return Share(*library);
    return TEVLightXmlNode(element);
  }

  /// True for a view of no element.
  bool IsEmpty() const noexcept { return m_element == nullptr; }
  /// True when the view holds a handle that keeps its element alive.
  bool HoldsHandle() const noexcept { return m_element == &m_handle; }
  /// True for a view of an element.
  explicit operator bool() const noexcept { return m_element != nullptr; }
  /// Two views of the same element: the same record for handles, the same object otherwise.
  bool SameElement(const TEVLightXmlNode& other) const noexcept {
    if (m_element == nullptr || other.m_element == nullptr)
      return m_element == other.m_element;
    return &m_element->GetName() == &other.m_element->GetName();
  }

  /// The element underneath, for the element interface; NullElement for an empty view. For a
  /// view that holds a handle this is the view's own handle on the shared record: changes through
  /// it are seen by everyone, but Assign or Reset on it only move the view.
  TEVLightXmlElementItf& Element() const noexcept {
    return m_element != nullptr ? *m_element : static_cast<TEVLightXmlElementItf&>(NullElement);
  }

  /// The element's name, as UTF-8; "" for an empty view.
  std::string Name() const { return m_element ? m_element->GetName().ToUtf8() : std::string(); }
  /// True when the element has this name (compared without converting it).
  bool NameIs(std::string_view name) const {
    return m_element != nullptr && m_element->GetName() == TEVLightXmlUnicode(name);
  }
  /// False for the reserved names of the full shape (#text, #comment, ...): those nodes come
  /// from reading, not from renaming an element.
  bool SetName(std::string_view name) {
    return m_element != nullptr && !TEVLightXmlDetail::IsReservedName(name) &&
           m_element->SetName(TEVLightXmlUnicode(name)) != 0;
  }
  /// What the node is: kElement, or the kind its reserved name gives (a #text, #comment, #pi or
  /// #ref child of the full shape). kElement for an empty view.
  TEVLightXmlNodeKind Kind() const {
    return m_element != nullptr ? TEVLightXmlKindOf(m_element->GetName())
                                : TEVLightXmlNodeKind::kElement;
  }
  /// True for an element, false for the full shape's other nodes and an empty view.
  bool IsElement() const {
    return m_element != nullptr && !TEVLightXmlDetail::IsReservedName(m_element->GetName());
  }
  /// The element's one text value (the parser keeps the first text run).
  std::string Text() const { return m_element ? m_element->GetValue().ToUtf8() : std::string(); }
  /// Sets the element's text; false for an empty view.
  bool SetText(std::string_view text) {
    return m_element != nullptr && m_element->SetValue(TEVLightXmlUnicode(text)) != 0;
  }
  template <typename T>
  /// The text as a T, read as AttributeAs reads a value.
  TEVLightXmlValue<T> TextAs(T defaultValue = T()) const {
    const TEVUnicodeString* text = nullptr;
    if (m_element != nullptr && m_element->GetValue().GetLengthInChar() > 0)
      text = &m_element->GetValue();
    return TEVLightXmlDetail::ConvertUnicode(text, defaultValue);
  }

  /// The attribute's value; std::nullopt when there is no such attribute (an empty value is "").
  std::optional<std::string> Attribute(std::string_view name) const {
    const TEVUnicodeString* value = FindAttribute(TEVLightXmlUnicode(name));
    if (value == nullptr)
      return std::nullopt;
    return value->ToUtf8();
  }
  /// True when the element has an attribute of this name.
  bool HasAttribute(std::string_view name) const {
    return FindAttribute(TEVLightXmlUnicode(name)) != nullptr;
  }
  /// int, long long, double, bool or another arithmetic type: the whole text, as std::from_chars
  /// reads it (no locale, no surrounding space); bool is true, false, 1 or 0. char, char16_t,
  /// char32_t and wchar_t read a text of exactly one character (plain char only ASCII); signed
  /// char and unsigned char (int8_t, uint8_t) read numbers.
  template <typename T>
  TEVLightXmlValue<T> AttributeAs(std::string_view name, T defaultValue = T()) const {
    return TEVLightXmlDetail::ConvertUnicode(FindAttribute(TEVLightXmlUnicode(name)), defaultValue);
  }
  /// Sets the attribute, adding it when it is not there; false for an empty view.
  bool SetAttribute(std::string_view name, std::string_view value) {
    return m_element != nullptr &&
           m_element->SetAttributeValue(TEVLightXmlUnicode(name), TEVLightXmlUnicode(value)) != 0;
  }
  /// Numbers in the shortest form that reads back exactly; bool as true or false. A character
  /// type writes its character: false for a plain char above 0x7F (half a UTF-8 sequence), a
  /// surrogate or a value past U+10FFFF. signed char and unsigned char are numbers.
  template <typename T, typename = typename std::enable_if<std::is_arithmetic<T>::value>::type>
  bool SetAttribute(std::string_view name, T value) {
    if constexpr (TEVLightXmlDetail::IsCharacter<T>()) {
      std::string text;
      return TEVLightXmlDetail::CharacterText(value, text) && SetAttribute(name, text);
    } else {
      return SetAttribute(name, TEVLightXmlDetail::FormatValue(value));
    }
  }
  /// True when there was such an attribute.
  bool RemoveAttribute(std::string_view name) {
    TEVUnicodeString unicode = TEVLightXmlUnicode(name);
    if (FindAttribute(unicode) == nullptr)
      return false;
    m_element->RemoveAttribute(unicode);
    return true;
  }
  /// Name and value of each attribute, in order. Each step and each value is found by walking the
  /// attribute list from its head, so a walk over all values is quadratic in their number.
  TEVLightXmlAttributeRange Attributes() const;

  /// The child elements, or those with the given name, in order: the nodes of the full shape
  /// that are no elements (#text, #comment, #pi, #ref) are passed by, here and in FirstChild,
  /// Child, ChildCount and TEVLightXmlWalk. The loop lends each child as the list's own handle:
  /// bind it by value (TEVLightXmlNode child : ...) to keep it beyond the iteration or across its
  /// removal. Removing the child the loop is at is fine; removing a later one while the loop runs
  /// is not.
  TEVLightXmlChildRange Children() const;
  /// The child elements of this name, as Children() passes by the other nodes.
  TEVLightXmlChildRange Children(std::string_view name) const;
  /// Every child node in document order, the full shape's text, comments, processing
  /// instructions and references among the elements (see Kind()).
  TEVLightXmlChildRange Nodes() const;
  /// The first child element, or the first with the given name; an empty view when there is
  /// none.
  TEVLightXmlNode FirstChild() const {
    if (m_element == nullptr)
      return TEVLightXmlNode();
    for (void* position = m_element->GetChildren(); position != nullptr;) {
      TEVLightXmlElementItf& child = m_element->GetChild(position);
      if (&child != &NullElement && !TEVLightXmlDetail::IsReservedName(child.GetName()))
        return Of(child);
    }
    return TEVLightXmlNode();
  }
  /// The first child element of this name; an empty view when there is none.
  TEVLightXmlNode Child(std::string_view name) const {
    if (m_element == nullptr || TEVLightXmlDetail::IsReservedName(name))
      return TEVLightXmlNode();
    TEVUnicodeString unicode = TEVLightXmlUnicode(name);
    for (void* position = m_element->GetChildren(); position != nullptr;) {
      TEVLightXmlElementItf& child = m_element->GetChild(position);
      if (child.GetName() == unicode)
        return Of(child);
    }
    return TEVLightXmlNode();
  }
  /// The number of child elements (the full shape's other nodes not counted).
  std::size_t ChildCount() const {
    std::size_t count = 0;
    if (m_element != nullptr) {
      for (void* position = m_element->GetChildren(); position != nullptr;) {
        const TEVLightXmlElementItf& child = m_element->GetChild(position);
        count +=
            &child != &NullElement && !TEVLightXmlDetail::IsReservedName(child.GetName()) ? 1 : 0;
      }
    }
    return count;
  }
  /// The number of child elements of this name.
  std::size_t ChildCount(std::string_view name) const {
    std::size_t count = 0;
    if (m_element != nullptr && !TEVLightXmlDetail::IsReservedName(name)) {
      TEVUnicodeString unicode = TEVLightXmlUnicode(name);
      for (void* position = m_element->GetChildren(); position != nullptr;)
        count += m_element->GetChild(position).GetName() == unicode ? 1 : 0;
    }
    return count;
  }

  /// Appends a new element with the given name and returns a view of it; an empty view when the
  /// element refused, or the name is a reserved one.
  TEVLightXmlNode AppendChild(std::string_view name) {
    if (m_element == nullptr || TEVLightXmlDetail::IsReservedName(name))
      return TEVLightXmlNode();
    TEVLightXmlElement child;
    if (!child.SetName(TEVLightXmlUnicode(name)) || !m_element->AddChild(child))
      return TEVLightXmlNode();
    return Share(child);
  }
  /// Appends the element of another view, shared, not copied. Only elements of the library's own
  /// class can be added; false for anything else, and for an element that is this one or
  /// contains it. Finding out walks the child's whole subtree once.
  bool AppendChild(const TEVLightXmlNode& child) {
    const TEVLightXmlElement* library = child.LibraryElement();
    return m_element != nullptr && library != nullptr &&
           !TEVLightXmlDetail::Contains(*library, *m_element) && m_element->AddChild(*library) != 0;
  }
  // Tree work, done in the companion's library (TEVLightXmlCompanionTree.cpp). A reference
  // child is the first child entry that shares its element; the inserts rebuild the child list,
  // which costs a walk of it and makes every position into it stale (see TEVLightXmlPlace); a
  // std::bad_alloc in the middle of that leaves only the children added again before it, none
  // leaked. All refuse (empty view or false) for an empty view, an element of a caller's own
  // class, a reference that is no child, and a child that is this element or contains it.

  /// The index-th child element, from 0 (the full shape's other nodes are passed by); an empty
  /// view past the end.
  TEVLIGHTXML_COMPANION_API TEVLightXmlNode ChildAt(std::size_t index) const;
  /// A new element named name, put before (after) the reference child.
  TEVLIGHTXML_COMPANION_API TEVLightXmlNode InsertChildBefore(std::string_view name,
                                                              const TEVLightXmlNode& reference);
  /// As InsertChildBefore, after the reference child.
  TEVLIGHTXML_COMPANION_API TEVLightXmlNode InsertChildAfter(std::string_view name,
                                                             const TEVLightXmlNode& reference);
  /// The element of child, shared, put before (after) the reference child.
  TEVLIGHTXML_COMPANION_API bool InsertChildBefore(const TEVLightXmlNode& child,
                                                   const TEVLightXmlNode& reference);
  /// As InsertChildBefore, after the reference child.
  TEVLIGHTXML_COMPANION_API bool InsertChildAfter(const TEVLightXmlNode& child,
                                                  const TEVLightXmlNode& reference);
  /// The first element below this one (this one excluded), in document order, whose attribute
  /// has the value; an empty view when there is none. An element met again below itself (a
  /// tree that holds itself) is passed by.
  TEVLIGHTXML_COMPANION_API TEVLightXmlNode FindByAttribute(std::string_view attribute,
                                                            std::string_view value) const;
  /// All of them, in document order.
  TEVLIGHTXML_COMPANION_API std::vector<TEVLightXmlNode> FindAllByAttribute(
      std::string_view attribute, std::string_view value) const;
  /// A deep copy of this element that shares no record with it: names, values, attributes and
  /// every child node. An element met twice below it is copied twice; an empty view for a
  /// tree that contains itself.
  TEVLIGHTXML_COMPANION_API TEVLightXmlNode Copy() const;
  /// Moves child (its first entry here) to the end of newParent's children; false, with nothing
  /// changed, when it is no child of this element or newParent refuses it.
  TEVLIGHTXML_COMPANION_API bool MoveChild(const TEVLightXmlNode& child,
                                           TEVLightXmlNode& newParent);
  /// Removes every child node.
  TEVLIGHTXML_COMPANION_API void RemoveChildren();
  /// The part of the name after its prefix ("b" for "a:b").
  std::string LocalName() const {
    std::string name = Name();
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
  }

  /// Removes the first child entry that shares the child's element, an element or any other
  /// node of Nodes(); true when there was one.
  bool RemoveChild(const TEVLightXmlNode& child) {
    const TEVLightXmlElement* library = child.LibraryElement();
    if (m_element == nullptr || library == nullptr)
      return false;
    for (void* position = m_element->GetChildren(); position != nullptr;) {
      if (&m_element->GetChild(position).GetName() == &library->GetName()) {
        m_element->RemoveChild(*library);
        return true;
      }
    }
    return false;
  }

 private:
  TEVLightXmlElementItf* Retarget(TEVLightXmlNode* copy) const noexcept {
    return m_element == &m_handle ? &copy->m_handle : m_element;
  }
  const TEVLightXmlElement* LibraryElement() const noexcept {
    return m_element == nullptr ? nullptr : TEVLightXmlDetail::AsLibraryElement(*m_element);
  }
  /// Null when there is no such attribute. The two-argument getter hands back the very default
  /// object for a missing name, which a present, empty value never is.
  const TEVUnicodeString* FindAttribute(const TEVUnicodeString& name) const {
    if (m_element == nullptr)
      return nullptr;
    static const TEVUnicodeString missing;
    const TEVUnicodeString& value = m_element->GetAttributeValue(name, missing);
    return &value == &missing ? nullptr : &value;
  }

  friend class TEVLightXmlChildRange;
  friend struct TEVLightXmlDetail::NodeAccess;
  /// Lent by a child loop: the list entry's own handle, without a reference of the view's own.
  void Borrow(TEVLightXmlElementItf& child) noexcept {
    m_element = &child;
    m_borrowed = TEVLightXmlDetail::AsLibraryElement(child) != nullptr;
  }
  void Clear() noexcept {
    m_element = nullptr;
    m_borrowed = false;
  }

  TEVLightXmlElement m_handle;       ///< holds the record when the view owns a handle
  TEVLightXmlElementItf* m_element;  ///< &m_handle, a caller's element, a list entry, or null
  bool m_borrowed = false;           ///< m_element is a list entry's handle, lent by a loop
};

namespace TEVLightXmlDetail {

/// The element a range or an iterator walks. One made from a view that holds a handle keeps a copy
/// of that view, so that the range of a temporary view, and an iterator kept from a temporary
/// range, stay valid; one made from a view that a loop
/// lends, or from a reference to a caller's element, only points at the element, which costs
/// nothing per step of a walk.
class HeldElement {
 public:
  /// NullElement.
  HeldElement() noexcept : m_element(&NullElement) {}
  explicit HeldElement(const TEVLightXmlNode& node) {
    if (node.HoldsHandle())
      m_owner.emplace(node);
    m_element = m_owner ? &m_owner->Element() : &node.Element();
  }
  HeldElement(const HeldElement& other)
      : m_owner(other.m_owner), m_element(m_owner ? &m_owner->Element() : other.m_element) {}
  HeldElement& operator=(const HeldElement& other) {
    if (this != &other) {
      m_owner = other.m_owner;
      m_element = m_owner ? &m_owner->Element() : other.m_element;
    }
    return *this;
  }
  /// NullElement for an empty view.
  const TEVLightXmlElementItf& Get() const noexcept { return *m_element; }

 private:
  std::optional<TEVLightXmlNode> m_owner;
  const TEVLightXmlElementItf* m_element;
};

}  // namespace TEVLightXmlDetail

/// One attribute met in a walk. The UTF-16 references stay valid while the attribute does.
class TEVLightXmlAttribute {
 public:
  /// The attribute of these strings, which must outlive it.
  TEVLightXmlAttribute(const TEVUnicodeString& name, const TEVUnicodeString& value) noexcept
      : m_name(&name), m_value(&value) {}
  /// The name, as UTF-8.
  std::string Name() const { return m_name->ToUtf8(); }
  /// The value, as UTF-8.
  std::string Value() const { return m_value->ToUtf8(); }
  template <typename T>
  /// The value as a T, as TEVLightXmlNode::AttributeAs reads it.
  TEVLightXmlValue<T> ValueAs(T defaultValue = T()) const {
    return TEVLightXmlDetail::ConvertUnicode(m_value, defaultValue);
  }
  /// The name as the element holds it.
  const TEVUnicodeString& UnicodeName() const noexcept { return *m_name; }
  /// The value as the element holds it.
  const TEVUnicodeString& UnicodeValue() const noexcept { return *m_value; }

 private:
  const TEVUnicodeString* m_name;
  const TEVUnicodeString* m_value;
};

/// The child elements of one element, all or those of one name, or all its child nodes. A range
/// made from a view that holds a handle keeps the parent alive, so it may be made from a temporary
/// view; one made from a child that a loop lends is valid while that child stays in its parent.
class TEVLightXmlChildRange {
 public:
  /// Steps through the range: an input iterator of views.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;  ///< as iterators say
    using value_type = TEVLightXmlNode;                 ///< as iterators say
    using difference_type = std::ptrdiff_t;             ///< as iterators say
    using pointer = const TEVLightXmlNode*;             ///< as iterators say
    using reference = const TEVLightXmlNode&;           ///< as iterators say

    Iterator() noexcept : m_position(nullptr), m_filtered(false), m_nodes(false) {}
    /// The view of the node it is at.
    const TEVLightXmlNode& operator*() const noexcept { return m_current; }
    /// The view of the node it is at.
    const TEVLightXmlNode* operator->() const noexcept { return &m_current; }
    /// To the next one; the end after the last.
    Iterator& operator++() {
      Advance();
      return *this;
    }
    /// True when both are at the end: an input iterator is compared with the end only.
    bool operator==(const Iterator& other) const noexcept {
      return m_current.IsEmpty() && other.m_current.IsEmpty();
    }
    /// Not at the same place.
    bool operator!=(const Iterator& other) const noexcept { return !(*this == other); }

   private:
    friend class TEVLightXmlChildRange;
    /// The iterator carries what it walks, so that it outlives a temporary range.
    explicit Iterator(const TEVLightXmlChildRange& range)
        : m_parent(range.m_parent),
          m_position(m_parent.Get().GetChildren()),
          m_name(range.m_name),
          m_filtered(range.m_filtered),
          m_nodes(range.m_nodes) {
      Advance();
    }
    /// The loop lends out the entry's own handle, which costs no reference count; a copy of it
    /// takes a reference of its own.
    void Advance() {
      const TEVLightXmlElementItf& parent = m_parent.Get();
      while (m_position != nullptr) {
        TEVLightXmlElementItf& child = parent.GetChild(m_position);
        if (m_filtered && child.GetName() != m_name)
          continue;
        if (!m_nodes && TEVLightXmlDetail::IsReservedName(child.GetName()))
          continue;
        if (&child != &NullElement) {
          m_current.Borrow(child);
          return;
        }
      }
      m_current.Clear();
    }

    TEVLightXmlDetail::HeldElement m_parent;
    void* m_position;
    TEVUnicodeString m_name;
    bool m_filtered;
    bool m_nodes;
    TEVLightXmlNode m_current;
  };

  /// nodes: every child node, not only the elements.
  TEVLightXmlChildRange(const TEVLightXmlNode& parent, const TEVUnicodeString* name,
                        bool nodes = false)
      : m_parent(parent),
        m_name(name ? *name : TEVUnicodeString()),
        m_filtered(name != nullptr),
        m_nodes(nodes) {}
  /// At the first node of the range.
  Iterator begin() const { return Iterator(*this); }
  /// Past the last.
  Iterator end() const noexcept { return Iterator(); }

 private:
  TEVLightXmlDetail::HeldElement m_parent;
  TEVUnicodeString m_name;
  bool m_filtered;
  bool m_nodes;
};

/// The attributes of one element, in order (each step walks the list from its head). Kept alive
/// as the child ranges are.
class TEVLightXmlAttributeRange {
 public:
  /// Steps through the range: an input iterator of attributes.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;  ///< as iterators say
    using value_type = TEVLightXmlAttribute;            ///< as iterators say
    using difference_type = std::ptrdiff_t;             ///< as iterators say
    using pointer = void;                               ///< as iterators say
    using reference = TEVLightXmlAttribute;             ///< as iterators say

    Iterator() noexcept : m_position(nullptr), m_name(nullptr) {}
    /// The attribute it is at.
    TEVLightXmlAttribute operator*() const {
      return TEVLightXmlAttribute(*m_name, m_element.Get().GetAttributeValue(*m_name));
    }
    /// To the next one; the end after the last.
    Iterator& operator++() {
      Advance();
      return *this;
    }
    /// True at the same place (any two ends are equal).
    bool operator==(const Iterator& other) const noexcept { return m_name == other.m_name; }
    /// Not at the same place.
    bool operator!=(const Iterator& other) const noexcept { return !(*this == other); }

   private:
    friend class TEVLightXmlAttributeRange;
    /// The iterator carries its element, so that it outlives a temporary range.
    explicit Iterator(const TEVLightXmlDetail::HeldElement& element)
        : m_element(element), m_position(m_element.Get().GetAttributes()), m_name(nullptr) {
      Advance();
    }
    void Advance() {
      m_name = m_position != nullptr ? &m_element.Get().GetAttributeName(m_position) : nullptr;
      // A stale position ends the walk with EmptyString, which is no attribute's name.
      if (m_name == &EmptyString)
        m_name = nullptr;
    }

    TEVLightXmlDetail::HeldElement m_element;
    void* m_position;
    const TEVUnicodeString* m_name;
  };

  /// The attributes of element.
  explicit TEVLightXmlAttributeRange(const TEVLightXmlNode& element) : m_element(element) {}
  /// At the first attribute.
  Iterator begin() const { return Iterator(m_element); }
  /// Past the last.
  Iterator end() const noexcept { return Iterator(); }

 private:
  TEVLightXmlDetail::HeldElement m_element;
};

inline TEVLightXmlAttributeRange TEVLightXmlNode::Attributes() const {
  return TEVLightXmlAttributeRange(*this);
}
inline TEVLightXmlChildRange TEVLightXmlNode::Children() const {
  return TEVLightXmlChildRange(*this, nullptr);
}
inline TEVLightXmlChildRange TEVLightXmlNode::Children(std::string_view name) const {
  TEVUnicodeString unicode = TEVLightXmlUnicode(name);
  return TEVLightXmlChildRange(*this, &unicode);
}
inline TEVLightXmlChildRange TEVLightXmlNode::Nodes() const {
  return TEVLightXmlChildRange(*this, nullptr, /*nodes=*/true);
}

namespace TEVLightXmlDetail {

struct NodeAccess {
  static void Borrow(TEVLightXmlNode& node, TEVLightXmlElementItf& element) noexcept {
    node.Borrow(element);
  }
};

}  // namespace TEVLightXmlDetail

/// Visits every element below root in document order, without recursion, as the loops do (the
/// full shape's other nodes are passed by): each
/// element is lent to visit(const TEVLightXmlNode& element, int depth), depth 1 for root's
/// children. A visitor that returns false keeps the walk out of that element's children; one that
/// returns nothing goes everywhere. This is the cheapest walk: one stack of positions, no ranges.
template <typename Visitor>
void TEVLightXmlWalk(const TEVLightXmlNode& root, Visitor&& visit) {
  TEVLightXmlDetail::HeldElement held(root);
  std::vector<std::pair<const TEVLightXmlElementItf*, void*>> stack;
  stack.emplace_back(&held.Get(), held.Get().GetChildren());
  TEVLightXmlNode lent;
  while (!stack.empty()) {
    void*& position = stack.back().second;
    if (position == nullptr) {
      stack.pop_back();
      continue;
    }
    TEVLightXmlElementItf& child = stack.back().first->GetChild(position);
    if (&child == &NullElement || TEVLightXmlDetail::IsReservedName(child.GetName()))
      continue;
    TEVLightXmlDetail::NodeAccess::Borrow(lent, child);
    const int depth = static_cast<int>(stack.size());
    bool descend = true;
    if constexpr (std::is_same<decltype(visit(lent, depth)), bool>::value) {
      descend = visit(static_cast<const TEVLightXmlNode&>(lent), depth);
    } else {
      visit(static_cast<const TEVLightXmlNode&>(lent), depth);
    }
    if (descend)
      stack.emplace_back(&child, child.GetChildren());
  }
}

// ---------------------------------------------------------------------------------------------
// Documents

/// Owns a tree through a handle on its root record, and what the XML reader kept of the document
/// around it: the declaration, the encoding, the prolog and epilog, and where each node starts.
/// Copies share all of it.
class TEVLightXmlDocument {
 public:
  /// No root yet.
  TEVLightXmlDocument() noexcept {}
  /// A new tree whose root has the given name.
  explicit TEVLightXmlDocument(std::string_view rootName) {
    m_root.SetName(TEVLightXmlUnicode(rootName));
  }
  /// Shares a tree built or parsed with the classes underneath.
  explicit TEVLightXmlDocument(const TEVLightXmlElement& root) : m_root(root) {}
  /// Shares a tree the XML reader read, with what it read around it.
  TEVLIGHTXML_COMPANION_API TEVLightXmlDocument(const TEVLightXmlElement& root,
                                                TEVLightXmlReadResult read);
  /// Shares the other's tree and what was read around it.
  TEVLIGHTXML_COMPANION_API TEVLightXmlDocument(const TEVLightXmlDocument& other) noexcept;
  /// Shares the other's tree and what was read around it, letting go of its own.
  TEVLIGHTXML_COMPANION_API TEVLightXmlDocument& operator=(const TEVLightXmlDocument& other);
  /// Takes over what the other holds of what was read; the other keeps a share of the tree.
  TEVLIGHTXML_COMPANION_API TEVLightXmlDocument(TEVLightXmlDocument&& other) noexcept;
  /// Takes over what the other holds of what was read, letting go of its own.
  TEVLIGHTXML_COMPANION_API TEVLightXmlDocument& operator=(TEVLightXmlDocument&& other);
  /// Lets go of the tree and what was read around it; the last copy frees them.
  TEVLIGHTXML_COMPANION_API ~TEVLightXmlDocument();

  /// A view of the root; an empty view when there is none.
  TEVLightXmlNode Root() const { return TEVLightXmlNode::Share(m_root); }
  /// True when the document has no root.
  bool IsEmpty() const noexcept { return TEVLightXmlDetail::HasNoData(m_root); }
  /// The root handle itself, for the element interface.
  TEVLightXmlElement& Element() noexcept { return m_root; }
  /// The root handle itself, read-only.
  const TEVLightXmlElement& Element() const noexcept { return m_root; }

  /// Everything outside the root: as read by the XML reader; the defaults (UTF-8, no
  /// declaration, nothing before or after the root) for any other document.
  TEVLIGHTXML_COMPANION_API const TEVLightXmlDocumentInfo& Info() const noexcept;
  /// The same, to change before a save; a document not read gets the defaults first.
  TEVLIGHTXML_COMPANION_API TEVLightXmlDocumentInfo& Info();
  /// Where the node (an element or another node of the full shape) starts in the text read;
  /// line 0 when it was not read with positions, or is not of this document's reading.
  TEVLIGHTXML_COMPANION_API TEVLightXmlPosition PositionOf(const TEVLightXmlNode& node) const;

 private:
  struct Read;  ///< what was read around the tree, with the count of the copies that share it

  TEVLightXmlElement m_root;
  Read* m_read = nullptr;
};

#endif  // TEVLIGHTXML_COMPANIONNODES_H
