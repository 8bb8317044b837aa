#ifndef TEVLIGHTXML_TESTS_SUPPORT_ESCAPEREFERENCE_H
#define TEVLIGHTXML_TESTS_SUPPORT_ESCAPEREFERENCE_H

#include <string>

#include "TEVUnicodeString.h"

// The escaping rules written out plainly, one unit at a time, as references for the writer's
// direct forms: what GetXml stores for a name, an attribute value and a text is the UTF-8 of
// these strings (with the quote around the value).
namespace escape_reference {

inline bool IsLetter(char16_t u) { return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'); }
inline bool IsHexDigit(char16_t u) {
  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

inline bool KeptLater(char16_t u) {
  return IsLetter(u) || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-' || u == u'.' ||
         u == u':';
}

inline std::u16string Units(const TEVUnicodeString& s) {
  return std::u16string(s.ConvertToUCChar(), static_cast<size_t>(s.GetLengthInChar()));
}
inline TEVUnicodeString String(const std::u16string& units) {
  return TEVUnicodeString(units.data(), static_cast<int>(units.size()));
}

// Each unit that may not stand at its place as _xHHHH_; a '_' that opens such a sequence too.
inline TEVUnicodeString EncodeName(const TEVUnicodeString& name) {
  const std::u16string in = Units(name);
  std::u16string out;
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    // Ended by '_', or by a unit whose own escape begins with '_'.
    bool escapeLike = u == u'_' && i + 6 < in.size() && in[i + 1] == u'x' &&
                      (in[i + 6] == u'_' || !KeptLater(in[i + 6]));
    for (size_t k = i + 2; escapeLike && k < i + 6; ++k) escapeLike = IsHexDigit(in[k]);
    const bool kept = !escapeLike && (i == 0 ? IsLetter(u) || u == u'_' : KeptLater(u));
    if (kept) {
      out += u;
      continue;
    }
    const char16_t* digits = u"0123456789ABCDEF";
    out += u"_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
    out += u'_';
  }
  return String(out);
}

struct Replacement {
  char16_t unit;
  const char16_t* text;
};

// in with every unit that the table names replaced by its text.
template <size_t kCount>
inline std::u16string Replaced(const std::u16string& in, const Replacement (&table)[kCount]) {
  std::u16string out;
  for (char16_t u : in) {
    const char16_t* text = nullptr;
    for (const Replacement& r : table) text = r.unit == u ? r.text : text;
    if (text != nullptr)
      out += text;
    else
      out += u;
  }
  return out;
}

// The value between its quotes, and the quote: the apostrophe when that leaves it unchanged.
inline TEVUnicodeString EscapeAttributeValue(const TEVUnicodeString& value, char& quote) {
  static const Replacement kTable[] = {{u'<', u"&lt;"},   {u'&', u"&amp;"},  {u'"', u"&quot;"},
                                       {u'\t', u"&#x9;"}, {u'\n', u"&#xA;"}, {u'\r', u"&#xD;"}};
  const std::u16string in = Units(value);
  const bool markup = in.find_first_of(u"<&\t\n\r") != std::u16string::npos;
  const bool quotes = in.find(u'"') != std::u16string::npos;
  const bool apostrophes = in.find(u'\'') != std::u16string::npos;
  quote = !markup && quotes && !apostrophes ? '\'' : '"';
  if (!markup && !(quotes && apostrophes))
    return value;
  return String(Replaced(in, kTable));
}

inline TEVUnicodeString EscapeText(const TEVUnicodeString& text) {
  static const Replacement kTable[] = {
      {u'<', u"&lt;"}, {u'>', u"&gt;"}, {u'&', u"&amp;"}, {u'"', u"&quot;"}};
  return String(Replaced(Units(text), kTable));
}

}  // namespace escape_reference

#endif  // TEVLIGHTXML_TESTS_SUPPORT_ESCAPEREFERENCE_H
