/*
 * Implements an element as a light handle on a shared, reference-counted record. Copying or
 * assigning shares the record, so a change made through one handle shows in the others. A handle
 * may hold no record: reads then give null, EmptyString, NullElement or the caller's default,
 * while setters and AddChild obtain one through Ensure.
 */
#include "TEVLightXmlElement.h"

#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

// The public operations: the checks that each one promises, then the record API. An element
// argument that carries no record (a caller's own implementation of the interface) is refused
// as NullElement is, since there is no record to share.

namespace {

using Records = TEVLightXmlRecords;

}  // namespace

TEVLightXmlElement::TEVLightXmlElement(const TEVLightXmlElement& source) noexcept
    : TEVLightXmlElementItf(source), m_data(source.m_data) {
  Records::Acquire(m_data);
}

TEVLightXmlElement::~TEVLightXmlElement() { Records::Release(m_data); }

TEVLightXmlElement& TEVLightXmlElement::operator=(const TEVLightXmlElement& source) {
  if (this == &NullElement)
    return *this;
  // Read first: when the source is a handle in a list under our record, Assign may free it.
  TEVLightXmlElementData* sourceData = source.m_data;
  Assign(source);
  // Assign refused (NullElement as source) or was overridden: share the record regardless.
  if (m_data != sourceData)
    Records::Share(*this, sourceData);
  return *this;
}

TEVLightXmlElementItf& TEVLightXmlElement::Assign(const TEVLightXmlElementItf& source) {
  // OfCarrier and the cast in AddChild rely on CarriesRecord having passed.
  if (&source == &NullElement || this == &NullElement || !Records::CarriesRecord(source))
    return NullElement;
  Records::Share(*this, Records::OfCarrier(source));
  return *this;
}

int TEVLightXmlElement::AddChild(const TEVLightXmlElementItf& child) {
  if (&child == &NullElement || this == &NullElement || !Records::CarriesRecord(child))
    return 0;
  // Also gives 0 when both handles share one record. The new entry shares the child's record; a
  // child without one is added as an empty entry, so a name set on it later does not reach the
  // tree.
  return Records::AddChild(*this, static_cast<const TEVLightXmlElement&>(child));
}

void TEVLightXmlElement::RemoveChild(const TEVLightXmlElementItf& child) {
  if (&child == &NullElement || this == &NullElement || m_data == nullptr ||
      !Records::CarriesRecord(child)) {
    return;
  }
  // Matches by record, not by name or content, and unlinks the first match only: a child added
  // twice stays once.
  Records::RemoveChild(*m_data, Records::OfCarrier(child));
}

void* TEVLightXmlElement::GetChildren() const {
  return m_data != nullptr ? Records::FirstChild(*m_data) : nullptr;
}

TEVLightXmlElementItf& TEVLightXmlElement::GetChild(void*& position) const {
  // Advances position before returning, so it is already null when the last child is handed out;
  // test it before the call, not after.
  return Records::StepChild(m_data, position);
}

const TEVUnicodeString& TEVLightXmlElement::GetName() const {
  return m_data != nullptr ? Records::Name(*m_data) : EmptyString;
}

int TEVLightXmlElement::SetName(const TEVUnicodeString& name) {
  if (this == &NullElement)
    return 0;
  Records::SetName(Records::Ensure(*this), name);
  return 1;
}

void* TEVLightXmlElement::GetAttributes() const {
  return m_data != nullptr ? Records::FirstAttribute(*m_data) : nullptr;
}

const TEVUnicodeString& TEVLightXmlElement::GetAttributeName(void*& position) const {
  return Records::StepAttribute(m_data, position);
}

const TEVUnicodeString& TEVLightXmlElement::GetAttributeValue(const TEVUnicodeString& name) const {
  // The qualified call bypasses any override of the two-argument form.
  return TEVLightXmlElement::GetAttributeValue(name, EmptyString);
}

const TEVUnicodeString& TEVLightXmlElement::GetAttributeValue(
    const TEVUnicodeString& name, const TEVUnicodeString& defaultValue) const {
  const TEVLightXmlAttributeEntry* entry =
      m_data != nullptr ? Records::FindAttribute(*m_data, name) : nullptr;
  // An attribute present with an empty value yields that value, not the default. The default comes
  // back by reference, so it must outlive the use of the result.
  return entry != nullptr ? Records::AttributeValue(*entry) : defaultValue;
}

int TEVLightXmlElement::SetAttributeValue(const TEVUnicodeString& name,
                                          const TEVUnicodeString& value) {
  if (this == &NullElement)
    return 0;
  // An existing name keeps its place in the list and gets the new value; a new name goes last.
  return Records::SetAttribute(Records::Ensure(*this), name, value);
}

void TEVLightXmlElement::RemoveAttribute(const TEVUnicodeString& name) {
  if (this == &NullElement || m_data == nullptr)
    return;
  Records::RemoveAttribute(*m_data, name);
}

const TEVUnicodeString& TEVLightXmlElement::GetValue() const {
  return m_data != nullptr ? Records::Value(*m_data) : EmptyString;
}

int TEVLightXmlElement::SetValue(const TEVUnicodeString& value) {
  if (this == &NullElement)
    return 0;
  TEVLightXmlElementData& record = Records::Ensure(*this);
  Records::SetValue(record, value);
  // Comparing afterwards reports a value that was not stored intact as 0.
  return Records::Value(record) == value ? 1 : 0;
}

void TEVLightXmlElement::Reset() { Records::Drop(*this); }

TEVLightXmlElementItf* TEVLightXmlElementFactory::CreateElement() const {
  return new TEVLightXmlElement;
}
