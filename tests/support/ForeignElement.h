#ifndef TEVLIGHTXML_TESTS_SUPPORT_FOREIGNELEMENT_H
#define TEVLIGHTXML_TESTS_SUPPORT_FOREIGNELEMENT_H

#include "TEVLightXmlElement.h"

// A caller's own implementation of the interface, unrelated to TEVLightXmlElement: it keeps a
// name, a value and a count of the children and attributes it was given, and nothing else. Its
// memory holds no record pointer, so reading it as a library element reads the wrong bytes.
class ForeignElement : public TEVLightXmlElementItf {
 private:
  // Right where a library element keeps its record pointer: the pointer to a string's units.
  TEVUnicodeString m_name{"a name long enough for the heap"};
  TEVUnicodeString m_value;

 public:
  ForeignElement() = default;

  int assigns = 0;
  int children = 0;
  int attributes = 0;
  int resets = 0;

  TEVLightXmlElementItf& Assign(const TEVLightXmlElementItf&) override {
    ++assigns;
    return *this;
  }
  int AddChild(const TEVLightXmlElementItf&) override {
    ++children;
    return 1;
  }
  void RemoveChild(const TEVLightXmlElementItf&) override {}
  void* GetChildren() const override { return nullptr; }
  TEVLightXmlElementItf& GetChild(void*& position) const override {
    position = nullptr;
    return NullElement;
  }
  const TEVUnicodeString& GetName() const override { return m_name; }
  int SetName(const TEVUnicodeString& name) override {
    m_name = name;
    return 1;
  }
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
  int SetAttributeValue(const TEVUnicodeString&, const TEVUnicodeString&) override {
    ++attributes;
    return 1;
  }
  void RemoveAttribute(const TEVUnicodeString&) override {}
  const TEVUnicodeString& GetValue() const override { return m_value; }
  int SetValue(const TEVUnicodeString& value) override {
    m_value = value;
    return 1;
  }
  void Reset() override {
    ++resets;
    m_name = EmptyString;
    m_value = EmptyString;
  }
};

// Makes ForeignElement objects for a parse.
class ForeignFactory : public TEVLightXmlElementFactory {
 public:
  TEVLightXmlElementItf* CreateElement() const override { return new ForeignElement; }
};

// A caller's class derived from the library's element: it carries a record and is treated as a
// library element everywhere except on the parser's and writer's direct paths.
class DerivedElement : public TEVLightXmlElement {};

class DerivedFactory : public TEVLightXmlElementFactory {
 public:
  TEVLightXmlElementItf* CreateElement() const override { return new DerivedElement; }
};

#endif  // TEVLIGHTXML_TESTS_SUPPORT_FOREIGNELEMENT_H
