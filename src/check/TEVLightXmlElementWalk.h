#ifndef TEVLIGHTXML_CHECK_ELEMENTWALK_H
#define TEVLIGHTXML_CHECK_ELEMENTWALK_H

// The visit of every element of a tree through the element interface, for the checker's counts
// and the tool's. Header-only: the tool has no link to the checker's internals.

#include <stddef.h>

#include <vector>

#include "TEVLightXmlElement.h"

namespace TEVLightXmlInternal {

// Visits every element once, depth first, without recursion: documents may nest deeper than
// the stack allows. visit(element, depth) for each, the root at depth 0.
template <typename Visit>
void TEVLightXmlForEachElement(const TEVLightXmlElementItf& root, Visit visit) {
  struct Walk {
    const TEVLightXmlElementItf* element;
    void* position;
  };
  std::vector<Walk> stack;
  visit(root, size_t{0});
  stack.push_back(Walk{&root, root.GetChildren()});
  while (!stack.empty()) {
    Walk& top = stack.back();
    if (top.position == nullptr) {
      stack.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = top.element->GetChild(top.position);
    visit(child, stack.size());
    stack.push_back(Walk{&child, child.GetChildren()});
  }
}

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_CHECK_ELEMENTWALK_H
