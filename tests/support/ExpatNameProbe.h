#ifndef TEVLIGHTXML_TESTS_SUPPORT_EXPATNAMEPROBE_H
#define TEVLIGHTXML_TESTS_SUPPORT_EXPATNAMEPROBE_H

// Asks the installed expat which characters it takes in names: the oracle of the name table,
// shared by its generator (scripts/name-chars.cpp, which builds on its own with C++17) and its
// test. Header-only for that reason.

#include <expat.h>

#include <memory>
#include <string>

// One character of the Basic Multilingual Plane (no surrogate) in UTF-8.
inline std::string ExpatProbeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

class ExpatNameProbe {
 public:
  // Whether expat reads "<name/>" as one element called name: white space after a name would
  // make a well-formed document too, so the name it reports is compared.
  bool Takes(const std::string& name) {
    XML_ParserReset(m_parser.get(), "UTF-8");
    m_name = &name;
    m_seen = false;
    XML_SetUserData(m_parser.get(), this);
    XML_SetStartElementHandler(m_parser.get(),
                               [](void* data, const XML_Char* got, const XML_Char**) {
                                 auto* self = static_cast<ExpatNameProbe*>(data);
                                 self->m_seen = *self->m_name == got;
                               });
    const std::string document = "<" + name + "/>";
    return XML_Parse(m_parser.get(), document.data(), static_cast<int>(document.size()), 1) ==
               XML_STATUS_OK &&
           m_seen;
  }
  // c first in a name, and after a first 'a'.
  bool TakesFirst(char32_t c) { return Takes(ExpatProbeUtf8(c)); }
  bool TakesLater(char32_t c) {
    std::string name = "a";
    name += ExpatProbeUtf8(c);  // not "a" + ..., over which g++ 12 warns wrongly (-Wrestrict)
    return Takes(name);
  }

 private:
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> m_parser{XML_ParserCreate("UTF-8"),
                                                                   XML_ParserFree};
  const std::string* m_name = nullptr;
  bool m_seen = false;
};

#endif  // TEVLIGHTXML_TESTS_SUPPORT_EXPATNAMEPROBE_H
