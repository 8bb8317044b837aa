// The companion's strtod reading of floating-point values, built here on purpose (the standard
// library at hand has std::from_chars for them), against the std::from_chars reading it stands
// in for as the oracle: the same status and the same value for every text.
#define TEVLIGHTXML_COMPANION_STRTOD 1
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "companion/TEVLightXmlCompanionValues.h"

namespace {

#if defined(__cpp_lib_to_chars)
template <typename T>
void ExpectSame(const std::string& text) {
  SCOPED_TRACE("'" + text + "' as " +
               (sizeof(T) == 4   ? "float"
                : sizeof(T) == 8 ? "double"
                                 : "long double"));
  T expected = -7, actual = -7;
  // A view into a longer buffer, as the companion passes them: the fallback must not read on.
  const std::string padded = text + "5e5";
  const std::string_view view(padded.data(), text.size());
  const TEVLightXmlValueStatus want = TEVLightXmlDetail::ConvertFromChars(view, expected);
  const TEVLightXmlValueStatus got = TEVLightXmlDetail::ConvertFloating(view, actual);
  EXPECT_EQ(static_cast<int>(want), static_cast<int>(got));
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual));
  else
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(T)));  // -0 and 0 told apart
}

TEST(StrtodFallback, AgreesWithFromChars) {
  const char* const kTexts[] = {
      "0",
      "-0",
      "1",
      "-1",
      "1.5",
      ".5",
      "5.",
      ".",
      "-",
      "",
      "1e5",
      "1E-5",
      "1e",
      "1e+",
      "1e+5",
      "+1",
      " 1",
      "1 ",
      "\t1",
      "\n1",
      "0x10",
      "-0x1p3",
      "0X1",
      "1,5",
      "1.5.2",
      "--1",
      "-+1",
      "inf",
      "-INFINITY",
      "infin",
      "nan",
      "NaN(abc_1)",
      "nanx",
      "nan(",
      "1e400",
      "-1e400",
      "1e-400",
      "4e-320",
      "2.4e-324",
      "4.9e-324",
      "1e-40",
      "1e-46",
      "3.4028235e38",
      "3.5e38",
      "1.7976931348623157e308",
      "1.7976931348623159e308",
      "2.2250738585072011e-308",
      "0.1000000000000000055511151231257827021181583404541015625",
      "123456789012345678901234567890",
      "1e5000000000000",
      "0e9999999",
      "00012.50",
      "1_000",
      ("\xC2\xA0"
       "1"),
      "1e5\0",
  };
  for (const char* text : kTexts) {
    ExpectSame<float>(text);
    ExpectSame<double>(text);
  }
  // Longer than the fallback's buffer on the stack, and a NUL inside the view.
  ExpectSame<double>("0." + std::string(100, '3') + "e1");
  ExpectSame<double>(
      std::string("1\0"
                  "2",
                  3));
}

#else
// Here the companion itself reads through the fallback, which its own tests cover; there is no
// std::from_chars to compare with.
TEST(StrtodFallback, AgreesWithFromChars) {
  GTEST_SKIP() << "this standard library has no std::from_chars for floating point";
}
#endif

}  // namespace
