/*
 * Builds test trees in a single expression: nested Element calls return finished elements by
 * value, and the outer call adds them with AddChild. Names, attribute values and text arrive as
 * UTF-16 strings and go through Str, which passes the length explicitly instead of relying on a
 * terminator.
 */
#ifndef TEVLIGHTXML_TESTS_WRITER_TREEBUILDER_H
#define TEVLIGHTXML_TESTS_WRITER_TREEBUILDER_H

#include <initializer_list>
#include <string>
#include <utility>

#include "TEVLightXmlElement.h"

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
  // Empty text leaves the value of the new element untouched.
  if (!value.empty())
    element.SetValue(Str(value));
  for (const TEVLightXmlElement& child : children) element.AddChild(child);
  return element;
}

#endif  // TEVLIGHTXML_TESTS_WRITER_TREEBUILDER_H
