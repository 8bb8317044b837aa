#include <functional>
#include <string>

#include "TEVLightXmlCompanion.h"
#include "gtest/gtest.h"

namespace {

// The companion's streams take every byte they are given, a single one as well as many, and a
// write of none takes none: the writer's last write of a document may be a single byte.
TEST(CompanionOutput, StreamsTakeEveryByteOfEachWrite) {
  struct Write {
    const char* bytes;
    int length;
    int taken;
  };
  const Write kWrites[] = {{"<", 1, 1}, {"", 0, 0}, {"a/>", 3, 3}, {">", 1, 1}};

  std::string text = "kept ";
  TEVLightXmlStringOutput out(text);
  ASSERT_EQ(1, out.Open());
  for (const Write& w : kWrites) {
    std::string bytes = w.bytes;
    EXPECT_EQ(w.taken, out.Write(reinterpret_cast<unsigned char*>(bytes.data()), w.length))
        << w.length;
  }
  EXPECT_EQ(1, out.Close());
  EXPECT_EQ("kept <a/>>", text);

  const TEVLightXmlSaveMeasure measured = TEVLightXmlSaveMeasureOutput(
      [&kWrites](TEVLightXmlOutputStream& counter) {
        for (const Write& w : kWrites) {
          std::string bytes = w.bytes;
          if (counter.Write(reinterpret_cast<unsigned char*>(bytes.data()), w.length) != w.taken)
            return false;
        }
        return true;
      },
      5);
  EXPECT_TRUE(measured.written);
  EXPECT_FALSE(measured.exceeded);
  EXPECT_EQ(5u, measured.size);
}

bool WritesThree(TEVLightXmlOutputStream& out) {
  unsigned char bytes[] = {'<', 'a', '>'};
  return out.Write(bytes, 3) == 3;
}

// The calls that take a writer take whatever a std::function parameter took: a function by name
// or by pointer, a std::function, and a lambda whose calls change its own state.
TEST(CompanionOutput, MeasureTakesAnyCallable) {
  bool (*const pointer)(TEVLightXmlOutputStream&) = WritesThree;
  const std::function<bool(TEVLightXmlOutputStream&)> function = WritesThree;
  int calls = 0;
  auto counting = [calls](TEVLightXmlOutputStream& out) mutable {
    return ++calls == 1 && WritesThree(out);
  };
  EXPECT_EQ(3u, TEVLightXmlSaveMeasureOutput(WritesThree).size);
  EXPECT_EQ(3u, TEVLightXmlSaveMeasureOutput(pointer).size);
  EXPECT_EQ(3u, TEVLightXmlSaveMeasureOutput(function).size);
  EXPECT_TRUE(TEVLightXmlSaveMeasureOutput(counting).written);
  EXPECT_FALSE(TEVLightXmlSaveMeasureOutput(counting).written) << "the lambda itself was called";
}

}  // namespace
