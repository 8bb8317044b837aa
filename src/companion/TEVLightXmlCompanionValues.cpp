// The typed getters' and setters' conversions, kept here so that the companion's header needs
// no <charconv>.
#include "companion/TEVLightXmlCompanionValues.h"

#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// Writes out only when the result is kConverted, so callers can preset a default. For bool just
// four exact spellings count: "TRUE" or " 1" is kInvalid.
template <typename T>
TEVLightXmlValueStatus Convert(std::string_view text, T& out) {
  static_assert(std::is_arithmetic<T>::value, "typed values are numbers or bool");
  // bool has to be split off first: it passes the arithmetic test, but std::from_chars has no
  // overload for it.
  if constexpr (std::is_same<T, bool>::value) {
    if (text == "true" || text == "1") {
      out = true;
    } else if (text == "false" || text == "0") {
      out = false;
    } else {
      return TEVLightXmlValueStatus::kInvalid;
    }
    return TEVLightXmlValueStatus::kConverted;
#if defined(TEVLIGHTXML_COMPANION_STRTOD)
  } else if constexpr (std::is_floating_point<T>::value) {
    return TEVLightXmlDetail::ConvertFloating(text, out);
#endif
  } else {
    // Integers come here in either build; floating point does only where the strtod reading is
    // off.
    return TEVLightXmlDetail::ConvertFromChars(text, out);
  }
}

template <typename T>
std::string FormatValue(T value) {
  static_assert(std::is_arithmetic<T>::value, "typed values are numbers or bool");
  if constexpr (std::is_same<T, bool>::value) {
    return value ? "true" : "false";
  } else {
    // Ample for integers, as the longest 64-bit one, sign included, takes 20 characters.
    char buffer[64];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    // to_chars writes no terminator, so the length has to come from r.ptr.
    return std::string(buffer, r.ptr);
  }
}

}  // namespace

// The templates are local to this file, so other files reach them through these overloads, one for
// each supported type.
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, bool& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(bool value) { return ::FormatValue(value); }
// The character types are read as numbers, not as characters: "65" gives 65, and "128" is
// kOutOfRange here.
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, signed char& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(signed char value) { return ::FormatValue(value); }
// A minus sign is not part of an unsigned number to std::from_chars, so "-1" is kInvalid and not
// kOutOfRange, while "256" is kOutOfRange.
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, unsigned char& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(unsigned char value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, short& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(short value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text,
                                                        unsigned short& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(unsigned short value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, int& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(int value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, unsigned int& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(unsigned int value) { return ::FormatValue(value); }
// long and long long are distinct types even where they have the same width, so each needs its
// overload; the range of long follows the platform.
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, long& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(long value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, unsigned long& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(unsigned long value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, long long& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(long long value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text,
                                                        unsigned long long& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(unsigned long long value) {
  return ::FormatValue(value);
}
// Read directly as float, so "1e39" is kOutOfRange here although a double could hold it.
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, float& out) {
  return ::Convert(text, out);
}
// Gives the shortest digits that read back to the same float: 0.1f becomes "0.1", where widening
// it to double first would give 0.10000000149011612.
std::string TEVLightXmlDetail::FormatNumber(float value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, double& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(double value) { return ::FormatValue(value); }
TEVLightXmlValueStatus TEVLightXmlDetail::ConvertNumber(std::string_view text, long double& out) {
  return ::Convert(text, out);
}
std::string TEVLightXmlDetail::FormatNumber(long double value) { return ::FormatValue(value); }
