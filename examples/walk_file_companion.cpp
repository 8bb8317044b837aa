// Reads an XML file and prints every element with its attributes, one per line, indented by depth.
#include <stdio.h>

#include <string>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: walk_file_companion INPUT.xml\n");
    return 2;
  }
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1]);
  if (!loaded) {
    fprintf(stderr, "walk_file_companion: %s\n", loaded.Message().c_str());
    return 1;
  }
  printf("%s\n", loaded.Root().Name().c_str());
  // The walk keeps its own stack: no recursion, however deep the file.
  TEVLightXmlWalk(loaded.Root(), [](const TEVLightXmlNode& element, int depth) {
    std::string line(static_cast<size_t>(depth) * 2, ' ');
    line += element.Name();
    for (TEVLightXmlAttribute attribute : element.Attributes())
      line += " " + attribute.Name() + "=" + attribute.Value();
    if (!element.Text().empty() && element.ChildCount() == 0)
      line += ": " + element.Text();
    printf("%s\n", line.c_str());
  });
  return 0;
}
