#ifndef TEVLIGHTXML_TESTS_PARSER_PARSERTESTSUPPORT_H
#define TEVLIGHTXML_TESTS_PARSER_PARSERTESTSUPPORT_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVLightXmlStreams.h"

// Elements of a class of the caller's: the parser reaches them only through the interface, so
// they show what the element operations give, one call per attribute and per text run.
class CallerElement : public TEVLightXmlElement {};
class CallerFactory : public TEVLightXmlElementFactory {
 public:
  TEVLightXmlElementItf* CreateElement() const override { return new CallerElement; }
};

// How a ScriptedStream answers Read.
enum class ReadMode {
  kWhole,      // as many bytes as asked for, while there are any
  kOneByte,    // one byte per Read, whatever was asked for
  kShort,      // a seeded random count from 1 to the length asked for; see Read
  kOverclaim,  // delivers what kWhole does, but reports one byte more than asked for when it
               // fills the request
};

// An input stream over a byte string that records what it is asked.
class ScriptedStream : public TEVLightXmlInputStream {
 public:
  explicit ScriptedStream(std::string bytes, ReadMode mode = ReadMode::kWhole, uint32_t seed = 1)
      : m_bytes(std::move(bytes)), m_mode(mode), m_random(seed) {}

  int Open() override {
    ++opens;
    m_position = 0;
    return openResult;
  }
  int Read(unsigned char* buffer, int length) override {
    requests.push_back(length);
    int left = static_cast<int>(m_bytes.size()) - m_position;
    if (left < 1 || length < 1)
      return -1;
    int n = length < left ? length : left;
    if (m_mode == ReadMode::kOneByte)
      n = 1;
    // Requests of up to 5 bytes are what a reader asks for to complete a sequence cut by the
    // end of a chunk: those are served in full, as the stream contract requires.
    if (m_mode == ReadMode::kShort && length > 5)
      n = 1 + static_cast<int>(NextRandom() % n);
    memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return m_mode == ReadMode::kOverclaim && n == length ? n + 1 : n;
  }
  int Close() override {
    ++closes;
    return 1;
  }

  int openResult = 1;
  int opens = 0;
  int closes = 0;
  std::vector<int> requests;

 private:
  uint32_t NextRandom() {
    m_random = m_random * 1664525u + 1013904223u;
    return m_random >> 8;
  }

  std::string m_bytes;
  ReadMode m_mode;
  uint32_t m_random;
  int m_position = 0;
};

// The index-th of the names made of blocks "Aa" and "BB" (bit b of index picks the block at b),
// blocks long: all names of one length share one NameHash, since "Aa" and "BB" hash alike.
inline std::u16string CollidingName(int index, int blocks) {
  std::u16string name;
  for (int b = 0; b < blocks; ++b) name += (index >> b) & 1 ? u"BB" : u"Aa";
  return name;
}

// Units as text for messages and expectations: printable ASCII as it is, anything else as
// \uXXXX.
inline std::string Show(const UCChar* units, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    UCChar u = units[i];
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out.push_back(static_cast<char>(u));
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
    }
  }
  return out;
}

inline std::string Show(const TEVUnicodeString& s) {
  return Show(s.ConvertToUCChar(), s.GetLengthInChar());
}

inline std::string Show(const std::u16string& s) {
  return Show(s.data(), static_cast<int>(s.size()));
}

// A tree as one line: name, then " @attr=value" per attribute, " 'value'" when there is a value
// and " (child child)" when there are children. "-" for an element without data. Iterative, so
// that deep trees need no deep stack.
inline std::string DumpTree(const TEVLightXmlElementItf& root) {
  if (&root.GetName() == &EmptyString && root.GetChildren() == nullptr &&
      root.GetAttributes() == nullptr && &root.GetValue() == &EmptyString) {
    return "-";
  }
  std::string out;
  struct Frame {
    const TEVLightXmlElementItf* element;
    void* position;
  };
  std::vector<Frame> frames;
  const TEVLightXmlElementItf* next = &root;
  for (;;) {
    if (next != nullptr) {
      out += Show(next->GetName());
      void* attribute = next->GetAttributes();
      while (attribute != nullptr) {
        const TEVUnicodeString& name = next->GetAttributeName(attribute);
        out += " @" + Show(name) + "=" + Show(next->GetAttributeValue(name));
      }
      if (next->GetValue().GetLengthInChar() > 0)
        out += " '" + Show(next->GetValue()) + "'";
      void* child = next->GetChildren();
      if (child != nullptr) {
        out += " (";
        frames.push_back({next, child});
      }
      next = nullptr;
      continue;
    }
    if (frames.empty())
      break;
    Frame& top = frames.back();
    if (top.position == nullptr) {
      out += ")";
      frames.pop_back();
      continue;
    }
    if (out.back() != '(')
      out += " ";
    next = &top.element->GetChild(top.position);
  }
  return out;
}

#endif  // TEVLIGHTXML_TESTS_PARSER_PARSERTESTSUPPORT_H
