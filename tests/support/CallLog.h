/*
 * Records the traffic between a parse and its caller as lines of one shared text, which a test can
 * compare whole or by digest. The factory, its elements and the input stream each hold a reference
 * to the same CallLog, so their calls interleave in true order and the log must outlive them all.
 * Elements answer with just enough state to be questioned: a name, a value and whether a child was
 * added. The stream serves bytes from a string and logs what was asked and what it gave.
 */
#ifndef TEVLIGHTXML_TESTS_SUPPORT_CALLLOG_H
#define TEVLIGHTXML_TESTS_SUPPORT_CALLLOG_H

#include <stdint.h>
#include <string.h>

#include <string>

#include "TEVLightXmlElement.h"
#include "TEVLightXmlStreams.h"

// What a parse shows a caller: the factory's, the elements' and the stream's calls, in the order
// they come, as one text. Elements are numbered in the order the factory made them.
class CallLog {
 public:
  void Add(const std::string& line) {
    text += line;
    text += '\n';
  }
  static std::string Units(const TEVUnicodeString& s) {
    std::string out;
    const UCChar* units = s.ConvertToUCChar();
    for (int i = 0; i < s.GetLengthInChar(); ++i) {
      if (units[i] >= 0x20 && units[i] < 0x7F) {
        out += static_cast<char>(units[i]);
      } else {
        out += "\\u" + std::to_string(units[i]);
      }
    }
    return out;
  }
  // FNV-1a of the text, to pin a long log in a short line.
  uint64_t Digest() const {
    uint64_t hash = 0xcbf29ce484222325u;
    // Each step wraps modulo 2^64, as unsigned arithmetic does; unsigned char keeps bytes above
    // 0x7F from being sign-extended into the high bits of the hash.
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
    return hash;
  }
  std::string text;
};

// An element that keeps its name and value, and logs every call made on it.
class LoggedElement : public TEVLightXmlElementItf {
 public:
  LoggedElement(CallLog& log, int id) : m_log(log), m_id(id) {}
  ~LoggedElement() override { Log("delete"); }

  TEVLightXmlElementItf& Assign(const TEVLightXmlElementItf& source) override {
    const LoggedElement* other = dynamic_cast<const LoggedElement*>(&source);
    // Only the source's number is logged and nothing is copied; -1 stands for a source that is not
    // a LoggedElement.
    Log("Assign " + std::to_string(other != nullptr ? other->m_id : -1));
    return *this;
  }
  int AddChild(const TEVLightXmlElementItf& child) override {
    const LoggedElement* other = dynamic_cast<const LoggedElement*>(&child);
    Log("AddChild " + std::to_string(other != nullptr ? other->m_id : -1));
    // The child itself is not kept, only the fact that there is one, which GetChildren reports.
    m_children = true;
    return 1;
  }
  void RemoveChild(const TEVLightXmlElementItf&) override { Log("RemoveChild"); }
  void* GetChildren() const override {
    Log("GetChildren");
    // The element's own address serves as a non-null position; GetChild never reads it, but sets
    // it to null, so a walk over the children ends after one step.
    return m_children ? const_cast<LoggedElement*>(this) : nullptr;
  }
  TEVLightXmlElementItf& GetChild(void*& position) const override {
    Log("GetChild");
    position = nullptr;
    return NullElement;
  }
  const TEVUnicodeString& GetName() const override {
    Log("GetName");
    return m_name;
  }
  int SetName(const TEVUnicodeString& name) override {
    Log("SetName " + CallLog::Units(name));
    m_name = name;
    return 1;
  }
  void* GetAttributes() const override {
    Log("GetAttributes");
    return nullptr;
  }
  const TEVUnicodeString& GetAttributeName(void*& position) const override {
    Log("GetAttributeName");
    position = nullptr;
    return EmptyString;
  }
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name) const override {
    Log("GetAttributeValue " + CallLog::Units(name));
    return EmptyString;
  }
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name,
                                            const TEVUnicodeString& defaultValue) const override {
    Log("GetAttributeValue " + CallLog::Units(name) + " or default");
    // Hands back the caller's own argument by reference, so the result lives no longer than that
    // argument.
    return defaultValue;
  }
  int SetAttributeValue(const TEVUnicodeString& name, const TEVUnicodeString& value) override {
    Log("SetAttributeValue " + CallLog::Units(name) + "=" + CallLog::Units(value));
    return 1;
  }
  void RemoveAttribute(const TEVUnicodeString& name) override {
    Log("RemoveAttribute " + CallLog::Units(name));
  }
  const TEVUnicodeString& GetValue() const override {
    Log("GetValue");
    return m_value;
  }
  int SetValue(const TEVUnicodeString& value) override {
    Log("SetValue " + CallLog::Units(value));
    m_value = value;
    return 1;
  }
  void Reset() override {
    Log("Reset");
    m_name = EmptyString;
    m_value = EmptyString;
    m_children = false;
  }

 private:
  // Const so that the const getters can log too: m_log is a reference, and a const element may
  // still change what it refers to.
  void Log(const std::string& what) const { m_log.Add(std::to_string(m_id) + " " + what); }

  CallLog& m_log;
  int m_id;
  TEVUnicodeString m_name;
  TEVUnicodeString m_value;
  bool m_children = false;
};

class LoggedFactory : public TEVLightXmlElementFactory {
 public:
  explicit LoggedFactory(CallLog& log) : m_log(log) {}
  TEVLightXmlElementItf* CreateElement() const override {
    // Logged before the element exists, with the number it is about to get, so "CreateElement 0"
    // comes ahead of every line that starts with "0 ".
    m_log.Add("CreateElement " + std::to_string(m_made));
    return new LoggedElement(m_log, m_made++);
  }

 private:
  CallLog& m_log;
  mutable int m_made = 0;
};

// An input stream over bytes that logs each call with its request and answer; chunk > 0 caps
// what each Read delivers.
class LoggedStream : public TEVLightXmlInputStream {
 public:
  LoggedStream(CallLog& log, std::string bytes, int chunk = 0)
      : m_log(log), m_bytes(std::move(bytes)), m_chunk(chunk) {}
  int Open() override {
    m_log.Add("Open");
    m_position = 0;
    return 1;
  }
  // Serves the least of length, the bytes left and a positive chunk. With 10 bytes, chunk 4 and
  // requests of 8, the answers are 4, 4, 2 and then -1.
  int Read(unsigned char* buffer, int length) override {
    const int left = static_cast<int>(m_bytes.size() - m_position);
    int n = length < left ? length : left;
    if (m_chunk > 0 && n > m_chunk)
      n = m_chunk;
    // Both the end of the bytes and a request below 1 are answered with -1, never 0, and leave
    // buffer and position untouched.
    if (n < 1)
      n = -1;
    if (n > 0) {
      memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(n));
      m_position += static_cast<size_t>(n);
    }
    m_log.Add("Read " + std::to_string(length) + " " + std::to_string(n));
    return n;
  }
  int Close() override {
    m_log.Add("Close");
    return 1;
  }

 private:
  CallLog& m_log;
  std::string m_bytes;
  int m_chunk;
  size_t m_position = 0;
};

#endif  // TEVLIGHTXML_TESTS_SUPPORT_CALLLOG_H
