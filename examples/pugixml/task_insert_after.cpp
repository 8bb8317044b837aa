// Adds an element after another: a new book between b1 and b2, and saves.
#include <cstdio>

#include "pugixml.hpp"

int main(int argc, char** argv) {
  if (argc != 3)
    return std::fprintf(stderr, "usage: task_insert_after IN OUT\n"), 2;
  pugi::xml_document doc;
  pugi::xml_parse_result result = doc.load_file(argv[1]);
  if (!result)
    return std::fprintf(stderr, "%s\n", result.description()), 1;
  pugi::xml_node root = doc.document_element();
  pugi::xml_node book = root.insert_child_after("book", root.find_child_by_attribute("id", "b1"));
  book.append_attribute("id").set_value("b1a");
  book.append_child("title").text().set("Interlude");
  if (!doc.save_file(argv[2]))
    return std::fprintf(stderr, "cannot save %s\n", argv[2]), 1;
}
