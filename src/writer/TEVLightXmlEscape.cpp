#include "writer/TEVLightXmlEscape.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace TEVLightXmlInternal {

namespace {

constexpr UCChar kHexDigits[17] = u"0123456789ABCDEF";

inline bool IsHexDigit(UCChar u) {
  return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

inline bool KeptLater(UCChar u) { return InClass(u, kTEVLightXmlNameLater); }

// The '_' at i starts what the parser would decode as an escape: _xHHHH followed by '_', or
// followed by a unit that is itself encoded, since its escape begins with '_'.
inline bool OpensEscapeLike(const UCChar* units, int i, int n) {
  return i + 6 < n && units[i + 1] == u'x' && IsHexDigit(units[i + 2]) &&
         IsHexDigit(units[i + 3]) && IsHexDigit(units[i + 4]) && IsHexDigit(units[i + 5]) &&
         (units[i + 6] == u'_' || !KeptLater(units[i + 6]));
}

inline bool NameUnitEncoded(const UCChar* units, int i, int n) {
  UCChar u = units[i];
  if (u == u'_')
    return OpensEscapeLike(units, i, n);
  return !InClass(u, i == 0 ? kTEVLightXmlNameFirst : kTEVLightXmlNameLater);
}

// The length of the encoded name; each unit encoded from index first on adds six.
int EncodedNameLength(const UCChar* units, int n, int first) {
  int64_t extra = 0;
  for (int i = first; i < n; ++i) {
    if (NameUnitEncoded(units, i, n))
      extra += 6;
  }
  return LengthWithEscapes(n, extra);
}

using TextUnits = TEVLightXmlTextUnits;
using AttributeUnits = TEVLightXmlAttributeUnits;

// The length of units once every unit that Units replaces is replaced.
template <class Units>
int EscapedLength(const UCChar* units, int n) {
  int64_t extra = 0;
  for (int i = 0; i < n; ++i) {
    if (Units::IsSpecial(units[i]))
      extra += Units::ReplacementLength(units[i]) - 1;
  }
  return LengthWithEscapes(n, extra);
}

// What decides an attribute value's form: whether it holds '<', '&', tab, line feed or
// carriage return, a double quote, an apostrophe.
struct AttributeFlags {
  bool escape = false;
  bool quote = false;
  bool apostrophe = false;
};

void AddAttributeLanes(Lanes::Units block, Lanes::Mask wanted, AttributeFlags& flags) {
  const Lanes::Set quoteMarks = TEVLightXmlClassUnits<kTEVLightXmlQuoteMark>::Lanes(block);
  flags.escape |=
      (Lanes::MaskOf(Lanes::AndNot(AttributeUnits::SpecialLanes(block), quoteMarks)) & wanted) != 0;
  flags.quote |= (Lanes::MaskOf(Lanes::Equal(block, u'"')) & wanted) != 0;
  flags.apostrophe |= (Lanes::MaskOf(Lanes::Equal(block, u'\'')) & wanted) != 0;
}

// Units up to readableEnd may be loaded.
AttributeFlags ScanAttributeValue(const UCChar* units, int n, const UCChar* readableEnd) {
  AttributeFlags flags;
  int i = 0;
  for (; n - i >= 8; i += 8) AddAttributeLanes(Lanes::Load(units + i), Lanes::All(), flags);
  if (i < n && readableEnd - (units + i) >= 8) {
    AddAttributeLanes(Lanes::LoadFirst(units + i, n - i), Lanes::Below(n - i), flags);
    i = n;
  } else if (i < n && n >= 8) {
    // Seen twice or not, a unit counts once.
    AddAttributeLanes(Lanes::Load(units + n - 8), Lanes::All(), flags);
    i = n;
  }
  for (; i < n; ++i) {
    const UCChar u = units[i];
    if (u == u'"') {
      flags.quote = true;
    } else if (u == u'\'') {
      flags.apostrophe = true;
    } else if (AttributeUnits::IsSpecial(u)) {
      flags.escape = true;
    }
  }
  return flags;
}

// The quote that encloses a value, or 0 when the value must be escaped (and is then enclosed
// in double quotes).
char PlainQuote(const AttributeFlags& flags) {
  if (flags.escape)
    return 0;
  if (!flags.quote)
    return '"';
  if (!flags.apostrophe)
    return '\'';
  return 0;
}

}  // namespace

int LengthWithEscapes(int length, int64_t extra) {
  const int64_t escaped = static_cast<int64_t>(length) + extra;
  if (escaped > INT_MAX)
    throw std::bad_alloc();
  return static_cast<int>(escaped);
}

int WriteEncodedNameGeneral(unsigned char* bytes, int& fillCount, int capacity,
                            const TEVUnicodeString& name, TEVLightXmlOutputStream& stream) {
  assert(capacity >= 3);
  int n = name.GetLengthInChar();
  const UCChar* units = name.ConvertToUCChar();
  // Only a name this long can encode beyond an int; it fails before writing, as the escaped string
  // would.
  if (n > INT_MAX / 7)
    EncodedNameLength(units, n, 0);
  // Every byte of an encoded name is ASCII, so each meets the room rule on its own.
  int fill = fillCount;
  auto flush = [&]() {
    fillCount = fill;
    int flushed = FlushBuffer(bytes, fillCount, stream);
    fill = 0;
    return flushed;
  };
  for (int i = 0; i < n; ++i) {
    UCChar u = units[i];
    if (!NameUnitEncoded(units, i, n)) {
      if (fill >= capacity && !flush())
        return 0;
      bytes[fill++] = static_cast<unsigned char>(u);
      continue;
    }
    const unsigned char escape[7] = {'_',
                                     'x',
                                     static_cast<unsigned char>(kHexDigits[(u >> 12) & 0xF]),
                                     static_cast<unsigned char>(kHexDigits[(u >> 8) & 0xF]),
                                     static_cast<unsigned char>(kHexDigits[(u >> 4) & 0xF]),
                                     static_cast<unsigned char>(kHexDigits[u & 0xF]),
                                     '_'};
    for (unsigned char b : escape) {
      if (fill >= capacity && !flush())
        return 0;
      bytes[fill++] = b;
    }
  }
  fillCount = fill;
  return 1;
}

int WriteAttributeValueGeneral(unsigned char* bytes, int& fillCount, int capacity,
                               const TEVUnicodeString& value, TEVLightXmlOutputStream& stream) {
  int n = value.GetLengthInChar();
  const UCChar* units = value.ConvertToUCChar();
  const UCChar* readableEnd = value.ReadableEnd();
  char quote = PlainQuote(ScanAttributeValue(units, n, readableEnd));
  if (n == 0 || quote != 0) {
    if (n == 0)
      quote = '"';
    return PutByte(bytes, fillCount, capacity, static_cast<unsigned char>(quote), stream) &&
           WriteUnits<TEVLightXmlPlainUnits>(bytes, fillCount, capacity, units, n, readableEnd,
                                             stream) &&
           PutByte(bytes, fillCount, capacity, static_cast<unsigned char>(quote), stream);
  }
  // Only a value this long can escape beyond an int; it fails before writing, as the escaped string
  // would.
  if (n > INT_MAX / 6)
    EscapedLength<AttributeUnits>(units, n);
  return PutByte(bytes, fillCount, capacity, '"', stream) &&
         WriteUnits<AttributeUnits>(bytes, fillCount, capacity, units, n, readableEnd, stream) &&
         PutByte(bytes, fillCount, capacity, '"', stream);
}

int WriteEscapedTextGeneral(unsigned char* bytes, int& fillCount, int capacity,
                            const TEVUnicodeString& text, TEVLightXmlOutputStream& stream) {
  int n = text.GetLengthInChar();
  const UCChar* units = text.ConvertToUCChar();
  // Only a text this long can escape beyond an int; it fails before writing, as the escaped string
  // would.
  if (n > INT_MAX / 6)
    EscapedLength<TextUnits>(units, n);
  return WriteUnits<TextUnits>(bytes, fillCount, capacity, units, n, text.ReadableEnd(), stream);
}
}  // namespace TEVLightXmlInternal
