// Reads an XML file and prints every element with its attributes, one per line, indented by depth.
#include <stdio.h>

#include <deque>
#include <string>

#include "TEVLightXmlCompanion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: walk_file_companion INPUT.xml\n");
    return 2;
  }
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(argv[1]);
  if (!loaded) {
    fprintf(stderr, "walk_file_companion: %s\n", loaded.Message().c_str());
    return 1;
  }

  // An explicit stack of child ranges: no recursion, however deep the file. A deque keeps each
  // range in place while its iterator runs.
  struct Level {
    explicit Level(const TEVLightXmlNode& node)
        : children(node.Children()), next(children.begin()) {}
    TEVLightXmlChildRange children;
    TEVLightXmlChildRange::Iterator next;
  };
  std::deque<Level> stack;
  stack.emplace_back(loaded.Root());
  printf("%s\n", loaded.Root().Name().c_str());
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.children.end()) {
      stack.pop_back();
      continue;
    }
    // The loop lends the child; the level made from it below holds its own handle. A deque's
    // references survive emplace_back, so level stays valid.
    const TEVLightXmlNode& child = *level.next;
    std::string line(stack.size() * 2, ' ');
    line += child.Name();
    for (TEVLightXmlAttribute attribute : child.Attributes())
      line += " " + attribute.Name() + "=" + attribute.Value();
    if (!child.Text().empty() && child.ChildCount() == 0)
      line += ": " + child.Text();
    printf("%s\n", line.c_str());
    stack.emplace_back(child);
    ++level.next;
  }
  return 0;
}
