/*
 * Converts through one iconv descriptor kept across calls, where -1 marks it closed. Open must
 * have succeeded before Reset, Flush or Convert, since shift state lives in that descriptor.
 */
#include <errno.h>
#include <iconv.h>

#include "xml/TEVLightXmlConverter.h"

struct TEVLightXmlConverter::Impl {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
};

TEVLightXmlConverter::TEVLightXmlConverter() : m_impl(new Impl) {}
TEVLightXmlConverter::~TEVLightXmlConverter() { Close(); }

bool TEVLightXmlConverter::Open(const std::string& to, const std::string& from) {
  Close();
  m_impl->cd = iconv_open(to.c_str(), from.c_str());
  return IsOpen();
}

void TEVLightXmlConverter::Close() noexcept {
  if (IsOpen())
    iconv_close(m_impl->cd);
  m_impl->cd = reinterpret_cast<iconv_t>(-1);
}

bool TEVLightXmlConverter::IsOpen() const noexcept {
  return m_impl->cd != reinterpret_cast<iconv_t>(-1);
}

void TEVLightXmlConverter::Reset() noexcept {
  iconv(m_impl->cd, nullptr, nullptr, nullptr, nullptr);
}

void TEVLightXmlConverter::Flush(std::string* out) {
  char buffer[64];
  char* to = buffer;
  size_t toLeft = sizeof buffer;
  // With null input, iconv writes what it holds back and returns to its initial state.
  if (iconv(m_impl->cd, nullptr, nullptr, &to, &toLeft) != static_cast<size_t>(-1))
    out->append(buffer, static_cast<size_t>(to - buffer));
}

int TEVLightXmlConverter::Convert(const char** in, size_t* inLeft, std::string* out) {
  while (*inLeft > 0) {
    const size_t old = out->size();
    // 10 bytes left give 56 bytes of room; if that is too little, the loop adds more.
    out->resize(old + *inLeft * 4 + 16);
    char* to = &(*out)[old];
    size_t toLeft = out->size() - old;
    char* from = const_cast<char*>(*in);
    const size_t r = iconv(m_impl->cd, &from, inLeft, &to, &toLeft);
    // Saved before the resize below, which may change errno.
    const int error = errno;
    *in = from;
    out->resize(out->size() - toLeft);
    // E2BIG only means full output: from and inLeft have advanced, so the next round continues
    // there.
    if (r != static_cast<size_t>(-1) || error == E2BIG)
      continue;
    return error;
  }
  return 0;
}

const char* TEVLightXmlConverter::SystemName() noexcept { return "iconv on this system"; }
