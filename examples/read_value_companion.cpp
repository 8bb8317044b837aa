// Reads one value from a file: the title of the first book of the catalogue.
#include <stdio.h>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: read_value_companion CATALOGUE.xml\n");
    return 2;
  }
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1]);
  if (!loaded) {
    fprintf(stderr, "read_value_companion: %s\n", loaded.Message().c_str());
    return 1;
  }
  TEVLightXmlNode title = loaded.Root().Child("book").Child("title");
  if (title.IsEmpty()) {
    fprintf(stderr, "read_value_companion: no book with a title in %s\n", argv[1]);
    return 1;
  }
  printf("%s\n", title.Text().c_str());
  return 0;
}
