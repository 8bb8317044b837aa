/*
 * Loads a catalogue, prints the title and price of the root's books, marks the root and saves over
 * the same file.
 */
#include <cstdio>

#include "TEVLightXmlCompanion.h"
int main() {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile("catalogue.xml");
  if (!loaded)  // "catalogue.xml:7:12: end tag </book> does not match the start tag <title> ..."
    return std::fprintf(stderr, "%s\n", loaded.Message().c_str()), 1;
  for (TEVLightXmlNode book : loaded.Root().Children("book"))
    std::printf("%s: %.2f\n", book.Child("title").Text().c_str(),
                book.Child("price").TextAs<double>().Value());
  // Has to come before the save, which writes the tree as it then stands.
  loaded.Root().SetAttribute("checked", true);
  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(loaded.Document(), "catalogue.xml");
  return saved ? 0 : (std::fprintf(stderr, "%s\n", saved.Message().c_str()), 1);
}
