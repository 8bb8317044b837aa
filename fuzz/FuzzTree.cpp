// A byte-coded sequence of element operations on a few handles. Nothing may crash or leak.
// Child positions are kept only while no operation could have freed their entries (using a
// removed entry's position is a caller error); positions of other live records are fair game.
#include "FuzzCommon.h"

namespace {

const int kHandles = 4;
const int kPositions = 3;

const TEVUnicodeString& Text(uint8_t code) {
  static const TEVUnicodeString kTexts[] = {"", "a", "b", "name-long-enough", u"\u00E9t\u00E9",
                                            "a", "x_x0041_", "\"'<&>"};
  return kTexts[code % 8];
}

// True when target's record is reachable from child (or is child's): adding would make a cycle,
// which reference counting can never free.
bool WouldCycle(const TEVLightXmlElementItf& target, const TEVLightXmlElementItf& child) {
  std::vector<const TEVLightXmlElementItf*> work{&child};
  size_t visited = 0;
  while (!work.empty()) {
    const TEVLightXmlElementItf* e = work.back();
    work.pop_back();
    if (++visited > 4096) return true;  // bounded: treat huge shared trees as risky
    // Two handles share a record exactly when a change through one shows through the other;
    // compare the stored name objects, which live in the record.
    if (&e->GetName() == &target.GetName() && &target.GetName() != &EmptyString) return true;
    for (void* pos = e->GetChildren(); pos != nullptr;) work.push_back(&e->GetChild(pos));
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TEVLightXmlElement handles[kHandles];
  void* children[kPositions] = {};
  void* attributes[kPositions] = {};
  size_t i = 0;
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    uint8_t op = next();
    TEVLightXmlElement& h = handles[next() % kHandles];
    TEVLightXmlElement& other = handles[next() % kHandles];
    bool freesEntries = false;
    switch (op % 16) {
      case 0: h.SetName(Text(next())); break;
      case 1: h.SetValue(Text(next())); break;
      case 2: h.SetAttributeValue(Text(next()), Text(next())); break;
      case 3: h.RemoveAttribute(Text(next())); break;
      case 4:
        if (!WouldCycle(h, other)) h.AddChild(other);
        break;
      case 5: h.RemoveChild(other); freesEntries = true; break;
      case 6: h.Assign(other); freesEntries = true; break;
      case 7: h.Reset(); freesEntries = true; break;
      case 8: h = NullElement; freesEntries = true; break;
      case 9: h = other; freesEntries = true; break;
      case 10: children[next() % kPositions] = h.GetChildren(); break;
      case 11: {
        void*& pos = children[next() % kPositions];
        TEVLightXmlElementItf& child = h.GetChild(pos);
        if (&child != &NullElement && (next() & 1)) {
          other = static_cast<TEVLightXmlElement&>(child);
          freesEntries = true;
        }
        break;
      }
      case 12: attributes[next() % kPositions] = h.GetAttributes(); break;
      case 13: h.GetAttributeName(attributes[next() % kPositions]); break;
      case 14: h.AddChild(NullElement); h.RemoveChild(TEVLightXmlElement()); break;
      case 15: {
        TEVLightXmlElement copy(h);
        copy.SetValue(Text(next()));
        NullElement.Assign(copy);
        if (NullElement.GetChildren() != nullptr || NullElement.GetName() != EmptyString) {
          __builtin_trap();
        }
        break;
      }
    }
    if (freesEntries) {
      for (void*& pos : children) pos = nullptr;
    }
  }
  return 0;
}
