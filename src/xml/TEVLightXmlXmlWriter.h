#ifndef TEVLIGHTXML_XML_XMLWRITER_H
#define TEVLIGHTXML_XML_XMLWRITER_H

#include <memory>
#include <string>

#include "TEVLightXmlStreams.h"
#include "TEVLightXmlWriter.h"

// Where the XML writer's bytes go: it always produces UTF-8, and a target in another encoding
// converts it on the way to the stream. The writer asks CanEncode before each character beyond
// ASCII and writes a character reference (or refuses) for one the target cannot hold.
class TEVLightXmlXmlTarget {
 public:
  virtual ~TEVLightXmlXmlTarget() = default;
  // The name the declaration gives.
  virtual const char* EncodingName() const = 0;
  // false for a character that the encoding has no bytes for. ASCII is never asked about.
  virtual bool CanEncode(char32_t c) = 0;
  // Takes the UTF-8, each Write holding whole sequences only; Close hands on what a converter
  // held back.
  virtual TEVLightXmlOutputStream& Stream() = 0;
};

// The target for the encoding named name (empty: UTF-8) over stream; null when none is
// available.
std::unique_ptr<TEVLightXmlXmlTarget> TEVLightXmlMakeXmlTarget(const std::string& name,
                                                               TEVLightXmlOutputStream& stream);

#endif  // TEVLIGHTXML_XML_XMLWRITER_H
