// Parse, write (plain and indented), parse again: the trees must agree except where the
// formatter's white space becomes the text of elements that had children and no text, and
// writing the second tree must give the very bytes of the first write.
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TEVLightXmlParser parser;
  TEVLightXmlElement first;
  TEVLightXmlInputStreamBuffer input(data, static_cast<int>(size));
  if (!parser.Parse(input, first)) return 0;

  FuzzStringOutput plain;
  int written = parser.GetXml(first, plain);
  if (written != (AllNamed(first) ? 1 : 0)) __builtin_trap();
  if (!written) return 0;

  TEVLightXmlElement second;
  TEVLightXmlInputStreamBuffer again(reinterpret_cast<const unsigned char*>(plain.bytes.data()),
                                     static_cast<int>(plain.bytes.size()));
  if (!parser.Parse(again, second)) __builtin_trap();
  if (!SameTree(first, second, false)) __builtin_trap();
  FuzzStringOutput rewritten;
  if (!parser.GetXml(second, rewritten) || rewritten.bytes != plain.bytes) __builtin_trap();

  FuzzStringOutput sink;
  TEVLightXmlOutputFormatter indented(sink);
  if (!parser.GetXml(first, indented)) __builtin_trap();
  TEVLightXmlElement third;
  TEVLightXmlInputStreamBuffer formatted(reinterpret_cast<const unsigned char*>(sink.bytes.data()),
                                         static_cast<int>(sink.bytes.size()));
  if (!parser.Parse(formatted, third)) __builtin_trap();
  if (!SameTree(first, third, true)) __builtin_trap();
  return 0;
}
