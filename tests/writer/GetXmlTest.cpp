/*
 * Runs the parser's GetXml on whole trees and checks the bytes, the sequence of stream calls and
 * the result. The trees come from the library's own elements, from a second implementation of the
 * interface that can note the calls made on it, and from a generator whose trees are also written
 * by a plain recursive model to compare with. Expected write sizes build on the declaration's 39
 * bytes and a buffer of 4096. Failures are injected through the stream, and library trees that
 * contain themselves are taken apart after the check so that their records do not keep each other
 * alive.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVLightXmlParser.h"
#include "support/EscapeReference.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"
#include "support/TreeGenerator.h"
#include "writer/TEVLightXmlEscape.h"
#include "writer/TEVLightXmlOutputBuffer.h"

using namespace TEVLightXmlInternal;

namespace {

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";

// Another implementation of the interface: the writer can only use its virtual operations.
// Positions are 1-based indexes; children are not owned.
class OtherElement : public TEVLightXmlElementItf {
 public:
  explicit OtherElement(const char* name) : m_name(name) {}

  std::vector<std::pair<TEVUnicodeString, TEVUnicodeString>> attributes;
  std::vector<const TEVLightXmlElementItf*> children;
  bool throwOnValue = false;
  // When set, each read the writer makes is noted here: the element's name and the call.
  std::string* calls = nullptr;

  TEVLightXmlElementItf& Assign(const TEVLightXmlElementItf&) override { return *this; }
  int AddChild(const TEVLightXmlElementItf& child) override {
    children.push_back(&child);
    return 1;
  }
  void RemoveChild(const TEVLightXmlElementItf&) override {}
  void* GetChildren() const override {
    Note("GetChildren");
    return First(children.size());
  }
  TEVLightXmlElementItf& GetChild(void*& position) const override {
    Note("GetChild");
    size_t index = Advance(position, children.size());
    if (index == 0)
      return NullElement;
    return const_cast<TEVLightXmlElementItf&>(*children[index - 1]);
  }
  const TEVUnicodeString& GetName() const override {
    Note("GetName");
    return m_name;
  }
  int SetName(const TEVUnicodeString& name) override {
    m_name = name;
    return 1;
  }
  void* GetAttributes() const override {
    Note("GetAttributes");
    return First(attributes.size());
  }
  const TEVUnicodeString& GetAttributeName(void*& position) const override {
    Note("GetAttributeName");
    size_t index = Advance(position, attributes.size());
    return index == 0 ? EmptyString : attributes[index - 1].first;
  }
  // Forwards to the overload with a default, which notes nothing, so a lookup by the writer
  // appears once in calls.
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name) const override {
    Note("GetAttributeValue");
    return GetAttributeValue(name, EmptyString);
  }
  const TEVUnicodeString& GetAttributeValue(const TEVUnicodeString& name,
                                            const TEVUnicodeString& defaultValue) const override {
    for (const auto& attribute : attributes) {
      if (attribute.first == name)
        return attribute.second;
    }
    return defaultValue;
  }
  int SetAttributeValue(const TEVUnicodeString& name, const TEVUnicodeString& value) override {
    attributes.emplace_back(name, value);
    return 1;
  }
  void RemoveAttribute(const TEVUnicodeString&) override {}
  const TEVUnicodeString& GetValue() const override {
    Note("GetValue");
    if (throwOnValue)
      throw std::bad_alloc();
    return m_value;
  }
  int SetValue(const TEVUnicodeString& value) override {
    m_value = value;
    return 1;
  }
  void Reset() override {}

 private:
  // Reads m_name directly, since GetName would note a call of its own and recurse without end.
  void Note(const char* call) const {
    if (calls != nullptr)
      *calls += m_name.ToUtf8() + "." + call + " ";
  }
  static void* First(size_t count) { return count == 0 ? nullptr : reinterpret_cast<void*>(1); }
  // The 1-based index at position (0 past the end); position moves on.
  static size_t Advance(void*& position, size_t count) {
    size_t index = reinterpret_cast<uintptr_t>(position);
    // Null and positions past the end both give 0, and the callers then return NullElement or
    // EmptyString instead of indexing the vector.
    if (index == 0 || index > count) {
      position = nullptr;
      return 0;
    }
    // With two entries, position 1 gives index 1 and moves to 2, and position 2 gives index 2 and
    // becomes null, which is what ends the caller's loop.
    position = index < count ? reinterpret_cast<void*>(index + 1) : nullptr;
    return index;
  }

  TEVUnicodeString m_name;
  TEVUnicodeString m_value;
};

// The document after the declaration, or "(failed)".
std::string Body(const TEVLightXmlElementItf& root) {
  TEVLightXmlParser parser;
  RecordingStream stream;
  if (parser.GetXml(root, stream) != 1)
    return "(failed)";
  EXPECT_EQ(kDeclaration, stream.bytes.substr(0, kDeclaration.size()));
  return stream.bytes.substr(kDeclaration.size());
}

TEST(GetXml, WritesEachForm) {
  struct Case {
    TEVLightXmlElement root;
    const char* body;
  };
  // An element with neither value nor children closes with />; otherwise the value comes before
  // the children. U+1F600 is written as two three-byte sequences, one for each surrogate, and not
  // as one of four bytes.
  const Case kCases[] = {
      {Element(u"a"), "<a/>"},
      {Element(u"a", {{u"x", u"1"}}, u"", {Element(u"b", {}, u"t")}), "<a x=\"1\"><b>t</b></a>"},
      {Element(u"a", {{u"x", u"1"}, {u"y", u"2"}}), "<a x=\"1\" y=\"2\"/>"},
      {Element(u"a", {}, u"t"), "<a>t</a>"},
      {Element(u"a", {}, u"t", {Element(u"b")}), "<a>t<b/></a>"},
      {Element(u"a", {}, u"", {Element(u"b")}), "<a><b/></a>"},
      {Element(u"a", {{u"x", u""}}), "<a x=\"\"/>"},
      {Element(u"a", {{u"x", u"say \"hi\""}}), "<a x='say \"hi\"'/>"},
      {Element(u"a", {{u"x", u"say \"hi\" it's"}}), "<a x=\"say &quot;hi&quot; it's\"/>"},
      {Element(u"a", {{u"x", u"1\n2\t<&>"}}), "<a x=\"1&#xA;2&#x9;&lt;&amp;>\"/>"},
      {Element(u"a", {}, u"1 < 2 & 3", {Element(u"b")}), "<a>1 &lt; 2 &amp; 3<b/></a>"},
      {Element(u"a", {}, u"\"q\" 'a' \t\r\n>"), "<a>&quot;q&quot; 'a' \t\r\n&gt;</a>"},
      {Element(u"my name"), "<my_x0020_name/>"},
      {Element(u"caf\u00E9"), "<caf_x00E9_/>"},
      {Element(u"1", {{u"my attr", u"v"}}, u"", {Element(u"c")}),
       "<_x0031_ my_x0020_attr=\"v\"><c/></_x0031_>"},
      {Element(u"a", {}, u"\u00E9\u20AC\U0001F600"),
       "<a>\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80</a>"},
      {Element(u"a", {}, u"",
               {Element(u"b", {}, u"", {Element(u"c", {{u"k", u"v"}})}), Element(u"d", {}, u"e")}),
       "<a><b><c k=\"v\"/></b><d>e</d></a>"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.body, Body(c.root));
}

TEST(GetXml, HandsAShortDocumentOnInOneWrite) {
  struct Case {
    std::u16string prologue;
    const char* log;
    const char* document;
  };
  // 39 bytes of declaration and 4 of <a/> make 43. The prologue goes in between as it is, without
  // escaping: the last one takes 2 bytes for U+00E9 and 4 for the rest, so 39 + 6 + 4 = 49.
  const Case kCases[] = {
      {u"", "Open;Write 43;Close", "<?xml version=\"1.0\" encoding=\"utf-8\" ?><a/>"},
      {u"<!-- c -->", "Open;Write 53;Close",
       "<?xml version=\"1.0\" encoding=\"utf-8\" ?><!-- c --><a/>"},
      {u"\u00E9'\"<&", "Open;Write 49;Close",
       "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\xC3\xA9'\"<&<a/>"},
  };
  for (const Case& c : kCases) {
    TEVLightXmlParser parser;
    RecordingStream stream;
    EXPECT_EQ(1, parser.GetXml(Element(u"a"), Str(c.prologue), stream));
    EXPECT_EQ(c.log, stream.log);
    EXPECT_EQ(c.document, stream.bytes);
  }
  // Without a prologue argument.
  TEVLightXmlParser parser;
  RecordingStream stream;
  EXPECT_EQ(1, parser.GetXml(Element(u"a"), stream));
  EXPECT_EQ("Open;Write 43;Close", stream.log);
}

// While the document is written every Write carries 4094 to 4096 bytes; the last one the rest.
TEST(GetXml, WritesFullBuffersThenTheRest) {
  struct Case {
    int xs;  // text of root a: this many 'x', then tail
    std::u16string tail;
    const char* log;
  };
  // Declaration, <a> and </a> take 46 bytes, so 4050 'x' fill the buffer exactly and it is handed
  // on once, at the end. A unit is not split between writes: after 39 + 3 + 4052 = 4094 bytes the
  // three of U+20AC do not fit in the 2 left, so 4094 are written and 3 + 4 = 7 follow.
  const Case kCases[] = {
      {4050, u"", "Open;Write 4096;Close"},
      {4051, u"", "Open;Write 4096;Write 1;Close"},  // 4097 bytes
      {4052, u"\u20AC", "Open;Write 4094;Write 7;Close"},
      {4053, u"\u00E9", "Open;Write 4095;Write 6;Close"},
      {4054, u"\u00E9", "Open;Write 4096;Write 6;Close"},
      {12000, u"", "Open;Write 4096;Write 4096;Write 3854;Close"},
  };
  for (const Case& c : kCases) {
    std::u16string text(static_cast<size_t>(c.xs), u'x');
    text += c.tail;
    TEVLightXmlParser parser;
    RecordingStream stream;
    EXPECT_EQ(1, parser.GetXml(Element(u"a", {}, text), stream));
    EXPECT_EQ(c.log, stream.log) << c.xs;
    EXPECT_EQ("</a>", stream.bytes.substr(stream.bytes.size() - 4));
  }
}

TEST(GetXml, ReportsEveryFailure) {
  TEVLightXmlElement withoutData;
  TEVLightXmlElement emptyAttributeName = Element(u"a");
  emptyAttributeName.SetAttributeValue(EmptyString, Str(u"v"));
  const std::u16string kLong(5000, u'x');
  // In failOpenAt, failWriteAt and failCloseAt, 0 stands for no failure and n for the n-th call of
  // that kind; failedWriteResult is what the failing Write returns.
  struct Case {
    const char* what;
    TEVLightXmlElement root;
    std::u16string prologue;
    int failOpenAt;
    int failWriteAt;
    int failedWriteResult;
    int failCloseAt;
    const char* log;
  };
  // A Write counts as failed unless it returns exactly the size it was given, so 42 and 44 for 43
  // bytes fail like -1 does. After a failure the stream is neither written to nor closed, and
  // bytes still in the buffer are not handed on, which is why a tree refused early leaves only
  // Open in the log.
  const Case kCases[] = {
      {"open fails", Element(u"a"), u"", 1, 0, 0, 0, "Open"},
      {"root without data", withoutData, u"", 0, 0, 0, 0, "Open"},
      {"child without data", Element(u"a", {}, u"t", {withoutData}), u"", 0, 0, 0, 0, "Open"},
      {"empty attribute name", emptyAttributeName, u"", 0, 0, 0, 0, "Open"},
      {"last write fails", Element(u"a"), u"", 0, 1, -1, 0, "Open;Write 43"},
      {"last write short", Element(u"a"), u"", 0, 1, 42, 0, "Open;Write 43"},
      {"last write long", Element(u"a"), u"", 0, 1, 44, 0, "Open;Write 43"},
      {"last write takes none", Element(u"a"), u"", 0, 1, 0, 0, "Open;Write 43"},
      {"close fails", Element(u"a"), u"", 0, 0, 0, 1, "Open;Write 43;Close"},
      {"write in the tree fails", Element(u"a", {}, kLong), u"", 0, 1, -1, 0, "Open;Write 4096"},
      {"second write fails", Element(u"a", {}, kLong + kLong), u"", 0, 2, 4095, 0,
       "Open;Write 4096;Write 4096"},
      {"write in the prologue fails", Element(u"a"), kLong, 0, 1, 0, 0, "Open;Write 4096"},
      {"empty name after a write", Element(u"a", {}, kLong, {Element(u"b"), withoutData}), u"", 0,
       0, 0, 0, "Open;Write 4096"},
  };
  for (const Case& c : kCases) {
    TEVLightXmlParser parser;
    RecordingStream stream;
    stream.failOpenAt = c.failOpenAt;
    stream.failWriteAt = c.failWriteAt;
    stream.failedWriteResult = c.failedWriteResult;
    stream.failCloseAt = c.failCloseAt;
    EXPECT_EQ(0, parser.GetXml(c.root, Str(c.prologue), stream)) << c.what;
    EXPECT_EQ(c.log, stream.log) << c.what;
  }

  TEVLightXmlParser parser;
  RecordingStream stream;
  EXPECT_EQ(0, parser.GetXml(NullElement, stream));
  EXPECT_EQ("Open", stream.log);
}

// A failed flush empties the buffer, so writing could go on after it: each step must stop the
// walk. The end of the first chunk is moved over every byte of a few tags, and the stream fails
// only there.
TEST(GetXml, StopsAtAFailedWriteAtEveryByteOfATag) {
  const std::u16string kTrees[][3] = {
      {u"b", u"k", u"v"},             // <b k="v">t</b>
      {u"caf\u00E9", u"my k", u"<"},  // names and a value that are escaped
  };
  for (const auto& names : kTrees) {
    // The first child starts at byte 39 + 3 + pad, so pads 4041 to 4053 split the 14 bytes of <b
    // k="v">t</b> at each place. Smaller pads move the end of the buffer into the sibling or the
    // end tag of r, or leave the failure to the last write.
    for (int pad = 4000; pad < 4060; ++pad) {
      TEVLightXmlElement child = Element(names[0], {{names[1], names[2]}}, u"t");
      TEVLightXmlElement root = Element(u"r", {}, std::u16string(static_cast<size_t>(pad), u'x'),
                                        {child, Element(names[0])});
      TEVLightXmlParser parser;
      RecordingStream stream;
      stream.failWriteAt = 1;
      EXPECT_EQ(0, parser.GetXml(root, stream)) << pad;
      // A walk that went on would refill the emptied buffer and hand it on at the end, so a second
      // write or a Close would show it.
      EXPECT_EQ(1u, stream.writeSizes.size()) << pad;
      EXPECT_EQ(0, stream.closes) << pad;
    }
  }
}

// The writer as its parts describe it, element by element with recursion, through the plain
// escaping rules and WriteUtf8 of each result.
class ModelWriter {
 public:
  explicit ModelWriter(RecordingStream& stream) : m_stream(stream) {}

  int GetXml(const TEVLightXmlElementItf& root, const TEVUnicodeString& prologue) {
    // The declaration is only stored here, before Open; it reaches the stream with the first full
    // buffer or the last flush.
    memcpy(m_bytes, kDeclaration.data(), kDeclaration.size());
    m_fill = static_cast<int>(kDeclaration.size());
    if (!m_stream.Open())
      return 0;
    if (!Write(prologue) || !Element(root))
      return 0;
    if (m_fill > 0 && !FlushBuffer(m_bytes, m_fill, m_stream))
      return 0;
    return m_stream.Close();
  }

 private:
  int Put(char b) {
    return PutByte(m_bytes, m_fill, kOutputBufferCapacity, static_cast<unsigned char>(b), m_stream);
  }
  int Write(const TEVUnicodeString& s) {
    return WriteUtf8(m_bytes, m_fill, kOutputBufferCapacity, s.ConvertToUCChar(),
                     s.GetLengthInChar(), m_stream);
  }

  int Element(const TEVLightXmlElementItf& element) {
    TEVUnicodeString work;
    // '<' is put before the name is checked, since in a full buffer it causes a write that has to
    // appear in the log even when the empty name then fails.
    if (!Put('<') || element.GetName().GetLengthInChar() == 0)
      return 0;
    work = escape_reference::EncodeName(element.GetName());
    // work is reused for the attributes and the value, so the encoded name is kept for the end
    // tag.
    TEVUnicodeString endName = work;
    if (!Write(work))
      return 0;
    for (void* position = element.GetAttributes(); position != nullptr;) {
      if (!Put(' '))
        return 0;
      const TEVUnicodeString& name = element.GetAttributeName(position);
      if (name.GetLengthInChar() == 0)
        return 0;
      work = escape_reference::EncodeName(name);
      if (!Write(work) || !Put('='))
        return 0;
      char quote = '"';
      work = escape_reference::EscapeAttributeValue(element.GetAttributeValue(name), quote);
      if (!Put(quote) || !Write(work) || !Put(quote))
        return 0;
    }
    // Children are asked for before the value, in the order the call log test below expects.
    void* position = element.GetChildren();
    const TEVUnicodeString& value = element.GetValue();
    if (value.GetLengthInChar() == 0 && position == nullptr)
      return Put('/') && Put('>');
    if (!Put('>'))
      return 0;
    if (value.GetLengthInChar() > 0) {
      work = escape_reference::EscapeText(value);
      if (!Write(work))
        return 0;
    }
    while (position != nullptr) {
      if (!Element(element.GetChild(position)))
        return 0;
    }
    return Put('<') && Put('/') && Write(endName) && Put('>');
  }

  RecordingStream& m_stream;
  unsigned char m_bytes[kOutputBufferCapacity];
  int m_fill = 0;
};

// The same bytes in the same writes, whatever falls where: long texts move the buffer
// boundaries through every kind of name, value and text.
TEST(GetXml, MatchesTheElementByElementModel) {
  TreeGenerator generator(4242, true);
  for (int round = 0; round < 150; ++round) {
    TEVLightXmlElement tree = generator.Tree(3);
    TEVUnicodeString prologue(round % 2 == 0 ? u"" : u"<!-- \u00E9 -->");
    TEVLightXmlParser parser;
    RecordingStream actual;
    RecordingStream expected;
    ASSERT_EQ(ModelWriter(expected).GetXml(tree, prologue), parser.GetXml(tree, prologue, actual));
    ASSERT_EQ(expected.log, actual.log) << "round " << round;
    ASSERT_EQ(expected.bytes, actual.bytes) << "round " << round;
  }
}

TEST(GetXml, WritesATreeAMillionLevelsDeep) {
  const int kDepth = 1000000;
  TEVLightXmlElement chain = Element(u"e");
  // Built from the innermost element outwards: each new parent takes the chain so far and becomes
  // the chain. At this depth, a writer that used a stack frame for each level would be likely to
  // run out of stack.
  for (int i = 1; i < kDepth; ++i) {
    TEVLightXmlElement parent = Element(u"e");
    parent.AddChild(chain);
    chain = parent;
  }
  TEVLightXmlParser parser;
  RecordingStream stream;
  ASSERT_EQ(1, parser.GetXml(chain, stream));
  // 39 bytes of declaration, 7 for <e> and </e> of each level but the innermost, and 4 for its
  // <e/>: 7000036 in all.
  ASSERT_EQ(39u + 7u * (kDepth - 1) + 4u, stream.bytes.size());
  EXPECT_EQ("<e><e><e>", stream.bytes.substr(39, 9));
  EXPECT_EQ("<e><e/></e></e>", stream.bytes.substr(39 + 3 * (kDepth - 2), 15));
}

TEST(GetXml, WritesASharedRecordWhereverItAppears) {
  TEVLightXmlElement leaf = Element(u"l");
  // A record met again is no loop unless it is its own ancestor: l appears seven times and b three
  // times, and each is written in full.
  TEVLightXmlElement b = Element(u"b", {}, u"", {leaf, leaf});
  TEVLightXmlElement c = Element(u"c", {}, u"", {b, b});
  EXPECT_EQ("<a><b><l/><l/></b><c><b><l/><l/></b><b><l/><l/></b></c><l/></a>",
            Body(Element(u"a", {}, u"", {b, c, leaf})));
}

TEST(GetXml, RefusesATreeThatContainsItself) {
  // An ancestor added as a child, below a part that is written in full first.
  {
    // The 5000 units force one full write before the loop is reached; the rest of the buffer is
    // not handed on.
    TEVLightXmlElement a = Element(u"a", {}, u"", {Element(u"x", {}, std::u16string(5000, u't'))});
    TEVLightXmlElement b = Element(u"b");
    // The child entry shares b's record, so adding a to b afterwards also changes the b inside a
    // and closes the loop.
    a.AddChild(b);
    b.AddChild(a);
    TEVLightXmlParser parser;
    RecordingStream stream;
    EXPECT_EQ(0, parser.GetXml(a, stream));
    EXPECT_EQ("Open;Write 4096", stream.log);
    // Takes the loop apart; otherwise the two records would hold each other and outlive the block.
    b.RemoveChild(a);
  }
  // A child entry made to share its parent's record.
  {
    TEVLightXmlElement a = Element(u"a", {}, u"", {Element(u"b")});
    void* position = a.GetChildren();
    a.GetChild(position).Assign(a);
    TEVLightXmlParser parser;
    RecordingStream stream;
    EXPECT_EQ(0, parser.GetXml(a, stream));
    EXPECT_EQ("Open", stream.log);
    a.RemoveChild(a);
  }
  // Records held only by each other, written from the child entry that closes the loop.
  {
    TEVLightXmlElement x = Element(u"x");
    TEVLightXmlElement y = Element(u"y");
    x.AddChild(y);
    y.AddChild(x);
    void* position = y.GetChildren();
    TEVLightXmlElementItf& loop = y.GetChild(position);
    // Both handles let go, and the records stay alive through the child entries alone; loop refers
    // to one of these, so it can still be written from.
    x.Reset();
    y.Reset();
    TEVLightXmlParser parser;
    RecordingStream stream;
    EXPECT_EQ(0, parser.GetXml(loop, stream));
    EXPECT_EQ("Open", stream.log);
    // Drops y's hold on x, which breaks the loop and lets both records go; loop must not be used
    // after this.
    loop.Reset();
  }
  // Deep down a long path.
  {
    TEVLightXmlElement top = Element(u"t");
    TEVLightXmlElement middle;
    // node shares the record of top, so children added through node extend top's tree.
    TEVLightXmlElement node = top;
    for (int i = 0; i < 300; ++i) {
      TEVLightXmlElement child = Element(u"n");
      node.AddChild(child);
      if (i == 100)
        middle = child;
      node = child;
    }
    // Closes the loop at an ancestor 199 levels up and not at the root, so comparing with the root
    // alone would miss it.
    node.AddChild(middle);
    TEVLightXmlParser parser;
    RecordingStream stream;
    EXPECT_EQ(0, parser.GetXml(top, stream));
    node.RemoveChild(middle);
  }
}

TEST(GetXml, WalksOtherImplementationsThroughTheInterface) {
  OtherElement root("r");
  root.SetAttributeValue(Str(u"k"), Str(u"say \"hi\""));
  root.SetAttributeValue(Str(u"my k"), Str(u"<"));
  root.SetValue(Str(u"a&b"));
  OtherElement leaf("le\u00E1f");
  TEVLightXmlElement own = Element(u"own", {}, u"", {Element(u"inner", {{u"x", u"1"}})});
  root.AddChild(leaf);
  root.AddChild(own);
  root.AddChild(leaf);
  EXPECT_EQ(
      "<r k='say \"hi\"' my_x0020_k=\"&lt;\">a&amp;b<le_x00E1_f/><own><inner x=\"1\"/></own>"
      "<le_x00E1_f/></r>",
      Body(root));

  OtherElement empty("");
  OtherElement parent("p");
  parent.AddChild(empty);
  EXPECT_EQ("(failed)", Body(parent));

  // These elements have no library records, so the loop has to be noticed by other means, before
  // any byte is handed on. The children are plain pointers, and nothing has to be taken apart
  // afterwards.
  OtherElement a("a");
  OtherElement b("b");
  a.AddChild(b);
  b.AddChild(a);
  TEVLightXmlParser parser;
  RecordingStream stream;
  EXPECT_EQ(0, parser.GetXml(a, stream));
  EXPECT_EQ("Open", stream.log);
}

// A caller's elements are read with the calls the element-by-element writer makes, in its order,
// each once; a library element among them is read through its record.
TEST(GetXml, ReadsOtherImplementationsInTheWritersOrder) {
  std::string calls;
  OtherElement root("r");
  root.SetAttributeValue(Str(u"k"), Str(u"1"));
  root.SetAttributeValue(Str(u"m"), Str(u"2"));
  root.SetValue(Str(u"t"));
  OtherElement leaf("l");
  TEVLightXmlElement own = Element(u"o", {}, u"", {Element(u"i")});
  root.AddChild(leaf);
  root.AddChild(own);
  root.calls = &calls;
  leaf.calls = &calls;
  EXPECT_EQ("<r k=\"1\" m=\"2\">t<l/><o><i/></o></r>", Body(root));
  // GetChildren comes before GetValue, and the value before the first GetChild. Nothing follows
  // the second GetChild, since own and its child are library elements that note nothing.
  EXPECT_EQ(
      "r.GetName r.GetAttributes r.GetAttributeName r.GetAttributeValue r.GetAttributeName "
      "r.GetAttributeValue r.GetChildren r.GetValue r.GetChild l.GetName l.GetAttributes "
      "l.GetChildren l.GetValue r.GetChild ",
      calls);
}

TEST(GetXml, PassesAllocationFailureThrough) {
  OtherElement root("r");
  root.throwOnValue = true;
  TEVLightXmlElement tree = Element(u"t", {}, u"v", {Element(u"u")});
  OtherElement top("top");
  top.AddChild(tree);
  // Comes after the library tree, so the exception is thrown when part of the document is already
  // in the buffer; none of it is written and Close is not called.
  top.AddChild(root);
  TEVLightXmlParser parser;
  RecordingStream stream;
  EXPECT_THROW(parser.GetXml(top, Str(u"<!-- p -->"), stream), std::bad_alloc);
  EXPECT_EQ("Open", stream.log);
}

}  // namespace
