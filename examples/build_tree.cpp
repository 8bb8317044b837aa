// Builds a small tree in memory and writes it, indented, to the file named on the command line.
#include <stdio.h>
#include <string.h>

#include "TEVLightXml.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: build_tree OUTPUT.xml\n");
    return 2;
  }
  TEVLightXmlElement order;
  order.SetName("order");
  order.SetAttributeValue("id", "42");

  const char* items[][2] = {{"tea", "2"}, {"scones & jam", "4"}};
  for (const auto& item : items) {
    TEVLightXmlElement line;
    line.SetName("item");
    line.SetAttributeValue("quantity", item[1]);
    line.SetValue(item[0]);
    order.AddChild(line);  // the child list shares line's record; nothing is copied
  }

  TEVLightXmlOutputFile file(TEVUnicodeString::FromUtf8(argv[1], strlen(argv[1])));
  TEVLightXmlOutputFormatter indented(file);
  TEVLightXmlParser parser;
  if (!parser.GetXml(order, indented)) {
    fprintf(stderr, "build_tree: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
