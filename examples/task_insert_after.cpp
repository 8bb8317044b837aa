// Adds an element after another: a new book between b1 and b2, and saves.
#include <cstdio>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 3)
    return std::fprintf(stderr, "usage: task_insert_after IN OUT\n"), 2;
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1]);
  if (!loaded)
    return std::fprintf(stderr, "%s\n", loaded.Message().c_str()), 1;
  TEVLightXmlNode root = loaded.Root();
  TEVLightXmlNode book = root.InsertChildAfter("book", root.FindByAttribute("id", "b1"));
  book.SetAttribute("id", "b1a");
  book.AppendChild("title").SetText("Interlude");
  TEVLightXmlSaveResult saved = TEVLightXmlSaveFile(loaded.Document(), argv[2]);
  return saved ? 0 : (std::fprintf(stderr, "%s\n", saved.Message().c_str()), 1);
}
