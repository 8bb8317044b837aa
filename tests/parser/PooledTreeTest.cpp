// A parsed tree's records, entries and strings are carved out of shared blocks that go when
// their last object does. These tests hold trees and strings past the parse, free them on other
// threads and edit them heavily; the sanitizer builds tell whether a block went too early, too
// late or never.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "TEVLightXml.h"

namespace {

bool Parse(const std::string& text, TEVLightXmlElement& root) {
  TEVLightXmlParser parser;
  TEVLightXmlInputStreamBuffer stream(reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  return parser.Parse(stream, root) == 1;
}

std::string Write(const TEVLightXmlElementItf& root) {
  TEVLightXmlParser parser;
  TEVLightXmlOutputStreamBuffer stream;
  if (parser.GetXml(root, stream) != 1)
    return "(failed)";
  unsigned char* block = nullptr;
  int length = 0;
  if (stream.GetBuffer(block, length) != 1)
    return "(empty)";
  std::string text(reinterpret_cast<char*>(block), static_cast<size_t>(length));
  free(block);
  return text.substr(39);  // without the declaration
}

// Enough elements, attributes and long strings for many blocks of each size.
std::string BigDocument(int children) {
  std::string text = "<catalogue>";
  for (int i = 0; i < children; ++i) {
    std::string n = std::to_string(i);
    text += "<entry-with-a-long-name id=\"identifier-" + n + "\" kind=\"k" + n +
            "\"><comment>the comment of entry number " + n + "</comment><glob pattern=\"*." + n +
            "\"/></entry-with-a-long-name>";
  }
  return text + "</catalogue>";
}

TEST(PooledTree, StringsTakenFromATreeOutliveItAndChangeOnTheirOwn) {
  TEVLightXmlElement root;
  ASSERT_TRUE(
      Parse("<element-name attribute-name=\"a long attribute value\">a long text "
            "value</element-name>",
            root));
  TEVUnicodeString name = root.GetName();
  TEVUnicodeString value;
  value = root.GetValue();
  TEVUnicodeString attribute(root.GetAttributeValue("attribute-name"));
  TEVUnicodeString edited = value;
  edited.Insert(0, TEVUnicodeString("edited: "));
  edited.Remove(edited.GetLengthInChar() - 5, 5);
  root.Reset();  // the tree goes; the strings keep what they share

  EXPECT_EQ("element-name", name.ToUtf8());
  EXPECT_EQ("a long text value", value.ToUtf8());
  EXPECT_EQ("a long attribute value", attribute.ToUtf8());
  EXPECT_EQ("edited: a long text ", edited.ToUtf8());
  value.Insert(value.GetLengthInChar(), TEVUnicodeString(", grown"));
  EXPECT_EQ("a long text value, grown", value.ToUtf8());
  EXPECT_EQ("a long attribute value", attribute.ToUtf8());

  TEVLightXmlElement built;
  built.SetName(name);
  built.SetValue(value);
  built.SetAttributeValue(attribute, name);
  EXPECT_EQ(
      "<element-name a_x0020_long_x0020_attribute_x0020_value=\"element-name\">a long text "
      "value, grown</element-name>",
      Write(built));
}

TEST(PooledTree, ParsedOnOneThreadUsedAndFreedOnAnother) {
  const std::string text = BigDocument(400);
  TEVLightXmlElement root;
  std::thread parser([&] { ASSERT_TRUE(Parse(text, root)); });
  parser.join();
  std::string written;
  std::thread user([&] {
    written = Write(root);
    root.Reset();
  });
  user.join();
  EXPECT_EQ(text, written);
}

// Subtrees of one document share blocks; releasing them at once on two threads must neither
// free a block twice nor keep one.
TEST(PooledTree, SubtreesOfOneDocumentFreedAtOnceOnTwoThreads) {
  for (int round = 0; round < 20; ++round) {
    TEVLightXmlElement root;
    ASSERT_TRUE(Parse("<two>" + BigDocument(150) + BigDocument(150) + "</two>", root));
    void* position = root.GetChildren();
    TEVLightXmlElement first;
    first = static_cast<TEVLightXmlElement&>(root.GetChild(position));
    TEVLightXmlElement second;
    second = static_cast<TEVLightXmlElement&>(root.GetChild(position));
    TEVUnicodeString kept = first.GetName();
    root.Reset();
    std::thread a([&] { first.Reset(); });
    std::thread b([&] { second.Reset(); });
    a.join();
    b.join();
    EXPECT_EQ("catalogue", kept.ToUtf8());
  }
}

// A long-lived parsed tree edited over and over: children and attributes removed and added
// again, parsed ones replaced by built ones and by others parsed later. The result is what the
// edits say, whatever block each object came from.
TEST(PooledTree, HeavyEditingKeepsResults) {
  TEVLightXmlElement root;
  ASSERT_TRUE(Parse(BigDocument(50), root));
  for (int i = 0; i < 20000; ++i) {
    void* position = root.GetChildren();
    TEVLightXmlElement first;
    first = static_cast<TEVLightXmlElement&>(root.GetChild(position));
    root.RemoveChild(first);
    if (i % 3 == 0) {
      TEVLightXmlElement parsed;
      ASSERT_TRUE(Parse("<p n=\"" + std::to_string(i) + "\">parsed later</p>", parsed));
      root.AddChild(parsed);
    } else if (i % 3 == 1) {
      root.AddChild(first);
    } else {
      TEVLightXmlElement built;
      built.SetName("b");
      built.SetAttributeValue("n", TEVUnicodeString(std::to_string(i).c_str()));
      root.AddChild(built);
    }
    root.RemoveAttribute("edited");
    root.SetAttributeValue("edited", TEVUnicodeString(std::to_string(i).c_str()));
  }
  std::string written = Write(root);
  EXPECT_EQ(0u, written.find("<catalogue edited=\"19999\">")) << written.substr(0, 80);
  TEVLightXmlElement again;
  ASSERT_TRUE(Parse(written, again));
  EXPECT_EQ(written, Write(again));
  int children = 0;
  for (void* position = again.GetChildren(); position != nullptr; ++children) {
    again.GetChild(position);
  }
  EXPECT_EQ(50, children);
}

}  // namespace
