// A user's program, built against an installed or embedded TEVLightXml as C++11: it reads a
// document from memory, writes it back and prints the version its headers carry.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TEVLightXml.h"

#if TEVLIGHTXML_VERSION != TEVLIGHTXML_VERSION_MAJOR * 1000000 + \
                               TEVLIGHTXML_VERSION_MINOR * 1000 + TEVLIGHTXML_VERSION_PATCH
#  error "TEVLIGHTXML_VERSION does not follow its parts"
#endif

int main() {
  static const char kDocument[] =
      "<?xml version=\"1.0\" encoding=\"utf-8\" ?><a x=\"1\"><b>t &amp; u</b><c/></a>";
  TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(kDocument),
                                     static_cast<int>(strlen(kDocument)));
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  if (!parser.Parse(input, root)) {
    fprintf(stderr, "consumer: Parse failed\n");
    return 1;
  }
  TEVLightXmlOutputStreamBuffer output;
  unsigned char* bytes = nullptr;
  int length = 0;
  if (!parser.GetXml(root, output) || !output.GetBuffer(bytes, length)) {
    fprintf(stderr, "consumer: GetXml failed\n");
    return 1;
  }
  const bool same =
      length == static_cast<int>(strlen(kDocument)) && memcmp(bytes, kDocument, length) == 0;
  free(bytes);
  if (!same) {
    fprintf(stderr, "consumer: the document did not come back unchanged\n");
    return 1;
  }
  printf("TEVLightXml %s\n", TEVLIGHTXML_VERSION_STRING);
  return 0;
}
