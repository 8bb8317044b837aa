/*
 * Holds UTF-16 text, short strings inside the object and longer ones in a reference-counted block
 * that several strings may share. Editing goes through MakeUnique or BuildFromUCChar, which write
 * in place only when the block has a single reference and otherwise copy first. Both take a new
 * block before letting go of the old one, so a failed allocation leaves the string as it was. Text
 * from UTF-8 is decoded into a temporary buffer and then built the same way.
 */
#include "TEVUnicodeString.h"

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include "platform/TEVLightXmlPool.h"
#include "platform/TEVLightXmlUtf8Strict.h"
#include "platform/TEVUnicodeStringAccess.h"
#include "platform/TEVUnicodeStringBlocks.h"

using namespace TEVLightXmlInternal;

namespace {

typedef TEVUnicodeStringBlock TEVUnicodeBlock;

// Calls in this file pass no pool, so blocks made here come from malloc; carved ones reach a
// string through the parser's access.
UCChar* AllocateBlock(int capacity, TEVLightXmlPool* pool = nullptr) {
  return TEVUnicodeStringAllocateBlock(capacity, pool);
}

// Lengths are ints; anything beyond cannot be held and is treated as an allocation failure.
int CheckedSum(int a, int b) {
  // Compares by subtraction because a + b could overflow before it was tested: with a = INT_MAX -
  // 1 and b = 2, the room left is 1, so this throws.
  if (b > INT_MAX - a)
    throw std::bad_alloc();
  return a + b;
}

// Appends the UTF-16 form of UTF-8 bytes to out, read by the strict rule. A byte that starts no
// sequence gives one U+FFFD; so does the well-formed start of a sequence that breaks off, and
// the byte that broke it is then read again.
void DecodeUtf8(const unsigned char* bytes, size_t length, std::u16string& out) {
  size_t i = 0;
  while (i < length) {
    if (bytes[i] < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    // taken is at least 1, so the loop always advances. For E2 82 41 it is 2: one U+FFFD goes out
    // and 41 is then read as 'A'.
    const TEVLightXmlUtf8Sequence s = TEVLightXmlReadUtf8Strict(bytes + i, length - i);
    i += s.taken;
    uint32_t cp = s.character;
    if (s.length == 0) {
      out.push_back(0xFFFD);
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<UCChar>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<UCChar>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<UCChar>(cp));
    }
  }
}

}  // namespace

TEVUnicodeString::TEVUnicodeString(const char* text) {
  SetSmallLength(0);
  if (text == nullptr)
    return;
  *this = FromUtf8(text, strlen(text));
}

TEVUnicodeString::TEVUnicodeString(const UCChar* text) {
  // BuildFromUCChar looks at the former content through IsHeap and Release, so the object must be
  // a valid empty string first.
  SetSmallLength(0);
  if (text == nullptr)
    return;
  size_t length = 0;
  while (text[length] != 0) ++length;
  if (length > static_cast<size_t>(INT_MAX))
    throw std::bad_alloc();
  BuildFromUCChar(text, static_cast<int>(length));
}

TEVUnicodeString::TEVUnicodeString(const UCChar* units, int count) {
  SetSmallLength(0);
  // A refused argument, such as a negative count, leaves the string empty; the result is not
  // passed on.
  BuildFromUCChar(units, count);
}

// Requires a heap string. Gives up this string's reference, frees the block if it was the last,
// and leaves the string empty either way.
void TEVUnicodeString::ReleaseBlock() noexcept {
  TEVUnicodeBlock* block = BlockOf(m_heap.data);
  // A count of 1 means no other copy exists that could be changing it concurrently.
  if (block->refs.load(std::memory_order_acquire) == 1 ||
      block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Read before the destructor ends the block's life, since it decides how the memory goes back.
    const int32_t capacity = block->capacity;
    block->~TEVUnicodeBlock();
    // Carved memory did not come from malloc, so free must not see it. A capacity of 0x80000040
    // means an offset of 0x40 from the pool block's start.
    if (capacity < 0) {
      TEVLightXmlReleaseCarved(block,
                               static_cast<uint32_t>(capacity) & ~kTEVUnicodeStringCarvedMark);
    } else {
      free(block);
    }
  }
  SetSmallLength(0);
}

// Returns units this string alone may write, length of them, with the first keep preserved and the
// rest left for the caller to fill. keep must exceed neither length nor the current length.
UCChar* TEVUnicodeString::MakeUnique(int length, int keep) {
  if (length <= kSmallCapacity) {
    if (IsHeap()) {
      // The kept units wait in a local because Release may free the block they lie in.
      UCChar saved[kSmallCapacity];
      memcpy(saved, m_heap.data, static_cast<size_t>(keep) * sizeof(UCChar));
      Release();
      memcpy(m_small, saved, static_cast<size_t>(keep) * sizeof(UCChar));
    }
    SetSmallLength(length);
    return m_small;
  }
  if (IsHeap()) {
    TEVUnicodeBlock* block = BlockOf(m_heap.data);
    // A carved block has a negative capacity and so fails this test even with one reference.
    if (block->refs.load(std::memory_order_acquire) == 1 && block->capacity >= length) {
      m_heap.length = length;
      return m_heap.data;
    }
  }
  // Growing a string that already needed the heap: leave room for more of the same.
  int capacity = length;
  if (IsHeap() && length > m_heap.length) {
    int current = m_heap.length;
    // Growth is by half: 100 units growing to 101 get room for 150, while growing to 400 gets
    // exactly 400. Above two thirds of INT_MAX the sum would overflow, so it is capped.
    int grown = current > INT_MAX / 3 * 2 ? INT_MAX : current + current / 2;
    if (grown > capacity)
      capacity = grown;
  }
  UCChar* data = AllocateBlock(capacity);
  memcpy(data, ConvertToUCChar(), static_cast<size_t>(keep) * sizeof(UCChar));
  Release();
  m_heap.data = data;
  m_heap.length = length;
  m_heap.spare = 0;
  m_heap.tag = kHeapTag;
  return data;
}

// Returns 0 with the string unchanged for a negative count, or for null units with a positive
// count. Null with a count of 0 empties the string.
int TEVUnicodeString::BuildFromUCChar(const UCChar* units, int count) {
  if (count < 0 || (units == nullptr && count > 0))
    return 0;
  if (count <= kSmallCapacity) {
    // units may point into this string's own storage, so they are copied out before Release and
    // the write to m_small.
    UCChar saved[kSmallCapacity];
    if (count > 0)
      memcpy(saved, units, static_cast<size_t>(count) * sizeof(UCChar));
    Release();
    if (count > 0)
      memcpy(m_small, saved, static_cast<size_t>(count) * sizeof(UCChar));
    SetSmallLength(count);
    return 1;
  }
  if (IsHeap()) {
    TEVUnicodeBlock* block = BlockOf(m_heap.data);
    if (block->refs.load(std::memory_order_acquire) == 1 && block->capacity >= count) {
      // units may lie inside our own block.
      memmove(m_heap.data, units, static_cast<size_t>(count) * sizeof(UCChar));
      m_heap.length = count;
      return 1;
    }
  }
  // The copy comes before Release for the same reason: units may lie in the block being let go.
  UCChar* data = AllocateBlock(count);
  memcpy(data, units, static_cast<size_t>(count) * sizeof(UCChar));
  Release();
  m_heap.data = data;
  m_heap.length = count;
  m_heap.spare = 0;
  m_heap.tag = kHeapTag;
  return 1;
}

int TEVUnicodeString::Insert(int position, const TEVUnicodeString& text) {
  int length = GetLengthInChar();
  if (position < 0 || position > length)
    return 0;
  int add = text.GetLengthInChar();
  if (add == 0)
    return 1;
  // Hold the inserted units through a copy: text may be this very string or share its block,
  // and MakeUnique may free or rewrite the units text points at.
  TEVUnicodeString keep(text);
  int total = CheckedSum(length, add);
  UCChar* data = MakeUnique(total, length);
  // Opens the gap, with memmove as the ranges can overlap. Inserting "XY" at 1 in "abc" moves "bc"
  // to 3, giving "aXYbc".
  memmove(data + position + add, data + position,
          static_cast<size_t>(length - position) * sizeof(UCChar));
  memcpy(data + position, keep.ConvertToUCChar(), static_cast<size_t>(add) * sizeof(UCChar));
  return 1;
}

int TEVUnicodeString::Remove(int position, int count) {
  int length = GetLengthInChar();
  // Comparing count with what remains after position avoids position + count, which could
  // overflow.
  if (position < 0 || count < 0 || position > length || count > length - position)
    return 0;
  if (count == 0)
    return 1;
  int total = length - count;
  if (total <= kSmallCapacity) {
    UCChar saved[kSmallCapacity];
    const UCChar* units = ConvertToUCChar();
    memcpy(saved, units, static_cast<size_t>(position) * sizeof(UCChar));
    memcpy(saved + position, units + position + count,
           static_cast<size_t>(total - position) * sizeof(UCChar));
    return BuildFromUCChar(saved, total);
  }
  // Asks for the old length so that the tail is still there to be moved down. As total exceeds the
  // small capacity, the result is on the heap and m_heap.length is the field to set.
  UCChar* data = MakeUnique(length, length);
  memmove(data + position, data + position + count,
          static_cast<size_t>(total - position) * sizeof(UCChar));
  m_heap.length = total;
  return 1;
}

// Keeps the content up to the shorter of the two lengths; units past the old length are not set
// here. A negative length gives null, a failed allocation throws.
UCChar* TEVUnicodeString::PrepareBuffer(int length) {
  if (length < 0)
    return nullptr;
  int current = GetLengthInChar();
  return MakeUnique(length, current < length ? current : length);
}

// Only shortens: a length beyond the current one returns 0 and changes nothing.
int TEVUnicodeString::SetLength(int length) {
  int current = GetLengthInChar();
  if (length < 0 || length > current)
    return 0;
  if (length == current)
    return 1;
  if (length <= kSmallCapacity)
    return BuildFromUCChar(ConvertToUCChar(), length);
  MakeUnique(length, length);
  return 1;
}

TEVUnicodeString TEVUnicodeString::FromUtf8(const char* bytes, size_t length) {
  TEVUnicodeString result;
  if (bytes == nullptr || length == 0)
    return result;
  std::u16string units;
  // Enough for the whole result, as no byte yields more than one unit: four bytes make at most
  // two.
  units.reserve(length);
  DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes), length, units);
  if (units.size() > static_cast<size_t>(INT_MAX))
    throw std::bad_alloc();
  result.BuildFromUCChar(units.data(), static_cast<int>(units.size()));
  return result;
}

std::string TEVUnicodeString::ToUtf8() const {
  std::string out;
  int length = GetLengthInChar();
  const UCChar* units = ConvertToUCChar();
  out.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    uint32_t cp = units[i];
    // The bound is tested before units[i + 1] is read, so a high surrogate at the very end counts
    // as unpaired and becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98 80.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}
