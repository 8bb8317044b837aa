// Fails the n-th allocation the library makes, for every n, across a parse and a write.
// The library's objects are linked into this program with malloc, realloc, calloc and
// operator new wrapped (-Wl,--wrap), so only the library's own calls are counted and failed.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdlib.h>

#include <new>
#include <string>

#include "TEVLightXml.h"

namespace {
long g_allocations = 0;
long g_failAt = -1;  // -1: never fail

bool ShouldFail() {
  if (g_failAt < 0) return false;
  return g_allocations++ == g_failAt;
}
}  // namespace

extern "C" {
void* __real_malloc(size_t size);
void* __real_realloc(void* block, size_t size);
void* __real_calloc(size_t count, size_t size);
void* __wrap_malloc(size_t size) { return ShouldFail() ? nullptr : __real_malloc(size); }
void* __wrap_realloc(void* block, size_t size) {
  return ShouldFail() ? nullptr : __real_realloc(block, size);
}
void* __wrap_calloc(size_t count, size_t size) {
  return ShouldFail() ? nullptr : __real_calloc(count, size);
}
void* __real__Znwm(size_t size);
void* __wrap__Znwm(size_t size) {
  if (ShouldFail()) throw std::bad_alloc();
  return __real__Znwm(size);
}
void* __real__Znam(size_t size);
void* __wrap__Znam(size_t size) {
  if (ShouldFail()) throw std::bad_alloc();
  return __real__Znam(size);
}
}

namespace {

class CountingInput : public TEVLightXmlInputStream {
 public:
  explicit CountingInput(const std::string& bytes) : m_bytes(bytes) {}
  int Open() override {
    ++opens;
    m_position = 0;
    return 1;
  }
  int Read(unsigned char* buffer, int length) override {
    int left = static_cast<int>(m_bytes.size()) - m_position;
    if (left < 1 || length < 1) return -1;
    int n = length < left ? length : left;
    memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(n));
    m_position += n;
    return n;
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int opens = 0;
  int closes = 0;

 private:
  std::string m_bytes;
  int m_position = 0;
};

class CountingOutput : public TEVLightXmlOutputStream {
 public:
  // Reserved up front: the program's own allocations are wrapped too and must not be failed.
  CountingOutput() { bytes.reserve(1 << 16); }
  int Open() override {
    ++opens;
    return 1;
  }
  int Write(unsigned char* buffer, int length) override {
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
    return length;
  }
  int Close() override {
    ++closes;
    return 1;
  }
  int opens = 0;
  int closes = 0;
  std::string bytes;
};

// Long names and values, so that strings leave the inline buffer and the heap is used too.
const std::string kDocument =
    "<?xml version=\"1.0\"?><catalogue-of-things updated=\"2026-12-01T00:00:00\">"
    "<book identifier=\"b1\" language=\"english\"><title>Light &amp; Shade of things</title>"
    "<author>Ana Souza de Oliveira</author></book><book identifier=\"b2\"/>"
    "<a_x0020_b note=\"x&#xA;y and more text\">caf\xC3\xA9 au lait, s'il vous pla\xC3\xAEt</a_x0020_b>"
    "</catalogue-of-things>";

std::string WriteAll(TEVLightXmlElementItf& root) {
  TEVLightXmlParser parser;
  CountingOutput out;
  EXPECT_EQ(1, parser.GetXml(root, out));
  return out.bytes;
}

TEST(AllocationFailure, EveryFailingAllocationDuringParseLeavesRootAndStreamAsPromised) {
  TEVLightXmlParser parser;
  std::string expected;
  {
    TEVLightXmlElement reference;
    CountingInput input(kDocument);
    ASSERT_EQ(1, parser.Parse(input, reference));
    expected = WriteAll(reference);
  }
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 100000) << "never succeeds";
    TEVLightXmlElement root;
    root.SetName("before");
    CountingInput input(kDocument);
    int result = -1;
    g_allocations = 0;
    g_failAt = n;
    try {
      result = parser.Parse(input, root);
    } catch (const std::bad_alloc&) {
    }
    bool failed = g_allocations > n;
    g_failAt = -1;
    if (!failed) {
      ASSERT_EQ(1, result);
      EXPECT_EQ(expected, WriteAll(root));
      break;
    }
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_EQ(-1, result) << "a failed allocation must surface as std::bad_alloc";
    EXPECT_EQ(TEVUnicodeString("before"), root.GetName());
    EXPECT_EQ(1, input.opens);
    EXPECT_EQ(0, input.closes);
    // The same parser object must work again at once.
    TEVLightXmlElement again;
    CountingInput second(kDocument);
    ASSERT_EQ(1, parser.Parse(second, again));
    EXPECT_EQ(expected, WriteAll(again));
  }
}

TEST(AllocationFailure, EveryFailingAllocationDuringWriteLeavesStreamOpen) {
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  {
    CountingInput input(kDocument);
    ASSERT_EQ(1, parser.Parse(input, root));
  }
  const std::string expected = WriteAll(root);
  const TEVUnicodeString prologue("<!-- a prologue long enough for the heap -->");
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 100000) << "never succeeds";
    CountingOutput out;
    int result = -1;
    g_allocations = 0;
    g_failAt = n;
    try {
      result = parser.GetXml(root, prologue, out);
    } catch (const std::bad_alloc&) {
    }
    bool failed = g_allocations > n;
    g_failAt = -1;
    if (!failed) {
      EXPECT_EQ(1, result);
      EXPECT_EQ(1, out.closes);
      break;
    }
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_EQ(-1, result) << "a failed allocation must surface as std::bad_alloc";
    EXPECT_EQ(1, out.opens);
    EXPECT_EQ(0, out.closes);
  }
  EXPECT_EQ(expected, WriteAll(root)) << "the tree must be unchanged by failed writes";
}

TEST(AllocationFailure, EveryFailingAllocationWhileBuildingATreeKeepsElementsUsable) {
  for (long n = 0;; ++n) {
    ASSERT_LT(n, 100000) << "never succeeds";
    bool threw = false;
    {
      TEVLightXmlElement root;
      TEVLightXmlElement child;
      g_allocations = 0;
      g_failAt = n;
      try {
        root.SetName("a-root-element-name");
        child.SetName("child");
        child.SetValue("a value long enough to need the heap");
        child.SetAttributeValue("attribute-name", "attribute value on the heap");
        root.AddChild(child);
        root.AddChild(child);
        root.RemoveChild(child);
        child.RemoveAttribute("attribute-name");
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      g_failAt = -1;
      // Whatever state the failure left, the handles work and are freed cleanly.
      root.SetValue("after");
      EXPECT_EQ(TEVUnicodeString("after"), root.GetValue());
    }
    if (!threw) break;
  }
}

}  // namespace
