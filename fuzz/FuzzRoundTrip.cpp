// Parse, write (plain and through the formatter), parse again. The writer writes a tree exactly
// when every element has a name, in chunks of its 4096-byte buffer. The tree read back from the
// plain write equals the first one and writes the very same bytes. Through the formatter, it
// differs only where the formatter's line feed and tabs became the text of an element with
// children and no text, and written through the formatter it gives the very same bytes again.
// (A parsed tree has no attribute with an empty value, which the parser would drop.) The
// formatted document carries a prologue without quotes, which the parser passes over.
#include "FuzzCommon.h"

namespace {

void CheckWritten(const RecordingStream& out) {
  static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
  TEVLIGHTXML_FUZZ_CHECK(out.opens == 1 && out.closes == 1);
  TEVLIGHTXML_FUZZ_CHECK(WrittenInWriterChunks(out));
  TEVLIGHTXML_FUZZ_CHECK(out.bytes.compare(0, sizeof(kDeclaration) - 1, kDeclaration) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TEVLightXmlParser parser;
  TEVLightXmlElement first;
  TEVLightXmlInputStreamBuffer input(data, static_cast<int>(size));
  if (!parser.Parse(input, first))
    return 0;

  RecordingStream plain;
  const int written = parser.GetXml(first, plain);
  TEVLIGHTXML_FUZZ_CHECK(written == (AllNamed(first) ? 1 : 0));
  if (!written) {
    TEVLIGHTXML_FUZZ_CHECK(plain.opens == 1 && plain.closes == 0);
    return 0;
  }
  CheckWritten(plain);

  TEVLightXmlElement second;
  TEVLightXmlInputStreamBuffer again(BytesOf(plain.bytes), static_cast<int>(plain.bytes.size()));
  TEVLIGHTXML_FUZZ_CHECK(parser.Parse(again, second) == 1);
  TEVLIGHTXML_FUZZ_CHECK(SameTree(first, second));
  RecordingStream rewritten;
  TEVLIGHTXML_FUZZ_CHECK(parser.GetXml(second, rewritten) == 1);
  TEVLIGHTXML_FUZZ_CHECK(rewritten.bytes == plain.bytes);

  const TEVUnicodeString prologue(u"<!-- pr\u00F6log \u20AC > -->");
  RecordingStream sink;
  TEVLightXmlOutputFormatter indented(sink);
  TEVLIGHTXML_FUZZ_CHECK(parser.GetXml(first, prologue, indented) == 1);
  TEVLIGHTXML_FUZZ_CHECK(sink.opens == 1 && sink.closes == 1);
  TEVLightXmlElement third;
  TEVLightXmlInputStreamBuffer formatted(BytesOf(sink.bytes), static_cast<int>(sink.bytes.size()));
  TEVLIGHTXML_FUZZ_CHECK(parser.Parse(formatted, third) == 1);
  TreeDifferences allowed;
  allowed.formatterText = true;
  TEVLIGHTXML_FUZZ_CHECK(SameTree(first, third, allowed));
  RecordingStream reformattedSink;
  TEVLightXmlOutputFormatter reformatted(reformattedSink);
  TEVLIGHTXML_FUZZ_CHECK(parser.GetXml(third, prologue, reformatted) == 1);
  TEVLIGHTXML_FUZZ_CHECK(reformattedSink.bytes == sink.bytes);
  return 0;
}
