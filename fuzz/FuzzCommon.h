#ifndef TEVLIGHTXML_FUZZ_FUZZCOMMON_H
#define TEVLIGHTXML_FUZZ_FUZZCOMMON_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "TEVLightXml.h"

// A broken promise of the library: stop at once, so that libFuzzer keeps the input.
#define TEVLIGHTXML_FUZZ_CHECK(condition) \
  do {                                    \
    if (!(condition))                     \
      __builtin_trap();                   \
  } while (0)

// Hands the document out in pieces whose sizes come from the fuzzer, as a pipe would. Pieces
// shorter than asked for move the ends of the decoder's chunks, and so the UTF-8 sequences cut
// by them, to fuzzer-chosen places; requests of up to 5 bytes (the rest of a cut sequence) are
// always served in full, as every stream must.
class FuzzSplitInput : public TEVLightXmlInputStream {
 public:
  FuzzSplitInput(const uint8_t* data, size_t size, const uint8_t* splits, size_t splitCount)
      : m_data(data), m_size(size), m_splits(splits), m_splitCount(splitCount) {}
  int Open() override {
    ++opens;
    m_position = 0;
    m_next = 0;
    return 1;
  }
  int Read(unsigned char* buffer, int length) override {
    TEVLIGHTXML_FUZZ_CHECK(opens == 1 && closes == 0);
    size_t left = m_size - m_position;
    if (length < 1 || left == 0)
      return -1;
    size_t n = static_cast<size_t>(length);
    if (n > 5 && m_splitCount > 0) {
      size_t piece = 1 + m_splits[m_next++ % m_splitCount];
      if (piece < n)
        n = piece;
    }
    if (n > left)
      n = left;
    memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return static_cast<int>(n);
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int opens = 0;
  int closes = 0;

 private:
  const uint8_t* m_data;
  size_t m_size;
  const uint8_t* m_splits;
  size_t m_splitCount;
  size_t m_position = 0;
  size_t m_next = 0;
};

// Collects written bytes in a string and keeps the size of every write.
class FuzzStringOutput : public TEVLightXmlOutputStream {
 public:
  int Open() override {
    ++opens;
    return 1;
  }
  int Write(unsigned char* buffer, int length) override {
    TEVLIGHTXML_FUZZ_CHECK(length >= 1);
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    writes.push_back(length);
    return length;
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int opens = 0;
  int closes = 0;
  std::string bytes;
  std::vector<int> writes;
};

// The writer hands its 4096-byte buffer on only when the next one to three bytes do not fit, and
// the rest once at the end.
inline bool WrittenInWriterChunks(const FuzzStringOutput& out) {
  for (size_t i = 0; i + 1 < out.writes.size(); ++i) {
    if (out.writes[i] < 4094 || out.writes[i] > 4096)
      return false;
  }
  return !out.writes.empty() && out.writes.back() <= 4096;
}

// A line feed and then tabs only: what the formatter puts between two tags.
inline bool IsFormatterText(const TEVUnicodeString& text) {
  const UCChar* units = text.ConvertToUCChar();
  const int length = text.GetLengthInChar();
  if (length == 0 || units[0] != u'\n')
    return false;
  for (int i = 1; i < length; ++i) {
    if (units[i] != u'\t')
      return false;
  }
  return true;
}

// What may differ between a tree and the tree read back from its XML.
struct FuzzTreeDifferences {
  // Through the formatter: an element of a with children and no text may have the formatter's
  // line feed and tabs as its text in b.
  bool formatterText = false;
  // The parser drops attributes whose value is empty.
  bool emptyAttributesDropped = false;
};

// Skips the attributes that b lacks by design; null at the end.
inline void* NextKeptAttribute(const TEVLightXmlElementItf& a, void* position,
                               bool emptyAttributesDropped) {
  while (emptyAttributesDropped && position != nullptr) {
    void* at = position;
    const TEVUnicodeString& name = a.GetAttributeName(position);
    if (a.GetAttributeValue(name).GetLengthInChar() > 0)
      return at;
  }
  return position;
}

// Compares two trees without recursion.
inline bool SameTree(const TEVLightXmlElementItf& a, const TEVLightXmlElementItf& b,
                     FuzzTreeDifferences allowed = FuzzTreeDifferences()) {
  struct Pair {
    const TEVLightXmlElementItf* a;
    const TEVLightXmlElementItf* b;
  };
  std::vector<Pair> work{{&a, &b}};
  while (!work.empty()) {
    Pair p = work.back();
    work.pop_back();
    if (p.a->GetName() != p.b->GetName())
      return false;
    if (p.a->GetValue() != p.b->GetValue()) {
      bool formatted = allowed.formatterText && p.a->GetValue().GetLengthInChar() == 0 &&
                       p.a->GetChildren() != nullptr && IsFormatterText(p.b->GetValue());
      if (!formatted)
        return false;
    }
    void* pa = NextKeptAttribute(*p.a, p.a->GetAttributes(), allowed.emptyAttributesDropped);
    void* pb = p.b->GetAttributes();
    while (pa != nullptr || pb != nullptr) {
      if (pa == nullptr || pb == nullptr)
        return false;
      const TEVUnicodeString& na = p.a->GetAttributeName(pa);
      const TEVUnicodeString& nb = p.b->GetAttributeName(pb);
      if (na != nb || p.a->GetAttributeValue(na) != p.b->GetAttributeValue(nb))
        return false;
      pa = NextKeptAttribute(*p.a, pa, allowed.emptyAttributesDropped);
    }
    void* ca = p.a->GetChildren();
    void* cb = p.b->GetChildren();
    while (ca != nullptr || cb != nullptr) {
      if (ca == nullptr || cb == nullptr)
        return false;
      const TEVLightXmlElementItf& childA = p.a->GetChild(ca);
      const TEVLightXmlElementItf& childB = p.b->GetChild(cb);
      work.push_back({&childA, &childB});
    }
  }
  return true;
}

// True when every element and attribute of an acyclic tree has a name, i.e. the writer can
// write it.
inline bool AllNamed(const TEVLightXmlElementItf& root) {
  std::vector<const TEVLightXmlElementItf*> work{&root};
  while (!work.empty()) {
    const TEVLightXmlElementItf* e = work.back();
    work.pop_back();
    if (e->GetName().GetLengthInChar() == 0)
      return false;
    for (void* pos = e->GetAttributes(); pos != nullptr;) {
      if (e->GetAttributeName(pos).GetLengthInChar() == 0)
        return false;
    }
    for (void* pos = e->GetChildren(); pos != nullptr;) work.push_back(&e->GetChild(pos));
  }
  return true;
}

inline const unsigned char* BytesOf(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

#endif  // TEVLIGHTXML_FUZZ_FUZZCOMMON_H
