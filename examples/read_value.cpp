// Reads one value from a file: the title of the first book of the catalogue.
#include <stdio.h>
#include <string.h>

#include "TEVLightXml.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: read_value CATALOGUE.xml\n");
    return 2;
  }
  TEVLightXmlInputFile file(TEVUnicodeString::FromUtf8(argv[1], strlen(argv[1])));
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  if (!parser.Parse(file, root)) {
    fprintf(stderr, "read_value: %s cannot be read, is empty or ends inside a tag\n", argv[1]);
    return 1;
  }
  const TEVUnicodeString book("book");
  const TEVUnicodeString title("title");
  // The header has no step because GetChild moves position on to the next child, so it must run
  // before the continue below.
  for (void* position = root.GetChildren(); position != nullptr;) {
    const TEVLightXmlElementItf& child = root.GetChild(position);
    if (child.GetName() != book)
      continue;
    // A book without a title doesn't end the search: the outer loop goes on, so the title printed
    // may come from a later book.
    for (void* inner = child.GetChildren(); inner != nullptr;) {
      const TEVLightXmlElementItf& field = child.GetChild(inner);
      if (field.GetName() == title) {
        printf("%s\n", field.GetValue().ToUtf8().c_str());
        return 0;
      }
    }
  }
  // Reached also when the root has no children; the exit status matches a failed parse, and only
  // the message differs.
  fprintf(stderr, "read_value: no book with a title in %s\n", argv[1]);
  return 1;
}
