// Copies a subtree to another document: book b2 onto a new shelf, saved on its own.
#include <cstdio>

#include "pugixml.hpp"

int main(int argc, char** argv) {
  if (argc != 3)
    return std::fprintf(stderr, "usage: task_copy_subtree IN OUT\n"), 2;
  pugi::xml_document doc;
  pugi::xml_parse_result result = doc.load_file(argv[1]);
  if (!result)
    return std::fprintf(stderr, "%s\n", result.description()), 1;
  pugi::xml_document shelf;
  shelf.append_child("shelf").append_copy(doc.find_child_by_attribute("book", "id", "b2"));
  if (!shelf.save_file(argv[2]))
    return std::fprintf(stderr, "cannot save %s\n", argv[2]), 1;
}
