#ifndef TEVUNICODESTRING_H
#define TEVUNICODESTRING_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>

#include "TEVLightXmlExport.h"

/// One UTF-16 code unit. char16_t is unsigned and lets callers write u"..." literals.
typedef char16_t UCChar;

struct TEVUnicodeStringAccess;

/// Header of the heap block that copies of a long string share; the units follow it directly.
/// A negative capacity marks a block that a parse carved out of the memory of its tree: its room
/// is exactly its units, and it goes back with the last copy like any other.
struct TEVUnicodeStringBlock {
  std::atomic<int32_t> refs;
  int32_t capacity;
};

/// A UTF-16 string with value semantics. Lengths and positions count 16-bit units, never
/// characters: a character above U+FFFF takes two units.
///
/// Up to seven units live inside the object itself; longer contents live in a heap block that
/// copies share until one of them is changed. The block's count is atomic, so copies of one
/// string may be used, changed and destroyed on different threads; one object is still used by
/// one thread at a time. Allocation failure throws std::bad_alloc.
class TEVLIGHTXML_API TEVUnicodeString {
 public:
  /// An empty string.
  TEVUnicodeString() noexcept { SetSmallLength(0); }
  /// Zero-terminated UTF-8 (ASCII is one unit per byte); a null pointer gives an empty string.
  /// A character above U+FFFF becomes a surrogate pair. Malformed input becomes U+FFFD: one for
  /// a stray byte, one for the start of a sequence that breaks off (the breaking byte is read
  /// again), so overlong forms and encoded surrogates give one per byte.
  TEVUnicodeString(const char* text);
  /// Zero-terminated UTF-16, for u"..." literals; a null pointer gives an empty string.
  TEVUnicodeString(const UCChar* text);
  /// count units from units, which need no terminator.
  TEVUnicodeString(const UCChar* units, int count);
  /// Copies, assignments, comparisons and the destructor are inline: trees copy and compare
  /// strings for every name and value, and a copy is only a count increment.
  TEVUnicodeString(const TEVUnicodeString& other) noexcept {
    memcpy(static_cast<void*>(this), &other, sizeof(*this));
    if (IsHeap())
      Acquire();
  }
  /// Takes the other's contents; the other is left empty.
  TEVUnicodeString(TEVUnicodeString&& other) noexcept {
    memcpy(static_cast<void*>(this), &other, sizeof(*this));
    other.SetSmallLength(0);
  }
  ~TEVUnicodeString() {
    if (IsHeap())
      ReleaseBlock();
  }

  /// The other's contents, sharing its block when it has one.
  TEVUnicodeString& operator=(const TEVUnicodeString& other) noexcept {
    if (this != &other) {
      // Take the new reference first: other may share our block.
      if (other.IsHeap())
        other.Acquire();
      if (IsHeap())
        ReleaseBlock();
      memcpy(static_cast<void*>(this), &other, sizeof(*this));
    }
    return *this;
  }
  /// Takes the other's contents; the other is left empty.
  TEVUnicodeString& operator=(TEVUnicodeString&& other) noexcept {
    if (this != &other) {
      if (IsHeap())
        ReleaseBlock();
      memcpy(static_cast<void*>(this), &other, sizeof(*this));
      other.SetSmallLength(0);
    }
    return *this;
  }

  /// Equal when both hold the same units. Copies of one block are equal without looking at the
  /// units; short strings are compared unit by unit rather than through a call.
  bool operator==(const TEVUnicodeString& other) const noexcept {
    const int length = GetLengthInChar();
    if (length != other.GetLengthInChar())
      return false;
    const UCChar* a = ConvertToUCChar();
    const UCChar* b = other.ConvertToUCChar();
    if (length <= kSmallCapacity) {
      for (int i = 0; i < length; ++i) {
        if (a[i] != b[i])
          return false;
      }
      return true;
    }
    return a == b || memcmp(a, b, static_cast<size_t>(length) * sizeof(UCChar)) == 0;
  }
  /// Not equal: the units differ.
  bool operator!=(const TEVUnicodeString& other) const noexcept { return !(*this == other); }

  /// The contents become count units copied from units (no terminator needed). 1 on success; 0,
  /// with the string unchanged, when count is negative or units is null while count is above 0.
  int BuildFromUCChar(const UCChar* units, int count);

  /// GetLengthInChar() contiguous units in machine byte order, not zero-terminated. Valid until
  /// this string is changed or destroyed; changing another copy never moves it.
  const UCChar* ConvertToUCChar() const noexcept { return IsHeap() ? m_heap.data : m_small; }
  /// The number of 16-bit units.
  int GetLengthInChar() const noexcept { return IsHeap() ? m_heap.length : m_small[kTagIndex]; }
  /// One past the last unit that may be read from ConvertToUCChar() on, for loops that load
  /// whole blocks: a string held inside the object may be read to the object's end, past its
  /// length; a string on the heap only to its length.
  const UCChar* ReadableEnd() const noexcept {
    return IsHeap() ? m_heap.data + m_heap.length : m_small + sizeof(*this) / sizeof(UCChar);
  }

  /// Inserts all units of text before the unit at position (0 to the length; the length appends).
  /// 1 on success, 0 with the string unchanged when position is out of range.
  int Insert(int position, const TEVUnicodeString& text);
  /// Removes count units from position on. 1 on success, 0 with the string unchanged when the
  /// range does not lie within the string.
  int Remove(int position, int count);

  /// Makes the string length units long and returns its own writable units, which hold the old
  /// contents as far as they reach and unspecified units after them. The pointer is valid until
  /// the string is next changed; finish writing before copying the string, since a copy shares
  /// the units. A negative length gives null and changes nothing.
  UCChar* PrepareBuffer(int length);
  /// Shortens the string to length units. 0, with nothing changed, when length is negative or
  /// longer than the string.
  int SetLength(int length);

  /// Builds a string from length bytes of UTF-8 (see the char constructor for malformed input).
  static TEVUnicodeString FromUtf8(const char* bytes, size_t length);
  /// The string as standard UTF-8: surrogate pairs become four-byte sequences and an unpaired
  /// surrogate becomes U+FFFD.
  std::string ToUtf8() const;

 private:
  friend struct TEVUnicodeStringAccess;

  static const int kSmallCapacity = 7;
  static const int kTagIndex = 7;
  static const UCChar kHeapTag = 0xFFFF;

  struct Heap {
    // A pointer of four bytes takes the same eight as one of eight, so that the tag stays on
    // the last inline unit and the object keeps its size everywhere.
    union {
      UCChar* data;  ///< units of a shared block; its header sits right before them
      uint64_t dataSlot;
    };
    int32_t length;
    uint16_t spare;
    uint16_t tag;  ///< overlays m_small[kTagIndex]
  };
  static_assert(offsetof(Heap, tag) == kTagIndex * sizeof(UCChar) &&
                    sizeof(Heap) == (kSmallCapacity + 1) * sizeof(UCChar),
                "the heap tag must overlay the last inline unit");

  bool IsHeap() const noexcept { return m_small[kTagIndex] == kHeapTag; }
  void SetSmallLength(int length) noexcept { m_small[kTagIndex] = static_cast<UCChar>(length); }
  static TEVUnicodeStringBlock* BlockOf(UCChar* data) noexcept {
    return reinterpret_cast<TEVUnicodeStringBlock*>(data) - 1;
  }
  /// Drops the reference to the heap block (freeing it with the last one) and leaves the string
  /// empty. Only for a string that is on the heap.
  void ReleaseBlock() noexcept;
  void Release() noexcept {
    if (IsHeap())
      ReleaseBlock();
  }
  void Acquire() const noexcept {
    BlockOf(m_heap.data)->refs.fetch_add(1, std::memory_order_relaxed);
  }
  /// Gives the string room for length units that only it uses, keeping the first keep units.
  UCChar* MakeUnique(int length, int keep);

  union {
    Heap m_heap;
    UCChar m_small[kSmallCapacity + 1];
  };
};

#endif  // TEVUNICODESTRING_H
