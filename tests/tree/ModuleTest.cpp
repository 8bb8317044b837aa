#include <gtest/gtest.h>

#include "TEVLightXml.h"

namespace {

// The one exported function outside the classes: a program probing for the library calls it
// and takes 1 for an answer.
TEST(Module, VersionMarkerAnswersOne) { EXPECT_EQ(1, VORLANE_KEPLO_INTERNAL_TEVLightXml()); }

}  // namespace
