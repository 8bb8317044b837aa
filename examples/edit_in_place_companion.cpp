// Changes a file in place: marks every book of the catalogue as checked and writes the file
// back (the companion writes a new file beside it and renames it over the old one).
#include <stdio.h>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: edit_in_place_companion CATALOGUE.xml\n");
    return 2;
  }
  // The library's forgiving parser and its own writer, as the interface underneath uses them:
  // the very same file. Left out, the companion reads and writes XML, which keeps the file's
  // comments and layout as they were.
  TEVLightXmlLoadOptions forgiving;
  forgiving.forgiving = true;
  TEVLightXmlSaveOptions sameWriter;
  sameWriter.forgiving = true;
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1], forgiving);
  if (!loaded) {
    fprintf(stderr, "edit_in_place_companion: %s\n", loaded.Message().c_str());
    return 1;
  }
  int checked = 0;
  for (TEVLightXmlNode book : loaded.Root().Children("book"))
    checked += book.SetAttribute("checked", "yes") ? 1 : 0;

  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(loaded.Document(), argv[1], sameWriter);
  if (!saved) {
    fprintf(stderr, "edit_in_place_companion: %s\n", saved.Message().c_str());
    return 1;
  }
  printf("%d books checked\n", checked);
  return 0;
}
