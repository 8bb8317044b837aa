// Lists the items that pass a filter: the titles of the books that cost less than 10.
#include <cstdio>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argc > 1 ? argv[1] : "catalogue.xml");
  if (!loaded)
    return std::fprintf(stderr, "%s\n", loaded.Message().c_str()), 1;
  for (TEVLightXmlNode book : loaded.Root().Children("book"))
    if (book.Child("price").TextAs<double>(1e9).Value() < 10)
      std::printf("%s\n", book.Child("title").Text().c_str());
}
