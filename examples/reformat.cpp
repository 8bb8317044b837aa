// Reads an XML file, marks every direct child of the root as reviewed and writes the document
// back, indented, to a second file.
#include <stdio.h>
#include <string.h>

#include "TEVLightXml.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: reformat INPUT.xml OUTPUT.xml\n");
    return 2;
  }
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  TEVLightXmlInputFile in(TEVUnicodeString::FromUtf8(argv[1], strlen(argv[1])));
  if (!parser.Parse(in, root)) {
    fprintf(stderr, "reformat: %s cannot be read, is empty or ends inside a tag\n", argv[1]);
    return 1;
  }

  int changed = 0;
  for (void* position = root.GetChildren(); position != nullptr;) {
    // GetChild hands out the list's own handle: changes through it change the shared record.
    TEVLightXmlElementItf& child = root.GetChild(position);
    changed += child.SetAttributeValue("reviewed", "yes");
  }

  TEVLightXmlOutputFile out(TEVUnicodeString::FromUtf8(argv[2], strlen(argv[2])));
  TEVLightXmlOutputFormatter indented(out);
  if (!parser.GetXml(root, "<!-- reviewed -->", indented)) {
    fprintf(stderr, "reformat: cannot write %s\n", argv[2]);
    return 1;
  }
  printf("%d elements marked\n", changed);
  return 0;
}
