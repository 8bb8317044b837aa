// Elements used from several threads at once in the ways that are allowed: NullElement, which
// every thread shares, through every operation; and one tree that several threads only read.
// Run under ThreadSanitizer (the tsan preset), a write that races with a read fails the run;
// elsewhere these tests check the results only.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TEVLightXmlElement.h"
#include "support/TestTrees.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace {

const int kRounds = 2000;
const int kAttributes = 40;

// Runs body(thread index) on two threads at once.
template <typename Body>
void OnTwoThreads(Body body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) threads.emplace_back(body, t);
  for (std::thread& thread : threads) thread.join();
}

TEST(ElementThreads, NullElementIsOnlyReadWhateverIsCalledOnIt) {
  OnTwoThreads([](int) {
    TEVLightXmlElement source;
    source.SetName("s");
    source.SetAttributeValue("a", "1");
    for (int round = 0; round < kRounds; ++round) {
      // The reference that the library hands out at the end of an iteration.
      void* position = nullptr;
      TEVLightXmlElementItf& null = source.GetChild(position);
      ASSERT_EQ(&NullElement, &null);
      null.Reset();
      EXPECT_EQ(&NullElement, &null.Assign(source));
      EXPECT_EQ(&NullElement, &(null = source));
      NullElement = source;
      EXPECT_EQ(0, null.AddChild(source));
      null.RemoveChild(source);
      EXPECT_EQ(0, null.SetName("n"));
      EXPECT_EQ(0, null.SetValue("v"));
      EXPECT_EQ(0, null.SetAttributeValue("a", "v"));
      null.RemoveAttribute("a");
      EXPECT_EQ(0, source.AddChild(NullElement));
      source.RemoveChild(NullElement);
      EXPECT_EQ(&NullElement, &source.Assign(NullElement));
      EXPECT_EQ(&EmptyString, &null.GetName());
      EXPECT_EQ(nullptr, null.GetChildren());
      EXPECT_EQ(nullptr, null.GetAttributes());
      TEVLightXmlElement copy(NullElement);
      copy.Reset();
    }
  });
  EXPECT_EQ(nullptr, NullElement.GetChildren());
  EXPECT_EQ(&EmptyString, &NullElement.GetName());
}

TEST(ElementThreads, ReadersOfOneTreeShareIt) {
  TEVLightXmlElement root;
  root.SetName("r");
  for (int i = 0; i < kAttributes; ++i) {
    root.SetAttributeValue(std::to_string(i).c_str(), "v");
    TEVLightXmlElement child;
    child.SetName("c");
    root.AddChild(child);
  }
  const TEVLightXmlElement& shared = root;
  OnTwoThreads([&shared](int t) {
    for (int round = 0; round < kRounds / 10; ++round) {
      int attributes = 0;
      // The threads walk the attributes at different paces, and one of them starts over.
      for (void* position = shared.GetAttributes(); position != nullptr; ++attributes) {
        const TEVUnicodeString& name = shared.GetAttributeName(position);
        EXPECT_EQ(std::to_string(attributes), name.ToUtf8());
        EXPECT_EQ("v", shared.GetAttributeValue(name).ToUtf8());
        if (t == 1 && attributes == kAttributes / 2 && round % 2 == 0) {
          void* again = shared.GetAttributes();
          EXPECT_EQ("0", shared.GetAttributeName(again).ToUtf8());
        }
      }
      EXPECT_EQ(kAttributes, attributes);
      int children = 0;
      for (void* position = shared.GetChildren(); position != nullptr; ++children) {
        EXPECT_EQ("c", shared.GetChild(position).GetName().ToUtf8());
      }
      EXPECT_EQ(kAttributes, children);
    }
  });
}

TEST(ElementThreads, ReadersShareTheIndexOfALongList) {
  // Names of one hash turn the index to the keyed hash, whose key the first reader may be the
  // one to draw; lookups of present and absent names only read the index.
  TEVLightXmlElement element;
  std::vector<TEVUnicodeString> names;
  for (int i = 0; i < 300; ++i) {
    std::u16string units = CollidingName(i, 10);
    names.emplace_back(units.data(), static_cast<int>(units.size()));
  }
  for (int i = 0; i < 200; ++i) element.SetAttributeValue(names[i], std::to_string(i).c_str());
  ASSERT_TRUE(TEVLightXmlRecords::AttributesKeyed(*TEVLightXmlRecords::Of(element)));
  const TEVLightXmlElement& shared = element;
  OnTwoThreads([&](int t) {
    for (int round = 0; round < kRounds / 100; ++round) {
      for (int i = t; i < 300; i += 2) {
        const std::string expected = i < 200 ? std::to_string(i) : "";
        EXPECT_EQ(expected, shared.GetAttributeValue(names[i]).ToUtf8());
      }
    }
  });
}

}  // namespace
