#ifndef TEVLIGHTXML_COMPANION_COMPANIONVALUES_H
#define TEVLIGHTXML_COMPANION_COMPANIONVALUES_H

// The number reading of the typed getters, where it needs more than std::from_chars.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "TEVLightXmlCompanionNodes.h"

// Standard libraries without std::from_chars for floating point (libc++ before 17) read
// numbers with strtod in the C locale instead, which gives the same values.
#if !defined(__cpp_lib_to_chars) && !defined(TEVLIGHTXML_COMPANION_STRTOD)
#  define TEVLIGHTXML_COMPANION_STRTOD 1
#endif
#if defined(TEVLIGHTXML_COMPANION_STRTOD) && defined(_WIN32)
#  error "the strtod reading needs strtof_l and strtold_l, which Windows' C runtime lacks"
#elif defined(TEVLIGHTXML_COMPANION_STRTOD)
#  include <locale.h>
#  if defined(__APPLE__)
#    include <xlocale.h>
#  endif
#endif

namespace TEVLightXmlDetail {

// A number by std::from_chars: no locale, no leading space or '+', and the whole text must be
// the number; out keeps its value unless the status is kConverted.
template <typename T>
TEVLightXmlValueStatus ConvertFromChars(std::string_view text, T& out) {
  T value{};
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, value);
  if (r.ec == std::errc::result_out_of_range && r.ptr == end)
    return TEVLightXmlValueStatus::kOutOfRange;
  if (r.ec != std::errc() || r.ptr != end || text.empty())
    return TEVLightXmlValueStatus::kInvalid;
  out = value;
  return TEVLightXmlValueStatus::kConverted;
}

#if defined(TEVLIGHTXML_COMPANION_STRTOD)
// from_chars for floating point through strtod: the same text is a number (no space or '+'
// first, no hexadecimal form, the whole text), and only a result that overflows to infinity or
// underflows to zero is out of range; strtod also flags a subnormal one, which from_chars reads.
template <typename T>
TEVLightXmlValueStatus ConvertFloating(std::string_view text, T& out) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == sign || text[0] == '+' || text[0] == ' ' ||
      (text[0] >= '\t' && text[0] <= '\r') ||
      (text.size() > sign + 1 && text[sign] == '0' && (text[sign + 1] | 0x20) == 'x')) {
    return TEVLightXmlValueStatus::kInvalid;
  }
  // strtod needs a terminator; the text is a view into a longer string.
  char small[64];
  std::string large;
  char* copy = small;
  if (text.size() >= sizeof(small)) {
    large.assign(text.data(), text.size());
    copy = &large[0];
  } else {
    text.copy(small, text.size());
    small[text.size()] = '\0';
  }
  char* end = nullptr;
  errno = 0;
  T value;
  if constexpr (std::is_same<T, float>::value)
    value = cLocale ? strtof_l(copy, &end, cLocale) : std::strtof(copy, &end);
  else if constexpr (std::is_same<T, double>::value)
    value = cLocale ? strtod_l(copy, &end, cLocale) : std::strtod(copy, &end);
  else
    value = cLocale ? strtold_l(copy, &end, cLocale) : std::strtold(copy, &end);
  if (end != copy + text.size())
    return TEVLightXmlValueStatus::kInvalid;
  if (errno == ERANGE && (std::isinf(value) || value == 0))
    return TEVLightXmlValueStatus::kOutOfRange;
  out = value;
  return TEVLightXmlValueStatus::kConverted;
}
#endif

}  // namespace TEVLightXmlDetail

#endif  // TEVLIGHTXML_COMPANION_COMPANIONVALUES_H
