#include <expat.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "xml/TEVLightXmlNameChars.h"

namespace {

std::string Utf8(char32_t c) {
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

// Whether expat reads "<name/>" as an element of that name; the reported name is compared, as
// "<a />" is well-formed too.
class ExpatNames {
 public:
  bool Takes(const std::string& name) {
    XML_ParserReset(m_parser.get(), "UTF-8");
    m_name = &name;
    m_seen = false;
    XML_SetUserData(m_parser.get(), this);
    XML_SetStartElementHandler(m_parser.get(),
                               [](void* data, const XML_Char* got, const XML_Char**) {
                                 auto* self = static_cast<ExpatNames*>(data);
                                 self->m_seen = *self->m_name == got;
                               });
    const std::string document = "<" + name + "/>";
    return XML_Parse(m_parser.get(), document.data(), static_cast<int>(document.size()), 1) ==
               XML_STATUS_OK &&
           m_seen;
  }

 private:
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> m_parser{XML_ParserCreate("UTF-8"),
                                                                   XML_ParserFree};
  const std::string* m_name = nullptr;
  bool m_seen = false;
};

}  // namespace

TEST(NameChars, AgreeWithExpatOnEveryCharacterOfTheBasicPlane) {
  ExpatNames expat;
  int mismatches = 0;
  for (char32_t c = 0; c <= 0xFFFF && mismatches < 20; ++c) {
    // Surrogates have no UTF-8; no reader takes them anywhere.
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    const bool start = !surrogate && c != 0 && expat.Takes(Utf8(c));
    std::string after = "a";
    after += Utf8(c);  // not "a" + Utf8(c), over which g++ 12 warns wrongly (-Wrestrict)
    const bool later = !surrogate && c != 0 && expat.Takes(after);
    if (start != TEVLightXmlIsNameStartChar(c) || later != TEVLightXmlIsNameChar(c)) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": expat takes it first "
                    << start << ", later " << later;
    }
  }
}

TEST(NameChars, NothingAboveTheBasicPlane) {
  for (char32_t c : {0x10000u, 0x10400u, 0x20000u, 0xEFFFFu, 0x10FFFFu, 0x110000u}) {
    EXPECT_FALSE(TEVLightXmlIsNameStartChar(c)) << static_cast<unsigned>(c);
    EXPECT_FALSE(TEVLightXmlIsNameChar(c)) << static_cast<unsigned>(c);
  }
}
