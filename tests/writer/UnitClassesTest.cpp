// The writer's table of unit classes against what is derived from it: the lanes the vector
// loops compute, and the module's entity strings that the string forms stand for.
#include <gtest/gtest.h>

#include <string>

#include "tree/TEVLightXmlModuleConstants.h"
#include "writer/TEVLightXmlEscape.h"
#include "writer/TEVLightXmlUnitClasses.h"

using namespace TEVLightXmlInternal;

namespace {

TEST(UnitClasses, EntitiesAreTheModuleStrings) {
  struct Case {
    UCChar unit;
    const TEVUnicodeString* entity;
  };
  const Case kCases[] = {{u'<', &TEVLightXmlEntityLt},
                         {u'>', &TEVLightXmlEntityGt},
                         {u'&', &TEVLightXmlEntityAmp},
                         {u'"', &TEVLightXmlEntityQuot}};
  for (const Case& c : kCases) {
    ASSERT_TRUE(InClass(c.unit, kTEVLightXmlEscapedInText));
    const std::string entity(kTEVLightXmlUnitTable.entity[c.unit],
                             kTEVLightXmlUnitTable.entityLength[c.unit]);
    EXPECT_EQ(c.entity->ToUtf8(), entity);
  }
}

TEST(UnitClasses, EveryUnitFromU0080OnTakesSeveralBytesAndIsEscapedNowhere) {
  for (unsigned u : {0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD800u, 0xFFFFu}) {
    EXPECT_EQ(u >= 0x80, InClass(u, kTEVLightXmlMultiByte)) << u;
    if (u >= 0x80) {
      EXPECT_FALSE(InClass(u, kTEVLightXmlEscapedInText | kTEVLightXmlEscapedInAttribute |
                                  kTEVLightXmlQuoteMark | kTEVLightXmlNameFirst |
                                  kTEVLightXmlNameLater))
          << u;
    }
  }
}

// The lanes of a block of eight u that the class takes.
template <class Units>
TEVLightXmlLanes::Mask LanesFor(UCChar u) {
  UCChar units[8];
  for (UCChar& unit : units) unit = u;
  return TEVLightXmlLanes::MaskOf(Units::SpecialLanes(TEVLightXmlLanes::Load(units)));
}

TEST(UnitClasses, VectorLanesFollowTheTable) {
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const UCChar unit = static_cast<UCChar>(u);
    ASSERT_EQ(TEVLightXmlTextUnits::IsSpecial(unit) ? TEVLightXmlLanes::All() : 0,
              LanesFor<TEVLightXmlTextUnits>(unit))
        << u;
    ASSERT_EQ(TEVLightXmlAttributeUnits::IsSpecial(unit) ? TEVLightXmlLanes::All() : 0,
              LanesFor<TEVLightXmlAttributeUnits>(unit))
        << u;
    ASSERT_EQ(TEVLightXmlQuotedUnits::IsSpecial(unit) ? TEVLightXmlLanes::All() : 0,
              LanesFor<TEVLightXmlQuotedUnits>(unit))
        << u;
  }
}

TEST(UnitClasses, NameLanesFollowTheTable) {
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    // Nine units: at the name's start and one unit in, so that the first unit of the block is
    // a later one of the name; a '_' is never followed by 'x' here.
    UCChar units[10];
    for (UCChar& unit : units) unit = static_cast<UCChar>(u);
    const TEVLightXmlLanes::Units block = TEVLightXmlLanes::Load(units + 1);
    const TEVLightXmlLanes::Mask later =
        InClass(u, kTEVLightXmlNameLater) ? TEVLightXmlLanes::All() : 0;
    ASSERT_EQ(later, KeptNameLanes(block, units + 1, units, units + 10)) << u;
    const TEVLightXmlLanes::Mask firstLane = TEVLightXmlLanes::Below(1);
    const TEVLightXmlLanes::Mask first = InClass(u, kTEVLightXmlNameFirst) ? firstLane : 0;
    ASSERT_EQ((later & ~firstLane) | first, KeptNameLanes(block, units + 1, units + 1, units + 10))
        << u;
  }
}

}  // namespace
