// Trees built inside the companion's library, by its own copies of the core's record, pool and
// string code, and handled and freed by the core: the two copies must agree on every block.
// The sanitizer build runs these too.
#include <stdlib.h>

#include <string>

#include "TEVLightXml.h"
#include "TEVLightXmlReader.h"
#include "TEVLightXmlWriter.h"
#include "gtest/gtest.h"
#include "support/TestTrees.h"

namespace {

std::string Long(char c) { return std::string(40, c); }

// Names and values longer than a string's own room, so that they are carved out of the read's
// pools; attributes and children enough for the records to take several pool blocks.
std::string Document() {
  std::string xml = "<root a=\"" + Long('v') + "\">";
  for (int i = 0; i < 300; ++i)
    xml += "<item" + Long('n') + " id=\"" + std::to_string(i) + "\" note=\"" + Long('w') + "\">" +
           Long('t') + "</item" + Long('n') + ">";
  return xml + "</root>";
}

TEST(CompanionCrossLibrary, TreeReadByTheCompanionIsTheCoresToChangeAndFree) {
  const std::string xml = Document();
  TEVLightXmlElement parsed;
  {
    TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(xml.data()),
                                       static_cast<int>(xml.size()));
    TEVLightXmlParser parser;
    ASSERT_EQ(1, parser.Parse(input, parsed));
  }
  TEVLightXmlElement root;
  {
    TEVLightXmlReader reader;
    TEVLightXmlReadOptions options;
    options.shape = TEVLightXmlShape::kElements;
    TEVLightXmlReadResult read = reader.Read(xml.data(), xml.size(), root, options);
    ASSERT_TRUE(read) << read.message;
  }
  // The forgiving parse, entirely the core's, is the oracle for this document.
  EXPECT_EQ(DumpTree(parsed), DumpTree(root));

  // The core's own operations on the companion's records, and on the oracle's alike:
  // replacing carved strings, moving a child under a new core element, writing through the
  // direct paths.
  const auto change = [](TEVLightXmlElement& tree) {
    void* position = tree.GetChildren();
    TEVLightXmlElementItf& first = tree.GetChild(position);
    EXPECT_EQ(1, first.SetAttributeValue("note", "short"));
    EXPECT_EQ(1, first.SetValue(Long('x').c_str()));
    TEVLightXmlElement second(static_cast<TEVLightXmlElement&>(tree.GetChild(position)));
    tree.RemoveChild(second);
    TEVLightXmlElement added;
    added.SetName("added");
    EXPECT_EQ(1, tree.AddChild(added));
    EXPECT_EQ(1, added.AddChild(second));
  };
  change(root);
  change(parsed);
  EXPECT_EQ(DumpTree(parsed), DumpTree(root));
  TEVLightXmlParser parser;
  TEVLightXmlOutputStreamBuffer fromRead, fromParse;
  ASSERT_EQ(1, parser.GetXml(root, fromRead));
  ASSERT_EQ(1, parser.GetXml(parsed, fromParse));
  unsigned char* a = nullptr;
  unsigned char* b = nullptr;
  int aLength = 0, bLength = 0;
  ASSERT_TRUE(fromRead.GetBuffer(a, aLength) && fromParse.GetBuffer(b, bLength));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), static_cast<size_t>(bLength)),
            std::string(reinterpret_cast<char*>(a), static_cast<size_t>(aLength)));
  free(a);
  free(b);
  // root is released here by the core, the companion's pool blocks with it.
}

// The full shape through the library's reader and writer, with the core's hands on the tree
// between them: what was read, as written by the caller's own elements and freed by the core.
TEST(CompanionCrossLibrary, FullShapeReadAndWrittenByTheCompanionAroundTheCore) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before -->\n<a x=\"" +
                          Long('v') + "\">t<b/>" + Long('u') + "<!--" + Long('c') + "--><?pi " +
                          Long('d') + "?></a>";
  TEVLightXmlElement root;
  TEVLightXmlReadResult read;
  {
    TEVLightXmlReader reader;
    read = reader.Read(xml.data(), xml.size(), root);
    ASSERT_TRUE(read) << read.message;
  }
  TEVLightXmlElement c;
  c.SetName("c");
  ASSERT_EQ(1, root.AddChild(c));
  std::string out;
  TEVLightXmlWriteResult written = TEVLightXmlWriteXmlString(root, read.info, out);
  ASSERT_TRUE(written) << written.message;
  EXPECT_EQ(xml.substr(0, xml.size() - 4) + "<c/></a>\n", out);
}

// Attribute names that share one ordinary hash turn an attribute index over to the keyed hash,
// whose key each copy of the hash draws for itself: the reader must leave no index behind that
// the core would probe with its own key.
TEST(CompanionCrossLibrary, CollidingAttributeNamesReadByTheCompanionAreFoundByTheCore) {
  const int kCount = 600;
  std::string xml = "<a";
  for (int i = 0; i < kCount; ++i)
    xml += " " + Show(CollidingName(i, 12)) + "=\"" + std::to_string(i) + "\"";
  xml += "/>";
  TEVLightXmlElement root;
  {
    TEVLightXmlReader reader;
    TEVLightXmlReadResult read = reader.Read(xml.data(), xml.size(), root);
    ASSERT_TRUE(read) << read.message;
  }
  const TEVUnicodeString missing("missing");
  for (int i = 0; i < kCount; ++i) {
    const TEVUnicodeString name = Str(CollidingName(i, 12));
    ASSERT_EQ(std::to_string(i), root.GetAttributeValue(name, missing).ToUtf8())
        << "attribute " << i;
  }
  ASSERT_EQ(1, root.SetAttributeValue(Str(CollidingName(7, 12)), "changed"));
  int count = 0;
  for (void* position = root.GetAttributes(); position != nullptr; ++count)
    root.GetAttributeName(position);
  EXPECT_EQ(kCount, count) << "a name set again is not added twice";
}

}  // namespace
