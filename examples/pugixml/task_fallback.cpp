// Reads values with a fallback: the currency of each book's price, "USD" when it has none, and
// each book's note, "(none)" when it has none.
#include <cstdio>

#include "pugixml.hpp"

int main(int argc, char** argv) {
  pugi::xml_document doc;
  pugi::xml_parse_result result = doc.load_file(argc > 1 ? argv[1] : "catalogue.xml");
  if (!result)
    return std::fprintf(stderr, "%s\n", result.description()), 1;
  for (pugi::xml_node book : doc.document_element().children("book")) {
    const char* currency = book.child("price").attribute("currency").as_string("USD");
    pugi::xml_node note = book.child("note");
    const char* text = note ? note.text().get() : "(none)";
    std::printf("%s: %s, %s\n", book.attribute("id").as_string("?"), currency, text);
  }
}
