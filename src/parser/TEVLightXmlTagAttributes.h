#ifndef TEVLIGHTXML_PARSER_TAGATTRIBUTES_H
#define TEVLIGHTXML_PARSER_TAGATTRIBUTES_H

#include <stdint.h>

#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVUnicodeString.h"
#include "parser/TEVLightXmlNameTable.h"
#include "tree/TEVLightXmlRecords.h"

// Sets the attributes of one start tag on the library's own element, just reset. A repeated
// name replaces the earlier value in place, as SetAttributeValue does; past a few attributes
// an index of the names takes the place of walking the list, so that a tag with a great many
// attributes costs linear rather than quadratic time.
//
// The index hashes with NameHash, which a document can make collide at will; like the name
// table, it turns to KeyedNameHash for the rest of the tag once a lookup meets more than
// ordinary names ever give: a long run of occupied slots, or several of its own hash.
class TEVLightXmlTagAttributes {
 public:
  // The record and entries it makes are carved out of pool when that is not null (a parse's).
  explicit TEVLightXmlTagAttributes(TEVLightXmlElement* element, TEVLightXmlPool* pool = nullptr)
      : m_element(element), m_pool(pool) {}

  // Sets one attribute, as SetAttributeValue would. Throws std::bad_alloc.
  void Set(const TEVUnicodeString& name, TEVUnicodeString&& value) {
    if (m_record == nullptr) {
      m_record = &TEVLightXmlRecords::Ensure(*m_element, m_pool);
      m_tail = TEVLightXmlRecords::AttributeEnd(*m_record);
    }
    if (m_slots.empty()) {
      TEVLightXmlAttributeEntry* found = TEVLightXmlRecords::FindAttribute(*m_record, name);
      if (found != nullptr) {
        TEVLightXmlRecords::ReplaceValue(*found, std::move(value));
        return;
      }
      TEVLightXmlRecords::AppendAttribute(*m_record, m_tail, name, std::move(value), m_pool);
      if (++m_count == kIndexFrom)
        Rebuild();
      return;
    }
    const uint32_t hash = HashOf(name);
    size_t free = 0;
    TEVLightXmlAttributeEntry* found = FindInIndex(name, hash, free);
    if (found != nullptr) {
      TEVLightXmlRecords::ReplaceValue(*found, std::move(value));
      if (m_suspicious && !m_keyed)
        Rebuild();
      return;
    }
    TEVLightXmlAttributeEntry* entry =
        TEVLightXmlRecords::AppendAttribute(*m_record, m_tail, name, std::move(value), m_pool);
    ++m_count;
    if ((m_suspicious && !m_keyed) || 2 * m_count > static_cast<int>(m_slots.size())) {
      Rebuild();
    } else {
      m_slots[free] = Slot{entry, hash};
    }
  }

  // Whether the index has turned to the keyed hash; for tests.
  bool Keyed() const { return m_keyed; }

 private:
  struct Slot {
    TEVLightXmlAttributeEntry* entry;
    uint32_t hash;
  };

  static const int kIndexFrom = 16;
  // At most a quarter to a half of the slots are taken, so ordinary names never meet this many
  // taken slots in a row, nor this many others of their hash.
  static const int kLongestRun = 64;
  static const int kMostFalseMatches = 3;

  uint32_t HashOf(const TEVUnicodeString& name) const {
    const UCChar* units = name.ConvertToUCChar();
    const int length = name.GetLengthInChar();
    return m_keyed ? KeyedNameHash(units, length) : NameHash(units, length);
  }

  // The first slot to look at: the top bits of the hash times 2^32 / phi, which spreads names
  // that differ in their last units only (numbered names give nearly consecutive hashes, which
  // in consecutive slots would make long runs).
  size_t Home(uint32_t hash) const { return (hash * 2654435769u) >> m_shift; }

  // The entry named name, or null with free at the slot where it belongs. Notes in m_suspicious
  // a lookup that ordinary names would not give.
  TEVLightXmlAttributeEntry* FindInIndex(const TEVUnicodeString& name, uint32_t hash,
                                         size_t& free) {
    const size_t mask = m_slots.size() - 1;
    int run = 0;
    int falseMatches = 0;
    for (size_t i = Home(hash);; i = (i + 1) & mask, ++run) {
      const Slot& slot = m_slots[i];
      if (slot.entry == nullptr) {
        free = i;
        break;
      }
      if (slot.hash == hash) {
        if (TEVLightXmlRecords::AttributeName(*slot.entry) == name)
          return slot.entry;
        ++falseMatches;
      }
    }
    if (run >= kLongestRun || falseMatches >= kMostFalseMatches)
      m_suspicious = true;
    return nullptr;
  }

  // Sizes the index for at least four slots per entry and fills it from the list, with the
  // keyed hash from now on if a lookup was suspicious.
  void Rebuild() {
    if (m_suspicious)
      m_keyed = true;
    size_t size = 64;
    while (size < 4 * static_cast<size_t>(m_count)) size *= 2;
    m_slots.assign(size, Slot{nullptr, 0});
    const size_t mask = size - 1;
    m_shift = 32;
    for (size_t s = size; s > 1; s /= 2) --m_shift;
    for (TEVLightXmlAttributeEntry* entry = TEVLightXmlRecords::FirstAttribute(*m_record);
         entry != nullptr; entry = TEVLightXmlRecords::NextAttribute(*entry)) {
      const uint32_t hash = HashOf(TEVLightXmlRecords::AttributeName(*entry));
      size_t i = Home(hash);
      while (m_slots[i].entry != nullptr) i = (i + 1) & mask;
      m_slots[i] = Slot{entry, hash};
    }
  }

  TEVLightXmlElement* m_element;               // set only on the library's own elements
  TEVLightXmlPool* m_pool;                     // where its record and entries come from
  TEVLightXmlElementData* m_record = nullptr;  // its record, made by the first attribute
  TEVLightXmlAttributeEntry** m_tail = nullptr;
  int m_count = 0;
  int m_shift = 32;           // 32 minus the number of bits of a slot index
  bool m_suspicious = false;  // a lookup met what ordinary names do not give
  bool m_keyed = false;       // the index hashes with KeyedNameHash
  std::vector<Slot> m_slots;
};

#endif  // TEVLIGHTXML_PARSER_TAGATTRIBUTES_H
