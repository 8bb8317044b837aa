#ifndef TEVLIGHTXML_WRITER_UNITCOPY_H
#define TEVLIGHTXML_WRITER_UNITCOPY_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "TEVUnicodeString.h"
#include "platform/TEVLightXmlSimd.h"
#include "writer/TEVLightXmlOutputBuffer.h"

namespace TEVLightXmlInternal {

namespace Lanes = TEVLightXmlLanes;

// The writer's inner loops: units to UTF-8 in the output buffer, some ASCII units replaced by
// texts of up to 8 bytes, under the room rule of the output buffer. A unit class (Traits) names
// the ASCII units that are special (replaced, or not handled by a fast path) and what replaces
// them: kHasSpecials, IsSpecial(u), SpecialLanes(units) (a Lanes::Set), ReplacementLength(u)
// (0: the unit itself) and Replacement(u) (8 bytes, of which ReplacementLength(u) count). The
// escaping layer makes them from its table of unit classes.

// Every unit as UTF-8.
struct TEVLightXmlPlainUnits {
  static constexpr bool kHasSpecials = false;
  static bool IsSpecial(UCChar) { return false; }
  static Lanes::Set SpecialLanes(Lanes::Units) { return Lanes::None(); }
  static unsigned ReplacementLength(unsigned) { return 0; }
  static const char* Replacement(unsigned) { return nullptr; }
};

// Room. The fast steps store whole blocks: 8 bytes for a block of 8 ASCII units, for one
// replacement (padded to 8) or for one unit's UTF-8 (3), and a 4-byte word for each unit of a
// block of mixed units. A step goes ahead only when all that it may store fits before the end of
// the buffer; the bytes it stores past those it keeps are overwritten later or never handed on.
constexpr int kTEVLightXmlBlockUnits = 8;
constexpr ptrdiff_t kTEVLightXmlBlockRoom = 8;
constexpr ptrdiff_t kTEVLightXmlMixedBlockRoom = 4 * kTEVLightXmlBlockUnits;

// The room that n units stored as single bytes, block by block, take.
constexpr ptrdiff_t RoomForBytes(ptrdiff_t n) { return n + kTEVLightXmlBlockRoom; }

inline bool HasRoom(const unsigned char* out, const unsigned char* end, ptrdiff_t room) {
  return end - out >= room;
}

// Stores the UTF-8 bytes of u at out and returns their number, without branches on the length,
// which is hard to predict in text that mixes ASCII with other scripts. Three bytes must fit.
inline int StoreUtf8Roomy(unsigned char* out, unsigned u) {
  unsigned two = u >= 0x80;
  unsigned three = u >= 0x800;
  unsigned lead = three ? (kFirstByteMark[3] | (u >> 12)) : (kFirstByteMark[2] | (u >> 6));
  unsigned middle = three ? (0x80 | ((u >> 6) & 0x3F)) : (0x80 | (u & 0x3F));
  out[0] = static_cast<unsigned char>(two ? lead : u);
  out[1] = static_cast<unsigned char>(middle);
  out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  return static_cast<int>(1 + two + three);
}

// The lanes of units that are ASCII and not special.
template <class Traits>
inline Lanes::Mask PlainLanes(Lanes::Units units) {
  return Lanes::MaskOf(Lanes::AndNot(Lanes::Ascii(units), Traits::SpecialLanes(units)));
}

// Stores all n units at out as single bytes, 8 at a time, if check(block, at, wanted) accepts
// every block (at: where the block's units stand; wanted: the mask bits of the units that
// count), and says whether it did; what it stored otherwise is of no use. RoomForBytes(n) must
// fit. Units up to readableEnd may be loaded: a short last block is read that way, or as
// the 8 units that end at units + n.
template <class Check>
inline bool StoreCheckedUnits(unsigned char* out, const UCChar* units, int n,
                              const UCChar* readableEnd, Check check) {
  const UCChar* p = units;
  const UCChar* const end = units + n;
  Lanes::Units block;
  while (end - p >= 8) {
    block = Lanes::Load(p);
    if (!check(block, p, Lanes::All()))
      return false;
    Lanes::StoreBytes(out, block);
    p += 8;
    out += 8;
  }
  ptrdiff_t tail = end - p;
  if (tail == 0)
    return true;
  if (readableEnd - p >= 8) {
    block = Lanes::LoadFirst(p, tail);
    if (!check(block, p, Lanes::Below(static_cast<int>(tail))))
      return false;
    Lanes::StoreBytes(out, block);
    return true;
  }
  if (p == units)
    return false;
  // The units before the tail were checked and stored already, as the same bytes.
  block = Lanes::Load(end - 8);
  if (!check(block, end - 8, Lanes::All()))
    return false;
  Lanes::StoreBytes(out - (8 - tail), block);
  return true;
}

// StoreCheckedUnits for units that are ASCII and not special in Traits.
template <class Traits>
inline bool StorePlainUnits(unsigned char* out, const UCChar* units, int n,
                            const UCChar* readableEnd) {
  return StoreCheckedUnits(out, units, n, readableEnd,
                           [](Lanes::Units block, const UCChar*, Lanes::Mask wanted) {
                             return (PlainLanes<Traits>(block) & wanted) == wanted;
                           });
}

// Stores units from p on as single bytes, 8 at a time, while they are plain ASCII and a block
// has room before outEnd; a short last block as in StoreCheckedUnits.
template <class Traits>
inline void CopyPlainBlocks(const UCChar*& p, const UCChar* end, const UCChar* readableEnd,
                            unsigned char*& out, const unsigned char* outEnd) {
  const UCChar* const start = p;
  Lanes::Units block;
  while (end - p >= 8 && HasRoom(out, outEnd, kTEVLightXmlBlockRoom)) {
    block = Lanes::Load(p);
    if (PlainLanes<Traits>(block) != Lanes::All())
      return;
    Lanes::StoreBytes(out, block);
    p += 8;
    out += 8;
  }
  ptrdiff_t tail = end - p;
  if (tail == 0 || tail >= 8 || !HasRoom(out, outEnd, kTEVLightXmlBlockRoom))
    return;
  if (readableEnd - p >= 8) {
    block = Lanes::LoadFirst(p, tail);
    const Lanes::Mask wanted = Lanes::Below(static_cast<int>(tail));
    if ((PlainLanes<Traits>(block) & wanted) != wanted)
      return;
    Lanes::StoreBytes(out, block);
  } else if (p - start >= 8 - tail) {
    block = Lanes::Load(end - 8);
    if (PlainLanes<Traits>(block) != Lanes::All())
      return;
    Lanes::StoreBytes(out - (8 - tail), block);
  } else {
    return;
  }
  p = end;
  out += tail;
}

// 8 units from p on, or the last ones, of which none is special: all their sequences at once.
// The last ones are loaded as they lie in a block that ends with them or in a readable one.
// False, with nothing stored, when a unit is special or the last ones cannot be loaded.
template <class Traits>
inline bool StoreMixedBlock(const UCChar*& p, const UCChar* units, const UCChar* end,
                            const UCChar* readableEnd, unsigned char*& out) {
  const ptrdiff_t left = end - p;
  const UCChar* const at = left >= 8 || readableEnd - p >= 8 ? p : end - 8;
  if (left < 8 && at != p && at < units)
    return false;
  const int first = static_cast<int>(p - at);
  const int last = left >= 8 ? 8 : first + static_cast<int>(left);
  const Lanes::Mask wanted = Lanes::Below(last) & ~Lanes::Below(first);
  const Lanes::Units block = Lanes::LoadFirst(at, last);
  if ((Lanes::MaskOf(Traits::SpecialLanes(block)) & wanted) != 0)
    return false;
  out += Lanes::StoreUtf8(out, block, first, last);
  p = at + last;
  return true;
}

// The units of a block, at most 8 from p on, one by one while a unit has room before bufferEnd:
// trying the next block at every unit would cost more than it saves.
template <class Traits>
inline void StoreUnitsOfBlock(const UCChar*& p, const UCChar* end, unsigned char*& out,
                              const unsigned char* bufferEnd) {
  const UCChar* const stop = end - p > 8 ? p + 8 : end;
  while (p != stop && HasRoom(out, bufferEnd, kTEVLightXmlBlockRoom)) {
    const unsigned u = *p++;
    const unsigned length = Traits::kHasSpecials && u < 0x80 ? Traits::ReplacementLength(u) : 0;
    if (length != 0) {
      memcpy(out, Traits::Replacement(u), 8);
      out += length;
    } else {
      out += StoreUtf8Roomy(out, u);
    }
  }
}

// One unit near the end of the buffer, each of its bytes under the room rule. False when a
// flush failed.
template <class Traits>
inline bool StoreUnitAtBufferEnd(unsigned u, unsigned char* bytes, unsigned char*& out,
                                 int capacity, TEVLightXmlOutputStream& stream) {
  const unsigned char* const bufferEnd = bytes + capacity;
  const unsigned length = Traits::kHasSpecials && u < 0x80 ? Traits::ReplacementLength(u) : 0;
  if (length != 0) {
    // Every byte of a replacement is ASCII, so each meets the room rule on its own.
    for (unsigned i = 0; i < length; ++i) {
      if (out == bufferEnd) {
        int fill = capacity;
        if (!FlushBuffer(bytes, fill, stream))
          return false;
        out = bytes;
      }
      *out++ = static_cast<unsigned char>(Traits::Replacement(u)[i]);
    }
    return true;
  }
  const int k = Utf8Length(u);
  if (bufferEnd - out < k) {
    int fill = static_cast<int>(out - bytes);
    if (!FlushBuffer(bytes, fill, stream))
      return false;
    out = bytes;
  }
  StoreUtf8(out, u, k);
  out += k;
  return true;
}

// Stores n units as WriteUtf8 stores them, except that an ASCII unit with a replacement in
// Traits is stored as that text, one byte after the other. Units up to readableEnd (at least
// units + n) may be loaded. 1 when all is in the buffer or handed on; 0 when a flush failed.
template <class Traits>
int WriteUnits(unsigned char* bytes, int& fillCount, int capacity, const UCChar* units, int n,
               const UCChar* readableEnd, TEVLightXmlOutputStream& stream) {
  assert(capacity >= 3);
  if (n <= 0)
    return 1;
  const UCChar* p = units;
  const UCChar* const end = units + n;
  const unsigned char* const bufferEnd = bytes + capacity;
  // Worked on in a local: stores through bytes could otherwise alias fillCount.
  unsigned char* out = bytes + fillCount;
  for (;;) {
    // Where a block has room: whole blocks of plain ASCII, then a block of mixed units, then
    // the units of a block with a special one.
    while (p != end && HasRoom(out, bufferEnd, kTEVLightXmlBlockRoom)) {
      CopyPlainBlocks<Traits>(p, end, readableEnd, out, bufferEnd);
      if (p == end)
        break;
      if (HasRoom(out, bufferEnd, kTEVLightXmlMixedBlockRoom) &&
          StoreMixedBlock<Traits>(p, units, end, readableEnd, out)) {
        continue;
      }
      StoreUnitsOfBlock<Traits>(p, end, out, bufferEnd);
    }
    if (p == end)
      break;
    if (!StoreUnitAtBufferEnd<Traits>(*p++, bytes, out, capacity, stream)) {
      fillCount = 0;
      return 0;
    }
  }
  fillCount = static_cast<int>(out - bytes);
  return 1;
}

// Stores n units as UTF-8, each unit on its own: one to three bytes, so each half of a surrogate
// pair takes three. No unit is rejected. 1 when all units are in the buffer or handed on (also
// for n of 0 or less); 0 when a flush failed: the units before it were taken, the rest not.
int WriteUtf8(unsigned char* bytes, int& fillCount, int capacity, const UCChar* units, int n,
              TEVLightXmlOutputStream& stream);

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_WRITER_UNITCOPY_H
