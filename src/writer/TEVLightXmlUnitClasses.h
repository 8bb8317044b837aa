#ifndef TEVLIGHTXML_WRITER_UNITCLASSES_H
#define TEVLIGHTXML_WRITER_UNITCLASSES_H

#include <stddef.h>

#include <utility>

#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlSimd.h"

namespace TEVLightXmlInternal {

// What the writer does with each unit, in one table: whether it is escaped in text and in
// attribute values, and by which entity; whether it takes part in the choice of an attribute
// value's quote; whether it may stand unchanged in a name, first or later; whether it takes more
// than one byte of UTF-8. The escaping routines, their fast paths and the copy loops they run
// all take their rules from here.

// Class bits of a unit.
constexpr unsigned kTEVLightXmlEscapedInText = 1;       // replaced by its entity in text
constexpr unsigned kTEVLightXmlEscapedInAttribute = 2;  // replaced when a value is escaped
constexpr unsigned kTEVLightXmlQuoteMark = 4;           // decides the quote around a value
constexpr unsigned kTEVLightXmlNameFirst = 8;   // may stand unchanged as a name's first unit
constexpr unsigned kTEVLightXmlNameLater = 16;  // may stand unchanged after the first unit
constexpr unsigned kTEVLightXmlMultiByte = 32;  // two or three bytes of UTF-8: U+0080 on

// The ASCII units' classes and entities; an entity is padded to 8 bytes so that it can be
// copied whole.
struct TEVLightXmlUnitTable {
  unsigned char classes[128];
  unsigned char entityLength[128];
  char entity[128][8];
};

constexpr void SetEntity(TEVLightXmlUnitTable& table, UCChar u, unsigned classes,
                         const char* entity) {
  table.classes[u] |= static_cast<unsigned char>(classes);
  int length = 0;
  while (entity[length] != 0) {
    table.entity[u][length] = entity[length];
    ++length;
  }
  table.entityLength[u] = static_cast<unsigned char>(length);
}

constexpr TEVLightXmlUnitTable MakeUnitTable() {
  TEVLightXmlUnitTable table{};
  for (int u = 'A'; u <= 'Z'; ++u) table.classes[u] = kTEVLightXmlNameFirst | kTEVLightXmlNameLater;
  for (int u = 'a'; u <= 'z'; ++u) table.classes[u] = kTEVLightXmlNameFirst | kTEVLightXmlNameLater;
  for (int u = '0'; u <= '9'; ++u) table.classes[u] = kTEVLightXmlNameLater;
  table.classes[u'-'] = kTEVLightXmlNameLater;
  table.classes[u'.'] = kTEVLightXmlNameLater;
  table.classes[u':'] = kTEVLightXmlNameLater;
  table.classes[u'_'] = kTEVLightXmlNameFirst | kTEVLightXmlNameLater;
  const unsigned both = kTEVLightXmlEscapedInText | kTEVLightXmlEscapedInAttribute;
  SetEntity(table, u'<', both, "&lt;");
  SetEntity(table, u'&', both, "&amp;");
  SetEntity(table, u'"', both | kTEVLightXmlQuoteMark, "&quot;");
  SetEntity(table, u'>', kTEVLightXmlEscapedInText, "&gt;");
  SetEntity(table, u'\t', kTEVLightXmlEscapedInAttribute, "&#x9;");
  SetEntity(table, u'\n', kTEVLightXmlEscapedInAttribute, "&#xA;");
  SetEntity(table, u'\r', kTEVLightXmlEscapedInAttribute, "&#xD;");
  table.classes[u'\''] |= kTEVLightXmlQuoteMark;
  return table;
}

inline constexpr TEVLightXmlUnitTable kTEVLightXmlUnitTable = MakeUnitTable();

// The class bits of any unit.
constexpr unsigned UnitClasses(unsigned u) {
  return u < 0x80 ? kTEVLightXmlUnitTable.classes[u] : kTEVLightXmlMultiByte;
}

// Whether u has any of the class bits in classes.
constexpr bool InClass(unsigned u, unsigned classes) { return (UnitClasses(u) & classes) != 0; }

// The number of ASCII units with any of the class bits, and those units in order.
constexpr size_t CountClassUnits(unsigned classes) {
  size_t count = 0;
  for (unsigned u = 0; u < 0x80; ++u) count += InClass(u, classes) ? 1 : 0;
  return count;
}

template <unsigned kClasses>
struct TEVLightXmlClassUnits {
  static constexpr size_t kCount = CountClassUnits(kClasses);
  struct List {
    UCChar units[kCount == 0 ? 1 : kCount];
  };
  static constexpr List Make() {
    List list{};
    size_t at = 0;
    for (unsigned u = 0; u < 0x80; ++u) {
      if (InClass(u, kClasses))
        list.units[at++] = static_cast<UCChar>(u);
    }
    return list;
  }
  static constexpr List kList = Make();

  // The lanes of units that hold a unit of the class, one compare per unit of it.
  static TEVLightXmlLanes::Set Lanes(TEVLightXmlLanes::Units units) {
    return LanesOf(units, std::make_index_sequence<kCount>());
  }

 private:
  template <size_t... i>
  static TEVLightXmlLanes::Set LanesOf(TEVLightXmlLanes::Units units, std::index_sequence<i...>) {
    TEVLightXmlLanes::Set lanes = TEVLightXmlLanes::None();
    ((lanes = TEVLightXmlLanes::Or(lanes, TEVLightXmlLanes::Equal(units, kList.units[i]))), ...);
    return lanes;
  }
};

// The units that the copy loops of the unit-copy layer treat as special for one escaping: those
// with a bit of kSpecial, replaced by their entity where kReplaced also holds. The interface that
// those loops expect: kHasSpecials, IsSpecial, SpecialLanes, ReplacementLength, Replacement.
template <unsigned kSpecial, unsigned kReplaced = kSpecial>
struct TEVLightXmlEscapedUnits {
  static constexpr bool kHasSpecials = CountClassUnits(kSpecial) != 0;
  static bool IsSpecial(UCChar u) { return u < 0x80 && InClass(u, kSpecial); }
  static TEVLightXmlLanes::Set SpecialLanes(TEVLightXmlLanes::Units units) {
    return TEVLightXmlClassUnits<kSpecial>::Lanes(units);
  }
  // For an ASCII unit: the length of what it becomes, 0 when it stays itself.
  static unsigned ReplacementLength(unsigned u) { return kLengths.of[u]; }
  // 8 bytes, of which the first ReplacementLength(u) count.
  static const char* Replacement(unsigned u) { return kTEVLightXmlUnitTable.entity[u]; }

 private:
  // The table's entity lengths of the replaced units, one load per unit in the copy loops.
  struct Lengths {
    unsigned char of[128];
  };
  static constexpr Lengths MakeLengths() {
    Lengths lengths{};
    for (unsigned u = 0; u < 0x80; ++u)
      lengths.of[u] = InClass(u, kReplaced) ? kTEVLightXmlUnitTable.entityLength[u] : 0;
    return lengths;
  }
  static constexpr Lengths kLengths = MakeLengths();
};

// Element text: '<', '>', '&' and '"' become entities.
using TEVLightXmlTextUnits = TEVLightXmlEscapedUnits<kTEVLightXmlEscapedInText>;
// An escaped attribute value: '<', '&', '"', tab, line feed and carriage return become entities.
using TEVLightXmlAttributeUnits = TEVLightXmlEscapedUnits<kTEVLightXmlEscapedInAttribute>;
// An attribute value that can stand unchanged between double quotes: none of the attribute
// escapes and no quote mark (the quote choice needs no look then).
using TEVLightXmlQuotedUnits =
    TEVLightXmlEscapedUnits<kTEVLightXmlEscapedInAttribute | kTEVLightXmlQuoteMark,
                            kTEVLightXmlEscapedInAttribute>;

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_WRITER_UNITCLASSES_H
