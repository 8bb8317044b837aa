// Reads values with a fallback: the currency of each book's price, "USD" when it has none, and
// each book's note, "(none)" when it has none.
#include <cstdio>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argc > 1 ? argv[1] : "catalogue.xml");
  if (!loaded)
    return std::fprintf(stderr, "%s\n", loaded.Message().c_str()), 1;
  for (TEVLightXmlNode book : loaded.Root().Children("book")) {
    std::string currency = book.Child("price").Attribute("currency").value_or("USD");
    std::string note = book.Child("note") ? book.Child("note").Text() : "(none)";
    std::printf("%s: %s, %s\n", book.Attribute("id").value_or("?").c_str(), currency.c_str(),
                note.c_str());
  }
}
