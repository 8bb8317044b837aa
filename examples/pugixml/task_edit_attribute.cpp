// Edits an attribute and saves: book b2 becomes German.
#include <cstdio>

#include "pugixml.hpp"

int main(int argc, char** argv) {
  // The comma operator discards fprintf's count and makes 2 the exit code for wrong usage; a
  // failed load or save gives 1, and reaching main's end gives 0.
  if (argc != 3)
    return std::fprintf(stderr, "usage: task_edit_attribute IN OUT\n"), 2;
  pugi::xml_document doc;
  pugi::xml_parse_result result = doc.load_file(argv[1]);
  if (!result)
    return std::fprintf(stderr, "%s\n", result.description()), 1;
  doc.find_child_by_attribute("book", "id", "b2").attribute("lang").set_value("de");
  if (!doc.save_file(argv[2]))
    return std::fprintf(stderr, "cannot save %s\n", argv[2]), 1;
}
