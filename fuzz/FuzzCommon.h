#ifndef TEVLIGHTXML_FUZZ_FUZZCOMMON_H
#define TEVLIGHTXML_FUZZ_FUZZCOMMON_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "TEVLightXml.h"

// Hands the document out in pieces whose sizes come from the fuzzer. Requests of up to 5 bytes
// (the completion of a UTF-8 sequence) are always served in full, as every stream must.
class FuzzSplitInput : public TEVLightXmlInputStream {
 public:
  FuzzSplitInput(const uint8_t* data, size_t size, const uint8_t* splits, size_t splitCount)
      : m_data(data), m_size(size), m_splits(splits), m_splitCount(splitCount) {}
  int Open() override {
    m_position = 0;
    m_next = 0;
    return 1;
  }
  int Read(unsigned char* buffer, int length) override {
    size_t left = m_size - m_position;
    if (length < 1 || left == 0) return -1;
    size_t n = static_cast<size_t>(length);
    if (n > 5 && m_splitCount > 0) {
      size_t piece = 1 + m_splits[m_next++ % m_splitCount];
      if (piece < n) n = piece;
    }
    if (n > left) n = left;
    memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return static_cast<int>(n);
  }
  int Close() override { return 1; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  const uint8_t* m_splits;
  size_t m_splitCount;
  size_t m_position = 0;
  size_t m_next = 0;
};

// Collects written bytes in a string and checks that no write is empty.
class FuzzStringOutput : public TEVLightXmlOutputStream {
 public:
  int Open() override { return 1; }
  int Write(unsigned char* buffer, int length) override {
    if (length < 1) __builtin_trap();
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    return length;
  }
  int Close() override { return 1; }
  std::string bytes;
};

inline bool IsFormatterText(const TEVUnicodeString& text) {
  const UCChar* units = text.ConvertToUCChar();
  for (int i = 0; i < text.GetLengthInChar(); ++i) {
    if (units[i] != u'\n' && units[i] != u'\t') return false;
  }
  return text.GetLengthInChar() > 0;
}

// Compares two trees without recursion. With formatted set, an element of a that has children
// and no text may have the formatter's line feed and tabs as its text in b.
inline bool SameTree(const TEVLightXmlElementItf& a, const TEVLightXmlElementItf& b,
                     bool formatted) {
  struct Pair {
    const TEVLightXmlElementItf* a;
    const TEVLightXmlElementItf* b;
  };
  std::vector<Pair> work{{&a, &b}};
  while (!work.empty()) {
    Pair p = work.back();
    work.pop_back();
    if (p.a->GetName() != p.b->GetName()) return false;
    if (p.a->GetValue() != p.b->GetValue()) {
      bool allowed = formatted && p.a->GetValue().GetLengthInChar() == 0 &&
                     p.a->GetChildren() != nullptr && IsFormatterText(p.b->GetValue());
      if (!allowed) return false;
    }
    void* pa = p.a->GetAttributes();
    void* pb = p.b->GetAttributes();
    while (pa != nullptr || pb != nullptr) {
      if (pa == nullptr || pb == nullptr) return false;
      const TEVUnicodeString& na = p.a->GetAttributeName(pa);
      const TEVUnicodeString& nb = p.b->GetAttributeName(pb);
      if (na != nb || p.a->GetAttributeValue(na) != p.b->GetAttributeValue(nb)) return false;
    }
    void* ca = p.a->GetChildren();
    void* cb = p.b->GetChildren();
    while (ca != nullptr || cb != nullptr) {
      if (ca == nullptr || cb == nullptr) return false;
      const TEVLightXmlElementItf& childA = p.a->GetChild(ca);
      const TEVLightXmlElementItf& childB = p.b->GetChild(cb);
      work.push_back({&childA, &childB});
    }
  }
  return true;
}

// True when every element of the tree has a name, i.e. the writer can write it.
inline bool AllNamed(const TEVLightXmlElementItf& root) {
  std::vector<const TEVLightXmlElementItf*> work{&root};
  while (!work.empty()) {
    const TEVLightXmlElementItf* e = work.back();
    work.pop_back();
    if (e->GetName().GetLengthInChar() == 0) return false;
    for (void* pos = e->GetAttributes(); pos != nullptr;) {
      if (e->GetAttributeName(pos).GetLengthInChar() == 0) return false;
    }
    for (void* pos = e->GetChildren(); pos != nullptr;) work.push_back(&e->GetChild(pos));
  }
  return true;
}

#endif  // TEVLIGHTXML_FUZZ_FUZZCOMMON_H
