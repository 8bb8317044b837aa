// Lists the items that pass a filter: the titles of the books that cost less than 10.
#include <cstdio>

#include "pugixml.hpp"

int main(int argc, char** argv) {
  pugi::xml_document doc;
  pugi::xml_parse_result result = doc.load_file(argc > 1 ? argv[1] : "catalogue.xml");
  if (!result)
    return std::fprintf(stderr, "%s\n", result.description()), 1;
  for (pugi::xml_node book : doc.document_element().children("book"))
    if (book.child("price").text().as_double(1e9) < 10)
      std::printf("%s\n", book.child("title").text().get());
}
