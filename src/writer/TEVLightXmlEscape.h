#ifndef TEVLIGHTXML_WRITER_ESCAPE_H
#define TEVLIGHTXML_WRITER_ESCAPE_H

#include <stdint.h>

#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"
#include "writer/TEVLightXmlUnitClasses.h"
#include "writer/TEVLightXmlUnitCopy.h"

namespace TEVLightXmlInternal {

// How names, attribute values and text are made fit for XML, in a form the parser turns back,
// stored straight into the output buffer as UTF-8:
// - a name: a unit that may not stand at its place becomes _xHHHH_ (upper-case digits), and the
//   '_' that opens a sequence the parser would take for such an escape becomes _x005F_;
// - an attribute value between its quotes: the apostrophe when the value holds double quotes but
//   no apostrophe and nothing else to escape, so it can stand unchanged; otherwise the double
//   quote, with '<', '&', '"', tab, line feed and carriage return escaped when any of '<', '&',
//   tab, line feed or carriage return occurs, or both quotes do;
// - a text: '<', '>', '&' and '"' as entities.
// Each stores exactly the bytes, under exactly the room rule, that WriteUtf8 of the escaped
// string would. 1 when everything is in the buffer or handed on; 0 when a flush failed. Results
// that would not fit in an int throw std::bad_alloc, like every too-long string. The General
// forms take every case; the inline ones below first try the usual case, in which nothing
// changes and everything fits.
int WriteEncodedNameGeneral(unsigned char* bytes, int& fillCount, int capacity,
                            const TEVUnicodeString& name, TEVLightXmlOutputStream& stream);
int WriteAttributeValueGeneral(unsigned char* bytes, int& fillCount, int capacity,
                               const TEVUnicodeString& value, TEVLightXmlOutputStream& stream);
int WriteEscapedTextGeneral(unsigned char* bytes, int& fillCount, int capacity,
                            const TEVUnicodeString& text, TEVLightXmlOutputStream& stream);

// The length of a name, value or text of length units once its escapes add extra units. Throws
// std::bad_alloc beyond an int, as every too-long string does.
int LengthWithEscapes(int length, int64_t extra);

// The lanes of the 8 units of block, which stand at at, that stay unchanged in a name that
// starts at start and ends at end, found without looking further: the units of the classes
// kTEVLightXmlNameLater and, first, kTEVLightXmlNameFirst, found by their ranges (a test holds
// them to the table), with no '_' followed by 'x' (without which no escape-like sequence
// starts).
inline Lanes::Mask KeptNameLanes(Lanes::Units block, const UCChar* at, const UCChar* start,
                                 const UCChar* end) {
  const Lanes::Set letters = Lanes::Letters(block);
  const Lanes::Set underscores = Lanes::Equal(block, u'_');
  // '-', '.', the digits and ':' lie from 0x2D to 0x3A, with '/' among them.
  const Lanes::Set others =
      Lanes::AndNot(Lanes::InRange(block, 0x2D, 0x3A), Lanes::Equal(block, u'/'));
  const Lanes::Set mayStart = Lanes::Or(letters, underscores);
  const Lanes::Set followedByX = Lanes::BeforeLanes(Lanes::Equal(block, u'x'));
  Lanes::Mask kept = Lanes::MaskOf(
      Lanes::AndNot(Lanes::Or(mayStart, others), Lanes::And(underscores, followedByX)));
  const Lanes::Mask firstLane = Lanes::Below(1);
  if (at == start && (Lanes::MaskOf(mayStart) & firstLane) == 0)
    kept &= ~firstLane;
  // The unit after the last one lies outside the block.
  const Lanes::Mask lastLane = Lanes::All() & ~Lanes::Below(7);
  if ((Lanes::MaskOf(underscores) & lastLane) != 0 && end - at > 8 && at[8] == u'x')
    kept &= ~lastLane;
  return kept;
}

// Stores name as it stands when it is ASCII, EncodeName leaves it unchanged (known already
// with kKnownKept) and it has room, and says whether it did. The choice is made when compiling:
// a test for it in the block loop costs the writer about a tenth on documents of short names.
template <bool kKnownKept>
inline bool StoreNameUnits(unsigned char* bytes, int& fillCount, int capacity,
                           const TEVUnicodeString& name) {
  const int n = name.GetLengthInChar();
  const UCChar* units = name.ConvertToUCChar();
  auto kept = [=](Lanes::Units block, const UCChar* at, Lanes::Mask wanted) {
    if constexpr (kKnownKept) {
      (void)block;
      (void)at;
      (void)wanted;
      return true;
    } else {
      return (KeptNameLanes(block, at, units, units + n) & wanted) == wanted;
    }
  };
  if (n > 0 && HasRoom(bytes + fillCount, bytes + capacity, RoomForBytes(n)) &&
      StoreCheckedUnits(bytes + fillCount, units, n, name.ReadableEnd(), kept)) {
    fillCount += n;
    return true;
  }
  return false;
}

inline bool StoreNameAsItStands(unsigned char* bytes, int& fillCount, int capacity,
                                const TEVUnicodeString& name) {
  return StoreNameUnits<false>(bytes, fillCount, capacity, name);
}

// A name that StoreNameAsItStands took before, again.
inline bool StoreNameAgain(unsigned char* bytes, int& fillCount, int capacity,
                           const TEVUnicodeString& name) {
  return StoreNameUnits<true>(bytes, fillCount, capacity, name);
}

// The encoded name.
inline int WriteEncodedName(unsigned char* bytes, int& fillCount, int capacity,
                            const TEVUnicodeString& name, TEVLightXmlOutputStream& stream) {
  return StoreNameAsItStands(bytes, fillCount, capacity, name) ||
         WriteEncodedNameGeneral(bytes, fillCount, capacity, name, stream);
}

// The quote, the escaped value and the quote again.
inline int WriteAttributeValue(unsigned char* bytes, int& fillCount, int capacity,
                               const TEVUnicodeString& value, TEVLightXmlOutputStream& stream) {
  int n = value.GetLengthInChar();
  if (HasRoom(bytes + fillCount, bytes + capacity, RoomForBytes(n + 2)) &&
      StorePlainUnits<TEVLightXmlQuotedUnits>(bytes + fillCount + 1, value.ConvertToUCChar(), n,
                                              value.ReadableEnd())) {
    bytes[fillCount] = '"';
    bytes[fillCount + 1 + n] = '"';
    fillCount += n + 2;
    return 1;
  }
  return WriteAttributeValueGeneral(bytes, fillCount, capacity, value, stream);
}

// The escaped text.
inline int WriteEscapedText(unsigned char* bytes, int& fillCount, int capacity,
                            const TEVUnicodeString& text, TEVLightXmlOutputStream& stream) {
  int n = text.GetLengthInChar();
  if (HasRoom(bytes + fillCount, bytes + capacity, RoomForBytes(n)) &&
      StorePlainUnits<TEVLightXmlTextUnits>(bytes + fillCount, text.ConvertToUCChar(), n,
                                            text.ReadableEnd())) {
    fillCount += n;
    return 1;
  }
  return WriteEscapedTextGeneral(bytes, fillCount, capacity, text, stream);
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_WRITER_ESCAPE_H
