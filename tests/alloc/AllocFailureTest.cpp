// Fails the n-th allocation, for every n, across parses, writes, the memory streams and tree
// edits, and checks what each failure must leave behind (support/FailingAllocator.h); the
// streams below allocate nothing while armed. Leaks show in the sanitizer build.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#if defined(_WIN32)
#  include <io.h>
#endif

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "TEVLightXml.h"
#include "support/FailingAllocator.h"
#include "support/TestStreams.h"
#include "support/TestTrees.h"
#include "tree/TEVLightXmlRecords.h"

using namespace TEVLightXmlInternal;

namespace {

int OpenDescriptors() {
  int count = 0;
#if defined(_WIN32)
  // The C runtime's descriptors, which the file streams use.
  for (int descriptor = 0; descriptor < 2048; ++descriptor)
    if (_get_osfhandle(descriptor) != -1)
      ++count;
  return count;
#endif
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr)
    return -1;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

// Elements, attributes, texts and child order as one line; shared records are not told apart,
// nor an element without a record from one with an empty record (which DumpTree tells).
std::string Describe(const TEVLightXmlElementItf& root) {
  std::string out;
  std::vector<std::pair<const TEVLightXmlElementItf*, bool>> work{{&root, false}};
  while (!work.empty()) {
    auto [e, closing] = work.back();
    work.pop_back();
    if (closing) {
      out += ")";
      continue;
    }
    out += "(" + e->GetName().ToUtf8();
    for (void* pos = e->GetAttributes(); pos != nullptr;) {
      const TEVUnicodeString& name = e->GetAttributeName(pos);
      out += " " + name.ToUtf8() + "=" + e->GetAttributeValue(name).ToUtf8();
    }
    out += " '" + e->GetValue().ToUtf8() + "'";
    work.push_back({e, true});
    std::vector<const TEVLightXmlElementItf*> children;
    for (void* pos = e->GetChildren(); pos != nullptr;) children.push_back(&e->GetChild(pos));
    for (auto c = children.rbegin(); c != children.rend(); ++c) work.push_back({*c, false});
  }
  return out;
}

// A document that takes the parser through every place where it allocates: more distinct names
// than the name table holds before it grows, nesting deeper than the first slots, a text run
// longer than the first window, texts and attribute values that decoding shortens, escaped
// names, long attribute values with escapes, a start tag whose first quote candidates never
// recur, and a comment with a '>' inside.
std::string SweepDocument() {
  std::string doc =
      "<?xml version=\"1.0\"?><!-- a > b --><catalogue-of-things updated=\"2026-12-01T00:00\">";
  for (int i = 0; i < 210; ++i) doc += "<n" + std::to_string(i) + "/>";
  for (int i = 0; i < 24; ++i) doc += "<d>";
  doc += "deep";
  for (int i = 0; i < 24; ++i) doc += "</d>";
  doc += "<long>" + std::string(5000, 'x') + "</long>";
  doc += "<entities>";
  for (int i = 0; i < 40; ++i) doc += "&amp;";
  doc += "</entities>";
  doc +=
      "<a_x0020_b note=\"x&#xA;y and more text\">caf\xC3\xA9 au lait &lt; s'il vous pla\xC3\xAEt"
      "</a_x0020_b>";
  doc += "<value x=\"" + std::string(1100, 'y') + "&amp;\"/>";
  doc += "<scan a=Q0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ \"v\" z=\"1\"/>";
  doc += "</catalogue-of-things>";
  return doc;
}

// Reads the document as asked and allocates nothing, so that the sweep counts only the
// library's allocations.
class CountingInput : public ScriptedStream {
 public:
  explicit CountingInput(const std::string& bytes) : ScriptedStream(bytes) {
    recordRequests = false;
  }
};

// Remembers whether Open succeeded and counts the Close calls made by others.
class WatchedInputFile : public TEVLightXmlInputFile {
 public:
  explicit WatchedInputFile(const TEVUnicodeString& path) : TEVLightXmlInputFile(path) {}
  int Open() override { return opened = TEVLightXmlInputFile::Open(); }
  int Close() override {
    ++closes;
    return TEVLightXmlInputFile::Close();
  }
  int CloseAfterwards() { return TEVLightXmlInputFile::Close(); }
  int opened = 0;
  int closes = 0;
};

class WatchedOutputFile : public TEVLightXmlOutputFile {
 public:
  explicit WatchedOutputFile(const TEVUnicodeString& path) : TEVLightXmlOutputFile(path) {}
  int Open() override { return opened = TEVLightXmlOutputFile::Open(); }
  int Close() override {
    ++closes;
    return TEVLightXmlOutputFile::Close();
  }
  int CloseAfterwards() { return TEVLightXmlOutputFile::Close(); }
  int opened = 0;
  int closes = 0;
};

// The library's memory stream, with a record of what each Write was given and whether it took
// it. The record's room is reserved up front, so recording allocates nothing.
class WatchedOutputBuffer : public TEVLightXmlOutputStreamBuffer {
 public:
  WatchedOutputBuffer() { taken.reserve(1 << 20); }
  int Open() override {
    ++opens;
    return TEVLightXmlOutputStreamBuffer::Open();
  }
  int Write(unsigned char* buffer, int length) override {
    int result = TEVLightXmlOutputStreamBuffer::Write(buffer, length);
    if (result == length) {
      taken.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    } else {
      EXPECT_EQ(0, result) << "a memory stream refuses a write only with 0";
      ++refused;
    }
    return result;
  }
  int Close() override {
    ++closes;
    return TEVLightXmlOutputStreamBuffer::Close();
  }
  // Everything in the chunk list, taken out while no allocation fails.
  std::string Contents() {
    unsigned char* block = nullptr;
    int length = 0;
    if (!GetBuffer(block, length))
      return std::string();
    std::string bytes(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
    free(block);
    return bytes;
  }
  int opens = 0;
  int closes = 0;
  int refused = 0;
  std::string taken;
};

std::string TempPath(const char* name) {
  return ::testing::TempDir() + "tevlightxml-alloc-" + std::to_string(getpid()) + "-" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
  fclose(file);
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr)
    return bytes;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, n);
  fclose(file);
  return bytes;
}

// After a parse that an allocation failure ended: the exception came, the caller's root still
// holds its own record alone, and the same parser object parses the document again.
void ExpectRootKeptAndParserUsable(TEVLightXmlParser& parser, bool threw,
                                   const TEVLightXmlElement& root,
                                   const TEVLightXmlElementData* before,
                                   const std::string& document, const std::string& expected) {
  EXPECT_TRUE(threw) << "a failed allocation must surface as std::bad_alloc";
  EXPECT_EQ(before, TEVLightXmlRecords::OfCarrier(root));
  EXPECT_EQ(1, TEVLightXmlRecords::References(*before));
  EXPECT_EQ(TEVUnicodeString("before"), root.GetName());
  TEVLightXmlElement again;
  CountingInput input(document);
  ASSERT_EQ(1, parser.Parse(input, again));
  EXPECT_EQ(expected, Describe(again));
}

TEST(AllocationFailure, ParseFromCallersStreamThrowsLeavesRootAndStreamOpen) {
  const std::string document = SweepDocument();
  TEVLightXmlParser parser;
  std::string expected;
  {
    TEVLightXmlElement reference;
    CountingInput input(document);
    long count = CountAllocations([&] { ASSERT_EQ(1, parser.Parse(input, reference)); });
    // The tree's records, entries and strings come in a few pool blocks (4 KiB and doubling):
    // the document needs several of them, besides the name table's chunks, the long strings
    // and the grown window and stack, so that a failure hits each kind.
    EXPECT_GT(count, 20) << "the sweep must see the library's allocations";
    expected = Describe(reference);
  }
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    TEVLightXmlElement root;
    root.SetName("before");
    const TEVLightXmlElementData* before = TEVLightXmlRecords::OfCarrier(root);
    CountingInput input(document);
    int result = -1;
    bool threw = false;
    if (!RunFailing(
            n, [&] { result = parser.Parse(input, root); }, &threw)) {
      ASSERT_EQ(1, result);
      EXPECT_EQ(expected, Describe(root));
      EXPECT_EQ(1, input.closes);
      break;
    }
    EXPECT_EQ(-1, result);
    EXPECT_EQ(1, input.opens);
    EXPECT_EQ(0, input.closes) << "Parse closes its stream only when no exception passes";
    ExpectRootKeptAndParserUsable(parser, threw, root, before, document, expected);
    if (HasFailure())
      break;
  }
}

TEST(AllocationFailure, ParseFromMemoryAndFileStreamsThrowsAndLeavesFileOpen) {
  const std::string document = SweepDocument();
  const std::string path = TempPath("input.xml");
  WriteFile(path, document);
  const TEVUnicodeString widePath(path.c_str());
  const int descriptors = OpenDescriptors();
  TEVLightXmlParser parser;
  std::string expected;
  {
    TEVLightXmlElement reference;
    CountingInput input(document);
    ASSERT_EQ(1, parser.Parse(input, reference));
    expected = Describe(reference);
  }
  for (int kind = 0; kind < 2; ++kind) {
    for (long n = 0;; ++n) {
      SCOPED_TRACE((kind == 0 ? "memory stream, allocation " : "file, allocation ") +
                   std::to_string(n));
      TEVLightXmlElement root;
      root.SetName("before");
      const TEVLightXmlElementData* before = TEVLightXmlRecords::OfCarrier(root);
      TEVLightXmlInputStreamBuffer block(reinterpret_cast<const unsigned char*>(document.data()),
                                         static_cast<int>(document.size()));
      WatchedInputFile file(widePath);
      TEVLightXmlInputStream& input = kind == 0 ? static_cast<TEVLightXmlInputStream&>(block)
                                                : static_cast<TEVLightXmlInputStream&>(file);
      int result = -1;
      bool threw = false;
      if (!RunFailing(
              n, [&] { result = parser.Parse(input, root); }, &threw)) {
        ASSERT_EQ(1, result);
        EXPECT_EQ(expected, Describe(root));
        break;
      }
      EXPECT_EQ(-1, result);
      if (kind == 1) {
        EXPECT_EQ(0, file.closes);
        // Still open when Open succeeded: the caller closes it.
        EXPECT_EQ(file.opened, file.CloseAfterwards());
      }
      ExpectRootKeptAndParserUsable(parser, threw, root, before, document, expected);
      if (HasFailure())
        break;
    }
  }
  EXPECT_EQ(descriptors, OpenDescriptors()) << "a file was left open";
  unlink(path.c_str());
}

// A tree that takes the writer through its allocations: a record shared by two parents (which
// the cycle check follows), names to encode, a long attribute value and a text to escape, and
// enough bytes for several chunks.
void BuildSweepTree(TEVLightXmlElement& root) {
  root.SetName("catalogue of things");
  root.SetAttributeValue("long", TEVUnicodeString(std::string(1500, 'v').c_str()));
  root.SetAttributeValue("escaped", TEVUnicodeString((std::string(1100, 'e') + "<&\"\t").c_str()));
  TEVLightXmlElement shared;
  shared.SetName("shared");
  shared.SetValue("text & more < text");
  TEVLightXmlElement chain = root;
  for (int i = 0; i < 40; ++i) {
    TEVLightXmlElement child;
    child.SetName(TEVUnicodeString(("level-" + std::to_string(i)).c_str()));
    child.SetValue(TEVUnicodeString(std::string(400, 'a' + i % 26).c_str()));
    child.AddChild(shared);
    chain.AddChild(child);
    chain = child;
  }
  TEVLightXmlElement unicode;
  unicode.SetName(u"caf\u00E9 \xD83D\xDE00");
  unicode.SetValue(u"\u20AC\u00E9\xD83D\xDE00");
  root.AddChild(unicode);
}

std::string WriteReference(const TEVLightXmlElement& root, const TEVUnicodeString& prologue,
                           bool formatted) {
  TEVLightXmlParser parser;
  WatchedOutputBuffer sink;
  TEVLightXmlOutputFormatter formatter(sink);
  TEVLightXmlOutputStream& stream =
      formatted ? static_cast<TEVLightXmlOutputStream&>(formatter) : sink;
  EXPECT_EQ(1, parser.GetXml(root, prologue, stream));
  return sink.Contents();
}

TEST(AllocationFailure, WriteToMemoryStreamThrowsOrFailsWithZeroAndKeepsWhatWasTaken) {
  TEVLightXmlElement root;
  BuildSweepTree(root);
  const TEVUnicodeString prologue("<!-- a prologue long enough for the heap -->");
  const std::string tree = Describe(root);
  for (int formatted = 0; formatted < 2; ++formatted) {
    const std::string expected = WriteReference(root, prologue, formatted != 0);
    ASSERT_GT(expected.size(), 2u * 8192u);
    for (long n = 0;; ++n) {
      SCOPED_TRACE((formatted ? "formatter, allocation " : "memory stream, allocation ") +
                   std::to_string(n));
      TEVLightXmlParser parser;
      WatchedOutputBuffer sink;
      TEVLightXmlOutputFormatter formatter(sink);
      TEVLightXmlOutputStream& stream =
          formatted ? static_cast<TEVLightXmlOutputStream&>(formatter) : sink;
      int result = -1;
      bool threw = false;
      if (!RunFailing(
              n, [&] { result = parser.GetXml(root, prologue, stream); }, &threw)) {
        EXPECT_EQ(1, result);
        EXPECT_EQ(1, sink.closes);
        EXPECT_EQ(expected, sink.Contents());
        EXPECT_GE(n, 3) << "the sweep must see the chunks' allocations";
        break;
      }
      EXPECT_EQ(1, sink.opens);
      EXPECT_EQ(0, sink.closes) << "a failed write leaves the stream open";
      if (sink.refused > 0) {
        // The chunk allocation failed: Write said 0, and GetXml gives up with 0.
        EXPECT_FALSE(threw);
        EXPECT_EQ(0, result);
        EXPECT_EQ(1, sink.refused);
      } else {
        EXPECT_TRUE(threw) << "a failed allocation must surface as std::bad_alloc";
        EXPECT_EQ(-1, result);
      }
      // The list holds exactly the writes it took, which begin the document.
      const std::string contents = sink.Contents();
      EXPECT_EQ(sink.taken, contents);
      EXPECT_EQ(0, expected.compare(0, contents.size(), contents));
      if (HasFailure())
        break;
    }
  }
  EXPECT_EQ(tree, Describe(root)) << "writing must not change the tree";
}

TEST(AllocationFailure, WriteToFileThrowsAndLeavesFileOpen) {
  TEVLightXmlElement root;
  BuildSweepTree(root);
  const std::string expected = WriteReference(root, TEVUnicodeString(), false);
  const std::string path = TempPath("output.xml");
  const TEVUnicodeString widePath(path.c_str());
  const int descriptors = OpenDescriptors();
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    TEVLightXmlParser parser;
    WatchedOutputFile file(widePath);
    int result = -1;
    bool threw = false;
    if (!RunFailing(
            n, [&] { result = parser.GetXml(root, file); }, &threw)) {
      EXPECT_EQ(1, result);
      EXPECT_EQ(1, file.closes);
      EXPECT_EQ(expected, ReadFile(path));
      break;
    }
    EXPECT_TRUE(threw);
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0, file.closes);
    EXPECT_EQ(file.opened, file.CloseAfterwards());
    if (HasFailure())
      break;
  }
  EXPECT_EQ(descriptors, OpenDescriptors()) << "a file was left open";
  unlink(path.c_str());
}

TEST(AllocationFailure, MemoryStreamWriteGetBufferAndCopiesLeaveStateOnFailure) {
  unsigned char ab[] = {'a', 'b'};
  unsigned char c[] = {'c'};
  TEVLightXmlOutputStreamBuffer stream;
  ASSERT_EQ(2, stream.Write(ab, 2));
  bool threw = false;
  int result = -1;
  ASSERT_TRUE(RunFailing(
      0, [&] { result = stream.Write(c, 1); }, &threw));
  EXPECT_FALSE(threw);
  EXPECT_EQ(0, result);
  ASSERT_EQ(1, stream.Write(c, 1));

  // GetBuffer: 0 with both outputs untouched, then the block.
  unsigned char sentinel = 0;
  unsigned char* block = &sentinel;
  int length = -7;
  ASSERT_TRUE(RunFailing(
      0, [&] { result = stream.GetBuffer(block, length); }, &threw));
  EXPECT_FALSE(threw);
  EXPECT_EQ(0, result);
  EXPECT_EQ(&sentinel, block);
  EXPECT_EQ(-7, length);
  ASSERT_EQ(1, stream.GetBuffer(block, length));
  EXPECT_EQ("abc", std::string(reinterpret_cast<char*>(block), static_cast<size_t>(length)));
  free(block);

  // Copies: bad_alloc, and an assignment leaves the target as it was.
  unsigned char de[] = {'d', 'e'};
  ASSERT_EQ(2, stream.Write(de, 2));
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    TEVLightXmlOutputStreamBuffer target;
    unsigned char x[] = {'x'};
    ASSERT_EQ(1, target.Write(x, 1));
    bool copyThrew = false;
    bool assignThrew = false;
    bool copyReached = RunFailing(
        n, [&] { TEVLightXmlOutputStreamBuffer copy(stream); }, &copyThrew);
    bool assignReached = RunFailing(
        n, [&] { target = stream; }, &assignThrew);
    EXPECT_EQ(copyReached, copyThrew);
    EXPECT_EQ(assignReached, assignThrew);
    ASSERT_EQ(1, target.GetBuffer(block, length));
    EXPECT_EQ(assignThrew ? "x" : "abcde",
              std::string(reinterpret_cast<char*>(block), static_cast<size_t>(length)));
    free(block);
    if (!copyReached && !assignReached)
      break;
  }
}

TEST(AllocationFailure, TreeEditsAreAllOrNothing) {
  // Each step is one edit; after a failure inside step s the tree must look as after step s - 1
  // (a record that AddChild made before its entry failed may stay), and the steps from s on then
  // succeed.
  struct Handles {
    TEVLightXmlElement root;
    TEVLightXmlElement child;
    TEVLightXmlElement other;
  };
  const std::vector<std::function<void(Handles&)>> steps = {
      [](Handles& h) { h.root.SetName("a-root-element-name"); },
      [](Handles& h) { h.child.AddChild(h.other); },
      [](Handles& h) { h.child.SetName("child"); },
      [](Handles& h) { h.child.SetValue("a value long enough to need the heap"); },
      [](Handles& h) {
        h.child.SetAttributeValue("attribute-name", "attribute value on the heap");
      },
      [](Handles& h) { h.child.SetAttributeValue("attribute-name", "replaced"); },
      [](Handles& h) { h.root.AddChild(h.child); },
      [](Handles& h) { h.root.AddChild(h.child); },
      [](Handles& h) { h.root.RemoveChild(h.child); },
      [](Handles& h) { h.child.RemoveAttribute("attribute-name"); },
      [](Handles& h) { h.other.Assign(h.root); },
      [](Handles& h) { h.root.Reset(); },
  };
  auto describe = [](const Handles& h) {
    return Describe(h.root) + Describe(h.child) + Describe(h.other);
  };
  std::vector<std::string> after;  // after[s]: the tree after steps 0 to s - 1
  {
    Handles h;
    after.push_back(describe(h));
    for (const auto& step : steps) {
      step(h);
      after.push_back(describe(h));
    }
  }
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    Handles h;
    size_t s = 0;
    bool threw = false;
    bool reached = RunFailing(
        n,
        [&] {
          for (; s < steps.size(); ++s) steps[s](h);
        },
        &threw);
    if (!reached) {
      EXPECT_EQ(after.back(), describe(h));
      EXPECT_GT(n, 5);
      break;
    }
    EXPECT_TRUE(threw);
    ASSERT_LT(s, steps.size());
    EXPECT_EQ(after[s], describe(h)) << "step " << s;
    for (; s < steps.size(); ++s) steps[s](h);
    EXPECT_EQ(after.back(), describe(h));
    EXPECT_EQ(nullptr, TEVLightXmlRecords::OfCarrier(NullElement));
    if (HasFailure())
      break;
  }
}

}  // namespace

namespace {

TEST(AllocationFailure, AttributeIndexIsOnlyAShortcut) {
  // A list that gains an index, grows it, shrinks it and drops it. A failed entry leaves the
  // list as before the call; room refused to the index changes no result at all.
  std::vector<TEVUnicodeString> names;
  for (int i = 0; i < 70; ++i) {
    std::string name = "name-";
    name += std::to_string(i);
    names.emplace_back(name.c_str());
  }
  std::vector<std::function<void(TEVLightXmlElement&)>> steps;
  for (int i = 0; i < 70; ++i)
    steps.push_back([&names, i](TEVLightXmlElement& e) { e.SetAttributeValue(names[i], "v"); });
  for (int i = 0; i < 70; i += 7)
    steps.push_back([&names, i](TEVLightXmlElement& e) { e.SetAttributeValue(names[i], "w"); });
  for (int i = 69; i >= 3; --i)
    steps.push_back([&names, i](TEVLightXmlElement& e) { e.RemoveAttribute(names[i]); });
  for (int i = 30; i < 50; ++i)
    steps.push_back([&names, i](TEVLightXmlElement& e) { e.SetAttributeValue(names[i], "x"); });
  std::vector<std::string> after;  // after[s]: the element after steps 0 to s - 1
  {
    TEVLightXmlElement e;
    e.SetName("e");
    after.push_back(Describe(e));
    for (const auto& step : steps) {
      step(e);
      after.push_back(Describe(e));
    }
  }
  for (long n = 0;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    TEVLightXmlElement e;
    e.SetName("e");
    size_t s = 0;
    bool threw = false;
    bool reached = RunFailing(
        n,
        [&] {
          for (; s < steps.size(); ++s) steps[s](e);
        },
        &threw);
    if (threw) {
      EXPECT_EQ(after[s], Describe(e)) << "step " << s;
    }
    for (; s < steps.size(); ++s) steps[s](e);
    EXPECT_EQ(after.back(), Describe(e));
    if (!reached || HasFailure())
      break;
  }
}

}  // namespace
