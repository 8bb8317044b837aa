// A user's program of the companion, built against an installed or embedded TEVLightXml as
// C++17: it loads a UTF-16 document (converted through iconv inside the companion's library),
// changes it with an element made by the core's classes, saves it to a string and prints the
// version as the plain consumer does.
#include <stdio.h>

#include <string>

#include "TEVLightXml.h"
#include "TEVLightXmlCompanion.h"

int main() {
  // "<a x="1"><b>t</b></a>" in UTF-16LE with its byte-order mark.
  const std::string ascii = "<a x=\"1\"><b>t</b></a>";
  std::string utf16 = "\xFF\xFE";
  for (char c : ascii) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadText(utf16);
  if (!loaded || loaded.Encoding() != "UTF-16LE" || loaded.Root().Child("b").Text() != "t") {
    fprintf(stderr, "companion consumer: load failed: %s\n", loaded.Message().c_str());
    return 1;
  }
  // An element of the core's own class joins the tree the companion's library read.
  TEVLightXmlElement c;
  c.SetName("c");
  if (!loaded.Root().AppendChild(TEVLightXmlNode::Of(c))) {
    fprintf(stderr, "companion consumer: the core's element was not taken\n");
    return 1;
  }
  TEVLightXmlSaveResult saved = TEVLightXmlSaveString(loaded.Document());
  if (!saved ||
      saved.Text() != "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a x=\"1\"><b>t</b><c/></a>\n") {
    fprintf(stderr, "companion consumer: saved '%s' (%s)\n", saved.Text().c_str(),
            saved.Message().c_str());
    return 1;
  }
  printf("TEVLightXml %s\n", TEVLIGHTXML_VERSION_STRING);
  return 0;
}
