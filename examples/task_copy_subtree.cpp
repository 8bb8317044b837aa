// Copies a subtree to another document: book b2 onto a new shelf, saved on its own.
#include <cstdio>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 3)
    return std::fprintf(stderr, "usage: task_copy_subtree IN OUT\n"), 2;
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1]);
  if (!loaded)
    return std::fprintf(stderr, "%s\n", loaded.Message().c_str()), 1;
  TEVLightXmlDocument shelf("shelf");
  shelf.Root().AppendChild(loaded.Root().FindByAttribute("id", "b2").Copy());
  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(shelf, argv[2]);
  return saved ? 0 : (std::fprintf(stderr, "%s\n", saved.Message().c_str()), 1);
}
