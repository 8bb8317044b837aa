// A byte-coded sequence of element operations on a few handles, on the handles inside child
// lists and on NullElement, with positions kept across operations and used with other records.
// Every operation's promised effect is checked; nothing may crash or leak. Now and then the tree
// is written, and what can be written must read back the same.
//
// Cycles: adding an ancestor as a child is allowed and never freed by reference counting, so the
// plain add refuses to make one; a separate operation makes one on purpose and keeps a handle on
// it, the writer must refuse such a tree, and the cycles are taken apart at the end.
//
// Trees also cross threads (operation bytes 230 to 239): a tree of its own, parsed and built
// together, is split between two threads that write and free their halves while this one changes
// strings taken from it. Built under ThreadSanitizer (run-fuzzers.sh does), this checks that halves
// of one parse, which share the blocks their records and strings were carved out of, can go on two
// threads at once.
//
// Caller-factory mode (operation bytes from 240 on): elements of a caller's own implementation
// of the interface, which the library's Assign, AddChild and RemoveChild must refuse as they
// refuse NullElement, parses with a factory that makes such elements (a library root must not
// take their tree) and with one that makes elements of a class derived from the library's
// (which work as the library's own do).
//
// Child positions are kept only while no operation could have freed their entries (using a
// removed entry's position is a caller error, like an invalidated iterator); positions of other
// live records are fair game. Attribute positions are searched for and may go stale freely.
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FuzzCommon.h"
#include "support/ForeignElement.h"

namespace {

const int kHandles = 4;
const int kPositions = 3;
// Bounds on the writing, to keep every input quick.
const int kLargestWrittenTree = 400;
const int kWritesPerInput = 24;
// Starting threads is slow; a few hand-overs per input are enough.
const int kThreadRunsPerInput = 3;

struct Units {
  const char16_t* units;
  int count;
};

#define TEVLIGHTXML_FUZZ_UNITS(literal) \
  { literal, static_cast<int>(sizeof(literal) / sizeof(char16_t)) - 1 }

const Units kTexts[] = {
    TEVLIGHTXML_FUZZ_UNITS(u""),
    TEVLIGHTXML_FUZZ_UNITS(u"a"),
    TEVLIGHTXML_FUZZ_UNITS(u"b"),
    TEVLIGHTXML_FUZZ_UNITS(u"name-long-enough"),
    TEVLIGHTXML_FUZZ_UNITS(u"\u00E9t\u00E9"),
    TEVLIGHTXML_FUZZ_UNITS(u"x_x0041_"),
    TEVLIGHTXML_FUZZ_UNITS(u"\"'<&>"),
    TEVLIGHTXML_FUZZ_UNITS(u"tab\tlf\ncr\r and more"),
    TEVLIGHTXML_FUZZ_UNITS(u"\xD83D\xDE00 then a lone \xDC00"),
    TEVLIGHTXML_FUZZ_UNITS(u"nul\0inside"),
    TEVLIGHTXML_FUZZ_UNITS(u"1st"),
    TEVLIGHTXML_FUZZ_UNITS(u"xml:lang"),
    TEVLIGHTXML_FUZZ_UNITS(u" "),
    TEVLIGHTXML_FUZZ_UNITS(u"&#xA;&amp;"),
    TEVLIGHTXML_FUZZ_UNITS(u"say \"hi\""),
    TEVLIGHTXML_FUZZ_UNITS(u"/>"),
};
const int kTextCount = static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]));

const TEVUnicodeString& Text(uint8_t code) {
  static const std::vector<TEVUnicodeString>* const texts = [] {
    std::vector<TEVUnicodeString>* made = new std::vector<TEVUnicodeString>;
    for (const Units& u : kTexts) made->emplace_back(u.units, u.count);
    return made;
  }();
  return (*texts)[code % kTextCount];
}

struct Document {
  const char* text;
  int result;
};

const Document kDocuments[] = {
    {"<a x=\"1\"><b>t</b><c/></a>", 1}, {"<r>", 1}, {"no tags at all", 1}, {"<a t=\"1", 0}, {"", 0},
    {"<x/><y z='w'>v</y>", 1},
};

// Documents with two children that share names and long strings, for the hand-over to threads.
const char* const kSplitDocuments[] = {
    "<root><first-child-name attribute-name='attribute value'>text of the first child"
    "</first-child-name><second-child-name attribute-name='another value'><first-child-name>"
    "shared name</first-child-name></second-child-name></root>",
    "<r><a-long-element-name x='1'/><a-long-element-name x='2'><a-long-element-name/>"
    "<a-long-element-name>value long enough for a block</a-long-element-name>"
    "</a-long-element-name></r>",
};

std::string Written(const TEVLightXmlElementItf& root) {
  TEVLightXmlParser parser;
  RecordingStream out;
  return parser.GetXml(root, out) == 1 ? out.bytes : std::string("(refused)");
}

// Parses one of the split documents, hangs an element built from the input under each child and
// a parsed one under that, then gives each child to a thread of its own, which writes it and
// frees it, while this thread keeps, changes and finally checks strings taken from both.
void HandOverToThreads(const TEVUnicodeString& name, const TEVUnicodeString& value, uint8_t which) {
  TEVLightXmlParser parser;
  const char* text = kSplitDocuments[which % 2];
  TEVLightXmlElement root;
  TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(text),
                                     static_cast<int>(strlen(text)));
  TEVLIGHTXML_FUZZ_CHECK(parser.Parse(input, root) == 1);
  TEVLightXmlElement halves[2];
  void* position = root.GetChildren();
  for (TEVLightXmlElement& half : halves) {
    half = static_cast<TEVLightXmlElement&>(root.GetChild(position));
    TEVLightXmlElement built;
    built.SetName(name.GetLengthInChar() > 0 ? name : TEVUnicodeString("built"));
    built.SetValue(value);
    built.SetAttributeValue(TEVUnicodeString("from"), half.GetName());
    TEVLightXmlElement parsed;
    TEVLightXmlInputStreamBuffer again(reinterpret_cast<const unsigned char*>(text),
                                       static_cast<int>(strlen(text)));
    TEVLIGHTXML_FUZZ_CHECK(parser.Parse(again, parsed) == 1);
    built.AddChild(parsed);
    half.AddChild(built);
  }
  TEVUnicodeString kept[2] = {halves[0].GetName(), halves[1].GetName()};
  const std::string expected[2] = {Written(halves[0]), Written(halves[1])};
  TEVLIGHTXML_FUZZ_CHECK(expected[0] != "(refused)" && expected[1] != "(refused)");
  root.Reset();  // each half is now held by its handle alone
  std::string seen[2];
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&, t] {
      seen[t] = Written(halves[t]);
      halves[t].Reset();
    });
  }
  TEVUnicodeString changed = kept[0];
  changed.Insert(0, value);
  changed.Remove(0, value.GetLengthInChar());
  for (std::thread& thread : threads) thread.join();
  TEVLIGHTXML_FUZZ_CHECK(seen[0] == expected[0] && seen[1] == expected[1]);
  TEVLIGHTXML_FUZZ_CHECK(changed == kept[0] && kept[1].GetLengthInChar() > 0);
  TEVLIGHTXML_FUZZ_CHECK(expected[0].find(kept[0].ToUtf8()) != std::string::npos);
}

// Records are told apart by the address of their name, which lives in the record; elements
// without data all give EmptyString's.
const void* RecordOf(const TEVLightXmlElementItf& e) {
  const TEVUnicodeString* name = &e.GetName();
  return name == &EmptyString ? nullptr : name;
}

bool SameRecord(const TEVLightXmlElementItf& a, const TEVLightXmlElementItf& b) {
  return RecordOf(a) != nullptr && RecordOf(a) == RecordOf(b);
}

// True when adding child under target would make target reachable from itself.
bool WouldCycle(const TEVLightXmlElementItf& target, const TEVLightXmlElementItf& child) {
  const void* key = RecordOf(target);
  if (key == nullptr)
    return false;
  std::unordered_set<const void*> seen;
  std::vector<const TEVLightXmlElementItf*> work{&child};
  while (!work.empty()) {
    const TEVLightXmlElementItf* e = work.back();
    work.pop_back();
    const void* record = RecordOf(*e);
    if (record == nullptr || !seen.insert(record).second)
      continue;
    if (record == key)
      return true;
    for (void* pos = e->GetChildren(); pos != nullptr;) work.push_back(&e->GetChild(pos));
  }
  return false;
}

int CountChildren(const TEVLightXmlElementItf& e) {
  int count = 0;
  for (void* pos = e.GetChildren(); pos != nullptr; ++count) e.GetChild(pos);
  return count;
}

int CountAttributes(const TEVLightXmlElementItf& e) {
  int count = 0;
  for (void* pos = e.GetAttributes(); pos != nullptr; ++count) e.GetAttributeName(pos);
  return count;
}

const TEVLightXmlElementItf* LastChild(const TEVLightXmlElementItf& e) {
  const TEVLightXmlElementItf* last = nullptr;
  for (void* pos = e.GetChildren(); pos != nullptr;) last = &e.GetChild(pos);
  return last;
}

bool HasChildLike(const TEVLightXmlElementItf& parent, const TEVLightXmlElementItf& child) {
  for (void* pos = parent.GetChildren(); pos != nullptr;) {
    const TEVLightXmlElementItf& c = parent.GetChild(pos);
    if (RecordOf(c) == RecordOf(child))
      return true;
  }
  return false;
}

// What the writer must do with the tree under root.
struct WriteExpectation {
  bool cycle = false;
  bool named = true;
  bool emptyAttribute = false;
  // Elements the writer enters, in its order, up to the end or up to the cycle; shared
  // subtrees count each time.
  long entered = 0;
};

WriteExpectation Expect(const TEVLightXmlElementItf& root) {
  WriteExpectation expectation;
  // Depth first, in the writer's order, with each finished record's subtree size remembered; a
  // record met again while it is open is a cycle.
  std::unordered_map<const void*, long> sizes;
  std::unordered_set<const void*> open;
  struct Frame {
    const TEVLightXmlElementItf* e;
    void* position;
    long size;
  };
  std::vector<Frame> path;
  // The size of e's subtree when known at once; -1 when e was opened.
  auto enter = [&](const TEVLightXmlElementItf& e) -> long {
    const void* record = RecordOf(e);
    if (record == nullptr) {
      expectation.named = false;
      ++expectation.entered;
      return 1;
    }
    auto known = sizes.find(record);
    if (known != sizes.end()) {
      expectation.entered += known->second;
      return known->second;
    }
    ++expectation.entered;
    if (!open.insert(record).second) {
      expectation.cycle = true;
      return 0;
    }
    if (e.GetName().GetLengthInChar() == 0)
      expectation.named = false;
    for (void* pos = e.GetAttributes(); pos != nullptr;) {
      const TEVUnicodeString& name = e.GetAttributeName(pos);
      if (name.GetLengthInChar() == 0)
        expectation.named = false;
      if (e.GetAttributeValue(name).GetLengthInChar() == 0)
        expectation.emptyAttribute = true;
    }
    path.push_back({&e, e.GetChildren(), 1});
    return -1;
  };
  enter(root);
  while (!path.empty() && !expectation.cycle) {
    Frame& top = path.back();
    if (top.position != nullptr) {
      // GetChild moves the position before enter may grow the path.
      const TEVLightXmlElementItf& child = top.e->GetChild(top.position);
      long size = enter(child);
      if (size >= 0)
        path.back().size += size;
      continue;
    }
    Frame finished = top;
    path.pop_back();
    open.erase(RecordOf(*finished.e));
    sizes[RecordOf(*finished.e)] = finished.size;
    if (!path.empty())
      path.back().size += finished.size;
  }
  return expectation;
}

// Writes root if it is small enough, checks the result, and reads back what was written.
void WriteAndReadBack(const TEVLightXmlElementItf& root) {
  WriteExpectation expectation = Expect(root);
  if (expectation.entered > kLargestWrittenTree)
    return;
  TEVLightXmlParser parser;
  RecordingStream out;
  const int result = parser.GetXml(root, out);
  TEVLIGHTXML_FUZZ_CHECK(out.opens == 1);
  if (expectation.cycle || !expectation.named) {
    TEVLIGHTXML_FUZZ_CHECK(result == 0 && out.closes == 0);
    return;
  }
  TEVLIGHTXML_FUZZ_CHECK(result == 1 && out.closes == 1 && WrittenInWriterChunks(out));
  TEVLightXmlElement again;
  TEVLightXmlInputStreamBuffer input(BytesOf(out.bytes), static_cast<int>(out.bytes.size()));
  TEVLIGHTXML_FUZZ_CHECK(parser.Parse(input, again) == 1);
  TreeDifferences allowed;
  allowed.emptyAttributesDropped = true;
  TEVLIGHTXML_FUZZ_CHECK(SameTree(root, again, allowed));
  if (!expectation.emptyAttribute) {
    RecordingStream rewritten;
    TEVLIGHTXML_FUZZ_CHECK(parser.GetXml(again, rewritten) == 1 && rewritten.bytes == out.bytes);
  }
}

// Empties every child list reachable from the handles and the cycles' keepers, so that no cycle
// outlives them.
void TakeApart(TEVLightXmlElement* handles, int count,
               const std::vector<TEVLightXmlElement>& keepers) {
  std::vector<TEVLightXmlElement> kept;  // keeps each record alive while lists are emptied
  std::unordered_set<const void*> seen;
  std::vector<const TEVLightXmlElementItf*> work;
  for (int i = 0; i < count; ++i) work.push_back(&handles[i]);
  for (const TEVLightXmlElement& keeper : keepers) work.push_back(&keeper);
  while (!work.empty()) {
    const TEVLightXmlElementItf* e = work.back();
    work.pop_back();
    const void* record = RecordOf(*e);
    if (record == nullptr || !seen.insert(record).second)
      continue;
    kept.push_back(*static_cast<const TEVLightXmlElement*>(e));
    for (void* pos = e->GetChildren(); pos != nullptr;) work.push_back(&e->GetChild(pos));
  }
  for (TEVLightXmlElement& e : kept) {
    for (void* pos = e.GetChildren(); pos != nullptr; pos = e.GetChildren()) {
      e.RemoveChild(e.GetChild(pos));
    }
  }
}

// The caller-factory operations on h (and other, a second library handle); true when entries
// may have been freed.
bool ForeignOperation(uint8_t kind, TEVLightXmlElement& h, TEVLightXmlElement& other,
                      uint8_t argument) {
  ForeignElement foreign;
  const void* before = RecordOf(h);
  const int children = CountChildren(h);
  switch (kind % 4) {
    case 0: {
      TEVLIGHTXML_FUZZ_CHECK(&h.Assign(foreign) == &NullElement);
      TEVLightXmlElementItf& itf = h;
      TEVLIGHTXML_FUZZ_CHECK(&(itf = foreign) == &NullElement);
      TEVLIGHTXML_FUZZ_CHECK(RecordOf(h) == before);
      return false;
    }
    case 1:
      TEVLIGHTXML_FUZZ_CHECK(h.AddChild(foreign) == 0);
      h.RemoveChild(foreign);
      TEVLIGHTXML_FUZZ_CHECK(RecordOf(h) == before && CountChildren(h) == children);
      return false;
    case 2: {
      // A library root does not take a tree of foreign elements; a foreign root takes anything.
      const Document& doc = kDocuments[argument % (sizeof(kDocuments) / sizeof(kDocuments[0]))];
      TEVLightXmlParser parser;
      TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(doc.text),
                                         static_cast<int>(strlen(doc.text)));
      TEVLIGHTXML_FUZZ_CHECK(parser.Parse(input, ForeignFactory(), h) == 0);
      TEVLIGHTXML_FUZZ_CHECK(RecordOf(h) == before && CountChildren(h) == children);
      TEVLightXmlInputStreamBuffer again(reinterpret_cast<const unsigned char*>(doc.text),
                                         static_cast<int>(strlen(doc.text)));
      TEVLIGHTXML_FUZZ_CHECK(parser.Parse(again, ForeignFactory(), foreign) == doc.result);
      return false;
    }
    default: {
      // Derived elements: the parse gives what the library's own elements give, and they share
      // records as the library's elements do.
      const Document& doc = kDocuments[argument % (sizeof(kDocuments) / sizeof(kDocuments[0]))];
      TEVLightXmlParser parser;
      TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(doc.text),
                                         static_cast<int>(strlen(doc.text)));
      DerivedElement derived;
      TEVLIGHTXML_FUZZ_CHECK(parser.Parse(input, DerivedFactory(), derived) == doc.result);
      TEVLightXmlElement reference;
      TEVLightXmlInputStreamBuffer again(reinterpret_cast<const unsigned char*>(doc.text),
                                         static_cast<int>(strlen(doc.text)));
      TEVLIGHTXML_FUZZ_CHECK(parser.Parse(again, reference) == doc.result);
      TEVLIGHTXML_FUZZ_CHECK(SameTree(derived, reference, TreeDifferences()));
      if (RecordOf(derived) != nullptr && !WouldCycle(h, derived)) {
        TEVLIGHTXML_FUZZ_CHECK(h.AddChild(derived) == 1 && CountChildren(h) == children + 1);
        TEVLIGHTXML_FUZZ_CHECK(RecordOf(*LastChild(h)) == RecordOf(derived));
      }
      TEVLIGHTXML_FUZZ_CHECK(&other.Assign(derived) == &other &&
                             RecordOf(other) == RecordOf(derived));
      return true;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TEVLightXmlElement handles[kHandles];
  void* children[kPositions] = {};
  void* attributes[kPositions] = {};
  // A handle on every cycle made, so that the cycle stays reachable after the handles move on.
  std::vector<TEVLightXmlElement> keepers;
  int writes = 0;
  int threadRuns = 0;
  size_t i = 0;
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const uint8_t op = next();
    const int hi = next() % kHandles;
    const int oi = next() % kHandles;
    TEVLightXmlElement& h = handles[hi];
    TEVLightXmlElement& other = handles[oi];
    bool freesEntries = false;
    if (op >= 230 && op < 240) {
      const TEVUnicodeString& name = Text(next());
      const TEVUnicodeString& value = Text(next());
      const uint8_t which = next();
      if (threadRuns < kThreadRunsPerInput) {
        ++threadRuns;
        HandOverToThreads(name, value, which);
      }
      continue;
    }
    if (op >= 240) {
      if (ForeignOperation(op, h, other, next())) {
        for (void*& pos : children) pos = nullptr;
      }
      continue;
    }
    switch (op % 20) {
      case 0: {
        const TEVUnicodeString& name = Text(next());
        TEVLIGHTXML_FUZZ_CHECK(h.SetName(name) == 1 && h.GetName() == name);
        break;
      }
      case 1: {
        const TEVUnicodeString& value = Text(next());
        TEVLIGHTXML_FUZZ_CHECK(h.SetValue(value) == 1 && h.GetValue() == value);
        break;
      }
      case 2: {
        const TEVUnicodeString& name = Text(next());
        const TEVUnicodeString& value = Text(next());
        const TEVUnicodeString missing;
        const bool existed = &h.GetAttributeValue(name, missing) != &missing;
        const int count = CountAttributes(h);
        TEVLIGHTXML_FUZZ_CHECK(h.SetAttributeValue(name, value) == 1);
        TEVLIGHTXML_FUZZ_CHECK(h.GetAttributeValue(name) == value);
        TEVLIGHTXML_FUZZ_CHECK(CountAttributes(h) == count + (existed ? 0 : 1));
        break;
      }
      case 3: {
        const TEVUnicodeString& name = Text(next());
        const TEVUnicodeString missing;
        const bool existed = &h.GetAttributeValue(name, missing) != &missing;
        const int count = CountAttributes(h);
        h.RemoveAttribute(name);
        TEVLIGHTXML_FUZZ_CHECK(&h.GetAttributeValue(name, missing) == &missing);
        TEVLIGHTXML_FUZZ_CHECK(CountAttributes(h) == count - (existed ? 1 : 0));
        break;
      }
      case 4:
        if (!WouldCycle(h, other)) {
          const int count = CountChildren(h);
          const int result = h.AddChild(other);
          if (&h == &other) {
            TEVLIGHTXML_FUZZ_CHECK(result == 0 && CountChildren(h) == count);
          } else {
            TEVLIGHTXML_FUZZ_CHECK(result == 1 && CountChildren(h) == count + 1);
            TEVLIGHTXML_FUZZ_CHECK(RecordOf(*LastChild(h)) == RecordOf(other));
          }
        }
        break;
      case 5: {
        const int count = CountChildren(h);
        const bool present = HasChildLike(h, other);
        h.RemoveChild(other);
        TEVLIGHTXML_FUZZ_CHECK(CountChildren(h) == count - (present ? 1 : 0));
        freesEntries = true;
        break;
      }
      case 6:
        TEVLIGHTXML_FUZZ_CHECK(&h.Assign(other) == &h && RecordOf(h) == RecordOf(other));
        freesEntries = true;
        break;
      case 7:
        h.Reset();
        TEVLIGHTXML_FUZZ_CHECK(RecordOf(h) == nullptr && h.GetChildren() == nullptr);
        freesEntries = true;
        break;
      case 8:
        h = NullElement;
        TEVLIGHTXML_FUZZ_CHECK(RecordOf(h) == nullptr);
        freesEntries = true;
        break;
      case 9:
        h = other;
        TEVLIGHTXML_FUZZ_CHECK(RecordOf(h) == RecordOf(other));
        freesEntries = true;
        break;
      case 10:
        children[next() % kPositions] = h.GetChildren();
        break;
      case 11: {
        void*& pos = children[next() % kPositions];
        const uint8_t how = next();
        TEVLightXmlElementItf& child = h.GetChild(pos);
        if (&child == &NullElement)
          break;
        // The list's own handle: changes through it change the entry itself.
        switch (how % 6) {
          case 0:
            other = static_cast<TEVLightXmlElement&>(child);
            freesEntries = true;
            break;
          case 1:
            child.Reset();
            freesEntries = true;
            break;
          case 2:
            if (!WouldCycle(h, other)) {
              child = other;
              TEVLIGHTXML_FUZZ_CHECK(RecordOf(child) == RecordOf(other));
              freesEntries = true;
            }
            break;
          case 3: {
            const int count = CountChildren(h);
            h.RemoveChild(child);
            TEVLIGHTXML_FUZZ_CHECK(CountChildren(h) == count - 1);
            freesEntries = true;
            break;
          }
          case 4:
            child.SetValue(Text(next()));
            break;
          default:
            TEVLIGHTXML_FUZZ_CHECK(SameRecord(child, child) || RecordOf(child) == nullptr);
            break;
        }
        break;
      }
      case 12:
        attributes[next() % kPositions] = h.GetAttributes();
        break;
      case 13: {
        void*& pos = attributes[next() % kPositions];
        const TEVUnicodeString& name = h.GetAttributeName(pos);
        if (&name != &EmptyString) {
          const TEVUnicodeString missing;
          TEVLIGHTXML_FUZZ_CHECK(&h.GetAttributeValue(name, missing) != &missing);
        } else {
          TEVLIGHTXML_FUZZ_CHECK(pos == nullptr);
        }
        break;
      }
      case 14: {
        TEVLIGHTXML_FUZZ_CHECK(h.AddChild(NullElement) == 0 && NullElement.AddChild(h) == 0);
        const int count = CountChildren(h);
        const bool present = HasChildLike(h, TEVLightXmlElement());
        h.RemoveChild(TEVLightXmlElement());
        TEVLIGHTXML_FUZZ_CHECK(CountChildren(h) == count - (present ? 1 : 0));
        freesEntries = true;
        break;
      }
      case 15: {
        TEVLightXmlElement copy(h);
        copy.SetValue(Text(next()));
        TEVLIGHTXML_FUZZ_CHECK(&NullElement.Assign(copy) == &NullElement);
        static_cast<TEVLightXmlElementItf&>(NullElement) = copy;
        NullElement = copy;
        TEVLIGHTXML_FUZZ_CHECK(NullElement.SetName(Text(next())) == 0);
        TEVLIGHTXML_FUZZ_CHECK(NullElement.SetAttributeValue(Text(1), Text(2)) == 0);
        NullElement.RemoveChild(copy);
        TEVLIGHTXML_FUZZ_CHECK(RecordOf(NullElement) == nullptr &&
                               NullElement.GetChildren() == nullptr &&
                               NullElement.GetAttributes() == nullptr);
        break;
      }
      case 16:
        if (writes < kWritesPerInput) {
          ++writes;
          WriteAndReadBack(h);
        }
        break;
      case 17:
        // A cycle on purpose; AddChild itself refuses only the element's own record.
        if (!SameRecord(h, other) && &h != &other && WouldCycle(h, other)) {
          TEVLIGHTXML_FUZZ_CHECK(h.AddChild(other) == 1);
          keepers.push_back(h);
        }
        break;
      case 18: {
        // Iteration ends, and the other handle's positions are refused by this record.
        void* pos = other.GetChildren();
        if (pos != nullptr && !SameRecord(h, other)) {
          TEVLIGHTXML_FUZZ_CHECK(&h.GetChild(pos) == &NullElement && pos == nullptr);
        }
        void* attribute = other.GetAttributes();
        if (attribute != nullptr && !SameRecord(h, other)) {
          TEVLIGHTXML_FUZZ_CHECK(&h.GetAttributeName(attribute) == &EmptyString &&
                                 attribute == nullptr);
        }
        break;
      }
      case 19: {
        const Document& doc = kDocuments[next() % (sizeof(kDocuments) / sizeof(kDocuments[0]))];
        const void* before = RecordOf(h);
        TEVLightXmlParser parser;
        TEVLightXmlInputStreamBuffer input(reinterpret_cast<const unsigned char*>(doc.text),
                                           static_cast<int>(strlen(doc.text)));
        TEVLIGHTXML_FUZZ_CHECK(parser.Parse(input, h) == doc.result);
        if (doc.result == 0)
          TEVLIGHTXML_FUZZ_CHECK(RecordOf(h) == before);
        freesEntries = true;
        break;
      }
    }
    if (freesEntries) {
      for (void*& pos : children) pos = nullptr;
    }
  }
  if (!keepers.empty())
    TakeApart(handles, kHandles, keepers);
  return 0;
}
