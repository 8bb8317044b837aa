// Changes a file in place: marks every book of the catalogue as checked and writes the file
// back. The new text goes to a file beside it first, which then takes the old one's place, so
// that a failure halfway never leaves half a catalogue behind.
#include <stdio.h>
#include <string.h>

#include <string>
#if defined(_WIN32)
#  include <windows.h>
#endif

#include "TEVLightXml.h"

// rename takes an existing file's place on POSIX systems; on Windows it refuses to, and
// MoveFileEx is the call that does.
static bool Replace(const std::string& from, const char* to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return rename(from.c_str(), to) == 0;
#endif
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: edit_in_place CATALOGUE.xml\n");
    return 2;
  }
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  TEVLightXmlInputFile in(TEVUnicodeString::FromUtf8(argv[1], strlen(argv[1])));
  if (!parser.Parse(in, root)) {
    fprintf(stderr, "edit_in_place: %s cannot be read, is empty or ends inside a tag\n", argv[1]);
    return 1;
  }

  const TEVUnicodeString book("book");
  int checked = 0;
  for (void* position = root.GetChildren(); position != nullptr;) {
    TEVLightXmlElementItf& child = root.GetChild(position);
    if (child.GetName() == book)
      checked += child.SetAttributeValue("checked", "yes");
  }

  const std::string temporary = std::string(argv[1]) + ".new";
  TEVLightXmlOutputFile out(TEVUnicodeString::FromUtf8(temporary.data(), temporary.size()));
  if (!parser.GetXml(root, out)) {
    out.Close();  // GetXml leaves the stream open when it fails
    remove(temporary.c_str());
    fprintf(stderr, "edit_in_place: cannot write %s\n", temporary.c_str());
    return 1;
  }
  if (!Replace(temporary, argv[1])) {
    remove(temporary.c_str());
    fprintf(stderr, "edit_in_place: cannot replace %s\n", argv[1]);
    return 1;
  }
  printf("%d books checked\n", checked);
  return 0;
}
