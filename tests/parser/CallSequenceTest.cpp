#include <gtest/gtest.h>

#include <string>

#include "TEVLightXmlParser.h"
#include "support/CallLog.h"
#include "support/TestTrees.h"

namespace {

// Documents that take every path of the parse: markup, comments that go on past a '>', text
// runs kept and dropped, entities, repeated and escaped attribute names, the forgiving value
// rules, a second top-level element, byte sequences UTF-8 does not allow, deep nesting past the
// first slots, long runs that grow the window, and input that ends inside a tag.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<e" + std::to_string(i % 3) + " k='" + std::to_string(i) + "'>t";
  for (int i = 0; i < depth; ++i) text += "</e>";
  return text;
}

struct Case {
  const char* name;
  std::string document;
  uint64_t callerDigest;  // a caller's factory and elements, the stream capped at 7 bytes a read
  uint64_t ownDigest;     // the library's elements: the stream's calls and the tree
};

const Case kCases[] = {
    {"markup", "<?xml version='1.0'?><!DOCTYPE r><!-- a > b --><r>x<![CDATA[y]]>z</r>",
     0x03cfd9ff3ed743b4u, 0xda284fd74debabd7u},
    {"attributes",
     "<r a='1' b=\"&lt;2&gt;\" a='3' _x0061_='4' c d='5' e=x6x f=\"7\"g=\"8\" h =  '9' i=''/>",
     0x4245ed6bfa729275u, 0xcc4fc692e75d385fu},
    {"text", "t0<r>t1&amp;<c/>t2<d>t3</d>t4</r>t5<s>t6</s>", 0x07a7f87075c9c759u,
     0xdf13324012dca70du},
    {"names", "<a_x0062_ x_y='1'><_x0041_/></a_x0062_></unopened></>", 0xb2fb01c831c1bc82u,
     0x328854a04f6faa35u},
    {"bytes",
     std::string("<r a='\xC3<\xF8\x80\x80\x80\x80\xFC\x81\x82\x83\x84\x85'>\xC3\xA9\xE2\x82"
                 "\xAC\xF0\x9F\x98\x80\x80\xBF</r>\xE2\x82"),
     0x929bb224e7e4e0fbu, 0xfb8bbad859e435c0u},
    {"deep", Nested(70), 0x08d39d7a6d0db082u, 0x6c4343e1b5374092u},
    {"long", "<r>" + std::string(9000, 'x') + "<l v='" + std::string(5000, 'y') + "'/></r>",
     0x6fa083a8e9ace5dbu, 0x2d197f58465e521du},
    {"unfinished", "<r><c a='>", 0x1dbcf3f700a06029u, 0x6aa85f30b968b062u},
};

TEST(CallSequence, ShowsCallersTheSameCallsInTheSameOrder) {
  for (const Case& c : kCases) {
    CallLog caller;
    {
      LoggedFactory factory(caller);
      LoggedElement root(caller, 1000);
      LoggedStream stream(caller, c.document, 7);
      TEVLightXmlParser parser;
      caller.Add("result " + std::to_string(parser.Parse(stream, factory, root)));
    }
    CallLog own;
    {
      TEVLightXmlElement root;
      LoggedStream stream(own, c.document);
      TEVLightXmlParser parser;
      own.Add("result " + std::to_string(parser.Parse(stream, root)));
      own.Add(DumpTree(root));
    }
    EXPECT_EQ(c.callerDigest, caller.Digest()) << c.name << "\n" << caller.text.substr(0, 4000);
    EXPECT_EQ(c.ownDigest, own.Digest()) << c.name << "\n" << own.text.substr(0, 4000);
  }
}

}  // namespace
