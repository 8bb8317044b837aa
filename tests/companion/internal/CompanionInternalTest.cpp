#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#  include <io.h>
#endif

#include <sstream>
#include <string>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "companion/TEVLightXmlCompanionEncoding.h"
#include "companion/TEVLightXmlCompanionOutputs.h"
#include "companion/TEVLightXmlSaver.h"
#include "gtest/gtest.h"

namespace {

// The split into the writer's form must hold wherever the layer's chunks fall, and leave every
// other byte to mean what it meant: compare with splitting in one piece, cut at every place.
TEST(CompanionInternal, SplitsSupplementaryCharactersWhereverTheInputIsCut) {
  const std::string input =
      "a\xF0\x9F\x98\x80"
      "b\xC3\xA9\xF4\x8F\xBF\xBF\xE2\x82\xAC\xF0\x90\x80\x80"
      "c\xF5\x80\x80\x80\xF0\x41\x42\x43\xE2\xF0\x9F\x98\x80z"
      "\xFC\x80\x80\x80\x80\xF0\x9F\x98\x80";
  std::vector<unsigned char> whole;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.data());
  ASSERT_EQ(input.size(), TEVLightXmlDetail::SplitSupplementary(bytes, input.size(), true, whole));
  const std::string expected =
      "a\xED\xA0\xBD\xED\xB8\x80"
      "b\xC3\xA9\xED\xAF\xBF\xED\xBF\xBF\xE2\x82\xAC\xED\xA0\x80\xED\xB0\x80"
      // Not well-formed, or consumed by the lead byte before it (as the parser reads them):
      // passed on as they are.
      "c\xF5\x80\x80\x80\xF0\x41\x42\x43\xE2\xF0\x9F\x98\x80z"
      "\xFC\x80\x80\x80\x80\xF0\x9F\x98\x80";
  EXPECT_EQ(expected, std::string(whole.begin(), whole.end()));
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    std::vector<unsigned char> out;
    size_t used = TEVLightXmlDetail::SplitSupplementary(bytes, cut, false, out);
    ASSERT_LE(used, cut);
    ASSERT_GE(used + 6, cut) << "holds back at most one sequence";
    TEVLightXmlDetail::SplitSupplementary(bytes + used, input.size() - used, true, out);
    EXPECT_EQ(expected, std::string(out.begin(), out.end())) << "cut at " << cut;
  }
}

// Where the encoding is read: only an XML declaration's encoding="...", wherever it stands in it.
TEST(CompanionInternal, FindsTheEncodingOfTheDeclarationOnly) {
  struct Case {
    const char* head;
    const char* encoding;
  };
  const Case kCases[] = {
      {"<?xml version='1.0' encoding='latin1'?><a/>", "latin1"},
      {"<?xml\tencoding = \"x\" ?>", "x"},
      {"<?xml encoding=''?>", ""},
      {"<?xml version='1.0'?><a encoding='latin1'/>", ""},
      {"<?xml myencoding='latin1'?>", ""},
      {"<?xml encoding 'latin1'?>", ""},
      {"<?xml encoding='latin1?>", ""},
      {"<?xmlx encoding='latin1'?>", ""},
      {"<?xml", ""},
      {"<root encoding='latin1'/>", ""},
  };
  for (const Case& c : kCases) {
    const std::string head = c.head;
    EXPECT_EQ(c.encoding, TEVLightXmlDetail::DeclaredEncoding(
                              reinterpret_cast<const unsigned char*>(head.data()), head.size()))
        << c.head;
  }
}

// Both writers: a stream that stops taking bytes is a write failure, told by the system.
TEST(CompanionInternal, FullDiskIsAWriteFailure) {
  struct stat info;
  if (stat("/dev/full", &info) != 0)
    GTEST_SKIP() << "no /dev/full";
  TEVLightXmlDocument doc("order");
  doc.Root().AppendChild("item").SetText("text");
  for (bool forgiving : {true, false}) {
    const int descriptor = open("/dev/full", O_WRONLY);
    ASSERT_GE(descriptor, 0);
    TEVLightXmlDetail::DescriptorOutput out(descriptor);
    TEVLightXmlSaveOptions options;
    options.forgiving = forgiving;
    TEVLightXmlSaveResult saved =
        TEVLightXmlSaver::Write(doc.Root(), &doc.Info(), out, &out, options, "full");
    close(descriptor);
    EXPECT_EQ(TEVLightXmlSaveStatus::kWriteFailed, saved.Status()) << forgiving;
    EXPECT_EQ("full: write failed: No space left on device", saved.Message());
  }
}

// A write of no bytes, or from no buffer, takes nothing and touches nothing, on every stream.
TEST(CompanionInternal, OutputsTakeNothingFromAnEmptyWrite) {
  int pipes[2];
#if defined(_WIN32)
  ASSERT_EQ(0, _pipe(pipes, 4096, _O_BINARY));
#else
  ASSERT_EQ(0, pipe(pipes));
#endif
  TEVLightXmlDetail::DescriptorOutput descriptor(pipes[1]);
  std::ostringstream stream;
  TEVLightXmlDetail::OstreamOutput ostream(stream);
  std::string text;
  TEVLightXmlStringOutput string(text);
  TEVLightXmlOutputStream* const kOutputs[] = {&descriptor, &ostream, &string};
  unsigned char byte = 'x';
  for (TEVLightXmlOutputStream* out : kOutputs) {
    ASSERT_EQ(1, out->Open());
    EXPECT_EQ(0, out->Write(nullptr, 1));
    EXPECT_EQ(0, out->Write(&byte, 0));
    EXPECT_EQ(0, out->Write(&byte, -1));
    EXPECT_EQ(1, out->Write(&byte, 1));
  }
  close(pipes[1]);
  char read[4] = {};
  EXPECT_EQ(1, ::read(pipes[0], read, sizeof read));
  close(pipes[0]);
  EXPECT_EQ("x", stream.str());
  EXPECT_EQ("x", text);
  EXPECT_EQ(0, descriptor.Error());
  EXPECT_EQ(0, ostream.Error());
}

}  // namespace
