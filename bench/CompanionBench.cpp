// What the companion layer costs over the interface underneath, and what its streaming saves:
//  - a walk of a parsed tree that reads every attribute: through the element interface, through
//    the companion's TEVLightXmlWalk and through nested child ranges with the UTF-16 values, and
//    through nested ranges with the values converted to UTF-8;
//  - the 100 MB document parsed to a tree (interface and companion) against streamed element by
//    element with TEVLightXmlForEachElement: time and peak memory.
// Every sample runs in a fresh child process; the contenders take turns, one sample each.
#include <dirent.h>
#include <malloc.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "TEVLightXmlCompanion.h"
#include "bench/BenchChild.h"
#include "bench/BenchHeap.h"
#include "bench/BenchSupport.h"

namespace {

// One walk's totals. They leave the child in its report, and main compares the units of the three
// UTF-16 walks, so a walk that misses values shows up as a disagreement.
struct WalkTotals {
  long long elements = 0;
  long long attributes = 0;
  long long units = 0;  // UTF-16 units of all values, or UTF-8 bytes
};

// The interface underneath: positions, an explicit stack, the value fetched by name.
WalkTotals WalkInterface(const TEVLightXmlElementItf& root) {
  // The root itself is not counted, only its descendants. Each stack entry pairs an element with
  // the position of its next unvisited child, and null marks the end of that list.
  WalkTotals totals;
  std::vector<std::pair<const TEVLightXmlElementItf*, void*>> stack;
  stack.emplace_back(&root, root.GetChildren());
  while (!stack.empty()) {
    // This refers into the vector, so it must not be used after the emplace_back at the end of the
    // loop, which may move the entries. The child reference is to an element of the tree and is
    // not affected by that.
    void*& position = stack.back().second;
    if (position == nullptr) {
      stack.pop_back();
      continue;
    }
    // GetChild moves the position on through the reference, so the entry already points at the
    // next sibling when the walk comes back to it.
    const TEVLightXmlElementItf& child = stack.back().first->GetChild(position);
    ++totals.elements;
    // The loop has no step of its own because GetAttributeName advances the position. The value is
    // then looked up by the name, so that lookup is part of the interface's measured cost.
    for (void* a = child.GetAttributes(); a != nullptr;) {
      const TEVUnicodeString& name = child.GetAttributeName(a);
      totals.units += child.GetAttributeValue(name).GetLengthInChar();
      ++totals.attributes;
    }
    // Childless elements are pushed as well. Their position is null at once, and the next round
    // pops them.
    stack.emplace_back(&child, child.GetChildren());
  }
  return totals;
}

// The companion: child ranges on an explicit stack, attribute ranges; UTF-8 values or not.
template <bool kUtf8>
WalkTotals WalkCompanion(const TEVLightXmlNode& root) {
  // The range must be declared before the iterator, since members are initialised in that order
  // and next is taken from children.
  struct Level {
    explicit Level(const TEVLightXmlNode& node)
        : children(node.Children()), next(children.begin()) {}
    TEVLightXmlChildRange children;
    TEVLightXmlChildRange::Iterator next;
  };
  WalkTotals totals;
  std::deque<Level> stack;
  stack.emplace_back(root);
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next == level.children.end()) {
      stack.pop_back();
      continue;
    }
    // The loop lends the child; the level made from it below holds its own handle. A deque's
    // references survive emplace_back, so level stays valid.
    const TEVLightXmlNode& child = *level.next;
    ++totals.elements;
    for (TEVLightXmlAttribute attribute : child.Attributes()) {
      // The choice is made at compile time, so no test per attribute enters the timed walk. The
      // UTF-8 branch adds up bytes, which makes its units differ from the other walks' as soon as
      // a value holds non-ASCII text.
      if constexpr (kUtf8) {
        totals.units += static_cast<long long>(attribute.Value().size());
      } else {
        totals.units += attribute.UnicodeValue().GetLengthInChar();
      }
      ++totals.attributes;
    }
    // The child's level is made before the iterator moves on, because child is lent by the
    // iterator's current position.
    stack.emplace_back(child);
    ++level.next;
  }
  return totals;
}

// The companion's walk visitor, UTF-16 values.
WalkTotals WalkVisitor(const TEVLightXmlNode& root) {
  WalkTotals totals;
  TEVLightXmlWalk(root, [&totals](const TEVLightXmlNode& element, int) {
    ++totals.elements;
    for (TEVLightXmlAttribute attribute : element.Attributes()) {
      totals.units += attribute.UnicodeValue().GetLengthInChar();
      ++totals.attributes;
    }
  });
  return totals;
}

// The walk numbers are shared by WalkSample, the arrays in main and the table columns: 0 is the
// interface and the base of the ratios, 1 the visitor, 2 nested ranges with UTF-16 values, 3 the
// same with UTF-8. A new walk needs a change in all of them.
const int kWalks = 4;

// One sample of one walk in a fresh child: parse (untimed, it also warms the heap), walk once
// untimed, then the mean of repeated walks. Reports "seconds elements attributes units".
std::string WalkSample(const std::string& path, int walk, double minSample) {
  // An empty string stands for a failed child as well as for a document that did not load, and the
  // caller treats both as a missing sample.
  std::string report;
  bool ran = TEVLightXmlBenchInChild(
      [&]() -> std::string {
        TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(path);
        if (!loaded)
          return "";
        TEVLightXmlNode root = loaded.Root();
        // Each walk assigns a new total here instead of adding to it, so the report holds the
        // figures of one walk however often it was repeated.
        WalkTotals totals;
        auto once = [&] {
          if (walk == 0)
            totals = WalkInterface(root.Element());
          else if (walk == 1)
            totals = WalkVisitor(root);
          else if (walk == 2)
            totals = WalkCompanion<false>(root);
          else
            totals = WalkCompanion<true>(root);
          return true;
        };
        once();
        // The two empty functions are there because a walk only reads the tree: nothing has to be
        // prepared before it or cleared away after it.
        double seconds = TEVLightXmlBenchSample(
            minSample, [] {}, once, [] {});
        char text[200];
        snprintf(text, sizeof text, "%.9f %lld %lld %lld", seconds, totals.elements,
                 totals.attributes, totals.units);
        return text;
      },
      report);
  return ran ? report : std::string();
}

// The NaN defaults remain when the child fails or reports nothing, and Spread then leaves that
// sample out.
struct BigRun {
  double seconds = NAN;
  double peakMegabytes = NAN;    // heap peak, counted by the allocator
  double maxRssMegabytes = NAN;  // the child's resident peak
  long long count = 0;
};

// Indexed by the mode number of BigSample, so the order must follow its branches and kBigModes
// must equal the number of names.
const char* const kBigNames[] = {"Parse to a tree (interface)", "TEVLightXmlLoadFile (companion)",
                                 "TEVLightXmlForEachElement (companion)"};
const int kBigModes = 3;

// Modes 0 and 1 build the whole tree and count the root's children; mode 2 streams the named
// elements and builds its count in the callback.
BigRun BigSample(const std::string& path, const std::string& element, int mode) {
  std::string report;
  BigRun run;
  bool ran = TEVLightXmlBenchInChild(
      [&]() -> std::string {
        long long count = 0;
        // Everything a mode creates lives inside its branch. The clock is read after the branch
        // closes, so the seconds include destroying the tree, while the heap peak still covers the
        // time when it was whole.
        TEVLightXmlBenchHeapStart();
        double start = TEVLightXmlBenchCpuNow();
        bool ok = false;
        if (mode == 0) {
          TEVLightXmlInputFile file(TEVUnicodeString::FromUtf8(path.data(), path.size()));
          TEVLightXmlParser parser;
          TEVLightXmlElement root;
          ok = parser.Parse(file, root) != 0;
          // GetChild advances the position, so this steps once per direct child of the root and
          // does not go deeper.
          for (void* position = root.GetChildren(); position != nullptr; ++count)
            root.GetChild(position);
        } else if (mode == 1) {
          TEVLightXmlLoadResult loaded = TEVLightXmlLoadFile(path);
          ok = static_cast<bool>(loaded);
          count = static_cast<long long>(loaded.Root().ChildCount());
        } else {
          // The count grows by the result of HasAttribute, so it covers the delivered elements
          // that carry a type attribute, and every delivered node is really read.
          TEVLightXmlLoadResult result = TEVLightXmlForEachElement(
              TEVLightXmlSource::Path(path), element,
              [&count](const TEVLightXmlNode& node) { count += node.HasAttribute("type"); });
          ok = static_cast<bool>(result);
        }
        double seconds = TEVLightXmlBenchCpuNow() - start;
        TEVLightXmlBenchHeapFigures heap = TEVLightXmlBenchHeapStop();
        struct rusage usage;
        // The kernel gives ru_maxrss in kilobytes on Linux, hence the division by 1e3 below. It is
        // the peak over the child's whole life, not just between the heap calls.
        getrusage(RUSAGE_SELF, &usage);
        if (!ok)
          return "";
        char text[200];
        snprintf(text, sizeof text, "%.6f %.3f %.3f %lld", seconds, heap.peak / 1e6,
                 usage.ru_maxrss / 1e3, count);
        return text;
      },
      report);
  // The fields must be read in the order in which the child printed them: seconds, heap peak,
  // resident peak, count.
  if (ran && !report.empty())
    sscanf(report.c_str(), "%lf %lf %lf %lld", &run.seconds, &run.peakMegabytes,
           &run.maxRssMegabytes, &run.count);
  return run;
}

std::string Spread(const std::vector<double>& values, int decimals) {
  std::vector<double> kept;
  for (double v : values)
    if (!std::isnan(v))
      kept.push_back(v);
  if (kept.empty())
    return "–";
  // The iterators are dereferenced below, which is why the empty case has to return first.
  auto [low, high] = std::minmax_element(kept.begin(), kept.end());
  return TEVLightXmlBenchFixed(TEVLightXmlBenchMedian(kept), decimals) + " (" +
         TEVLightXmlBenchFixed(*low, decimals) + "–" + TEVLightXmlBenchFixed(*high, decimals) + ")";
}

void Usage() {
  printf(
      "usage: tevlightxml_companion_bench [--corpus DIR] [--big FILE] [--element NAME]\n"
      "                                   [--samples N] [--big-samples N] [--quick]\n"
      "  Walks every document of DIR (default: the corpus) reading every attribute through\n"
      "  both layers; with --big, also parses FILE to a tree and streams its NAME elements\n"
      "  (default mime-type).\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = TEVLIGHTXML_CORPUS_DIR;
  std::string big;
  std::string element = "mime-type";
  int samples = 9;
  int bigSamples = 3;
  double minSample = 0.03;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    // Takes the next argument and moves i past it. At the end of the line it gives an empty
    // string, which atoi turns into 0 and the max with 1 into a single sample.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (option == "--corpus") {
      corpus = value();
    } else if (option == "--big") {
      big = value();
    } else if (option == "--element") {
      element = value();
    } else if (option == "--samples") {
      samples = std::max(1, atoi(value().c_str()));
    } else if (option == "--big-samples") {
      bigSamples = std::max(1, atoi(value().c_str()));
    } else if (option == "--quick") {
      // Options apply in the order given: a --samples after --quick overrides the 3, one before it
      // is overwritten.
      samples = 3, bigSamples = 1, minSample = 0.01;
    } else {
      Usage();
      return option == "--help" ? 0 : 2;
    }
  }
  // Freed memory stays in the process, so that repeated walks pay no page faults.
  mallopt(M_MMAP_MAX, 0);
  // Trimming is switched off here; with mmap ruled out above, large blocks also come from the heap
  // and stay there when freed. Both settings have to be made before the children start, as they
  // inherit them.
  mallopt(M_TRIM_THRESHOLD, -1);
  int cpu = TEVLightXmlBenchPinToQuietCpu();
  printf("Pinned to processor %d; %d samples per walk, medians (min–max).\n\n", cpu, samples);

  std::vector<std::string> documents;
  if (DIR* dir = opendir(corpus.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      // The length test comes first because substr with size() - 4 would throw for a name shorter
      // than four characters.
      if (name.size() > 4 &&
          (name.substr(name.size() - 4) == ".xml" || name.substr(name.size() - 4) == ".svg"))
        documents.push_back(name);
    }
    closedir(dir);
  }
  // readdir gives no particular order; sorting keeps the rows the same from run to run.
  std::sort(documents.begin(), documents.end());

  printf(
      "| document | elements | attributes | interface ms | TEVLightXmlWalk / interface |"
      " nested ranges / interface | nested ranges, UTF-8 / interface |\n"
      "|---|---:|---:|---:|---:|---:|---:|\n");
  for (const std::string& name : documents) {
    const std::string path = corpus + "/" + name;
    std::vector<double> seconds[kWalks];
    std::vector<double> ratios[kWalks];
    long long elements = 0, attributes = 0, units[kWalks] = {0, 0, 0, 0};
    for (int s = 0; s < samples; ++s) {
      double sample[kWalks];
      for (int w = 0; w < kWalks; ++w) {
        std::string report = WalkSample(path, w, minSample);
        // Set before the scan so that a failed walk leaves NaN. Its ratio then becomes NaN too,
        // and Spread drops both.
        sample[w] = NAN;
        if (!report.empty())
          sscanf(report.c_str(), "%lf %lld %lld %lld", &sample[w], &elements, &attributes,
                 &units[w]);
        seconds[w].push_back(sample[w]);
      }
      // Ratios are taken within one round, between samples made close together, so slow drift of
      // the machine largely cancels. With 2 ms for the interface and 3 ms for the visitor, the
      // visitor's ratio is 1.50.
      for (int w = 1; w < kWalks; ++w) ratios[w].push_back(sample[w] / sample[0]);
    }
    // Walk 3 is left out because its units are UTF-8 bytes. A disagreement is only reported on
    // stderr; the row is printed all the same.
    if (units[0] != units[1] || units[0] != units[2])
      fprintf(stderr, "%s: the walks disagree (%lld, %lld and %lld units)\n", name.c_str(),
              units[0], units[1], units[2]);
    std::vector<double> milliseconds;
    for (double v : seconds[0]) milliseconds.push_back(v * 1000);
    printf("| %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(),
           TEVLightXmlBenchThousands(elements).c_str(),
           TEVLightXmlBenchThousands(attributes).c_str(), Spread(milliseconds, 3).c_str(),
           Spread(ratios[1], 2).c_str(), Spread(ratios[2], 2).c_str(),
           Spread(ratios[3], 2).c_str());
    fflush(stdout);
  }

  if (!big.empty()) {
    printf(
        "\n%s, %d samples each: CPU seconds, heap peak and resident peak in MB, medians "
        "(min–max).\n\n| | seconds | heap peak MB | resident peak MB | elements |\n"
        "|---|---:|---:|---:|---:|\n",
        big.c_str(), bigSamples);
    std::vector<BigRun> runs[kBigModes];
    // The modes take turns within a round, so a slow spell of the machine does not fall on one
    // mode alone.
    for (int s = 0; s < bigSamples; ++s)
      for (int m = 0; m < kBigModes; ++m) runs[m].push_back(BigSample(big, element, m));
    for (int m = 0; m < kBigModes; ++m) {
      std::vector<double> seconds, peak, rss;
      for (const BigRun& run : runs[m]) {
        seconds.push_back(run.seconds);
        peak.push_back(run.peakMegabytes);
        rss.push_back(run.maxRssMegabytes);
      }
      // The count comes from the last run alone and is 0 if that run failed, whereas the other
      // columns summarise all runs.
      printf("| %s | %s | %s | %s | %s |\n", kBigNames[m], Spread(seconds, 2).c_str(),
             Spread(peak, 1).c_str(), Spread(rss, 1).c_str(),
             TEVLightXmlBenchThousands(runs[m].back().count).c_str());
      fflush(stdout);
    }
  }
  return 0;
}
