// tevlightxml_reader_bench: the XML reader against expat's own pass with no handlers, on the
// corpus documents and on a batch of small documents (each <mime-type> of freedesktop.org.xml
// on its own).
//
// Per document, rounds in turn: expat alone (one parser reset per document, fed in the same
// 64 kB pieces), and the reader into the tree (released inside the timing) in the full shape
// with positions, in the elements shape without indentation with and without positions. Each sample
// repeats its call for at least 20 ms of processor time and gives the mean; the figures are
// medians over the rounds.

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "TEVLightXml.h"
#include "TEVLightXmlReader.h"
#include "bench/BenchSupport.h"
#include "xml/TEVLightXmlExpat.h"

namespace {

struct Document {
  std::string name;
  std::vector<std::vector<unsigned char>> parts;  // one, or the batch
  size_t bytes = 0;
};

TEVLightXmlExpatParser g_expat;
TEVLightXmlReader g_reader;

void ExpatPass(const std::vector<unsigned char>& bytes) {
  XML_Parser parser = g_expat.Start("UTF-8");
  TEVLightXmlExpatFeedAll(parser, bytes.data(), bytes.size());
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

// Expat with empty handlers: the floor of any reader that builds through them.
void ExpatHandlersPass(const std::vector<unsigned char>& bytes) {
  XML_Parser parser = g_expat.Start("UTF-8");
  XML_SetElementHandler(parser, NoStart, NoEnd);
  XML_SetCharacterDataHandler(parser, NoText);
  TEVLightXmlExpatFeedAll(parser, bytes.data(), bytes.size());
}

void ReaderPass(const std::vector<unsigned char>& bytes, bool full, bool positions) {
  TEVLightXmlReadOptions options;
  options.shape = full ? TEVLightXmlShape::kFull : TEVLightXmlShape::kElements;
  options.dropIndentation = !full;
  options.positions = positions;
  TEVLightXmlElement root;
  TEVLightXmlReadResult result = g_reader.Read(bytes.data(), bytes.size(), root, options);
}

template <class Pass>
double Sample(const Document& d, Pass pass) {
  for (const auto& part : d.parts) pass(part);  // untimed: caches and the parser warm
  const double start = TEVLightXmlBenchCpuNow();
  int calls = 0;
  double now = start;
  do {
    for (const auto& part : d.parts) pass(part);
    ++calls;
    now = TEVLightXmlBenchCpuNow();
  } while (now - start < 0.02);
  return (now - start) / calls;
}

std::vector<std::vector<unsigned char>> SmallBatch(const std::vector<unsigned char>& source) {
  std::vector<std::vector<unsigned char>> out;
  const std::string text(source.begin(), source.end());
  size_t at = 0;
  while ((at = text.find("<mime-type ", at)) != std::string::npos) {
    const size_t end = text.find("</mime-type>", at);
    if (end == std::string::npos)
      break;
    const size_t stop = end + strlen("</mime-type>");
    out.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(stop));
    at = stop;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11;
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0)
      rounds = atoi(argv[i + 1]);
  }
  TEVLightXmlBenchPinToQuietCpu();
  const std::string corpus = TEVLIGHTXML_CORPUS_DIR;
  std::vector<Document> documents;
  for (const char* name : {"freedesktop.org.xml", "iso_639-3.xml", "requests-logo.svg",
                           "iso_3166-2.xml", "base.xml"}) {
    Document d;
    d.name = name;
    std::vector<unsigned char> bytes;
    if (!TEVLightXmlBenchLoadFile(corpus + "/" + name, bytes))
      continue;
    d.bytes = bytes.size();
    d.parts.push_back(std::move(bytes));
    documents.push_back(std::move(d));
  }
  if (!documents.empty() && documents[0].name == "freedesktop.org.xml") {
    Document d;
    d.name = "small batch";
    d.parts = SmallBatch(documents[0].parts[0]);
    for (const auto& part : d.parts) d.bytes += part.size();
    d.name += " (" + std::to_string(d.parts.size()) + " docs)";
    documents.push_back(std::move(d));
  }

  const bool profile = argc > 1 && strcmp(argv[1], "--profile") == 0;
  if (profile) {
    const double start = TEVLightXmlBenchCpuNow();
    while (TEVLightXmlBenchCpuNow() - start < 10) ReaderPass(documents[0].parts[0], false, true);
    return 0;
  }
  printf("%-26s %9s | %7s %7s %7s %7s %7s | %6s %6s %6s\n", "document", "bytes", "expat", "handlrs",
         "full", "elem", "elem-np", "full", "elem", "elem-np");
  for (const Document& d : documents) {
    std::vector<double> expat, handlers, full, elements, noPositions;
    for (int r = 0; r < rounds; ++r) {
      expat.push_back(Sample(d, ExpatPass));
      handlers.push_back(Sample(d, ExpatHandlersPass));
      full.push_back(
          Sample(d, [](const std::vector<unsigned char>& b) { ReaderPass(b, true, true); }));
      elements.push_back(
          Sample(d, [](const std::vector<unsigned char>& b) { ReaderPass(b, false, true); }));
      noPositions.push_back(
          Sample(d, [](const std::vector<unsigned char>& b) { ReaderPass(b, false, false); }));
    }
    const double e = TEVLightXmlBenchMedian(expat);
    const double f = TEVLightXmlBenchMedian(full);
    const double el = TEVLightXmlBenchMedian(elements);
    const double np = TEVLightXmlBenchMedian(noPositions);
    const double mb = static_cast<double>(d.bytes) / 1e6;
    const double h = TEVLightXmlBenchMedian(handlers);
    printf("%-26s %9zu | %7.1f %7.1f %7.1f %7.1f %7.1f | %5.2fx %5.2fx %5.2fx\n", d.name.c_str(),
           d.bytes, mb / e, mb / h, mb / f, mb / el, mb / np, e / f, e / el, e / np);
  }
  printf(
      "MB/s of processor time, then expat's time / the reader's (1.00x: expat's speed).\n"
      "handlrs: expat with empty start, end and text handlers.\n"
      "full: the full shape (default), positions on; elem: the elements shape without\n"
      "indentation, positions on; elem-np: the same, positions off.\n");
  return 0;
}
