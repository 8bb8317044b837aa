// Changes a file in place: marks every book of the catalogue as checked and writes the file
// back (the companion writes a new file beside it and renames it over the old one).
#include <stdio.h>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: edit_in_place_companion CATALOGUE.xml\n");
    return 2;
  }
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1]);
  if (!loaded) {
    fprintf(stderr, "edit_in_place_companion: %s\n", loaded.Message().c_str());
    return 1;
  }
  int checked = 0;
  for (TEVLightXmlNode book : loaded.Root().Children("book"))
    checked += book.SetAttribute("checked", "yes") ? 1 : 0;

  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(loaded.Document(), argv[1]);
  if (!saved) {
    fprintf(stderr, "edit_in_place_companion: %s\n", saved.Message().c_str());
    return 1;
  }
  printf("%d books checked\n", checked);
  return 0;
}
