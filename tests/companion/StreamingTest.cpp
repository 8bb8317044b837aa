/*
 * Streams documents element by element into a callback and checks which elements arrive, how
 * complete they are, and what the result says afterwards. Each test loops over the two option sets
 * from Parsers, so the same expectations are put to both ways of parsing; a cut-off document is
 * the one case where the expected status differs. The callbacks gather names, text or a call count
 * in captured locals, which are compared once the walk has returned.
 */
#include <string>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "gtest/gtest.h"

namespace {

// Entries sit at depth 1, at depth 2 inside other, and at depth 3 inside another entry, so
// choosing by name and choosing by depth give different lists.
const char kFeed[] =
    "<feed title=\"news\">"
    "<entry id=\"1\"><title>one</title><tag>a</tag><tag>b</tag></entry>"
    "<other><entry id=\"2\"><title>two</title><entry id=\"nested\"/></entry></other>"
    "<entry id=\"3\"/>"
    "</feed>";

// Both ways of streaming: the XML reader's element-ended hook, and the forgiving parser's.
std::vector<TEVLightXmlLoadOptions> Parsers() {
  TEVLightXmlLoadOptions forgiving;
  forgiving.forgiving = true;
  return {TEVLightXmlLoadOptions(), forgiving};
}
const char* NameOf(const TEVLightXmlLoadOptions& parser) {
  return parser.forgiving ? "forgiving" : "XML";
}

TEST(CompanionStreaming, HandsOverEachSelectedElementWhole) {
  for (const TEVLightXmlLoadOptions& parser : Parsers()) {
    SCOPED_TRACE(NameOf(parser));
    std::vector<std::string> seen;
    TEVLightXmlLoadResult result = TEVLightXmlForEachElement(
        TEVLightXmlSource::Text(kFeed), "entry",
        [&seen](TEVLightXmlNode entry) {
          // A missing id shows as ? and a missing title as nothing, which is why the empty third
          // entry gives "3:" with no names after it.
          std::string line =
              entry.Attribute("id").value_or("?") + ":" + entry.Child("title").Text();
          for (TEVLightXmlNode child : entry.Children()) line += "," + child.Name();
          seen.push_back(line);
        },
        parser);
    ASSERT_TRUE(result) << result.Message();
    // The nested entry is part of entry 2, not handed over by itself.
    EXPECT_EQ((std::vector<std::string>{"1:one,title,tag,tag", "2:two,title,entry", "3:"}), seen);
    // Counts the calls made, so the nested entry leaves it at 3, not 4.
    EXPECT_EQ(3u, result.Delivered());
    // What stays is the outermost element alone, without the children that were dropped.
    EXPECT_EQ("feed", result.Root().Name());
    EXPECT_EQ("news", result.Root().Attribute("title").value_or("?"));
    EXPECT_EQ(0u, result.Root().ChildCount());
  }
}

TEST(CompanionStreaming, SelectsByDepth) {
  for (const TEVLightXmlLoadOptions& parser : Parsers()) {
    SCOPED_TRACE(NameOf(parser));
    std::vector<std::string> names;
    // Appends to names, so the list has to be cleared before each further walk. The number counts
    // child elements: entry/3 is one title and two tags.
    auto collect = [&names](TEVLightXmlNode node) {
      names.push_back(node.Name() + "/" + std::to_string(node.ChildCount()));
    };
    ASSERT_TRUE(
        TEVLightXmlForEachElementAtDepth(TEVLightXmlSource::Text(kFeed), 1, collect, parser));
    EXPECT_EQ((std::vector<std::string>{"entry/3", "other/1", "entry/0"}), names);

    names.clear();
    ASSERT_TRUE(
        TEVLightXmlForEachElementAtDepth(TEVLightXmlSource::Text(kFeed), 2, collect, parser));
    // Entry 3 has no children to add at this depth, and the nested entry lies one deeper, so it
    // shows up just in the count of entry/2.
    EXPECT_EQ((std::vector<std::string>{"title/0", "tag/0", "tag/0", "entry/2"}), names);

    // Depth 0 is the whole document, handed over at its end.
    names.clear();
    ASSERT_TRUE(
        TEVLightXmlForEachElementAtDepth(TEVLightXmlSource::Text(kFeed), 0, collect, parser));
    EXPECT_EQ((std::vector<std::string>{"feed/3"}), names);
  }
}

TEST(CompanionStreaming, CallbackCanStopTheWalk) {
  std::string document = "<log>";
  for (int i = 0; i < 20000; ++i) document += "<line n=\"" + std::to_string(i) + "\"/>";
  document += "</log>";
  for (const TEVLightXmlLoadOptions& parser : Parsers()) {
    SCOPED_TRACE(NameOf(parser));
    int calls = 0;
    TEVLightXmlLoadResult result = TEVLightXmlForEachElement(
        TEVLightXmlSource::Text(document), "line",
        [&calls](const TEVLightXmlNode& line) {
          ++calls;
          // Returning false ends the walk. The line with n 9 is the tenth and the first to fail
          // this test, and it still counts as delivered, hence 10 and not 9. Stopping early is a
          // success, not a load error.
          return line.AttributeAs<int>("n").Value() < 9;
        },
        parser);
    EXPECT_TRUE(result) << result.Message();
    EXPECT_EQ(10, calls);
    EXPECT_EQ(10u, result.Delivered());
  }
}

TEST(CompanionStreaming, DeepDocumentsStayFlat) {
  // Deeper than the parser's first slots, so that the stack grows while streaming.
  std::string document;
  for (int i = 0; i < 100; ++i) document += "<d" + std::to_string(i) + ">";
  for (int i = 99; i >= 0; --i) document += "</d" + std::to_string(i) + ">";
  for (const TEVLightXmlLoadOptions& parser : Parsers()) {
    SCOPED_TRACE(NameOf(parser));
    std::vector<std::string> names;
    // d0 is at depth 0, so depth 60 picks d60 alone. Its child d61 must still hang below it when
    // the callback runs.
    ASSERT_TRUE(TEVLightXmlForEachElementAtDepth(
        TEVLightXmlSource::Text(document), 60,
        [&names](TEVLightXmlNode n) {
          names.push_back(n.Name());
          names.push_back(n.FirstChild().Name());
        },
        parser));
    EXPECT_EQ((std::vector<std::string>{"d60", "d61"}), names);
  }
}

TEST(CompanionStreaming, ReportsLoadErrorsAndEncodings) {
  int calls = 0;
  auto count = [&calls](TEVLightXmlNode) { ++calls; };
  for (const TEVLightXmlLoadOptions& parser : Parsers()) {
    calls = 0;
    TEVLightXmlLoadResult cut =
        TEVLightXmlForEachElement(TEVLightXmlSource::Text("<a><b/><b/><b"), "b", count, parser);
    EXPECT_EQ(parser.forgiving ? TEVLightXmlLoadStatus::kEndsInsideTag
                               : TEVLightXmlLoadStatus::kNotWellFormed,
              cut.Status());
    EXPECT_EQ(2, calls) << NameOf(parser) << ": those before the failure were handed over";
  }

  TEVLightXmlLoadResult missing =
      TEVLightXmlForEachElement(TEVLightXmlSource::Path("/nonexistent/x.xml"), "b", count);
  EXPECT_EQ(TEVLightXmlLoadStatus::kNoSuchFile, missing.Status());
  EXPECT_EQ("/nonexistent/x.xml: no such file", missing.Message());

  // The byte E9 is one character in ISO-8859-1 and reaches the callback as the two UTF-8 bytes C3
  // A9. The escape ends at the < because that is no hex digit.
  const char latin1[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b>\xE9</b></a>";
  std::string text;
  TEVLightXmlLoadResult converted = TEVLightXmlForEachElement(
      TEVLightXmlSource::Text(latin1), "b", [&text](TEVLightXmlNode b) { text = b.Text(); });
  ASSERT_TRUE(converted) << converted.Message();
  EXPECT_EQ("\xC3\xA9", text);
}

}  // namespace
