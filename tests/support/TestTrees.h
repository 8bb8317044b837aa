#ifndef TEVLIGHTXML_TESTS_SUPPORT_TESTTREES_H
#define TEVLIGHTXML_TESTS_SUPPORT_TESTTREES_H

#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "TEVLightXmlElement.h"

// Trees for the tests, the fuzzers and the benchmarks: building them, showing them as one line
// and comparing them, all without recursion.

// The library's elements, counting the CreateElement calls (from 1); null from call nullFrom on,
// or std::bad_alloc from call throwFrom on (0: never).
class ScriptedFactory : public TEVLightXmlElementFactory {
 public:
  explicit ScriptedFactory(int nullFrom = 0, int throwFrom = 0)
      : m_nullFrom(nullFrom), m_throwFrom(throwFrom) {}
  TEVLightXmlElementItf* CreateElement() const override {
    ++calls;
    if (m_throwFrom > 0 && calls >= m_throwFrom)
      throw std::bad_alloc();
    if (m_nullFrom > 0 && calls >= m_nullFrom)
      return nullptr;
    return TEVLightXmlElementFactory::CreateElement();
  }
  mutable int calls = 0;

 private:
  int m_nullFrom;
  int m_throwFrom;
};

struct TestAttribute {
  std::u16string name;
  std::u16string value;
};

inline TEVUnicodeString Str(const std::u16string& units) {
  return TEVUnicodeString(units.data(), static_cast<int>(units.size()));
}

// An element with the given name, attributes, text and children, in that order.
inline TEVLightXmlElement Element(const std::u16string& name,
                                  std::initializer_list<TestAttribute> attributes = {},
                                  const std::u16string& value = u"",
                                  std::initializer_list<TEVLightXmlElement> children = {}) {
  TEVLightXmlElement element;
  element.SetName(Str(name));
  for (const TestAttribute& attribute : attributes) {
    element.SetAttributeValue(Str(attribute.name), Str(attribute.value));
  }
  if (!value.empty())
    element.SetValue(Str(value));
  for (const TEVLightXmlElement& child : children) element.AddChild(child);
  return element;
}

// The index-th of the names made of blocks "Aa" and "BB" (bit b of index picks the block at b),
// blocks long: all names of one length share one NameHash, since "Aa" and "BB" hash alike.
inline std::u16string CollidingName(int index, int blocks) {
  std::u16string name;
  for (int b = 0; b < blocks; ++b) name += (index >> b) & 1 ? u"BB" : u"Aa";
  return name;
}

// Units as text for messages and expectations: printable ASCII as it is, anything else as
// \uXXXX.
inline std::string Show(const UCChar* units, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    UCChar u = units[i];
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out.push_back(static_cast<char>(u));
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
    }
  }
  return out;
}

inline std::string Show(const TEVUnicodeString& s) {
  return Show(s.ConvertToUCChar(), s.GetLengthInChar());
}

inline std::string Show(const std::u16string& s) {
  return Show(s.data(), static_cast<int>(s.size()));
}

// A tree as one line: name, then " @attr=value" per attribute, " 'value'" when there is a value
// and " (child child)" when there are children. "-" for an element without data. Iterative, so
// that deep trees need no deep stack.
inline std::string DumpTree(const TEVLightXmlElementItf& root) {
  if (&root.GetName() == &EmptyString && root.GetChildren() == nullptr &&
      root.GetAttributes() == nullptr && &root.GetValue() == &EmptyString) {
    return "-";
  }
  std::string out;
  struct Frame {
    const TEVLightXmlElementItf* element;
    void* position;
  };
  std::vector<Frame> frames;
  const TEVLightXmlElementItf* next = &root;
  for (;;) {
    if (next != nullptr) {
      out += Show(next->GetName());
      void* attribute = next->GetAttributes();
      while (attribute != nullptr) {
        const TEVUnicodeString& name = next->GetAttributeName(attribute);
        out += " @" + Show(name) + "=" + Show(next->GetAttributeValue(name));
      }
      if (next->GetValue().GetLengthInChar() > 0)
        out += " '" + Show(next->GetValue()) + "'";
      void* child = next->GetChildren();
      if (child != nullptr) {
        out += " (";
        frames.push_back({next, child});
      }
      next = nullptr;
      continue;
    }
    if (frames.empty())
      break;
    Frame& top = frames.back();
    if (top.position == nullptr) {
      out += ")";
      frames.pop_back();
      continue;
    }
    if (out.back() != '(')
      out += " ";
    next = &top.element->GetChild(top.position);
  }
  return out;
}

// A line feed and then tabs only: what the formatter puts between two tags.
inline bool IsFormatterText(const TEVUnicodeString& text) {
  const UCChar* units = text.ConvertToUCChar();
  const int length = text.GetLengthInChar();
  if (length == 0 || units[0] != u'\n')
    return false;
  for (int i = 1; i < length; ++i) {
    if (units[i] != u'\t')
      return false;
  }
  return true;
}

// What may differ between a tree and the tree read back from its XML.
struct TreeDifferences {
  // Through the formatter: an element of a with children and no text may have the formatter's
  // line feed and tabs as its text in b.
  bool formatterText = false;
  // The parser drops attributes whose value is empty.
  bool emptyAttributesDropped = false;
};

// Skips the attributes that b lacks by design; null at the end.
inline void* NextKeptAttribute(const TEVLightXmlElementItf& a, void* position,
                               bool emptyAttributesDropped) {
  while (emptyAttributesDropped && position != nullptr) {
    void* at = position;
    const TEVUnicodeString& name = a.GetAttributeName(position);
    if (a.GetAttributeValue(name).GetLengthInChar() > 0)
      return at;
  }
  return position;
}

// Compares two trees without recursion.
inline bool SameTree(const TEVLightXmlElementItf& a, const TEVLightXmlElementItf& b,
                     TreeDifferences allowed = TreeDifferences()) {
  struct Pair {
    const TEVLightXmlElementItf* a;
    const TEVLightXmlElementItf* b;
  };
  std::vector<Pair> work{{&a, &b}};
  while (!work.empty()) {
    Pair p = work.back();
    work.pop_back();
    if (p.a->GetName() != p.b->GetName())
      return false;
    if (p.a->GetValue() != p.b->GetValue()) {
      bool formatted = allowed.formatterText && p.a->GetValue().GetLengthInChar() == 0 &&
                       p.a->GetChildren() != nullptr && IsFormatterText(p.b->GetValue());
      if (!formatted)
        return false;
    }
    void* pa = NextKeptAttribute(*p.a, p.a->GetAttributes(), allowed.emptyAttributesDropped);
    void* pb = p.b->GetAttributes();
    while (pa != nullptr || pb != nullptr) {
      if (pa == nullptr || pb == nullptr)
        return false;
      const TEVUnicodeString& na = p.a->GetAttributeName(pa);
      const TEVUnicodeString& nb = p.b->GetAttributeName(pb);
      if (na != nb || p.a->GetAttributeValue(na) != p.b->GetAttributeValue(nb))
        return false;
      pa = NextKeptAttribute(*p.a, pa, allowed.emptyAttributesDropped);
    }
    void* ca = p.a->GetChildren();
    void* cb = p.b->GetChildren();
    while (ca != nullptr || cb != nullptr) {
      if (ca == nullptr || cb == nullptr)
        return false;
      const TEVLightXmlElementItf& childA = p.a->GetChild(ca);
      const TEVLightXmlElementItf& childB = p.b->GetChild(cb);
      work.push_back({&childA, &childB});
    }
  }
  return true;
}

// True when every element and attribute of an acyclic tree has a name, i.e. the writer can
// write it.
inline bool AllNamed(const TEVLightXmlElementItf& root) {
  std::vector<const TEVLightXmlElementItf*> work{&root};
  while (!work.empty()) {
    const TEVLightXmlElementItf* e = work.back();
    work.pop_back();
    if (e->GetName().GetLengthInChar() == 0)
      return false;
    for (void* pos = e->GetAttributes(); pos != nullptr;) {
      if (e->GetAttributeName(pos).GetLengthInChar() == 0)
        return false;
    }
    for (void* pos = e->GetChildren(); pos != nullptr;) work.push_back(&e->GetChild(pos));
  }
  return true;
}

#endif  // TEVLIGHTXML_TESTS_SUPPORT_TESTTREES_H
