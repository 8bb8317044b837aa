#ifndef TEVLIGHTXML_COMPANION_H
#define TEVLIGHTXML_COMPANION_H

// Everyday C++ on top of the element, stream and parser classes: one-call loading and saving
// with reasons on failure, UTF-8 std::string at the edge, typed attribute getters, range-for,
// encodings other than UTF-8 on the way in, and element-by-element processing of documents
// larger than memory.
//
// Header-only C++17; it uses nothing but the library's exported classes, the C++ standard
// library and POSIX (open/read/write/rename, iconv from the C library). Mixing with the classes
// underneath is intended: TEVLightXmlNode(element) wraps any TEVLightXmlElementItf&, and
// Element() hands it back.
//
//   TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile("config.xml");
//   if (!loaded) { fprintf(stderr, "%s\n", loaded.Message().c_str()); return 1; }
//   for (TEVLightXmlNode server : loaded.Root().Children("server"))
//     if (TEVLightXmlValue<int> port = server.AttributeAs<int>("port")) Listen(port.Value());
//
// Lifetimes. A TEVLightXmlDocument owns its tree: copies share it, and the tree lives while a
// copy (or any view of it) does. A view (TEVLightXmlNode) of an element of the library's own
// class holds a handle on that element's record, so views the layer returns never dangle, even
// when the document is gone. A view made from a caller's TEVLightXmlElementItf& is only a
// reference to that object: the caller keeps the object alive while the view is used.
//
// Threads: as for the classes underneath, all views and documents that share one tree belong to
// one thread at a time.
//
// Failures are results: load and save results say why; typed getters say whether a value was
// missing, not a number or out of range; mutators return false when the element refused. The
// only exceptions are std::bad_alloc from the mutators, conversions and views, and whatever a
// caller's own callback or stream throws.

#if !defined(__cplusplus) || __cplusplus < 201703L
#  error "TEVLightXmlCompanion.h needs C++17 or later"
#endif

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <istream>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVLightXmlParser.h"
#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"

// ---------------------------------------------------------------------------------------------
// Strings

// UTF-8 to the library's UTF-16: a character above U+FFFF becomes a surrogate pair; malformed
// input becomes U+FFFD.
inline TEVUnicodeString TEVLightXmlUnicode(std::string_view text) {
  return TEVUnicodeString::FromUtf8(text.data(), text.size());
}

// The library's UTF-16 to standard UTF-8: surrogate pairs become four-byte sequences, an
// unpaired surrogate becomes U+FFFD.
inline std::string TEVLightXmlUtf8(const TEVUnicodeString& text) { return text.ToUtf8(); }

// ---------------------------------------------------------------------------------------------
// Typed values

enum class TEVLightXmlValueStatus {
  kConverted,   // the whole text is a value of the type
  kMissing,     // no such attribute, or no text
  kInvalid,     // the text is not a value of the type
  kOutOfRange,  // a number that the type cannot hold
};

// A typed attribute or text value: the converted value, or the default that was given, with
// the reason why the default was used. Converts to true only when the value was converted.
template <typename T>
class TEVLightXmlValue {
 public:
  TEVLightXmlValue(T value, TEVLightXmlValueStatus status) : m_value(value), m_status(status) {}
  explicit operator bool() const noexcept { return m_status == TEVLightXmlValueStatus::kConverted; }
  // The converted value, or the default.
  T Value() const noexcept { return m_value; }
  TEVLightXmlValueStatus Status() const noexcept { return m_status; }
  // "", "missing", "not a valid value" or "out of range".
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

// Numbers and booleans are ASCII: anything else makes the text invalid. Short texts stay on the
// stack.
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

template <typename T>
TEVLightXmlValueStatus Convert(std::string_view text, T& out) {
  static_assert(std::is_arithmetic<T>::value, "typed values are numbers or bool");
  if constexpr (std::is_same<T, bool>::value) {
    if (text == "true" || text == "1") {
      out = true;
    } else if (text == "false" || text == "0") {
      out = false;
    } else {
      return TEVLightXmlValueStatus::kInvalid;
    }
    return TEVLightXmlValueStatus::kConverted;
  } else {
    // from_chars: no locale, no leading space or '+', and the whole text must be the number.
    T value{};
    const char* end = text.data() + text.size();
    std::from_chars_result r = std::from_chars(text.data(), end, value);
    if (r.ec == std::errc::result_out_of_range && r.ptr == end)
      return TEVLightXmlValueStatus::kOutOfRange;
    if (r.ec != std::errc() || r.ptr != end || text.empty())
      return TEVLightXmlValueStatus::kInvalid;
    out = value;
    return TEVLightXmlValueStatus::kConverted;
  }
}

template <typename T>
TEVLightXmlValue<T> ConvertUnicode(const TEVUnicodeString* text, T defaultValue) {
  if (text == nullptr)
    return TEVLightXmlValue<T>(defaultValue, TEVLightXmlValueStatus::kMissing);
  AsciiText ascii(*text);
  if (!ascii.IsAscii())
    return TEVLightXmlValue<T>(defaultValue, TEVLightXmlValueStatus::kInvalid);
  T value = defaultValue;
  TEVLightXmlValueStatus status = Convert(ascii.View(), value);
  return TEVLightXmlValue<T>(status == TEVLightXmlValueStatus::kConverted ? value : defaultValue,
                             status);
}

// The text of a number or bool as the typed getters read it back.
template <typename T>
std::string FormatValue(T value) {
  static_assert(std::is_arithmetic<T>::value, "typed values are numbers or bool");
  if constexpr (std::is_same<T, bool>::value) {
    return value ? "true" : "false";
  } else {
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, r.ptr);
  }
}

// The handle inside a library element's child entry is exactly TEVLightXmlElement; anything
// else is a caller's own implementation, which a view can only refer to.
inline const TEVLightXmlElement* AsLibraryElement(const TEVLightXmlElementItf& element) noexcept {
  if (typeid(element) != typeid(TEVLightXmlElement))
    return nullptr;
  return static_cast<const TEVLightXmlElement*>(&element);
}

// A library element without a record answers GetName with EmptyString itself.
inline bool HasNoData(const TEVLightXmlElement& element) noexcept {
  return &element.GetName() == &EmptyString;
}

}  // namespace TEVLightXmlDetail

// ---------------------------------------------------------------------------------------------
// Views

class TEVLightXmlNode;
class TEVLightXmlChildRange;
class TEVLightXmlAttributeRange;
namespace TEVLightXmlDetail {
struct NodeAccess;
}

// A cheap, copyable view of one element (see the lifetimes at the top). An empty view stands
// for no element: its getters give empty results and its mutators refuse.
class TEVLightXmlNode {
 public:
  // An empty view.
  TEVLightXmlNode() noexcept : m_element(nullptr) {}
  // A reference to the caller's element, of any implementation; the caller keeps it alive.
  // NullElement gives an empty view.
  explicit TEVLightXmlNode(TEVLightXmlElementItf& element) noexcept
      : m_element(&element == &NullElement ? nullptr : &element) {}

  // A copy of a view holds a handle of its own, even when the view was the one a child loop
  // lends out.
  TEVLightXmlNode(const TEVLightXmlNode& other) noexcept
      : m_handle(other.m_borrowed ? *static_cast<const TEVLightXmlElement*>(other.m_element)
                                  : other.m_handle),
        m_element(other.m_borrowed ? &m_handle : other.Retarget(this)) {}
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

  // A view that holds its own handle on the record of a library element.
  static TEVLightXmlNode Share(const TEVLightXmlElement& element) {
    TEVLightXmlNode node;
    if (&element != &NullElement && !TEVLightXmlDetail::HasNoData(element)) {
      node.m_handle = element;
      node.m_element = &node.m_handle;
    }
    return node;
  }
  // The view the layer makes of an element it reached: a handle for a library element, a
  // reference for a caller's own implementation.
  static TEVLightXmlNode Of(TEVLightXmlElementItf& element) {
    if (&element == &NullElement)
      return TEVLightXmlNode();
    if (const TEVLightXmlElement* library = TEVLightXmlDetail::AsLibraryElement(element))
      return Share(*library);
    return TEVLightXmlNode(element);
  }

  bool IsEmpty() const noexcept { return m_element == nullptr; }
  // True when the view holds a handle that keeps its element alive.
  bool HoldsHandle() const noexcept { return m_element == &m_handle; }
  explicit operator bool() const noexcept { return m_element != nullptr; }
  // Two views of the same element: the same record for handles, the same object otherwise.
  bool SameElement(const TEVLightXmlNode& other) const noexcept {
    if (m_element == nullptr || other.m_element == nullptr)
      return m_element == other.m_element;
    return &m_element->GetName() == &other.m_element->GetName();
  }

  // The element underneath, for the element interface; NullElement for an empty view. For a
  // view that holds a handle this is the view's own handle on the shared record: changes through
  // it are seen by everyone, but Assign or Reset on it only move the view.
  TEVLightXmlElementItf& Element() const noexcept {
    return m_element != nullptr ? *m_element : static_cast<TEVLightXmlElementItf&>(NullElement);
  }

  std::string Name() const { return m_element ? m_element->GetName().ToUtf8() : std::string(); }
  bool NameIs(std::string_view name) const {
    return m_element != nullptr && m_element->GetName() == TEVLightXmlUnicode(name);
  }
  bool SetName(std::string_view name) {
    return m_element != nullptr && m_element->SetName(TEVLightXmlUnicode(name)) != 0;
  }
  // The element's one text value (the parser keeps the first text run).
  std::string Text() const { return m_element ? m_element->GetValue().ToUtf8() : std::string(); }
  bool SetText(std::string_view text) {
    return m_element != nullptr && m_element->SetValue(TEVLightXmlUnicode(text)) != 0;
  }
  template <typename T>
  TEVLightXmlValue<T> TextAs(T defaultValue = T()) const {
    const TEVUnicodeString* text = nullptr;
    if (m_element != nullptr && m_element->GetValue().GetLengthInChar() > 0)
      text = &m_element->GetValue();
    return TEVLightXmlDetail::ConvertUnicode(text, defaultValue);
  }

  // The attribute's value; std::nullopt when there is no such attribute (an empty value is "").
  std::optional<std::string> Attribute(std::string_view name) const {
    const TEVUnicodeString* value = FindAttribute(TEVLightXmlUnicode(name));
    if (value == nullptr)
      return std::nullopt;
    return value->ToUtf8();
  }
  bool HasAttribute(std::string_view name) const {
    return FindAttribute(TEVLightXmlUnicode(name)) != nullptr;
  }
  // int, long long, double, bool or another arithmetic type: the whole text, as std::from_chars
  // reads it (no locale, no surrounding space); bool is true, false, 1 or 0.
  template <typename T>
  TEVLightXmlValue<T> AttributeAs(std::string_view name, T defaultValue = T()) const {
    return TEVLightXmlDetail::ConvertUnicode(FindAttribute(TEVLightXmlUnicode(name)), defaultValue);
  }
  bool SetAttribute(std::string_view name, std::string_view value) {
    return m_element != nullptr &&
           m_element->SetAttributeValue(TEVLightXmlUnicode(name), TEVLightXmlUnicode(value)) != 0;
  }
  // Numbers in the shortest form that reads back exactly; bool as true or false.
  template <typename T, typename = typename std::enable_if<std::is_arithmetic<T>::value>::type>
  bool SetAttribute(std::string_view name, T value) {
    return SetAttribute(name, TEVLightXmlDetail::FormatValue(value));
  }
  // True when there was such an attribute.
  bool RemoveAttribute(std::string_view name) {
    TEVUnicodeString unicode = TEVLightXmlUnicode(name);
    if (FindAttribute(unicode) == nullptr)
      return false;
    m_element->RemoveAttribute(unicode);
    return true;
  }
  // Name and value of each attribute, in order. Each step and each value is found by walking the
  // attribute list from its head, so a walk over all values is quadratic in their number.
  TEVLightXmlAttributeRange Attributes() const;

  // All children, or those with the given name, in order. The loop lends each child as the
  // list's own handle: bind it by value (TEVLightXmlNode child : ...) to keep it beyond the
  // iteration or across its removal. Removing the child the loop is at is fine; removing a
  // later one while the loop runs is not.
  TEVLightXmlChildRange Children() const;
  TEVLightXmlChildRange Children(std::string_view name) const;
  // The first child, or the first with the given name; an empty view when there is none.
  TEVLightXmlNode FirstChild() const {
    if (m_element == nullptr)
      return TEVLightXmlNode();
    void* position = m_element->GetChildren();
    return position ? Of(m_element->GetChild(position)) : TEVLightXmlNode();
  }
  TEVLightXmlNode Child(std::string_view name) const {
    if (m_element == nullptr)
      return TEVLightXmlNode();
    TEVUnicodeString unicode = TEVLightXmlUnicode(name);
    for (void* position = m_element->GetChildren(); position != nullptr;) {
      TEVLightXmlElementItf& child = m_element->GetChild(position);
      if (child.GetName() == unicode)
        return Of(child);
    }
    return TEVLightXmlNode();
  }
  std::size_t ChildCount() const {
    std::size_t count = 0;
    if (m_element != nullptr) {
      for (void* position = m_element->GetChildren(); position != nullptr; ++count)
        m_element->GetChild(position);
    }
    return count;
  }
  std::size_t ChildCount(std::string_view name) const {
    std::size_t count = 0;
    if (m_element != nullptr) {
      TEVUnicodeString unicode = TEVLightXmlUnicode(name);
      for (void* position = m_element->GetChildren(); position != nullptr;)
        count += m_element->GetChild(position).GetName() == unicode ? 1 : 0;
    }
    return count;
  }

  // Appends a new element with the given name and returns a view of it; an empty view when the
  // element refused.
  TEVLightXmlNode AppendChild(std::string_view name) {
    if (m_element == nullptr)
      return TEVLightXmlNode();
    TEVLightXmlElement child;
    if (!child.SetName(TEVLightXmlUnicode(name)) || !m_element->AddChild(child))
      return TEVLightXmlNode();
    return Share(child);
  }
  // Appends the element of another view, shared, not copied. Only elements of the library's own
  // class can be added; false for anything else, and for an element that is this one or
  // contains it.
  bool AppendChild(const TEVLightXmlNode& child) {
    const TEVLightXmlElement* library = child.LibraryElement();
    return m_element != nullptr && library != nullptr && m_element->AddChild(*library) != 0;
  }
  // Removes the first child entry that shares the child's element; true when there was one.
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
  // Null when there is no such attribute. The two-argument getter hands back the very default
  // object for a missing name, which a present, empty value never is.
  const TEVUnicodeString* FindAttribute(const TEVUnicodeString& name) const {
    if (m_element == nullptr)
      return nullptr;
    static const TEVUnicodeString missing;
    const TEVUnicodeString& value = m_element->GetAttributeValue(name, missing);
    return &value == &missing ? nullptr : &value;
  }

  friend class TEVLightXmlChildRange;
  friend struct TEVLightXmlDetail::NodeAccess;
  // Lent by a child loop: the list entry's own handle, without a reference of the view's own.
  void Borrow(TEVLightXmlElementItf& child) noexcept {
    m_element = &child;
    m_borrowed = TEVLightXmlDetail::AsLibraryElement(child) != nullptr;
  }
  void Clear() noexcept {
    m_element = nullptr;
    m_borrowed = false;
  }

  TEVLightXmlElement m_handle;       // holds the record when the view owns a handle
  TEVLightXmlElementItf* m_element;  // &m_handle, a caller's element, a list entry, or null
  bool m_borrowed = false;           // m_element is a list entry's handle, lent by a loop
};

namespace TEVLightXmlDetail {

// The element a range walks. A range made from a view that holds a handle keeps a copy of that
// view, so that the range of a temporary view stays valid; one made from a view that a loop
// lends, or from a reference to a caller's element, only points at the element, which costs
// nothing per step of a walk.
class HeldElement {
 public:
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
  // NullElement for an empty view.
  const TEVLightXmlElementItf& Get() const noexcept { return *m_element; }

 private:
  std::optional<TEVLightXmlNode> m_owner;
  const TEVLightXmlElementItf* m_element;
};

}  // namespace TEVLightXmlDetail

// One attribute met in a walk. The UTF-16 references stay valid while the attribute does.
class TEVLightXmlAttribute {
 public:
  TEVLightXmlAttribute(const TEVUnicodeString& name, const TEVUnicodeString& value) noexcept
      : m_name(&name), m_value(&value) {}
  std::string Name() const { return m_name->ToUtf8(); }
  std::string Value() const { return m_value->ToUtf8(); }
  template <typename T>
  TEVLightXmlValue<T> ValueAs(T defaultValue = T()) const {
    return TEVLightXmlDetail::ConvertUnicode(m_value, defaultValue);
  }
  const TEVUnicodeString& UnicodeName() const noexcept { return *m_name; }
  const TEVUnicodeString& UnicodeValue() const noexcept { return *m_value; }

 private:
  const TEVUnicodeString* m_name;
  const TEVUnicodeString* m_value;
};

// The children of one element, all or those of one name. A range made from a view that holds a
// handle keeps the parent alive, so it may be made from a temporary view; one made from a child
// that a loop lends is valid while that child stays in its parent.
class TEVLightXmlChildRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TEVLightXmlNode;
    using difference_type = std::ptrdiff_t;
    using pointer = const TEVLightXmlNode*;
    using reference = const TEVLightXmlNode&;

    Iterator() noexcept : m_range(nullptr), m_position(nullptr) {}
    const TEVLightXmlNode& operator*() const noexcept { return m_current; }
    const TEVLightXmlNode* operator->() const noexcept { return &m_current; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(const Iterator& other) const noexcept {
      return m_current.IsEmpty() && other.m_current.IsEmpty();
    }
    bool operator!=(const Iterator& other) const noexcept { return !(*this == other); }

   private:
    friend class TEVLightXmlChildRange;
    explicit Iterator(const TEVLightXmlChildRange* range)
        : m_range(range), m_position(range->m_parent.Get().GetChildren()) {
      Advance();
    }
    // The loop lends out the entry's own handle, which costs no reference count; a copy of it
    // takes a reference of its own.
    void Advance() {
      const TEVLightXmlElementItf& parent = m_range->m_parent.Get();
      while (m_position != nullptr) {
        TEVLightXmlElementItf& child = parent.GetChild(m_position);
        if (m_range->m_filtered && child.GetName() != m_range->m_name)
          continue;
        if (&child != &NullElement) {
          m_current.Borrow(child);
          return;
        }
      }
      m_current.Clear();
    }

    const TEVLightXmlChildRange* m_range;
    void* m_position;
    TEVLightXmlNode m_current;
  };

  TEVLightXmlChildRange(const TEVLightXmlNode& parent, const TEVUnicodeString* name)
      : m_parent(parent), m_name(name ? *name : TEVUnicodeString()), m_filtered(name != nullptr) {}
  Iterator begin() const { return Iterator(this); }
  Iterator end() const noexcept { return Iterator(); }

 private:
  TEVLightXmlDetail::HeldElement m_parent;
  TEVUnicodeString m_name;
  bool m_filtered;
};

// The attributes of one element, in order (each step walks the list from its head). Kept alive
// as the child ranges are.
class TEVLightXmlAttributeRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TEVLightXmlAttribute;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TEVLightXmlAttribute;

    Iterator() noexcept : m_element(nullptr), m_position(nullptr), m_name(nullptr) {}
    TEVLightXmlAttribute operator*() const {
      return TEVLightXmlAttribute(*m_name, m_element->GetAttributeValue(*m_name));
    }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(const Iterator& other) const noexcept { return m_name == other.m_name; }
    bool operator!=(const Iterator& other) const noexcept { return !(*this == other); }

   private:
    friend class TEVLightXmlAttributeRange;
    explicit Iterator(const TEVLightXmlElementItf* element)
        : m_element(element), m_position(element->GetAttributes()), m_name(nullptr) {
      Advance();
    }
    void Advance() {
      m_name = m_position != nullptr ? &m_element->GetAttributeName(m_position) : nullptr;
      // A stale position ends the walk with EmptyString, which is no attribute's name.
      if (m_name == &EmptyString)
        m_name = nullptr;
    }

    const TEVLightXmlElementItf* m_element;
    void* m_position;
    const TEVUnicodeString* m_name;
  };

  explicit TEVLightXmlAttributeRange(const TEVLightXmlNode& element) : m_element(element) {}
  Iterator begin() const { return Iterator(&m_element.Get()); }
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

namespace TEVLightXmlDetail {

struct NodeAccess {
  static void Borrow(TEVLightXmlNode& node, TEVLightXmlElementItf& element) noexcept {
    node.Borrow(element);
  }
};

}  // namespace TEVLightXmlDetail

// Visits every element below root in document order, without recursion, as the loops do: each
// element is lent to visit(const TEVLightXmlNode& element, int depth), depth 1 for root's
// children. A visitor that returns false keeps the walk out of that element's children; one that
// returns nothing goes everywhere. This is the cheapest walk: one stack of positions, no ranges.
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
    if (&child == &NullElement)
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

// Owns a tree through a handle on its root record. Copies share the tree.
class TEVLightXmlDocument {
 public:
  // No root yet.
  TEVLightXmlDocument() noexcept {}
  // A new tree whose root has the given name.
  explicit TEVLightXmlDocument(std::string_view rootName) {
    m_root.SetName(TEVLightXmlUnicode(rootName));
  }
  // Shares a tree built or parsed with the classes underneath.
  explicit TEVLightXmlDocument(const TEVLightXmlElement& root) : m_root(root) {}

  // A view of the root; an empty view when there is none.
  TEVLightXmlNode Root() const { return TEVLightXmlNode::Share(m_root); }
  bool IsEmpty() const noexcept { return TEVLightXmlDetail::HasNoData(m_root); }
  // The root handle itself, for the element interface.
  TEVLightXmlElement& Element() noexcept { return m_root; }
  const TEVLightXmlElement& Element() const noexcept { return m_root; }

 private:
  TEVLightXmlElement m_root;
};

// ---------------------------------------------------------------------------------------------
// Sources and the layer's input stream

enum class TEVLightXmlLoadStatus {
  kOk,
  kNoSuchFile,           // the path names no file
  kUnreadable,           // the file or stream cannot be opened or read
  kEmpty,                // not a single byte
  kEndsInsideTag,        // an unclosed tag, comment or quote at the end of the input
  kNoElement,            // the input holds no element at all
  kUnsupportedEncoding,  // the encoding the document names cannot be converted
  kBadEncoding,          // bytes that are not valid in the document's encoding
  kOutOfMemory,
};

// Where a document comes from. The source refers to the caller's text, FILE*, descriptor or
// stream, which stay the caller's: the layer reads them from where they are and never closes
// them. Only a path is opened, and closed again, by the layer.
class TEVLightXmlSource {
 public:
  static TEVLightXmlSource Path(std::string path) {
    TEVLightXmlSource source(kPath, path);
    source.m_path = std::move(path);
    return source;
  }
  static TEVLightXmlSource Text(std::string_view text) {
    TEVLightXmlSource source(kText, "<text>");
    source.m_text = text;
    return source;
  }
  static TEVLightXmlSource Stdio(FILE* file) {
    TEVLightXmlSource source(kStdio, "<FILE>");
    source.m_file = file;
    return source;
  }
  static TEVLightXmlSource Descriptor(int descriptor) {
    TEVLightXmlSource source(kDescriptor, "<descriptor " + std::to_string(descriptor) + ">");
    source.m_descriptor = descriptor;
    return source;
  }
  static TEVLightXmlSource Stream(std::istream& stream) {
    TEVLightXmlSource source(kStream, "<stream>");
    source.m_stream = &stream;
    return source;
  }
  // The name that messages give: the path, or a placeholder such as <text>.
  const std::string& Name() const noexcept { return m_name; }
  TEVLightXmlSource& SetName(std::string name) {
    m_name = std::move(name);
    return *this;
  }

 private:
  friend class TEVLightXmlConvertingInput;
  enum Kind { kPath, kText, kStdio, kDescriptor, kStream };
  TEVLightXmlSource(Kind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}

  Kind m_kind;
  std::string m_name;
  std::string m_path;
  std::string_view m_text;
  FILE* m_file = nullptr;
  int m_descriptor = -1;
  std::istream* m_stream = nullptr;
};

namespace TEVLightXmlDetail {

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y)
      return false;
  }
  return true;
}

inline bool IsXmlSpace(unsigned char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where encoding="..." stands in an XML declaration at the start of head: the pseudo-attribute
// is [name, end) and its value [value, end - 1). False when there is no declaration or it names
// no encoding.
struct EncodingDeclaration {
  std::size_t name = 0;
  std::size_t value = 0;
  std::size_t end = 0;
};
inline bool FindEncodingDeclaration(const unsigned char* head, std::size_t size,
                                    EncodingDeclaration& found) {
  std::string_view text(reinterpret_cast<const char*>(head), size);
  if (text.substr(0, 5) != "<?xml" || size < 6 || !IsXmlSpace(head[5]))
    return false;
  std::size_t end = text.find("?>");
  text = text.substr(0, end);
  for (std::size_t at = text.find("encoding"); at != std::string_view::npos;
       at = text.find("encoding", at + 1)) {
    if (!IsXmlSpace(static_cast<unsigned char>(text[at - 1])))
      continue;
    std::size_t i = at + 8;
    while (i < text.size() && IsXmlSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || text[i] != '=')
      continue;
    ++i;
    while (i < text.size() && IsXmlSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
      continue;
    std::size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos)
      return false;
    found.name = at;
    found.value = i + 1;
    found.end = close + 1;
    return true;
  }
  return false;
}

// The value of encoding="..." in an XML declaration at the start of head; empty when there is
// no declaration or it names no encoding.
inline std::string DeclaredEncoding(const unsigned char* head, std::size_t size) {
  EncodingDeclaration found;
  if (!FindEncodingDeclaration(head, size, found))
    return std::string();
  return std::string(reinterpret_cast<const char*>(head) + found.value,
                     found.end - 1 - found.value);
}

// Only names made of the characters that encoding names use reach iconv.
inline bool IsPlausibleEncodingName(std::string_view name) noexcept {
  if (name.empty() || name.size() > 40)
    return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok)
      return false;
  }
  return true;
}

inline bool IsUtf8Compatible(std::string_view name) noexcept {
  return EqualsIgnoringCase(name, "utf-8") || EqualsIgnoringCase(name, "utf8") ||
         EqualsIgnoringCase(name, "us-ascii") || EqualsIgnoringCase(name, "ascii");
}

// Names of the UTF-16 and UTF-32 families: a document that declares one but reads as ASCII
// bytes is mislabelled, and is read as the UTF-8 it evidently is.
inline bool IsWideEncoding(std::string_view name) noexcept {
  return name.size() >= 6 && (EqualsIgnoringCase(name.substr(0, 6), "utf-16") ||
                              EqualsIgnoringCase(name.substr(0, 6), "utf-32") ||
                              EqualsIgnoringCase(name.substr(0, 5), "ucs-2") ||
                              EqualsIgnoringCase(name.substr(0, 5), "ucs-4"));
}

// Following bytes after a lead byte, as the parser's UTF-8 input counts them.
inline int FollowingBytes(unsigned char lead) noexcept {
  if (lead < 0xC0)
    return 0;
  if (lead < 0xE0)
    return 1;
  if (lead < 0xF0)
    return 2;
  if (lead < 0xF8)
    return 3;
  if (lead < 0xFC)
    return 4;
  return 5;
}

inline void AppendThreeByteUnit(std::vector<unsigned char>& out, uint32_t unit) {
  out.push_back(static_cast<unsigned char>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<unsigned char>(0x80 | (unit & 0x3F)));
}

// Copies UTF-8 to out, with every well-formed four-byte sequence (U+10000 to U+10FFFF) replaced
// by one three-byte sequence per UTF-16 unit: the form the writer writes, which the parser reads
// back as the surrogate pair, where it reads the four-byte form as '?'. Sequences are delimited
// exactly as the parser delimits them, so every other byte means to the parser what it meant
// before. Returns the number of bytes used: a sequence cut by the end of the bytes is left for
// the next call unless atEnd.
inline std::size_t SplitSupplementary(const unsigned char* bytes, std::size_t size, bool atEnd,
                                      std::vector<unsigned char>& out) {
  std::size_t i = 0;
  std::size_t runStart = 0;
  auto flush = [&](std::size_t upTo) {
    out.insert(out.end(), bytes + runStart, bytes + upTo);
    runStart = upTo;
  };
  while (i < size) {
    // Plain ASCII eight bytes at a time.
    if (i + 8 <= size) {
      uint64_t word;
      memcpy(&word, bytes + i, sizeof(word));
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char lead = bytes[i];
    const int following = FollowingBytes(lead);
    if (following == 0) {
      ++i;
      continue;
    }
    if (i + static_cast<std::size_t>(following) >= size) {
      if (!atEnd) {
        flush(i);
        return i;
      }
      i = size;
      break;
    }
    if (following == 3 && lead <= 0xF4 && (bytes[i + 1] & 0xC0) == 0x80 &&
        (bytes[i + 2] & 0xC0) == 0x80 && (bytes[i + 3] & 0xC0) == 0x80) {
      uint32_t cp = (static_cast<uint32_t>(lead & 0x07) << 18) |
                    (static_cast<uint32_t>(bytes[i + 1] & 0x3F) << 12) |
                    (static_cast<uint32_t>(bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        flush(i);
        cp -= 0x10000;
        AppendThreeByteUnit(out, 0xD800 + (cp >> 10));
        AppendThreeByteUnit(out, 0xDC00 + (cp & 0x3FF));
        i += 4;
        runStart = i;
        continue;
      }
    }
    i += 1 + static_cast<std::size_t>(following);
  }
  flush(size);
  return size;
}

// Closes an iconv descriptor with its owner.
class IconvHandle {
 public:
  IconvHandle() noexcept : m_cd(reinterpret_cast<iconv_t>(-1)) {}
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  ~IconvHandle() {
    if (IsOpen())
      iconv_close(m_cd);
  }
  bool Open(const std::string& from) {
    m_cd = iconv_open("UTF-8", from.c_str());
    return IsOpen();
  }
  bool IsOpen() const noexcept { return m_cd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const noexcept { return m_cd; }

 private:
  iconv_t m_cd;
};

}  // namespace TEVLightXmlDetail

// The layer's input stream: reads a source, converts it to UTF-8 when it is in another encoding
// (a UTF-16 or UTF-32 byte-order mark, or the encoding that the XML declaration names), and hands
// the parser each character above U+FFFF as two three-byte sequences, so that such characters
// survive, from converted and UTF-8 documents alike. It reads its source once. When something
// goes wrong it delivers no further bytes, and Status and Reason say what happened.
class TEVLightXmlConvertingInput : public TEVLightXmlInputStream {
 public:
  explicit TEVLightXmlConvertingInput(const TEVLightXmlSource& source) : m_source(source) {}
  TEVLightXmlConvertingInput(const TEVLightXmlConvertingInput&) = delete;
  TEVLightXmlConvertingInput& operator=(const TEVLightXmlConvertingInput&) = delete;
  // Closes the descriptor that a path source opened; never the caller's.
  ~TEVLightXmlConvertingInput() override { CloseOwned(); }

  // 1 when the source is open and its encoding can be read; 0 otherwise (see Status).
  int Open() override {
    if (m_opened)
      return 0;
    m_opened = true;
    if (!OpenSource())
      return 0;
    // The byte-order mark and the declaration are in the first bytes.
    std::size_t want = kHeadBytes;
    while (m_in.size() < want && !m_sourceEnded) {
      if (!ReadSource())
        return 0;
    }
    return DetectEncoding() ? 1 : 0;
  }
  // Fills the buffer whole unless the input ends or fails; -1 when no byte came.
  int Read(unsigned char* buffer, int length) override {
    if (length < 1)
      return -1;
    std::size_t done = 0;
    const std::size_t wanted = static_cast<std::size_t>(length);
    while (done < wanted) {
      if (m_outPosition == m_out.size()) {
        if (!Refill())
          break;
        continue;
      }
      std::size_t n = std::min(wanted - done, m_out.size() - m_outPosition);
      memcpy(buffer + done, m_out.data() + m_outPosition, n);
      m_outPosition += n;
      done += n;
    }
    m_delivered += done;
    return done > 0 ? static_cast<int>(done) : -1;
  }
  int Close() override {
    CloseOwned();
    return 1;
  }
  // Delivers no further bytes: the parse ends at the end of what it has already taken.
  void Stop() noexcept { m_stopped = true; }
  // Appends to text, from then on, the UTF-8 text the parser reads, before characters above
  // U+FFFF are split (so it stays standard UTF-8) and without a byte-order mark; null stops it.
  void CopyTextTo(std::vector<unsigned char>* text) noexcept { m_copy = text; }

  // kOk while all is well; otherwise why the input stopped.
  TEVLightXmlLoadStatus Status() const noexcept { return m_status; }
  // The reason in words ("" while all is well).
  const std::string& Reason() const noexcept { return m_reason; }
  // The encoding the input was read in: "UTF-8" or what was converted from.
  const std::string& Encoding() const noexcept { return m_encoding; }
  // Bytes taken from the source, and handed to the parser, so far.
  uint64_t SourceBytes() const noexcept { return m_sourceBytes; }
  uint64_t DeliveredBytes() const noexcept { return m_delivered; }

 private:
  static constexpr std::size_t kHeadBytes = 1024;
  static constexpr std::size_t kChunkBytes = 65536;

  bool Fail(TEVLightXmlLoadStatus status, std::string reason) {
    if (m_status == TEVLightXmlLoadStatus::kOk) {
      m_status = status;
      m_reason = std::move(reason);
    }
    return false;
  }
  bool FailErrno(TEVLightXmlLoadStatus status, const char* what, int error) {
    return Fail(status, std::string(what) + ": " + strerror(error));
  }

  bool OpenSource() {
    switch (m_source.m_kind) {
      case TEVLightXmlSource::kPath:
        do {
          m_ownedDescriptor = ::open(m_source.m_path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (m_ownedDescriptor < 0 && errno == EINTR);
        if (m_ownedDescriptor < 0) {
          int error = errno;
          if (error == ENOENT || error == ENOTDIR)
            return Fail(TEVLightXmlLoadStatus::kNoSuchFile, "no such file");
          return FailErrno(TEVLightXmlLoadStatus::kUnreadable, "cannot open", error);
        }
        return true;
      case TEVLightXmlSource::kText:
        return true;
      case TEVLightXmlSource::kStdio:
        if (m_source.m_file == nullptr)
          return Fail(TEVLightXmlLoadStatus::kUnreadable, "no FILE given");
        return true;
      case TEVLightXmlSource::kDescriptor:
        if (m_source.m_descriptor < 0)
          return Fail(TEVLightXmlLoadStatus::kUnreadable, "not an open descriptor");
        return true;
      case TEVLightXmlSource::kStream:
        // At its end the stream is merely empty; failed or bad, it cannot be read.
        if (m_source.m_stream->fail())
          return Fail(TEVLightXmlLoadStatus::kUnreadable, "the stream is not readable");
        return true;
    }
    return true;
  }

  void CloseOwned() noexcept {
    if (m_ownedDescriptor >= 0) {
      ::close(m_ownedDescriptor);
      m_ownedDescriptor = -1;
    }
  }

  // Appends up to one chunk of source bytes to m_in; false on a read failure.
  bool ReadSource() {
    std::size_t old = m_in.size();
    m_in.resize(old + kChunkBytes);
    unsigned char* at = m_in.data() + old;
    std::ptrdiff_t got = 0;
    int error = 0;
    switch (m_source.m_kind) {
      case TEVLightXmlSource::kPath:
      case TEVLightXmlSource::kDescriptor: {
        int descriptor =
            m_source.m_kind == TEVLightXmlSource::kPath ? m_ownedDescriptor : m_source.m_descriptor;
        do {
          got = ::read(descriptor, at, kChunkBytes);
        } while (got < 0 && errno == EINTR);
        error = got < 0 ? errno : 0;
        break;
      }
      case TEVLightXmlSource::kText: {
        std::size_t left = m_source.m_text.size() - m_textPosition;
        got = static_cast<std::ptrdiff_t>(std::min(left, kChunkBytes));
        if (got > 0)
          memcpy(at, m_source.m_text.data() + m_textPosition, static_cast<std::size_t>(got));
        m_textPosition += static_cast<std::size_t>(got);
        break;
      }
      case TEVLightXmlSource::kStdio:
        got = static_cast<std::ptrdiff_t>(fread(at, 1, kChunkBytes, m_source.m_file));
        if (got == 0 && ferror(m_source.m_file))
          error = errno != 0 ? errno : EIO;
        break;
      case TEVLightXmlSource::kStream:
        try {
          m_source.m_stream->read(reinterpret_cast<char*>(at),
                                  static_cast<std::streamsize>(kChunkBytes));
          got = static_cast<std::ptrdiff_t>(m_source.m_stream->gcount());
          if (m_source.m_stream->bad())
            error = EIO;
        } catch (const std::ios_base::failure&) {
          // A stream with exceptions enabled throws at its end as well as on failure.
          got = static_cast<std::ptrdiff_t>(m_source.m_stream->gcount());
          error = m_source.m_stream->bad() ? EIO : 0;
        }
        break;
    }
    m_in.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
    if (error != 0) {
      m_sourceEnded = true;
      return FailErrno(TEVLightXmlLoadStatus::kUnreadable, "read failed", error);
    }
    if (got <= 0)
      m_sourceEnded = true;
    m_sourceBytes += static_cast<uint64_t>(got > 0 ? got : 0);
    return true;
  }

  bool DetectEncoding() {
    const unsigned char* b = m_in.data();
    const std::size_t n = m_in.size();
    auto starts = [&](std::initializer_list<unsigned char> bytes) {
      if (n < bytes.size())
        return false;
      std::size_t i = 0;
      for (unsigned char c : bytes) {
        if (b[i++] != c)
          return false;
      }
      return true;
    };
    std::string from;
    std::size_t skip = 0;
    if (starts({0xFF, 0xFE, 0x00, 0x00})) {
      from = "UTF-32LE", skip = 4;
    } else if (starts({0x00, 0x00, 0xFE, 0xFF})) {
      from = "UTF-32BE", skip = 4;
    } else if (starts({0xFF, 0xFE})) {
      from = "UTF-16LE", skip = 2;
    } else if (starts({0xFE, 0xFF})) {
      from = "UTF-16BE", skip = 2;
    } else if (starts({0x3C, 0x00, 0x00, 0x00})) {
      from = "UTF-32LE";
    } else if (starts({0x00, 0x00, 0x00, 0x3C})) {
      from = "UTF-32BE";
    } else if (starts({0x3C, 0x00, 0x3F, 0x00})) {
      from = "UTF-16LE";
    } else if (starts({0x00, 0x3C, 0x00, 0x3F})) {
      from = "UTF-16BE";
    } else {
      // ASCII-compatible: the byte-order mark of UTF-8 carries no meaning for the tree.
      if (starts({0xEF, 0xBB, 0xBF}))
        skip = 3;
      std::string declared = TEVLightXmlDetail::DeclaredEncoding(b + skip, n - skip);
      if (!declared.empty() && !TEVLightXmlDetail::IsUtf8Compatible(declared) &&
          !TEVLightXmlDetail::IsWideEncoding(declared)) {
        if (skip == 3)
          return Fail(TEVLightXmlLoadStatus::kBadEncoding,
                      "a UTF-8 byte-order mark, but the declaration names " + declared);
        if (!TEVLightXmlDetail::IsPlausibleEncodingName(declared))
          return Fail(TEVLightXmlLoadStatus::kUnsupportedEncoding,
                      "the declaration names an unknown encoding");
        from = declared;
      }
    }
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(skip));
    if (from.empty()) {
      m_encoding = "UTF-8";
      return true;
    }
    if (!m_iconv.Open(from))
      return Fail(TEVLightXmlLoadStatus::kUnsupportedEncoding,
                  "the encoding " + from + " cannot be converted");
    m_encoding = from;
    return true;
  }

  // Produces the next piece of output; false when there is none left.
  bool Refill() {
    m_out.clear();
    m_outPosition = 0;
    while (m_out.empty()) {
      if (m_stopped || m_status != TEVLightXmlLoadStatus::kOk)
        return false;
      if (m_in.empty() && m_converted.empty() && m_sourceEnded)
        return false;
      if (!m_sourceEnded && m_in.size() < kChunkBytes && !ReadSource())
        return false;
      std::vector<unsigned char>* utf8 = &m_in;
      if (m_iconv.IsOpen()) {
        if (!Convert())
          return false;
        utf8 = &m_converted;
      }
      std::size_t used =
          TEVLightXmlDetail::SplitSupplementary(utf8->data(), utf8->size(), m_sourceEnded, m_out);
      if (m_copy != nullptr)
        m_copy->insert(m_copy->end(), utf8->begin(),
                       utf8->begin() + static_cast<std::ptrdiff_t>(used));
      utf8->erase(utf8->begin(), utf8->begin() + static_cast<std::ptrdiff_t>(used));
      if (m_sourceEnded && utf8->empty() && m_in.empty() && m_out.empty())
        return false;
    }
    return true;
  }

  // Converts what m_in holds to UTF-8 at the end of m_converted; a character cut by the end of
  // m_in waits for more bytes.
  bool Convert() {
    std::size_t inLeft = m_in.size();
    char* in = reinterpret_cast<char*>(m_in.data());
    while (inLeft > 0) {
      std::size_t old = m_converted.size();
      m_converted.resize(old + inLeft * 4 + 16);
      char* out = reinterpret_cast<char*>(m_converted.data() + old);
      std::size_t outLeft = m_converted.size() - old;
      std::size_t r = iconv(m_iconv.Get(), &in, &inLeft, &out, &outLeft);
      int error = errno;
      m_converted.resize(m_converted.size() - outLeft);
      if (r != static_cast<std::size_t>(-1))
        continue;
      if (error == E2BIG)
        continue;
      if (error == EINVAL && !m_sourceEnded)
        break;
      if (error == EINVAL)
        return Fail(TEVLightXmlLoadStatus::kBadEncoding,
                    "the input ends inside a character of " + m_encoding);
      return Fail(TEVLightXmlLoadStatus::kBadEncoding, "bytes that are not valid " + m_encoding +
                                                           " at offset " +
                                                           std::to_string(m_sourceBytes - inLeft));
    }
    m_in.erase(m_in.begin(), m_in.end() - static_cast<std::ptrdiff_t>(inLeft));
    // Encodings with shift states may owe a last sequence at the end.
    if (m_sourceEnded && m_in.empty() && !m_iconvFlushed) {
      m_iconvFlushed = true;
      char buffer[64];
      char* out = buffer;
      std::size_t outLeft = sizeof(buffer);
      if (iconv(m_iconv.Get(), nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1))
        m_converted.insert(m_converted.end(), buffer, out);
    }
    return true;
  }

  TEVLightXmlSource m_source;
  bool m_opened = false;
  bool m_sourceEnded = false;
  bool m_stopped = false;
  bool m_iconvFlushed = false;
  int m_ownedDescriptor = -1;
  std::size_t m_textPosition = 0;
  uint64_t m_sourceBytes = 0;
  uint64_t m_delivered = 0;
  std::vector<unsigned char> m_in;         // source bytes not converted yet
  std::vector<unsigned char> m_converted;  // UTF-8 not handed on yet
  std::vector<unsigned char> m_out;        // bytes for the parser
  std::size_t m_outPosition = 0;
  std::vector<unsigned char>* m_copy = nullptr;
  TEVLightXmlDetail::IconvHandle m_iconv;
  std::string m_encoding;
  TEVLightXmlLoadStatus m_status = TEVLightXmlLoadStatus::kOk;
  std::string m_reason;
};

// ---------------------------------------------------------------------------------------------
// Loading

// What a load gave: the document, or why there is none.
class TEVLightXmlLoadResult {
 public:
  TEVLightXmlLoadResult() = default;
  explicit operator bool() const noexcept { return m_status == TEVLightXmlLoadStatus::kOk; }
  TEVLightXmlLoadStatus Status() const noexcept { return m_status; }
  // "name: reason", for instance "config.xml: no such file"; "" on success.
  const std::string& Message() const noexcept { return m_message; }
  // The source's name: the path, or a placeholder such as <text>.
  const std::string& Name() const noexcept { return m_name; }
  // The encoding the document was read in ("UTF-8" or what it was converted from).
  const std::string& Encoding() const noexcept { return m_encoding; }
  // Elements handed to the callback of TEVLightXmlForEachElement.
  uint64_t Delivered() const noexcept { return m_delivered; }
  // The document, or an empty one after a failure. After TEVLightXmlForEachElement: the
  // outermost element with its attributes and text, without the children that were dropped.
  const TEVLightXmlDocument& Document() const noexcept { return m_document; }
  TEVLightXmlDocument& Document() noexcept { return m_document; }
  TEVLightXmlNode Root() const { return m_document.Root(); }

 private:
  friend struct TEVLightXmlLoader;
  TEVLightXmlLoadStatus m_status = TEVLightXmlLoadStatus::kOk;
  std::string m_message;
  std::string m_name;
  std::string m_encoding;
  uint64_t m_delivered = 0;
  TEVLightXmlDocument m_document;
};

namespace TEVLightXmlDetail {

// Streaming: slot elements that report start tags by name and depth and decide, when a closed
// element reaches its parent, whether the parent keeps it (inside a selected element), whether
// it goes to the caller's callback, or whether it is dropped.
// A caller's callback as the walk wants it: one that returns bool says whether to go on, one
// that returns nothing always goes on.
template <typename Callback>
std::function<bool(TEVLightXmlNode)> GoOnUnlessFalse(Callback& callback) {
  return [&callback](TEVLightXmlNode node) {
    if constexpr (std::is_same<decltype(callback(node)), bool>::value) {
      return callback(node);
    } else {
      callback(node);
      return true;
    }
  };
}

struct StreamContext {
  TEVUnicodeString name;
  int depth = -1;  // select by depth when 0 or more, by name otherwise
  int matchDepth = -1;
  bool stopped = false;
  uint64_t delivered = 0;
  std::function<bool(TEVLightXmlNode)> callback;
  TEVLightXmlConvertingInput* input = nullptr;

  void Started(int at, const TEVUnicodeString& elementName) {
    if (matchDepth < 0 && !stopped && (depth >= 0 ? at == depth : elementName == name))
      matchDepth = at;
  }
  void Deliver(const TEVLightXmlElement& element) {
    matchDepth = -1;
    ++delivered;
    if (!callback(TEVLightXmlNode::Share(element))) {
      stopped = true;
      input->Stop();
    }
  }
};

class StreamSlot : public TEVLightXmlElement {
 public:
  StreamSlot(StreamContext* context, int depth) noexcept : m_context(context), m_depth(depth) {}
  int SetName(const TEVUnicodeString& name) override {
    int result = TEVLightXmlElement::SetName(name);
    m_context->Started(m_depth, name);
    return result;
  }
  int AddChild(const TEVLightXmlElementItf& child) override {
    const int childDepth = m_depth + 1;
    if (m_context->matchDepth >= 0 && childDepth > m_context->matchDepth)
      return TEVLightXmlElement::AddChild(child);
    if (childDepth == m_context->matchDepth)
      m_context->Deliver(static_cast<const TEVLightXmlElement&>(child));
    return 1;
  }

 private:
  StreamContext* m_context;
  int m_depth;
};

// The parser asks for slots in the order of their depth, from 0 up.
class StreamFactory : public TEVLightXmlElementFactory {
 public:
  explicit StreamFactory(StreamContext* context) noexcept : m_context(context) {}
  TEVLightXmlElementItf* CreateElement() const override {
    return new StreamSlot(m_context, m_made++);
  }

 private:
  StreamContext* m_context;
  mutable int m_made = 0;
};

}  // namespace TEVLightXmlDetail

struct TEVLightXmlLoader {
  // text, when given, receives the UTF-8 text that was parsed (see CopyTextTo).
  static TEVLightXmlLoadResult Run(const TEVLightXmlSource& source,
                                   TEVLightXmlDetail::StreamContext* stream,
                                   std::vector<unsigned char>* text = nullptr) {
    TEVLightXmlLoadResult result;
    result.m_name = source.Name();
    try {
      TEVLightXmlConvertingInput input(source);
      input.CopyTextTo(text);
      TEVLightXmlParser parser;
      TEVLightXmlElement root;
      int parsed;
      if (stream != nullptr) {
        TEVLightXmlDetail::StreamFactory factory(stream);
        stream->input = &input;
        parsed = parser.Parse(input, factory, root);
        // The outermost element is never added to a parent: deliver it when it was selected.
        if (parsed && stream->matchDepth == 0 && !TEVLightXmlDetail::HasNoData(root))
          stream->Deliver(root);
        result.m_delivered = stream->delivered;
      } else {
        parsed = parser.Parse(input, root);
      }
      result.m_encoding = input.Encoding();
      if (input.Status() != TEVLightXmlLoadStatus::kOk)
        return Failed(result, input.Status(), input.Reason());
      if (input.DeliveredBytes() == 0)
        return Failed(result, TEVLightXmlLoadStatus::kEmpty, "empty");
      if (!parsed) {
        if (stream != nullptr && stream->stopped)
          return result;
        return Failed(result, TEVLightXmlLoadStatus::kEndsInsideTag,
                      "ends inside a tag (an unclosed tag, comment or quote)");
      }
      if (TEVLightXmlDetail::HasNoData(root))
        return Failed(result, TEVLightXmlLoadStatus::kNoElement, "holds no element");
      result.m_document = TEVLightXmlDocument(root);
    } catch (const std::bad_alloc&) {
      return Failed(result, TEVLightXmlLoadStatus::kOutOfMemory, "out of memory");
    }
    return result;
  }

 private:
  static TEVLightXmlLoadResult& Failed(TEVLightXmlLoadResult& result, TEVLightXmlLoadStatus status,
                                       const std::string& reason) {
    result.m_status = status;
    result.m_message = result.m_name + ": " + reason;
    result.m_document = TEVLightXmlDocument();
    return result;
  }
};

// Loads a whole document.
inline TEVLightXmlLoadResult TEVLightXmlLoad(const TEVLightXmlSource& source) {
  return TEVLightXmlLoader::Run(source, nullptr);
}
inline TEVLightXmlLoadResult TEVLightXmlLoadFile(const std::string& path) {
  return TEVLightXmlLoad(TEVLightXmlSource::Path(path));
}
inline TEVLightXmlLoadResult TEVLightXmlLoadText(std::string_view text) {
  return TEVLightXmlLoad(TEVLightXmlSource::Text(text));
}
// Reads the FILE from where it is to its end; it stays open.
inline TEVLightXmlLoadResult TEVLightXmlLoadStdio(FILE* file) {
  return TEVLightXmlLoad(TEVLightXmlSource::Stdio(file));
}
// Reads the descriptor from where it is to its end; it stays open.
inline TEVLightXmlLoadResult TEVLightXmlLoadDescriptor(int descriptor) {
  return TEVLightXmlLoad(TEVLightXmlSource::Descriptor(descriptor));
}
inline TEVLightXmlLoadResult TEVLightXmlLoadStream(std::istream& stream) {
  return TEVLightXmlLoad(TEVLightXmlSource::Stream(stream));
}

// Documents larger than memory: reads the source once and hands each element with the given
// name to callback as soon as its end tag has been read, whole, with its attributes, text and
// children; after the callback the layer drops it, and everything outside the selected
// elements is dropped as it is read, so memory stays bounded by the largest selected element
// and the depth of the document. An element inside a selected one is part of it, not handed on
// by itself. A callback that returns false stops the walk (the result is then still a success);
// one that returns nothing goes on. A view kept beyond the callback keeps its element alive.
// Exceptions from the callback pass to the caller.
template <typename Callback>
TEVLightXmlLoadResult TEVLightXmlForEachElement(const TEVLightXmlSource& source,
                                                std::string_view name, Callback&& callback) {
  TEVLightXmlDetail::StreamContext context;
  context.name = TEVLightXmlUnicode(name);
  context.callback = TEVLightXmlDetail::GoOnUnlessFalse(callback);
  return TEVLightXmlLoader::Run(source, &context);
}
// The same for the elements at a depth: 0 is the outermost element, 1 its children.
template <typename Callback>
TEVLightXmlLoadResult TEVLightXmlForEachElementAtDepth(const TEVLightXmlSource& source, int depth,
                                                       Callback&& callback) {
  TEVLightXmlDetail::StreamContext context;
  context.depth = depth < 0 ? 0 : depth;
  context.callback = TEVLightXmlDetail::GoOnUnlessFalse(callback);
  return TEVLightXmlLoader::Run(source, &context);
}

// ---------------------------------------------------------------------------------------------
// Saving

struct TEVLightXmlSaveOptions {
  // A line feed and tabs between adjacent tags (the library's formatter). Note that the parser
  // keeps white space between tags as text: an indented document loaded and saved indented
  // again gets the new indentation on top of the old.
  bool indent = false;
  // UTF-8 text written as it is between the declaration and the root, e.g. a comment. Quotes in
  // it count when the document is read again: an unpaired one makes it unreadable.
  std::string prologue;
};

enum class TEVLightXmlSaveStatus {
  kOk,
  kNoRoot,         // the document has no root element
  kNotWritable,    // an element or attribute without a name, or a tree that contains itself
  kCannotCreate,   // the file cannot be created
  kWriteFailed,    // the file or stream did not take every byte
  kCannotReplace,  // the new file was written but could not take the old one's place
  kOutOfMemory,
};

class TEVLightXmlSaveResult {
 public:
  explicit operator bool() const noexcept { return m_status == TEVLightXmlSaveStatus::kOk; }
  TEVLightXmlSaveStatus Status() const noexcept { return m_status; }
  // "name: reason"; "" on success.
  const std::string& Message() const noexcept { return m_message; }
  // The document, after TEVLightXmlSaveString.
  const std::string& Text() const noexcept { return m_text; }
  std::string& Text() noexcept { return m_text; }

 private:
  friend struct TEVLightXmlSaver;
  TEVLightXmlSaveStatus m_status = TEVLightXmlSaveStatus::kOk;
  std::string m_message;
  std::string m_text;
};

namespace TEVLightXmlDetail {

// Output streams of the layer; each remembers why a Write failed.
class StringSink : public TEVLightXmlOutputStream {
 public:
  explicit StringSink(std::string& out) noexcept : m_out(out) {}
  int Open() override { return 1; }
  int Write(unsigned char* buffer, int length) override {
    if (buffer == nullptr || length < 1)
      return 0;
    m_out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return length;
  }
  int Close() override { return 1; }
  int Error() const noexcept { return 0; }

 private:
  std::string& m_out;
};

class OstreamSink : public TEVLightXmlOutputStream {
 public:
  explicit OstreamSink(std::ostream& out) noexcept : m_out(out) {}
  int Open() override {
    if (m_out.good())
      return 1;
    m_error = EIO;
    return 0;
  }
  int Write(unsigned char* buffer, int length) override {
    if (buffer == nullptr || length < 1)
      return 0;
    try {
      m_out.write(reinterpret_cast<const char*>(buffer), length);
    } catch (const std::ios_base::failure&) {
      m_error = EIO;
      return -1;
    }
    if (!m_out.good()) {
      m_error = EIO;
      return -1;
    }
    return length;
  }
  int Close() override {
    try {
      m_out.flush();
    } catch (const std::ios_base::failure&) {
      m_error = EIO;
      return 0;
    }
    if (!m_out.good()) {
      m_error = EIO;
      return 0;
    }
    return 1;
  }
  int Error() const noexcept { return m_error; }

 private:
  std::ostream& m_out;
  int m_error = 0;
};

class DescriptorSink : public TEVLightXmlOutputStream {
 public:
  explicit DescriptorSink(int descriptor) noexcept : m_descriptor(descriptor) {}
  int Open() override { return 1; }
  int Write(unsigned char* buffer, int length) override {
    if (buffer == nullptr || length < 1)
      return 0;
    int done = 0;
    while (done < length) {
      ssize_t n = ::write(m_descriptor, buffer + done, static_cast<std::size_t>(length - done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        m_error = n < 0 ? errno : EIO;
        return -1;
      }
      done += static_cast<int>(n);
    }
    return length;
  }
  // The descriptor is closed by its owner; Close only makes the bytes durable.
  int Close() override {
    if (::fsync(m_descriptor) != 0 && errno != EINVAL && errno != EROFS) {
      m_error = errno;
      return 0;
    }
    return 1;
  }
  int Error() const noexcept { return m_error; }

 private:
  int m_descriptor;
  int m_error = 0;
};

// The file a path finally names, following symbolic links, dangling ones too (writing creates
// their target). 0 on success, otherwise errno; ELOOP after as many links as the system follows.
inline int ResolveLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return 0;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(target.c_str(), link.data(), PATH_MAX);
    if (n < 0)
      return errno;
    std::string to(link.data(), static_cast<std::size_t>(n));
    if (to.empty() || to[0] == '/') {
      target = std::move(to);
    } else {
      const std::size_t slash = target.rfind('/');
      target = slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
  }
  return ELOOP;
}

// A file written under a temporary name beside its target, which takes the target's place only
// when complete; removed again on every other path. A symbolic link is written through: its
// target is replaced, in the target's folder, and the link stays.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path) : m_path(std::move(path)) {}
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() {
    if (m_descriptor >= 0)
      ::close(m_descriptor);
    if (!m_temporary.empty())
      ::unlink(m_temporary.c_str());
  }
  // 0 on success, otherwise errno.
  int Create() {
    std::string target;
    if (int error = ResolveLinks(m_path, target))
      return error;
    m_path = std::move(target);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      m_temporary = m_path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
      m_descriptor = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (m_descriptor >= 0)
        break;
      if (errno != EEXIST && errno != EINTR) {
        int error = errno;
        m_temporary.clear();
        return error;
      }
    }
    if (m_descriptor < 0) {
      m_temporary.clear();
      return EEXIST;
    }
    // Keep the mode of the file being replaced.
    struct stat existing;
    if (::stat(m_path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
      (void)::fchmod(m_descriptor, existing.st_mode & 07777);
    return 0;
  }
  int Descriptor() const noexcept { return m_descriptor; }
  // 0 on success, otherwise errno; with kCannotReplace-worthy errors from rename.
  int CloseAndReplace(bool& renameFailed) {
    renameFailed = false;
    int descriptor = m_descriptor;
    m_descriptor = -1;
    if (::close(descriptor) != 0)
      return errno;
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
      renameFailed = true;
      return errno;
    }
    m_temporary.clear();
    return 0;
  }

 private:
  std::string m_path;
  std::string m_temporary;
  int m_descriptor = -1;
};

}  // namespace TEVLightXmlDetail

struct TEVLightXmlSaver {
  template <typename Sink>
  static TEVLightXmlSaveResult Write(const TEVLightXmlNode& root, Sink& sink,
                                     const TEVLightXmlSaveOptions& options,
                                     const std::string& name) {
    TEVLightXmlSaveResult result;
    if (!CheckRoot(root, result, name))
      return result;
    try {
      TEVLightXmlParser parser;
      TEVUnicodeString prologue = TEVLightXmlUnicode(options.prologue);
      int written;
      if (options.indent) {
        TEVLightXmlOutputFormatter formatter(sink);
        written = parser.GetXml(root.Element(), prologue, formatter);
      } else {
        written = parser.GetXml(root.Element(), prologue, sink);
      }
      if (written)
        return result;
      if (sink.Error() != 0)
        return Failed(result, TEVLightXmlSaveStatus::kWriteFailed, name,
                      std::string("write failed: ") + strerror(sink.Error()));
      return Failed(result, TEVLightXmlSaveStatus::kNotWritable, name,
                    "an element or attribute has no name, or the tree contains itself");
    } catch (const std::bad_alloc&) {
      return Failed(result, TEVLightXmlSaveStatus::kOutOfMemory, name, "out of memory");
    }
  }

  static bool CheckRoot(const TEVLightXmlNode& root, TEVLightXmlSaveResult& result,
                        const std::string& name) {
    if (root.IsEmpty()) {
      Failed(result, TEVLightXmlSaveStatus::kNoRoot, name, "the document has no root element");
      return false;
    }
    if (root.Element().GetName().GetLengthInChar() == 0) {
      Failed(result, TEVLightXmlSaveStatus::kNotWritable, name, "the root element has no name");
      return false;
    }
    return true;
  }

  static TEVLightXmlSaveResult& Failed(TEVLightXmlSaveResult& result, TEVLightXmlSaveStatus status,
                                       const std::string& name, const std::string& reason) {
    result.m_status = status;
    result.m_message = name + ": " + reason;
    result.m_text.clear();
    return result;
  }
};

// Writes the document to a file: first under a temporary name in the same folder, which then
// replaces the file in one step (rename), so that a failure never leaves a half-written file
// behind and an existing file keeps its mode. A symbolic link at the path is written through:
// the file it names is replaced (or, for a dangling link, created) and the link stays.
inline TEVLightXmlSaveResult TEVLightXmlSaveFile(const TEVLightXmlNode& root,
                                                 const std::string& path,
                                                 const TEVLightXmlSaveOptions& options = {}) {
  TEVLightXmlSaveResult result;
  if (!TEVLightXmlSaver::CheckRoot(root, result, path))
    return result;
  TEVLightXmlDetail::ReplacingFile file(path);
  if (int error = file.Create()) {
    return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kCannotCreate, path,
                                    std::string("cannot create: ") + strerror(error));
  }
  TEVLightXmlDetail::DescriptorSink sink(file.Descriptor());
  result = TEVLightXmlSaver::Write(root, sink, options, path);
  if (!result)
    return result;
  bool renameFailed = false;
  if (int error = file.CloseAndReplace(renameFailed)) {
    return TEVLightXmlSaver::Failed(
        result,
        renameFailed ? TEVLightXmlSaveStatus::kCannotReplace : TEVLightXmlSaveStatus::kWriteFailed,
        path, std::string(renameFailed ? "cannot replace: " : "write failed: ") + strerror(error));
  }
  return result;
}
// The document as a string, in Text() of the result.
inline TEVLightXmlSaveResult TEVLightXmlSaveString(const TEVLightXmlNode& root,
                                                   const TEVLightXmlSaveOptions& options = {}) {
  std::string text;
  TEVLightXmlDetail::StringSink sink(text);
  TEVLightXmlSaveResult result = TEVLightXmlSaver::Write(root, sink, options, "<string>");
  if (result)
    result.Text() = std::move(text);
  return result;
}
// Writes the document to the stream and flushes it.
inline TEVLightXmlSaveResult TEVLightXmlSaveStream(const TEVLightXmlNode& root, std::ostream& out,
                                                   const TEVLightXmlSaveOptions& options = {}) {
  TEVLightXmlDetail::OstreamSink sink(out);
  return TEVLightXmlSaver::Write(root, sink, options, "<stream>");
}

inline TEVLightXmlSaveResult TEVLightXmlSaveFile(const TEVLightXmlDocument& document,
                                                 const std::string& path,
                                                 const TEVLightXmlSaveOptions& options = {}) {
  return TEVLightXmlSaveFile(document.Root(), path, options);
}
inline TEVLightXmlSaveResult TEVLightXmlSaveString(const TEVLightXmlDocument& document,
                                                   const TEVLightXmlSaveOptions& options = {}) {
  return TEVLightXmlSaveString(document.Root(), options);
}
inline TEVLightXmlSaveResult TEVLightXmlSaveStream(const TEVLightXmlDocument& document,
                                                   std::ostream& out,
                                                   const TEVLightXmlSaveOptions& options = {}) {
  return TEVLightXmlSaveStream(document.Root(), out, options);
}

#endif  // TEVLIGHTXML_COMPANION_H
