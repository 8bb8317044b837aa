// Edits an attribute and saves: book b2 becomes German.
#include <cstdio>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 3)
    return std::fprintf(stderr, "usage: task_edit_attribute IN OUT\n"), 2;
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1]);
  if (!loaded)
    return std::fprintf(stderr, "%s\n", loaded.Message().c_str()), 1;
  // The change is made in the loaded tree and reaches OUT through the save below, so IN keeps its
  // text unless both arguments name the same file.
  loaded.Root().FindByAttribute("id", "b2").SetAttribute("lang", "de");
  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(loaded.Document(), argv[2]);
  return saved ? 0 : (std::fprintf(stderr, "%s\n", saved.Message().c_str()), 1);
}
