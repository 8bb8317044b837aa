// Reads an XML file and prints every element with its attributes, one per line, indented by depth.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "TEVLightXml.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: walk_file INPUT.xml\n");
    return 2;
  }
  TEVLightXmlInputFile file(TEVUnicodeString::FromUtf8(argv[1], strlen(argv[1])));
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  if (!parser.Parse(file, root)) {
    fprintf(stderr, "walk_file: %s cannot be read, is empty or ends inside a tag\n", argv[1]);
    return 1;
  }

  // An explicit stack of (element, next child position): no recursion, however deep the file.
  std::vector<std::pair<const TEVLightXmlElementItf*, void*>> stack;
  stack.emplace_back(&root, root.GetChildren());
  printf("%s\n", root.GetName().ToUtf8().c_str());
  while (!stack.empty()) {
    void*& position = stack.back().second;
    if (position == nullptr) {
      stack.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = stack.back().first->GetChild(position);
    std::string line(stack.size() * 2, ' ');
    line += child.GetName().ToUtf8();
    for (void* a = child.GetAttributes(); a != nullptr;) {
      const TEVUnicodeString& name = child.GetAttributeName(a);
      line += " " + name.ToUtf8() + "=" + child.GetAttributeValue(name).ToUtf8();
    }
    if (child.GetValue().GetLengthInChar() > 0 && child.GetChildren() == nullptr) {
      line += ": " + child.GetValue().ToUtf8();
    }
    printf("%s\n", line.c_str());
    stack.emplace_back(&child, child.GetChildren());
  }
  return 0;
}
