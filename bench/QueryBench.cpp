// What a query costs against pugixml's: the same XPath expressions over the same parsed
// document (the 100 MB one by default), each timed in processor time, the median of several
// runs; and what including the companion's main header costs the compiler against
// pugixml.hpp (header-cost.sh).
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "TEVLightXmlCompanionQuery.h"
#include "bench/BenchSupport.h"
#ifdef TEVLIGHTXML_BENCH_HAVE_PUGIXML
#  include "pugixml.hpp"
#endif

namespace {

const char* const kExpressions[] = {"//a", "count(//*)", "//*[@type]"};
const int kRuns = 5;

template <typename Run>
double Median(Run run, size_t& found) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const double start = TEVLightXmlBenchCpuNow();
    found = run();
    times.push_back(TEVLightXmlBenchCpuNow() - start);
  }
  return TEVLightXmlBenchMedian(times);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "big.xml";
  TEVLightXmlBenchPinToQuietCpu();
  printf("query cost on %s (processor seconds, median of %d)\n", path.c_str(), kRuns);
  // pugixml drops text of white space only by default; so does the reader when asked. The
  // tree with every text run is timed too.
  TEVLightXmlLoadOptions options;
  options.dropIndentation = true;
  TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(path, options);
  TEVLightXmlLoadResult full = TEVLightXmlLoadFile(path);
  if (!loaded || !full) {
    fprintf(stderr, "%s\n", (loaded ? full : loaded).Message().c_str());
    return 1;
  }
#ifdef TEVLIGHTXML_BENCH_HAVE_PUGIXML
  pugi::xml_document pugiDoc;
  if (!pugiDoc.load_file(path.c_str())) {
    fprintf(stderr, "pugixml cannot read %s\n", path.c_str());
    return 1;
  }
#endif
  printf("%-14s %10s %10s %10s %10s %7s %12s\n", "expression", "companion", "found", "pugixml",
         "found", "ratio", "every text");
  for (const char* expression : kExpressions) {
    const TEVLightXmlQuery query(expression);
    size_t ours = 0;
    const double ourSeconds = Median(
        [&] {
          TEVLightXmlQueryResult result = query.Evaluate(loaded.Document());
          return result.Type() == TEVLightXmlQueryType::kNodeSet
                     ? result.Size()
                     : static_cast<size_t>(result.Number());
        },
        ours);
    size_t fullFound = 0;
    const double fullSeconds = Median(
        [&] {
          TEVLightXmlQueryResult result = query.Evaluate(full.Document());
          return result.Type() == TEVLightXmlQueryType::kNodeSet
                     ? result.Size()
                     : static_cast<size_t>(result.Number());
        },
        fullFound);
    size_t theirs = 0;
    double theirSeconds = -1;
#ifdef TEVLIGHTXML_BENCH_HAVE_PUGIXML
    const pugi::xpath_query pugiQuery(expression);
    theirSeconds = Median(
        [&] {
          return pugiQuery.return_type() == pugi::xpath_type_node_set
                     ? pugiQuery.evaluate_node_set(pugiDoc).size()
                     : static_cast<size_t>(pugiQuery.evaluate_number(pugiDoc));
        },
        theirs);
#endif
    printf("%-14s %10.3f %10zu %10.3f %10zu %7.2f %12.3f\n", expression, ourSeconds, ours,
           theirSeconds, theirs, theirSeconds > 0 ? ourSeconds / theirSeconds : 0.0, fullSeconds);
  }
  printf("\n");
  fflush(stdout);
  const std::string headerCost = std::string("bash " TEVLIGHTXML_BENCH_HEADER_COST " ") +
                                 TEVLIGHTXML_BENCH_CXX + " " + TEVLIGHTXML_BENCH_INCLUDES;
  if (system(headerCost.c_str()) != 0)
    fprintf(stderr, "header-cost.sh failed\n");
  return 0;
}
