#ifndef TEVLIGHTXML_XML_CONVERTER_H
#define TEVLIGHTXML_XML_CONVERTER_H

// The system's character conversion behind one interface, so that the transcoder, the companion
// and the tool never ask which system they run on: iconv where there is one, the Windows code
// page calls elsewhere (CMake compiles one of TEVLightXmlConverterIconv.cpp and
// TEVLightXmlTranscodeWindows.cpp). Encodings are named as iconv names them.

#include <stddef.h>

#include <memory>
#include <string>

class TEVLightXmlConverter {
 public:
  TEVLightXmlConverter();
  ~TEVLightXmlConverter();
  TEVLightXmlConverter(const TEVLightXmlConverter&) = delete;
  TEVLightXmlConverter& operator=(const TEVLightXmlConverter&) = delete;

  // False when the system cannot convert from one of the encodings to the other.
  bool Open(const std::string& to, const std::string& from);
  void Close() noexcept;
  bool IsOpen() const noexcept;
  // Forgets the shift state and any character held back.
  void Reset() noexcept;
  // Appends what is still held: some encodings keep a character back to see whether a
  // combining mark follows (windows-1255, windows-1258 under iconv).
  void Flush(std::string* out);
  // Converts [*in, *in + *inLeft) to the end of out, as far as it goes: 0 when all of it was
  // converted, else EINVAL (a character cut at the end) or EILSEQ (bytes it cannot convert),
  // with *in at the first byte not converted.
  int Convert(const char** in, size_t* inLeft, std::string* out);

  // Who converts, for messages ("..., which iconv on this system does not know").
  static const char* SystemName() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

#endif  // TEVLIGHTXML_XML_CONVERTER_H
