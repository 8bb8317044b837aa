// Builds a small tree in memory and writes it, indented, to the file named on the command line.
#include <stdio.h>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: build_tree_companion OUTPUT.xml\n");
    return 2;
  }
  TEVLightXmlDocument document("order");
  TEVLightXmlNode order = document.Root();
  order.SetAttribute("id", 42);

  const char* items[][2] = {{"tea", "2"}, {"scones & jam", "4"}};
  for (const auto& item : items) {
    TEVLightXmlNode line = order.AppendChild("item");
    line.SetAttribute("quantity", item[1]);
    line.SetText(item[0]);
  }

  TEVLightXmlSaveOptions options;
  options.indent = true;
  // The library's own writer, as the interface underneath writes: the very same file. Left out,
  // the companion writes XML through the XML writer.
  options.forgiving = true;
  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(document, argv[1], options);
  if (!saved) {
    fprintf(stderr, "build_tree_companion: %s\n", saved.Message().c_str());
    return 1;
  }
  return 0;
}
