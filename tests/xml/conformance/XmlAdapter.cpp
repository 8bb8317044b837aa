/*
 * Translates between the harness's XmlReading and XmlWriting and the option and result types of
 * the XML reader and writer.
 */
#include "xml/conformance/XmlAdapter.h"

#include "TEVLightXmlReader.h"
#include "TEVLightXmlWriter.h"

bool HaveXmlReader() { return true; }

bool HaveXmlWriter() { return true; }

XmlReading ReadWithXmlReader(std::string_view bytes, bool fullShape) {
  TEVLightXmlReadOptions options;
  options.shape = fullShape ? TEVLightXmlShape::kFull : TEVLightXmlShape::kElements;
  options.positions = false;
  // One reader serves all calls, so they share whatever state it keeps.
  static TEVLightXmlReader reader;
  XmlReading reading;
  TEVLightXmlReadResult result = reader.Read(bytes.data(), bytes.size(), reading.root, options);
  reading.accepted = static_cast<bool>(result);
  reading.message = result.message;
  reading.line = result.errorPosition.line;
  reading.column = result.errorPosition.column;
  reading.info = result.info;
  // Listed losses plus those past the cap: 3 listed and 2 beyond give 5.
  reading.losses = static_cast<long long>(result.losses.size()) + result.lossesPastCap;
  return reading;
}

XmlWriting WriteWithXmlWriter(const XmlReading& reading) {
  XmlWriting writing;
  // The output goes straight into writing.bytes; check written before using it.
  TEVLightXmlWriteResult result =
      TEVLightXmlWriteXmlString(reading.root, reading.info, writing.bytes);
  writing.written = static_cast<bool>(result);
  writing.message = result.message;
  return writing;
}
