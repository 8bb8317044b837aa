// Fails the n-th allocation of the XML reader's own code, for every n, on a document that takes
// every path (prolog, DOCTYPE, defaulted attribute, references, CDATA, a PI and a comment inside,
// text after a child); expat's own allocations are its library's and are not counted. Each
// failure must come out as std::bad_alloc with the caller's root as it was, and leak nothing
// (the sanitizer build tells).
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "TEVLightXmlReader.h"
#include "TEVLightXmlStreams.h"
#include "support/FailingAllocator.h"
#include "support/TestTrees.h"

namespace {

const char kDocument[] =
    "<?xml version=\"1.0\"?>\n<!-- keep me -->\n<!DOCTYPE r [<!ATTLIST r v CDATA \"d\">]>\n"
    "<r a=\"\" b=\"x&#233;y&apos;\">caf\xC3\xA9 <![CDATA[a>b]]> &#x1F600;<i n='1'>t</i> tail"
    "<?pi x?><!--c--><long-name-of-an-element attribute-with-a-long-name='a value long enough "
    "for the heap'/></r>\n<!-- after -->";

}  // namespace

TEST(ReaderAllocation, EveryFailureLeavesTheRootAsItWas) {
  const std::string text = kDocument;
  for (const bool stream : {false, true}) {
    for (const TEVLightXmlShape shape : {TEVLightXmlShape::kFull, TEVLightXmlShape::kElements}) {
      TEVLightXmlReadOptions options;
      options.shape = shape;
      options.attributePositions = true;
      std::string expected;
      {
        TEVLightXmlReader reader;
        TEVLightXmlElement root;
        ASSERT_TRUE(reader.Read(text.data(), text.size(), root, options));
        expected = DumpTree(root);
      }
      long n = 1;
      int failures = 0;
      for (;; ++n) {
        TEVLightXmlElement root;
        std::string got;
        bool threw = false;
        const bool reached = RunFailing(
            n,
            [&] {
              TEVLightXmlReader reader;
              TEVLightXmlInputStreamBuffer input(
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
              const TEVLightXmlReadResult result =
                  stream ? reader.Read(input, root, options)
                         : reader.Read(text.data(), text.size(), root, options);
              EXPECT_TRUE(result) << result.message;
            },
            &threw);
        if (!reached)
          break;
        if (threw) {
          ++failures;
          EXPECT_EQ("-", DumpTree(root)) << "allocation " << n;
        } else {
          EXPECT_EQ(expected, DumpTree(root)) << "allocation " << n;
        }
        ASSERT_LT(n, 100000);
      }
      EXPECT_GT(failures, 10);
    }
  }
}
