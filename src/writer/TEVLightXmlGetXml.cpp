#include "writer/TEVLightXmlGetXml.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <utility>
#include <vector>

#include "TEVLightXmlParser.h"
#include "tree/TEVLightXmlRecords.h"
#include "writer/TEVLightXmlEscape.h"
#include "writer/TEVLightXmlOutputBuffer.h"

namespace {

using Records = TEVLightXmlRecords;

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
constexpr int kDeclarationLength = static_cast<int>(sizeof(kDeclaration)) - 1;
static_assert(kDeclarationLength == 39, "the declaration is 39 bytes");

// The keys of the elements open on the current path that could be met again. Keys leave in the
// reverse order of their arrival, so with linear probing a slot can simply be cleared: no key
// still present was placed past a slot that a later key took.
class TEVLightXmlOpenSet {
 public:
  // false when the key is already open.
  bool Insert(const void* key) {
    if ((m_order.size() + 1) * 2 > m_slots.size())
      Grow();
    size_t slot = SlotOf(key);
    while (m_slots[slot] != nullptr) {
      if (m_slots[slot] == key)
        return false;
      slot = (slot + 1) & m_mask;
    }
    m_slots[slot] = key;
    m_order.push_back(key);
    return true;
  }

  // Removes the key inserted last.
  void RemoveLast() {
    const void* key = m_order.back();
    m_order.pop_back();
    size_t slot = SlotOf(key);
    while (m_slots[slot] != key) slot = (slot + 1) & m_mask;
    m_slots[slot] = nullptr;
  }

 private:
  size_t SlotOf(const void* key) const {
    uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15u;
    return static_cast<size_t>(h >> 32) & m_mask;
  }

  void Grow() {
    size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
    std::vector<const void*> order;
    order.swap(m_order);
    m_slots.assign(size, nullptr);
    m_mask = size - 1;
    // Reinserted in their order of arrival, which keeps clearing on removal sound.
    m_order.reserve(order.size() + 1);
    for (const void* key : order) Insert(key);
  }

  std::vector<const void*> m_slots;
  std::vector<const void*> m_order;
  size_t m_mask = 0;
};

// One open element on the path: its start tag and text are written, children may follow.
struct TEVLightXmlOpenElement {
  // The library's own element: its record, read directly. Null for another implementation.
  const TEVLightXmlElementData* record;
  // Another implementation, walked through the interface; null for the library's element.
  const TEVLightXmlElementItf* element;
  // The next child: a child entry of record, or element's iteration position.
  void* position;
  bool tracked;     // its key is in the open set
  bool nameStands;  // the start tag holds the name as it stands (the end tag may copy it)
};

// The depth-first walk of WriteElement, with the path on the heap instead of the call stack.
//
// Cycle check: an element is open twice on the path only if two handles lead to its record,
// the one it was first reached through and the one reaching it again; they differ unless both
// are the root handle itself. A tree of the library's own elements is all such elements, and
// their records count their handles, so only records counted twice need to be looked up. For
// other implementations nothing is known, and every element is looked up by its address.
class TEVLightXmlTreeWriter {
 public:
  TEVLightXmlTreeWriter(unsigned char* bytes, int& fillCount, int capacity,
                        TEVLightXmlOutputStream& stream)
      : m_bytes(bytes), m_fill(fillCount), m_capacity(capacity), m_stream(stream) {}

  int Write(const TEVLightXmlElementItf& root) {
    m_root = &root;
    m_checkAll = !Records::IsOwnElement(root);
    if (!Enter(root))
      return 0;
    while (!m_path.empty()) {
      TEVLightXmlOpenElement& top = m_path.back();
      if (top.record != nullptr) {
        TEVLightXmlChildEntry* entry = static_cast<TEVLightXmlChildEntry*>(top.position);
        if (entry != nullptr) {
          top.position = Records::NextChild(*entry);
          if (!EnterOwn(Records::ChildOf(*entry)))
            return 0;
          continue;
        }
      } else if (top.position != nullptr) {
        if (!Enter(top.element->GetChild(top.position)))
          return 0;
        continue;
      }
      if (!Leave())
        return 0;
    }
    return 1;
  }

 private:
  int Put(unsigned char b) { return PutByte(m_bytes, m_fill, m_capacity, b, m_stream); }
  int Put(unsigned char first, unsigned char second) { return Put(first) && Put(second); }
  int PutName(const TEVUnicodeString& name) {
    return WriteEncodedName(m_bytes, m_fill, m_capacity, name, m_stream);
  }

  int Enter(const TEVLightXmlElementItf& element) {
    return Records::IsOwnElement(element) ? EnterOwn(element) : EnterOther(element);
  }

  int EnterOwn(const TEVLightXmlElementItf& handle) {
    const TEVLightXmlElementData* record = Records::OfCarrier(handle);
    bool tracked = false;
    if (record != nullptr) {
      if (&handle == m_root && !m_path.empty())
        return 0;
      if (m_checkAll || Records::References(*record) >= 2) {
        if (!m_open.Insert(record))
          return 0;
        tracked = true;
      }
    }
    if (!Put('<'))
      return 0;
    if (record == nullptr)
      return 0;
    const TEVUnicodeString& name = Records::Name(*record);
    if (name.GetLengthInChar() == 0)
      return 0;
    bool nameStands = StoreNameAsItStands(m_bytes, m_fill, m_capacity, name);
    if (!nameStands && !WriteEncodedNameGeneral(m_bytes, m_fill, m_capacity, name, m_stream))
      return 0;
    for (const TEVLightXmlAttributeEntry* attribute = Records::FirstAttribute(*record);
         attribute != nullptr; attribute = Records::NextAttribute(*attribute)) {
      if (!Put(' '))
        return 0;
      const TEVUnicodeString& attributeName = Records::AttributeName(*attribute);
      if (attributeName.GetLengthInChar() == 0)
        return 0;
      if (!PutName(attributeName) || !Put('='))
        return 0;
      // Names are unique in a record, so this is the value a lookup by name would find.
      if (!WriteAttributeValue(m_bytes, m_fill, m_capacity, Records::AttributeValue(*attribute),
                               m_stream)) {
        return 0;
      }
    }
    return OpenContent(record, nullptr, Records::FirstChild(*record), Records::Value(*record),
                       tracked, nameStands);
  }

  int EnterOther(const TEVLightXmlElementItf& element) {
    if (!m_open.Insert(&element))
      return 0;
    if (!Put('<'))
      return 0;
    // A copy: the end tag needs the name after calls that may change what GetName referred to.
    TEVUnicodeString name(element.GetName());
    if (name.GetLengthInChar() == 0)
      return 0;
    if (!PutName(name))
      return 0;
    void* position = element.GetAttributes();
    while (position != nullptr) {
      if (!Put(' '))
        return 0;
      const TEVUnicodeString& attributeName = element.GetAttributeName(position);
      if (attributeName.GetLengthInChar() == 0)
        return 0;
      if (!PutName(attributeName) || !Put('='))
        return 0;
      const TEVUnicodeString& value = element.GetAttributeValue(attributeName);
      if (!WriteAttributeValue(m_bytes, m_fill, m_capacity, value, m_stream))
        return 0;
    }
    void* children = element.GetChildren();
    const TEVUnicodeString& value = element.GetValue();
    bool open = value.GetLengthInChar() > 0 || children != nullptr;
    if (open)
      m_endNames.push_back(std::move(name));
    return OpenContent(nullptr, &element, children, value, true, false);
  }

  // After the attributes: the empty-element form, or '>' and the text, leaving the element open.
  int OpenContent(const TEVLightXmlElementData* record, const TEVLightXmlElementItf* element,
                  void* children, const TEVUnicodeString& value, bool tracked, bool nameStands) {
    if (value.GetLengthInChar() == 0 && children == nullptr) {
      if (tracked)
        m_open.RemoveLast();
      return Put('/', '>');
    }
    m_path.push_back(TEVLightXmlOpenElement{record, element, children, tracked, nameStands});
    if (!Put('>'))
      return 0;
    return value.GetLengthInChar() == 0 ||
           WriteEscapedText(m_bytes, m_fill, m_capacity, value, m_stream);
  }

  int Leave() {
    const TEVLightXmlOpenElement top = m_path.back();
    m_path.pop_back();
    if (top.tracked)
      m_open.RemoveLast();
    if (!Put('<', '/'))
      return 0;
    if (top.record != nullptr) {
      const TEVUnicodeString& name = Records::Name(*top.record);
      if (!(top.nameStands && StoreNameAgain(m_bytes, m_fill, m_capacity, name)) &&
          !PutName(name)) {
        return 0;
      }
    } else {
      if (!PutName(m_endNames.back()))
        return 0;
      m_endNames.pop_back();
    }
    return Put('>');
  }

  unsigned char* m_bytes;
  int& m_fill;
  int m_capacity;
  TEVLightXmlOutputStream& m_stream;
  const TEVLightXmlElementItf* m_root = nullptr;
  bool m_checkAll = false;
  std::vector<TEVLightXmlOpenElement> m_path;
  std::vector<TEVUnicodeString> m_endNames;
  TEVLightXmlOpenSet m_open;
};

}  // namespace

int WriteElement(const TEVLightXmlElementItf& element, unsigned char* bytes, int& fillCount,
                 int capacity, TEVLightXmlOutputStream& stream) {
  TEVLightXmlTreeWriter writer(bytes, fillCount, capacity, stream);
  return writer.Write(element);
}

int TEVLightXmlParser::GetXml(const TEVLightXmlElementItf& root, TEVLightXmlOutputStream& stream) {
  const TEVUnicodeString prologue("");
  return GetXml(root, prologue, stream);
}

int TEVLightXmlParser::GetXml(const TEVLightXmlElementItf& root, const TEVUnicodeString& prologue,
                              TEVLightXmlOutputStream& stream) {
  unsigned char bytes[kOutputBufferCapacity];
  memcpy(bytes, kDeclaration, kDeclarationLength);
  int fillCount = kDeclarationLength;
  if (stream.Open() == 0)
    return 0;
  if (prologue.GetLengthInChar() > 0 &&
      !WriteUtf8(bytes, fillCount, kOutputBufferCapacity, prologue.ConvertToUCChar(),
                 prologue.GetLengthInChar(), stream)) {
    return 0;
  }
  if (!WriteElement(root, bytes, fillCount, kOutputBufferCapacity, stream))
    return 0;
  if (fillCount > 0 && !FlushBuffer(bytes, fillCount, stream))
    return 0;
  return stream.Close() != 0 ? 1 : 0;
}
