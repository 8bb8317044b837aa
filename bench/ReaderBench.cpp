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

#ifdef TEVLIGHTXML_BENCH_HAVE_TINYXML2
#  include <tinyxml2.h>
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_LIBXML2
#  include <libxml/parser.h>
#  include <libxml/tree.h>
#endif

namespace {

struct Document {
  std::string name;
  std::vector<std::vector<unsigned char>> parts;  // one, or the batch
  size_t bytes = 0;
  bool once = false;  // the big document: one untimed-free call per sample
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

#ifdef TEVLIGHTXML_BENCH_HAVE_TINYXML2
// Parsed into its tree and released, as the reader's samples are.
void TinyxmlPass(const std::vector<unsigned char>& bytes) {
  tinyxml2::XMLDocument document;
  document.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
#endif

#ifdef TEVLIGHTXML_BENCH_HAVE_LIBXML2
void IgnoreLibxml2(void*, const char*, ...) {}

void Libxml2Pass(const std::vector<unsigned char>& bytes) {
  xmlDocPtr document = xmlReadMemory(
      reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr, nullptr,
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
  if (document != nullptr)
    xmlFreeDoc(document);
}
#endif

template <class Pass>
double Sample(const Document& d, Pass pass) {
  if (d.once) {
    const double start = TEVLightXmlBenchCpuNow();
    pass(d.parts[0]);
    return TEVLightXmlBenchCpuNow() - start;
  }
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

// The median of a / b over the rounds, and its lowest and highest.
struct Ratio {
  double median, low, high;
};
Ratio RatioOf(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  Ratio out{TEVLightXmlBenchMedian(r), r.empty() ? 0 : r[0], r.empty() ? 0 : r[0]};
  for (double v : r) {
    out.low = v < out.low ? v : out.low;
    out.high = v > out.high ? v : out.high;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 11;
  int bigRounds = 3;
  std::string big;
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0)
      rounds = atoi(argv[i + 1]);
    if (strcmp(argv[i], "--big") == 0)
      big = argv[i + 1];
    if (strcmp(argv[i], "--big-rounds") == 0)
      bigRounds = atoi(argv[i + 1]);
  }
#ifdef TEVLIGHTXML_BENCH_HAVE_LIBXML2
  xmlInitParser();
  xmlSetGenericErrorFunc(nullptr, IgnoreLibxml2);
#endif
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
  if (!big.empty()) {
    Document d;
    d.name = "big (make-big.sh)";
    d.once = true;
    std::vector<unsigned char> bytes;
    if (TEVLightXmlBenchLoadFile(big, bytes)) {
      d.bytes = bytes.size();
      d.parts.push_back(std::move(bytes));
      documents.push_back(std::move(d));
    } else {
      fprintf(stderr, "cannot read %s\n", big.c_str());
    }
  }

  // --profile [full [DOCUMENT]]: the elements (or full) shape on freedesktop.org.xml (or
  // DOCUMENT of the corpus) for 10 s.
  const bool profile = argc > 1 && strcmp(argv[1], "--profile") == 0;
  if (profile) {
    const bool full = argc > 2 && strcmp(argv[2], "full") == 0;
    const Document* d = &documents[0];
    for (const Document& candidate : documents) {
      if (argc > 3 && candidate.name == argv[3])
        d = &candidate;
    }
    // --reads N: that many reads instead, for counting instructions under a simulator.
    int reads = 0;
    for (int i = 1; i + 1 < argc; ++i) {
      if (strcmp(argv[i], "--reads") == 0)
        reads = atoi(argv[i + 1]);
    }
    const double start = TEVLightXmlBenchCpuNow();
    for (int n = 0; reads > 0 ? n < reads : TEVLightXmlBenchCpuNow() - start < 10; ++n) {
      for (const auto& part : d->parts) ReaderPass(part, full, true);
    }
    return 0;
  }
  printf("%-24s %9s | %6s %6s %6s %6s %6s %6s %6s | %-16s %-16s %-16s %-16s %-16s\n", "document",
         "bytes", "expat", "hndlrs", "full", "elem", "el-np", "tiny", "lx2", "full/expat",
         "elem/expat", "el-np/expat", "full/tiny", "full/lx2");
  for (const Document& d : documents) {
    std::vector<double> expat, handlers, full, elements, noPositions, tiny, lx2;
    const int n = d.once ? bigRounds : rounds;
    for (int r = 0; r < n; ++r) {
      expat.push_back(Sample(d, ExpatPass));
      handlers.push_back(Sample(d, ExpatHandlersPass));
      full.push_back(
          Sample(d, [](const std::vector<unsigned char>& b) { ReaderPass(b, true, true); }));
      elements.push_back(
          Sample(d, [](const std::vector<unsigned char>& b) { ReaderPass(b, false, true); }));
      noPositions.push_back(
          Sample(d, [](const std::vector<unsigned char>& b) { ReaderPass(b, false, false); }));
#ifdef TEVLIGHTXML_BENCH_HAVE_TINYXML2
      tiny.push_back(Sample(d, TinyxmlPass));
#endif
#ifdef TEVLIGHTXML_BENCH_HAVE_LIBXML2
      lx2.push_back(Sample(d, Libxml2Pass));
#endif
    }
    const double mb = static_cast<double>(d.bytes) / 1e6;
    auto rate = [mb](const std::vector<double>& t) {
      return t.empty() ? 0.0 : mb / TEVLightXmlBenchMedian(t);
    };
    auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
      char text[32] = "-";
      if (!a.empty() && !b.empty()) {
        const Ratio q = RatioOf(a, b);
        snprintf(text, sizeof text, "%.2fx [%.2f-%.2f]", q.median, q.low, q.high);
      }
      return std::string(text);
    };
    printf(
        "%-24s %9zu | %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f %6.1f | %-16s %-16s %-16s %-16s %-16s\n",
        d.name.c_str(), d.bytes, rate(expat), rate(handlers), rate(full), rate(elements),
        rate(noPositions), rate(tiny), rate(lx2), ratio(expat, full).c_str(),
        ratio(expat, elements).c_str(), ratio(expat, noPositions).c_str(),
        ratio(tiny, full).c_str(), ratio(lx2, full).c_str());
  }
  printf(
      "MB/s of processor time (medians of %d rounds, the big document: %d), then the other's\n"
      "time / the reader's per round: median [lowest-highest] (1.00x: the same speed).\n"
      "hndlrs: expat with empty start, end and text handlers. full: the full shape (default),\n"
      "positions on; elem: the elements shape without indentation, positions on; el-np: the\n"
      "same, positions off. tiny: tinyxml2, lx2: libxml2 (xmlReadMemory), each into its tree\n"
      "and released, as the reader (0: not built in).\n",
      rounds, bigRounds);
  return 0;
}
