// Queries with XPath: the titles of the books that cost more than 10, and how many books
// there are.
#include <cstdio>

#include "pugixml.hpp"

int main(int argc, char** argv) {
  pugi::xml_document doc;
  pugi::xml_parse_result result = doc.load_file(argc > 1 ? argv[1] : "catalogue.xml");
  if (!result)
    return std::fprintf(stderr, "%s\n", result.description()), 1;
  for (const pugi::xpath_node& title : doc.select_nodes("//book[price > 10]/title"))
    std::printf("%s\n", title.node().text().get());
  std::printf("%g books\n", pugi::xpath_query("count(//book)").evaluate_number(doc));
}
