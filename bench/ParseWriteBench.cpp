// Parse and write throughput, tree heap and allocation counts of our library and its peers on
// the corpus and a large generated document, printed as Markdown tables.

#include <dirent.h>
#include <glob.h>
#include <malloc.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/BenchChild.h"
#include "bench/BenchHeap.h"
#include "bench/BenchRunners.h"
#include "bench/BenchSupport.h"

namespace {

using Runner = TEVLightXmlBenchRunner;

// Settings of one run, filled by main from the command line. The three filters narrow different
// things: only selects documents, small selects the files of one batch, and library selects the
// peers, while our own library stays in whatever it says.
struct Options {
  std::string corpus = TEVLIGHTXML_CORPUS_DIR;
  std::string big;
  std::string only;
  std::string library;
  bool keepMallocDefaults = false;
  bool pin = true;
  std::string small = "/usr/share/mime/*/*.xml";  // pattern of the small documents
  bool noSmall = false;
  long manyEmpty = 10000000;  // <a/> in one root for the peak heap; 0: not measured
  std::string profile;        // "parse" or "write": only repeat ours, for a profiler
  double profileSeconds = 10;
  int samples = 9;
  int bigSamples = 3;
  int coldRuns = 3;
  int bigColdRuns = 1;
  // Seconds that one sample should at least cover. MeasureWarm passes 0 instead for the big
  // document, where a single call is long enough by itself.
  double minSample = 0.03;
};

// One input, either a single file that main loads from path or a batch that arrives with its bytes
// filled. A batch has no path, which is why it takes no part in the cold runs, whose fresh process
// loads its input by path.
struct Document {
  std::string name;
  std::string path;  // empty for a batch made in memory
  bool big = false;
  std::vector<unsigned char> bytes;  // a batch: all its documents one after the other
  // A batch: the end of each document in bytes. A timed call then parses and releases every
  // document in turn, repeat times, as a program that reads many small files does; the clock's
  // own cost (a system call for processor time) would swamp a single small parse.
  std::vector<size_t> partEnds;
  int repeat = 1;
  // Set by main from a count made on the bytes themselves, so it doesn't depend on any library's
  // tree. PrintDocument compares our tree against it and divides allocation counts by it.
  long long elements = 0;

  // The part ends alone mark a batch. A document given even one end, such as the four-byte one
  // from TinyDocument, follows the batch paths everywhere.
  bool IsBatch() const { return !partEnds.empty(); }
  size_t Parts() const { return partEnds.size(); }
};

// What was measured for one library on one document. NAN means not measured: it passes through
// Ratio and MegabytesPerSecond as NAN, so the printing code can tell a missing figure from a slow
// one without extra flags.
struct Figures {
  std::string name;
  Runner::Kind kind = Runner::kPeer;
  bool rejected = false;
  double parse = NAN;  // seconds, warm median
  double cold = NAN;   // seconds, median over fresh processes
  double writeCounting = NAN;
  double writeMemory = NAN;
  double writeMemoryStream = NAN;  // ours: GetXml into the memory stream, then GetBuffer
  // Quartile spreads of the warm samples, as shares of their medians.
  double parseSpread = NAN;
  double writeCountingSpread = NAN;
  double writeMemorySpread = NAN;
  size_t outputBytes = 0;
  bool haveHeap = false;
  TEVLightXmlBenchHeapFigures heap = {0, 0, 0};
  int64_t heapLeft = 0;  // live after the tree was dropped: a leak or a cache of the library
  // Stays -1 when the parse failed, since there is then no tree to count.
  long long treeElements = -1;
};

// The document is borrowed from main's vector, which must not grow or be reordered while results
// exist. The figures stand in the order of the types they were measured with, and MeasureCold
// relies on that order.
struct DocumentFigures {
  const Document* document;
  std::vector<Figures> figures;
};

void Usage() {
  fprintf(stderr,
          "usage: tevlightxml_bench [--corpus DIR] [--big FILE] [--only TEXT] [--samples N]\n"
          "                         [--big-samples N] [--cold-runs N] [--big-cold-runs N]\n"
          "                         [--min-sample SECONDS] [--library TEXT] [--quick]\n"
          "                         [--malloc-defaults] [--no-pin] [--small PATTERN]\n"
          "                         [--no-small] [--string-reserve BYTES]\n"
          "                         [--profile parse|write [--seconds S]]\n"
          "  Every .xml and .svg file of the corpus folder, and the --big document if given\n"
          "  (make it with make-big.sh, outside the source tree). --only keeps the documents\n"
          "  whose name contains TEXT, --library the libraries whose name contains TEXT.\n"
          "  --quick: 3 samples, 1 cold run, for a smoke test. --malloc-defaults: let the C\n"
          "  library return freed memory to the system between warm runs, as it does by default.\n"
          "  --no-pin: leave the processor to the scheduler instead of pinning the run to the\n"
          "  idlest one.\n"
          "  --small: the files of the small-documents batch (default /usr/share/mime/*/*.xml,\n"
          "  those of 1 to 64 KB; generated ones when none is found); --no-small leaves out\n"
          "  the batch, the parse of <a/> alone and the peak heap of ten million <a/>.\n"
          "  --string-reserve: every library's std::string sink reserves BYTES before the\n"
          "  write (default: none), to see what the first append's size does to its growth.\n"
          "  --profile: only repeat our parse (with the release of the tree) or our write to a\n"
          "  counting sink, S seconds in all (default 10), to run under perf or callgrind.\n");
}

// Megabytes are millions of bytes, not 1,048,576: 50,000,000 bytes in 0.25 s give 200. A NAN time
// fails the comparison as zero does, so both yield NAN and no division by zero takes place.
double MegabytesPerSecond(size_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : NAN;
}

// One timed call over a batch: every document parsed and released, repeat times. True when each
// parse succeeded.
bool ParseBatch(Runner& runner, const Document& document) {
  bool ok = true;
  for (int round = 0; round < document.repeat; ++round) {
    // Each part begins where the one before it ended. With ends 5 and 12 the parses get bytes 0 to
    // 4 and then 5 to 11, and start goes back to 0 in every round.
    size_t start = 0;
    for (size_t end : document.partEnds) {
      const unsigned char* bytes = document.bytes.data() + start;
      runner.PrepareParse(bytes, end - start);
      // Parse stands left of && so that it runs even after an earlier failure. The other way
      // round, one rejected document would skip the remaining parses and make the batch look
      // faster than it is.
      ok = runner.Parse(bytes, end - start) && ok;
      runner.Release();
      start = end;
    }
  }
  return ok;
}

// The format attribute lets the compiler check the arguments against the format. It needs this
// separate declaration because GCC takes no such attribute after the declarator of a definition.
std::string Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Declared early because PrintMemoryReturns uses it ahead of its definition.
std::string Cell(double value);
std::string Text(const char* format, ...) {
  // A longer result is cut to 511 characters. The callers format short rows of numbers, which stay
  // far below that.
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return text;
}

// The parent's record of one library while its samples are gathered. The parses and writes run in
// child processes that answer with a line of text, so whatever should survive a sample has to be
// parsed from that line and stored here.
struct Contender {
  const TEVLightXmlBenchRunnerType* type;
  Figures figures;
  bool timeParse = false;  // accepted, or ours answering 0 after reading everything
  // Set by MeasureHeap when the parse succeeded and the counting write gave more than 0 bytes. A
  // library that can't write reports 0 and is thereby left out of the write samples.
  bool timeWrite = false;
  std::vector<double> parses, writesCounting, writesMemory, writesMemoryStream;
};

// The first parse in a fresh child counts the heap and tells whether the library takes the
// document.
void MeasureHeap(Contender& contender, const Document& document) {
  // Besides the heap figures this sets rejected, timeParse and timeWrite, so it has to run before
  // any sample of the same contender.
  const unsigned char* bytes = document.bytes.data();
  size_t size = document.bytes.size();
  const TEVLightXmlBenchRunnerType& type = *contender.type;
  std::string report;
  if (document.IsBatch()) {
    // Only whether every document is taken; heap and writes are the single documents' part.
    bool ran = TEVLightXmlBenchInChild(
        [&] {
          std::unique_ptr<Runner> runner = type.make();
          return Text("%d", ParseBatch(*runner, document) ? 1 : 0);
        },
        report);
    // A child that failed to run counts as a rejection as well, but then timeParse below stays
    // false even for our library, because there is nothing to time.
    contender.figures.rejected = !ran || report != "1";
    contender.timeParse = ran && (report == "1" || type.kind == Runner::kOurs);
    return;
  }
  bool ran = TEVLightXmlBenchInChild(
      [&] {
        std::unique_ptr<Runner> runner = type.make();
        // Counting starts after the runner is made, so the runner itself is left out, but before
        // PrepareParse, so whatever that step allocates belongs to the library's figures.
        TEVLightXmlBenchHeapStart();
        runner->PrepareParse(bytes, size);
        bool ok = runner->Parse(bytes, size);
        // Read before the elements are counted and before the release, so that live and peak
        // describe the parse with its tree still standing.
        TEVLightXmlBenchHeapFigures tree = TEVLightXmlBenchHeapRead();
        long long elements = ok ? runner->CountTreeElements() : -1;
        runner->Release();
        // The tree is gone by now, so what is still live here is what the library kept. The
        // counting ends before the write below, which therefore adds nothing to any heap figure.
        TEVLightXmlBenchHeapFigures left = TEVLightXmlBenchHeapStop();
        size_t output = 0;
        if (ok && runner->CanWrite()) {
          // The first tree was released for the heap figure, so the write needs a second parse.
          // Its size becomes the output bytes column and decides whether writes are timed at all.
          runner->PrepareParse(bytes, size);
          if (runner->Parse(bytes, size))
            output = runner->WriteCounting();
          runner->Release();
        }
        // Seven fields whose order must match the sscanf below: verdict, calls, live, peak, bytes
        // left, elements, output bytes. Adding one means changing both formats and the count of 7.
        return Text("%d %lld %lld %lld %lld %lld %zu", ok ? 1 : 0,
                    static_cast<long long>(tree.calls), static_cast<long long>(tree.live),
                    static_cast<long long>(tree.peak), static_cast<long long>(left.live), elements,
                    output);
      },
      report);
  Figures& figures = contender.figures;
  int ok = 0;
  long long calls = 0, live = 0, peak = 0, left = 0;
  // Any answer short of seven fields, such as that of a child that died, is reported on the error
  // stream and then handled as a rejection, so that one failing library doesn't end the run.
  if (!ran || sscanf(report.c_str(), "%d %lld %lld %lld %lld %lld %zu", &ok, &calls, &live, &peak,
                     &left, &figures.treeElements, &figures.outputBytes) != 7) {
    fprintf(stderr, "tevlightxml_bench: %s failed on %s\n", type.name.c_str(),
            document.name.c_str());
    ok = 0;
  }
  figures.rejected = !ok;
  // Ours reads to the end before it answers 0, so its time still says what the input cost.
  contender.timeParse = ran && (ok || type.kind == Runner::kOurs);
  contender.timeWrite = ok && figures.outputBytes > 0;
  // The baseline keeps haveHeap false, and its heap cells stay dashes.
  if (ok && type.kind != Runner::kBaseline) {
    figures.haveHeap = true;
    figures.heap = {calls, live, peak};
    figures.heapLeft = left;
  }
}

// One parse sample in a fresh child, after one untimed parse that warms the code and the heap.
double ParseSample(const Contender& contender, const Document& document, double minSample) {
  const unsigned char* bytes = document.bytes.data();
  size_t size = document.bytes.size();
  // A rejected contender gets here only if it is ours, because timeParse is false for the others.
  // For it the sampled call answers true whatever Parse says; for a library that took the document
  // once, a failed parse is passed on as false.
  bool mustAccept = !contender.figures.rejected;
  std::string report;
  bool ran = TEVLightXmlBenchInChild(
      [&] {
        std::unique_ptr<Runner> runner = contender.type->make();
        if (document.IsBatch()) {
          // The untimed pass that warms this child. In a batch the preparation and release of each
          // document lie inside ParseBatch and hence inside the timed call, whereas a single
          // document hands them to the sampler as separate steps before and after the parse.
          ParseBatch(*runner, document);
          double seconds = TEVLightXmlBenchSample(
              minSample, [] {}, [&] { return ParseBatch(*runner, document) || !mustAccept; },
              [] {});
          // The exponent form keeps ten significant digits at any size, so a time of a few hundred
          // nanoseconds loses nothing on its way through text.
          return Text("%.9e", seconds);
        }
        runner->PrepareParse(bytes, size);
        runner->Parse(bytes, size);
        runner->Release();
        double seconds = TEVLightXmlBenchSample(
            minSample, [&] { runner->PrepareParse(bytes, size); },
            [&] { return runner->Parse(bytes, size) || !mustAccept; }, [&] { runner->Release(); });
        return Text("%.9e", seconds);
      },
      report);
  double seconds = NAN;
  if (!ran || sscanf(report.c_str(), "%lf", &seconds) != 1)
    return NAN;
  return seconds;
}

// One sample of each write in a fresh child that parsed the document and wrote it once.
void WriteSample(Contender& contender, const Document& document, double minSample) {
  const unsigned char* bytes = document.bytes.data();
  size_t size = document.bytes.size();
  std::string report;
  bool ran = TEVLightXmlBenchInChild(
      [&] {
        std::unique_ptr<Runner> runner = contender.type->make();
        // The tree comes from a heap that an earlier parse has used, as for the parse samples.
        runner->PrepareParse(bytes, size);
        runner->Parse(bytes, size);
        runner->Release();
        runner->PrepareParse(bytes, size);
        // The word doesn't scan as a number, so the parent finds no three values and drops the
        // whole sample.
        if (!runner->Parse(bytes, size))
          return std::string("failed");
        // One untimed write before the timed ones, so that the first sampled call doesn't pay for
        // code and memory touched for the first time. The memory write below gets the same
        // treatment, with its output released before timing starts.
        runner->WriteCounting();
        double counting = TEVLightXmlBenchSample(
            minSample, [] {}, [&] { return runner->WriteCounting() > 0; }, [] {});
        runner->WriteMemory();
        runner->ReleaseOutput();
        double memory = TEVLightXmlBenchSample(
            minSample, [] {}, [&] { return runner->WriteMemory(); },
            [&] { runner->ReleaseOutput(); });
        // The three writes share one tree and one child, and run in the order counting, memory,
        // stream. Output is handed back through ReleaseOutput after each memory write, so that
        // buffers don't pile up across repeats.
        double stream = TEVLightXmlBenchSample(
            minSample, [] {}, [&] { return runner->WriteMemoryStream(); },
            [&] { runner->ReleaseOutput(); });
        return Text("%.9e %.9e %.9e", counting, memory, stream);
      },
      report);
  double counting = NAN, memory = NAN, stream = NAN;
  // All three values or none are stored. A NAN in one of them still passes, since printf writes it
  // as nan and sscanf reads that back, so one missing kind of write doesn't cost the other two.
  if (!ran || sscanf(report.c_str(), "%lf %lf %lf", &counting, &memory, &stream) != 3)
    return;
  contender.writesCounting.push_back(counting);
  contender.writesMemory.push_back(memory);
  contender.writesMemoryStream.push_back(stream);
}

// Samples go round the libraries, one sample of each in turn, so that a change in the
// machine's speed during the run (this is a shared machine) falls on all of them alike.
void MeasureWarm(const std::vector<const TEVLightXmlBenchRunnerType*>& types,
                 const Document& document, const Options& options, std::vector<Figures>& results) {
  // The big document trades samples for time: 3 instead of 9 by default, and no minimum length for
  // each.
  int samples = document.big ? options.bigSamples : options.samples;
  double minSample = document.big ? 0 : options.minSample;
  std::vector<Contender> contenders;
  for (const TEVLightXmlBenchRunnerType* type : types) {
    fprintf(stderr, "%s: %s, heap ...\n", document.name.c_str(), type->name.c_str());
    Contender contender;
    contender.type = type;
    contender.figures.name = type->name;
    contender.figures.kind = type->kind;
    // Must come before the sampling loops, which test the timeParse and timeWrite it sets, and
    // before ParseSample, which reads rejected.
    MeasureHeap(contender, document);
    contenders.push_back(std::move(contender));
  }
  for (int sample = 0; sample < samples; ++sample) {
    fprintf(stderr, "%s: parse sample %d of %d ...\n", document.name.c_str(), sample + 1, samples);
    for (Contender& contender : contenders) {
      if (contender.timeParse) {
        contender.parses.push_back(ParseSample(contender, document, minSample));
      }
    }
  }
  // Writes start once all parse samples are done, and go round the libraries in the same way.
  for (int sample = 0; sample < samples; ++sample) {
    fprintf(stderr, "%s: write sample %d of %d ...\n", document.name.c_str(), sample + 1, samples);
    for (Contender& contender : contenders) {
      if (contender.timeWrite)
        WriteSample(contender, document, minSample);
    }
  }
  for (Contender& contender : contenders) {
    Figures& figures = contender.figures;
    // A contender that was never sampled hands over an empty vector here; rejected and the heap
    // figures were already set by MeasureHeap.
    figures.parse = TEVLightXmlBenchMedian(contender.parses);
    figures.writeCounting = TEVLightXmlBenchMedian(contender.writesCounting);
    figures.writeMemory = TEVLightXmlBenchMedian(contender.writesMemory);
    figures.writeMemoryStream = TEVLightXmlBenchMedian(contender.writesMemoryStream);
    figures.parseSpread = TEVLightXmlBenchSpread(contender.parses);
    figures.writeCountingSpread = TEVLightXmlBenchSpread(contender.writesCounting);
    figures.writeMemorySpread = TEVLightXmlBenchSpread(contender.writesMemory);
    // Appended in the order of types, rejected libraries included, so that results[i] belongs to
    // types[i]. MeasureCold indexes both vectors with one counter and would credit times to the
    // wrong library if an entry were left out.
    results.push_back(figures);
  }
}

// Cold runs also go round the libraries, one fresh process each in turn.
void MeasureCold(const std::string& self,
                 const std::vector<const TEVLightXmlBenchRunnerType*>& types,
                 const Document& document, int runs, std::vector<Figures>& results) {
  // One list for each library, at the same index as its type and its figures.
  std::vector<std::vector<double>> seconds(types.size());
  for (int run = 0; run < runs; ++run) {
    fprintf(stderr, "%s: cold run %d of %d ...\n", document.name.c_str(), run + 1, runs);
    for (size_t i = 0; i < types.size(); ++i) {
      const Figures& figures = results[i];
      // Skipped are the baseline, the libraries without a warm parse time, which includes peers
      // that rejected the document, and batches, which have no file that a fresh process could
      // load.
      if (types[i]->kind == Runner::kBaseline || isnan(figures.parse) || document.IsBatch())
        continue;
      std::string output;
      // Starts this program again rather than only forking it: a forked child would inherit code
      // already bound and a heap already used. main answers --cold-one through ColdOne.
      if (!TEVLightXmlBenchRunChild(self, {"--cold-one", document.path, types[i]->name}, output)) {
        continue;
      }
      // Holds ok or rejected; the width 15 in the format leaves room for the terminating zero.
      char verdict[16] = "";
      double value = 0;
      if (sscanf(output.c_str(), "%15s %lf", verdict, &value) != 2)
        continue;
      // A rejected time counts for our library alone, matching the rule for warm parses in
      // MeasureHeap.
      if (strcmp(verdict, "ok") == 0 || types[i]->kind == Runner::kOurs)
        seconds[i].push_back(value);
    }
  }
  for (size_t i = 0; i < types.size(); ++i) results[i].cold = TEVLightXmlBenchMedian(seconds[i]);
}

// One parse in this fresh process: its code, its lazy bindings and its heap are all cold.
int ColdOne(const std::string& path, const std::string& name) {
  // Returns 1 without printing when the file can't be read or no library has exactly this name,
  // and the parent then has no line to take a time from.
  std::vector<unsigned char> bytes;
  if (!TEVLightXmlBenchLoadFile(path, bytes))
    return 1;
  for (const TEVLightXmlBenchRunnerType& type : TEVLightXmlBenchRunnerTypes()) {
    if (type.name != name)
      continue;
    std::unique_ptr<Runner> runner = type.make();
    // Preparation stays outside the clock, as it is a step apart from the parse in the warm
    // samples too.
    runner->PrepareParse(bytes.data(), bytes.size());
    double start = TEVLightXmlBenchCpuNow();
    bool ok = runner->Parse(bytes.data(), bytes.size());
    double seconds = TEVLightXmlBenchCpuNow() - start;
    printf("%s %.9f\n", ok ? "ok" : "rejected", seconds);
    // _exit doesn't flush the stdio buffers, so without this the line would be lost whenever
    // stdout is a pipe.
    fflush(stdout);
    // The tree is not freed: that is no part of the figure, and the process ends anyway.
    _exit(0);
  }
  return 1;
}

// Whether memory comes back: our heap after a parse, after a million edits of the long-lived
// tree (each replaces a parsed child by a built one, and an attribute by itself), and after
// the tree is dropped, in a fresh child on the first document that names freedesktop.
void PrintMemoryReturns(const std::vector<Document>& documents) {
  // The section is left out without a message if our library isn't built in or if
  // freedesktop.org.xml isn't among the documents, for example because --only dropped it. The
  // bytes are those main loaded for the measurements.
  const TEVLightXmlBenchRunnerType* ours = nullptr;
  for (const TEVLightXmlBenchRunnerType& type : TEVLightXmlBenchRunnerTypes()) {
    if (type.kind == Runner::kOurs)
      ours = &type;
  }
  const Document* document = nullptr;
  for (const Document& candidate : documents) {
    if (candidate.name == "freedesktop.org.xml")
      document = &candidate;
  }
  if (ours == nullptr || document == nullptr)
    return;
  const long kRounds = 1000000;
  std::string report;
  bool ran = TEVLightXmlBenchInChild(
      [&] {
        std::unique_ptr<Runner> runner = ours->make();
        TEVLightXmlBenchHeapStart();
        if (!runner->Parse(document->bytes.data(), document->bytes.size()))
          return std::string("failed");
        int64_t parsed = TEVLightXmlBenchHeapRead().live;
        int64_t half = 0;
        // The edits come in two equal halves of 500,000 with a reading after each. A heap that
        // settles shows about the same figure twice, while one that loses memory with every edit
        // shows the second clearly above the first.
        if (!runner->EditHeavily(kRounds / 2))
          return std::string("failed");
        half = TEVLightXmlBenchHeapRead().live;
        if (!runner->EditHeavily(kRounds / 2))
          return std::string("failed");
        TEVLightXmlBenchHeapFigures edited = TEVLightXmlBenchHeapRead();
        runner->Release();
        int64_t left = TEVLightXmlBenchHeapStop().live;
        return Text("%lld %lld %lld %lld %lld", static_cast<long long>(parsed),
                    static_cast<long long>(half), static_cast<long long>(edited.live),
                    static_cast<long long>(edited.peak), static_cast<long long>(left));
      },
      report);
  long long parsed = 0, half = 0, edited = 0, peak = 0, left = 0;
  if (!ran || sscanf(report.c_str(), "%lld %lld %lld %lld %lld", &parsed, &half, &edited, &peak,
                     &left) != 5) {
    return;
  }
  const double size = static_cast<double>(document->bytes.size());
  printf("\n## Memory comes back (ours, %s)\n\n", document->name.c_str());
  printf(
      "Live heap ÷ input: after the parse, after half a million and after a million edits "
      "(each removes the first child and an attribute and adds a built child and the "
      "attribute again), the highest during the edits, and the bytes still live once the tree "
      "is dropped.\n\n");
  printf("| parsed | 500,000 edits | 1,000,000 edits | peak | after the release |\n");
  printf("|---:|---:|---:|---:|---:|\n");
  // The first four cells are multiples of the input: 7,000,000 live bytes for an input of
  // 2,000,000 print as 3.5. The last is plain bytes, because what remains after the release
  // doesn't depend on the input's size in any useful way.
  printf("| %s | %s | %s | %s | %s bytes |\n", Cell(static_cast<double>(parsed) / size).c_str(),
         Cell(static_cast<double>(half) / size).c_str(),
         Cell(static_cast<double>(edited) / size).c_str(),
         Cell(static_cast<double>(peak) / size).c_str(), TEVLightXmlBenchThousands(left).c_str());
}

// Runs the loop in this very process, without children, so that a profiler attached to it sees the
// work. main calls it before pinning and before loading, hence the load below.
int Profile(std::vector<Document>& documents, const Options& options) {
  const TEVLightXmlBenchRunnerType* ours = nullptr;
  for (const TEVLightXmlBenchRunnerType& type : TEVLightXmlBenchRunnerTypes()) {
    if (type.kind == Runner::kOurs)
      ours = &type;
  }
  if (!ours) {
    fprintf(stderr, "tevlightxml_bench: built without our library\n");
    return 1;
  }
  bool parse = options.profile == "parse";
  for (Document& document : documents) {
    if (!TEVLightXmlBenchLoadFile(document.path, document.bytes) || document.bytes.empty())
      continue;
    const unsigned char* bytes = document.bytes.data();
    size_t size = document.bytes.size();
    std::unique_ptr<Runner> runner = ours->make();
    // Write mode needs one tree that stays up for the whole loop; parse mode builds and drops its
    // own in every turn.
    if (!parse && !runner->Parse(bytes, size))
      continue;
    long long calls = 0;
    double start = TEVLightXmlBenchNow();
    // The time is split evenly: 10 seconds over 4 documents give 2.5 each. The share of a document
    // skipped above isn't handed to the others.
    double end = start + options.profileSeconds / static_cast<double>(documents.size());
    while (TEVLightXmlBenchNow() < end) {
      if (parse) {
        runner->Parse(bytes, size);
        runner->Release();
      } else {
        runner->WriteCounting();
      }
      ++calls;
    }
    // Measured again rather than taken from the budget, because the last call may run past the
    // end. The rate divides by the time really spent.
    double seconds = TEVLightXmlBenchNow() - start;
    fprintf(stderr, "%s: %lld %ss, %s MB/s%s\n", document.name.c_str(), calls,
            options.profile.c_str(),
            TEVLightXmlBenchFigure(MegabytesPerSecond(size * static_cast<size_t>(calls), seconds))
                .c_str(),
            parse ? " (trees released in the loop)" : "");
    runner->Release();
  }
  return 0;
}

// Small documents of the kind a program reads by the hundred at start-up, generated when the
// machine has none: settings files of 1 to 64 KB, most of them near 2 KB, each different.
void GenerateSmallDocuments(Document& batch) {
  // A fixed seed gives the same documents in every run and on every machine, so that their figures
  // can be compared.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // The product wraps modulo 2^32, which unsigned arithmetic defines. The result takes bits 8 to
    // 23, a value from 0 to 65,535, because the lowest bits of such a generator repeat after very
    // few steps.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFF;
  };
  for (int file = 0; file < 1000; ++file) {
    // Mostly 1 to 4 KB, one in ten up to 64 KB.
    size_t target = next() % 10 == 0 ? 1024 + next() % (63 * 1024) : 1024 + next() % 3072;
    // The file's number in the version attribute makes the documents differ even where their sizes
    // agree.
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<settings version=\"" +
                       std::to_string(file) + "\">\n";
    // Items are added until the target is reached, so a document ends slightly above it, by part
    // of an item and the closing tag.
    for (int item = 0; text.size() < target; ++item) {
      text += "  <item name=\"key" + std::to_string(item) + "\" type=\"string\">value " +
              std::to_string(next()) + " &amp; more</item>\n";
    }
    text += "</settings>\n";
    batch.bytes.insert(batch.bytes.end(), text.begin(), text.end());
    // Recorded after the append, so each end is also the start of the next document, as ParseBatch
    // expects.
    batch.partEnds.push_back(batch.bytes.size());
  }
}

// The batch of small documents: the files that match the pattern and hold 1 to 64 KB, in name
// order, or generated ones.
Document SmallDocuments(const Options& options) {
  Document batch;
  glob_t found;
  std::vector<std::string> paths;
  // No match and a failed search are treated alike: the list stays empty and the generated
  // documents take over below.
  if (glob(options.small.c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) paths.push_back(found.gl_pathv[i]);
  }
  globfree(&found);
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    struct stat info;
    // Both limits are included, 1,024 and 65,536 bytes. A path that can't be examined is passed
    // over, as is one that can't be read.
    if (stat(path.c_str(), &info) != 0 || info.st_size < 1024 || info.st_size > 64 * 1024)
      continue;
    std::vector<unsigned char> bytes;
    if (!TEVLightXmlBenchLoadFile(path, bytes))
      continue;
    batch.bytes.insert(batch.bytes.end(), bytes.begin(), bytes.end());
    batch.partEnds.push_back(batch.bytes.size());
  }
  // The name tells which kind was used, because figures of generated documents and of this
  // machine's files aren't comparable. It starts with the same words in both cases, so --only
  // small keeps either batch.
  if (batch.partEnds.empty()) {
    GenerateSmallDocuments(batch);
    batch.name = "small documents (" + std::to_string(batch.Parts()) + ", generated)";
  } else {
    batch.name =
        "small documents (" + std::to_string(batch.Parts()) + " files of " + options.small + ")";
  }
  return batch;
}

// The smallest document, parsed 2,000 times per timed call: what one parse costs beyond its
// input.
Document TinyDocument() {
  Document batch;
  batch.name = "`<a/>` alone";
  const char* text = "<a/>";
  // Four bytes, without the string's terminating zero.
  batch.bytes.assign(text, text + strlen(text));
  batch.partEnds.push_back(batch.bytes.size());
  // Every per-document figure must divide by this: a timed call of 0.0004 s is 0.2 µs for one
  // parse. A repeat above 1 is also how the printing code tells this batch from the small
  // documents.
  batch.repeat = 2000;
  return batch;
}

// Gives the documents in the order they are measured and printed: the corpus by name, then the big
// one, then the two batches. Single files are only named here, and main or Profile loads them.
std::vector<Document> FindDocuments(const Options& options) {
  std::vector<Document> documents;
  DIR* folder = opendir(options.corpus.c_str());
  if (folder) {
    while (dirent* entry = readdir(folder)) {
      std::string name = entry->d_name;
      // The last dot decides, so a.b.svg is taken. The comparison is exact, so an extension in
      // capitals isn't, and the folder entries for itself and its parent fall out here too.
      size_t dot = name.rfind('.');
      std::string extension = dot == std::string::npos ? "" : name.substr(dot);
      if (extension != ".xml" && extension != ".svg")
        continue;
      Document document;
      document.name = name;
      document.path = options.corpus + "/" + name;
      documents.push_back(document);
    }
    closedir(folder);
  } else {
    // Not fatal, since the big document and the batches can still be measured.
    fprintf(stderr, "tevlightxml_bench: no corpus at %s\n", options.corpus.c_str());
  }
  // readdir promises no order, and without the sort the tables would change from machine to
  // machine.
  std::sort(documents.begin(), documents.end(),
            [](const Document& a, const Document& b) { return a.name < b.name; });
  if (!options.big.empty()) {
    Document document;
    document.name = "big (make-big.sh)";
    document.path = options.big;
    document.big = true;
    documents.push_back(document);
  }
  if (!options.noSmall && options.profile.empty()) {
    documents.push_back(SmallDocuments(options));
    documents.push_back(TinyDocument());
  }
  std::vector<Document> kept;
  for (Document& document : documents) {
    if (options.only.empty() || document.name.find(options.only) != std::string::npos ||
        (document.big && options.only == "big")) {
      // Moved, not copied, because a batch already carries all its bytes at this point.
      kept.push_back(std::move(document));
    }
  }
  return kept;
}

// Matches the whole name and gives null when the library wasn't measured, for instance because
// --library left it out, so callers have to test the result. The pointer lasts as long as the
// figures vector stays unchanged.
const Figures* FindFigures(const DocumentFigures& result, const std::string& name) {
  for (const Figures& figures : result.figures) {
    if (figures.name == name)
      return &figures;
  }
  return nullptr;
}

// Goes by kind, not by name. Null if the build doesn't include our library, in which case the
// ratio and target sections are dropped.
const Figures* Ours(const DocumentFigures& result) {
  for (const Figures& figures : result.figures) {
    if (figures.kind == Runner::kOurs)
      return &figures;
  }
  return nullptr;
}

std::string Cell(double value) { return TEVLightXmlBenchFigure(value); }

// A median with its quartile spread: "445 ±2%".
std::string Spread(const std::string& median, double spread) {
  // A figure without a spread, or a dash, is printed as it stands. Otherwise half the quartile
  // spread goes on each side, in percent: a spread of 0.04 times 50 gives ±2%.
  if (isnan(spread) || median == "–")
    return median;
  return median + " ±" + TEVLightXmlBenchFixed(spread * 50, 0) + "%";
}

std::string Rate(size_t bytes, double seconds) {
  return TEVLightXmlBenchFigure(MegabytesPerSecond(bytes, seconds));
}

// Ours over the peer in throughput: above 1 means ours is faster.
double Ratio(double ourSeconds, double peerSeconds) {
  // The times are divided the other way round because throughput is their inverse: 0.01 s for ours
  // and 0.03 s for the peer give 3. A time missing on either side gives NAN instead of a false
  // ratio.
  if (isnan(ourSeconds) || isnan(peerSeconds) || ourSeconds <= 0)
    return NAN;
  return peerSeconds / ourSeconds;
}

void PrintBatch(const DocumentFigures& result) {
  const Document& document = *result.document;
  size_t size = document.bytes.size();
  // The number of parses in one timed call, by which the call's time is divided: 1,000 documents
  // in 0.03 s come to 30 µs each.
  const double parses = static_cast<double>(document.Parts()) * document.repeat;
  printf("\n### %s: %s documents, %s bytes in all, %s elements\n\n", document.name.c_str(),
         TEVLightXmlBenchThousands(static_cast<int64_t>(document.Parts())).c_str(),
         TEVLightXmlBenchThousands(static_cast<int64_t>(size)).c_str(),
         TEVLightXmlBenchThousands(document.elements).c_str());
  printf("Each timed call parses and releases every document in turn%s.\n\n",
         document.repeat > 1 ? (", " + std::to_string(document.repeat) + " times").c_str() : "");
  printf("| library | parse MB/s | µs per document |\n|---|---:|---:|\n");
  for (const Figures& figures : result.figures) {
    // Our library can be marked rejected and still have a time; it then gets a normal row. A peer
    // that rejects a document has no time and ends here.
    if (figures.rejected && isnan(figures.parse)) {
      printf("| %s | rejects a document | |\n", figures.name.c_str());
      continue;
    }
    // Megabytes per second say nothing about a four-byte input, so the repeated batch shows its
    // time per document only. The strings made in these arguments live until printf returns, which
    // keeps the c_str pointers valid.
    printf("| %s | %s | %s |\n", figures.name.c_str(),
           document.repeat > 1 ? "–" : Rate(size * document.repeat, figures.parse).c_str(),
           TEVLightXmlBenchFixed(figures.parse / parses * 1e6, 3).c_str());
  }
}

void PrintDocument(const DocumentFigures& result) {
  const Document& document = *result.document;
  if (document.IsBatch()) {
    PrintBatch(result);
    return;
  }
  size_t size = document.bytes.size();
  printf("\n### %s: %s bytes, %s elements\n\n", document.name.c_str(),
         TEVLightXmlBenchThousands(static_cast<int64_t>(size)).c_str(),
         TEVLightXmlBenchThousands(document.elements).c_str());
  printf(
      "| library | parse MB/s | cold parse MB/s | write MB/s, counting sink | "
      "write MB/s, std::string | output bytes | tree heap ÷ input | peak ÷ input | peak ÷ tree | "
      "allocations per element |\n");
  printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Figures& figures : result.figures) {
    // Two kinds of rejection: without a time the library was never sampled, and with one it is
    // ours, whose parse and cold rates are still worth showing though there is no tree to write.
    if (figures.rejected) {
      if (isnan(figures.parse)) {
        printf("| %s | rejects the document | | | | | | | | |\n", figures.name.c_str());
      } else {
        printf("| %s | %s | %s | Parse gives 0: no tree | | | | | | |\n", figures.name.c_str(),
               Rate(size, figures.parse).c_str(), Rate(size, figures.cold).c_str());
      }
      continue;
    }
    std::string tree = "–", peakInput = "–", peak = "–", calls = "–";
    if (figures.haveHeap) {
      double live = static_cast<double>(figures.heap.live);
      // A streaming parser keeps no tree, so the two columns measured against the tree stay
      // dashes, while its peak and its allocations still count.
      if (figures.kind != Runner::kSax)
        tree = Cell(live / static_cast<double>(size));
      peakInput = Cell(static_cast<double>(figures.heap.peak) / static_cast<double>(size));
      // The test for live bytes also guards the division below.
      if (figures.kind != Runner::kSax && live > 0) {
        peak = Cell(static_cast<double>(figures.heap.peak) / live);
      }
      // Counted against the elements of the document, not those of the tree: 5,000 calls for
      // 20,000 elements print as 0.25.
      calls =
          Cell(static_cast<double>(figures.heap.calls) / static_cast<double>(document.elements));
    }
    std::string output = figures.outputBytes
                             ? TEVLightXmlBenchThousands(static_cast<int64_t>(figures.outputBytes))
                             : "–";
    printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", figures.name.c_str(),
           Spread(Rate(size, figures.parse), figures.parseSpread).c_str(),
           Rate(size, figures.cold).c_str(),
           Spread(Rate(size, figures.writeCounting), figures.writeCountingSpread).c_str(),
           Spread(Rate(size, figures.writeMemory), figures.writeMemorySpread).c_str(),
           output.c_str(), tree.c_str(), peakInput.c_str(), peak.c_str(), calls.c_str());
  }
  const Figures* ours = Ours(result);
  if (ours && !ours->rejected && !isnan(ours->writeMemoryStream)) {
    printf(
        "\nOur memory write is GetXml into a growing std::string; into a "
        "TEVLightXmlOutputStreamBuffer and then GetBuffer: %s MB/s.\n",
        Rate(size, ours->writeMemoryStream).c_str());
  }
  // A cross-check of our parser: a tree whose element count differs from the independent count is
  // reported below the table and doesn't stop the run.
  if (ours && !ours->rejected && ours->treeElements != document.elements) {
    printf("\nOur tree holds %lld elements, the document %lld.\n", ours->treeElements,
           document.elements);
  }
  for (const Figures& figures : result.figures) {
    // Up to 4,096 bytes left over pass without mention, so that small fixed caches don't clutter
    // the report.
    if (figures.haveHeap && figures.heapLeft > 4096) {
      printf("\n%s still held %s bytes after its tree was dropped.\n", figures.name.c_str(),
             TEVLightXmlBenchThousands(figures.heapLeft).c_str());
    }
  }
}

void PrintRatios(const std::vector<DocumentFigures>& results) {
  if (results.empty() || !Ours(results[0]))
    return;
  // The columns come from the first document and serve for all rows. That holds because main picks
  // the same peers for every document; batches leave out just the baseline, which has no column.
  std::vector<std::string> peers;
  for (const Figures& figures : results[0].figures) {
    if (figures.kind == Runner::kPeer || figures.kind == Runner::kSax)
      peers.push_back(figures.name);
  }
  if (peers.empty())
    return;
  printf("\n## Ours ÷ peer, warm (parse · write to a counting sink · write to a std::string)\n\n");
  printf("| document |");
  for (const std::string& peer : peers) printf(" %s |", peer.c_str());
  printf("\n|---|");
  for (size_t i = 0; i < peers.size(); ++i) printf("---:|");
  printf("\n");
  for (const DocumentFigures& result : results) {
    const Figures* ours = Ours(result);
    printf("| %s |", result.document->name.c_str());
    for (const std::string& peer : peers) {
      const Figures* figures = FindFigures(result, peer);
      if (!figures || figures->rejected || !ours || isnan(ours->parse)) {
        printf(" – |");
        continue;
      }
      std::string cell = Cell(Ratio(ours->parse, figures->parse));
      // Peers without a write time, such as those on a batch, get the parse ratio alone in their
      // cell.
      if (!isnan(figures->writeCounting)) {
        cell += " · " + Cell(Ratio(ours->writeCounting, figures->writeCounting));
        cell += " · " + Cell(Ratio(ours->writeMemory, figures->writeMemory));
      }
      printf(" %s |", cell.c_str());
    }
    printf("\n");
  }
}

std::string Check(double value, double bound, bool atLeast) {
  // A missing value is a dash, not a miss, since NAN would fail either comparison.
  if (isnan(value))
    return "–";
  bool met = atLeast ? value >= bound : value <= bound;
  // One digit more than elsewhere, so that a miss never prints as the bound itself.
  double magnitude = fabs(value);
  // Decimals shrink as the value grows: 0.48 against a lower bound of 0.5 prints as 0.480 ✗, 12.3
  // as 12.30 and 123 as 123.0.
  int decimals = magnitude >= 100 ? 1 : magnitude >= 10 ? 2 : 3;
  return TEVLightXmlBenchFixed(value, decimals) + (met ? " ✓" : " ✗");
}

void PrintTargets(const std::vector<DocumentFigures>& results) {
  if (results.empty() || !Ours(results[0]))
    return;
  printf("\n## Targets (warm unless cold)\n\n");
  printf(
      "| document | parse ÷ pugixml ≥ 0.5 | ÷ tinyxml2 ≥ 2 | ÷ libxml2 ≥ 4 | ÷ Xerces-C ≥ 15 | "
      "cold ÷ pugixml cold ≥ 0.45 | write ÷ pugixml ≥ 0.9 · ≥ 1.0 (counting · string) | "
      "write ÷ tinyxml2 ≥ 1.5 (counting · memory) | tree heap ≤ 3.5 (freedesktop) or 4 × "
      "input | peak ≤ 1.1 × tree |\n");
  printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  enum Measure { kParse, kCold, kWriteCounting, kWriteMemory };
  // The return type is spelled out because Ratio gives a double and NAN is a float, and the
  // compiler won't deduce one type from both.
  auto ratio = [](const DocumentFigures& result, const char* peer, Measure measure) -> double {
    const Figures* ours = Ours(result);
    const Figures* figures = FindFigures(result, peer);
    if (!ours || !figures || figures->rejected)
      return NAN;
    switch (measure) {
      case kParse:
        return Ratio(ours->parse, figures->parse);
      case kCold:
        return Ratio(ours->cold, figures->cold);
      case kWriteCounting:
        return Ratio(ours->writeCounting, figures->writeCounting);
      case kWriteMemory:
        return Ratio(ours->writeMemory, figures->writeMemory);
    }
    return NAN;
  };
  // Fills a cell holding two targets, the counting write and the memory write, each with its own
  // bound. For pugixml these are 0.9 and 1.0.
  auto both = [&](const DocumentFigures& result, const char* peer, double bound,
                  double memoryBound) {
    return Check(ratio(result, peer, kWriteCounting), bound, true) + " · " +
           Check(ratio(result, peer, kWriteMemory), memoryBound, true);
  };
  for (const DocumentFigures& result : results) {
    const Document& document = *result.document;
    const Figures* ours = Ours(result);
    if (document.IsBatch()) {
      // The parse of <a/> alone has a target of its own, below.
      if (document.repeat > 1)
        continue;
      // A batch has neither write, heap nor cold figures, so its row holds just the two parse
      // targets.
      printf("| %s | %s | %s | – | – | – | – | – | – | – |\n", document.name.c_str(),
             Check(ratio(result, "pugixml", kParse), 0.5, true).c_str(),
             Check(ratio(result, "tinyxml2", kParse), 2, true).c_str());
      continue;
    }
    // Both stay NAN, and print as dashes, when our parse failed or left nothing live.
    double tree = NAN, peak = NAN;
    if (ours && ours->haveHeap && ours->heap.live > 0) {
      tree = static_cast<double>(ours->heap.live) / static_cast<double>(document.bytes.size());
      peak = static_cast<double>(ours->heap.peak) / static_cast<double>(ours->heap.live);
    }
    // The one document with a tighter heap bound, as the column's heading says.
    double treeBound = document.name == "freedesktop.org.xml" ? 3.5 : 4;
    printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", document.name.c_str(),
           Check(ratio(result, "pugixml", kParse), 0.5, true).c_str(),
           Check(ratio(result, "tinyxml2", kParse), 2, true).c_str(),
           Check(ratio(result, "libxml2", kParse), 4, true).c_str(),
           Check(ratio(result, "Xerces-C", kParse), 15, true).c_str(),
           Check(ratio(result, "pugixml", kCold), 0.45, true).c_str(),
           both(result, "pugixml", 0.9, 1.0).c_str(), both(result, "tinyxml2", 1.5, 1.5).c_str(),
           Check(tree, treeBound, false).c_str(), Check(peak, 1.1, false).c_str());
  }
  printf(
      "\nThe small-documents rows hold the batch's targets instead: ÷ pugixml ≥ 0.5 and "
      "÷ tinyxml2 ≥ 2.\n");
  for (const DocumentFigures& result : results) {
    const Document& document = *result.document;
    const Figures* ours = Ours(result);
    if (document.IsBatch() && document.repeat > 1 && ours) {
      double micros = ours->parse / (static_cast<double>(document.Parts()) * document.repeat) * 1e6;
      const Figures* pugixml = FindFigures(result, "pugixml");
      // Here cost is time over time, the inverse of Ratio: 2 means our parse takes twice as long
      // as pugixml's, so Check gets an upper bound.
      double cost = pugixml && !pugixml->rejected ? ours->parse / pugixml->parse : NAN;
      printf("\nOne parse of %s: %s µs, %s × pugixml's cost (target ≤ 2).\n", document.name.c_str(),
             TEVLightXmlBenchFixed(micros, 3).c_str(), Check(cost, 2, false).c_str());
    }
  }

  // The big document repeats the children of freedesktop.org.xml.
  const DocumentFigures* big = nullptr;
  const DocumentFigures* source = nullptr;
  for (const DocumentFigures& result : results) {
    if (result.document->big)
      big = &result;
    if (result.document->name == "freedesktop.org.xml")
      source = &result;
  }
  const Figures* bigOurs = big ? Ours(*big) : nullptr;
  const Figures* sourceOurs = source ? Ours(*source) : nullptr;
  if (bigOurs && !bigOurs->rejected) {
    // Ratio is used within our own library here. With 0.010 s for the string and 0.009 s for the
    // counting sink it gives 0.9, so storing the output costs a tenth of the throughput.
    printf(
        "\nBig document, GetXml into a std::string ÷ into the counting sink (target ≥ 0.9): "
        "%s; into the memory stream, then GetBuffer: %s.\n",
        Check(Ratio(bigOurs->writeMemory, bigOurs->writeCounting), 0.9, true).c_str(),
        Check(Ratio(bigOurs->writeMemoryStream, bigOurs->writeCounting), 0.9, true).c_str());
  }
  if (bigOurs && sourceOurs && !bigOurs->rejected && !sourceOurs->rejected) {
    // Dividing throughputs takes the size out of the comparison. At 100 MB in 1 s and 2 MB in 0.02
    // s both run at 100 MB/s and the share is 1; a parse whose cost grew faster than its input
    // would fall below that.
    auto share = [&](double bigSeconds, double sourceSeconds) {
      return MegabytesPerSecond(big->document->bytes.size(), bigSeconds) /
             MegabytesPerSecond(source->document->bytes.size(), sourceSeconds);
    };
    printf(
        "\nLinear cost, big ÷ freedesktop.org.xml throughput (target ≥ 0.9): parse %s, "
        "write to a counting sink %s, write to memory %s.\n",
        Check(share(bigOurs->parse, sourceOurs->parse), 0.9, true).c_str(),
        Check(share(bigOurs->writeCounting, sourceOurs->writeCounting), 0.9, true).c_str(),
        Check(share(bigOurs->writeMemory, sourceOurs->writeMemory), 0.9, true).c_str());
  }
}

// The peak heap of a parse of one root holding count empty elements, for ours and the peers
// that keep a tree; the input is not counted.
void PrintManyEmpty(long count, const std::string& library) {
  std::vector<unsigned char> bytes;
  const std::string open = "<r>", empty = "<a/>", close = "</r>";
  // Reserved to the exact size so that the loop never reallocates: ten million elements need 3 +
  // 40,000,000 + 4 = 40,000,007 bytes.
  bytes.reserve(open.size() + empty.size() * static_cast<size_t>(count) + close.size());
  bytes.insert(bytes.end(), open.begin(), open.end());
  for (long i = 0; i < count; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
  bytes.insert(bytes.end(), close.begin(), close.end());
  struct Row {
    std::string name;
    double peak;
  };
  std::vector<Row> rows;
  double pugixml = NAN;
  for (const TEVLightXmlBenchRunnerType& type : TEVLightXmlBenchRunnerTypes()) {
    if (type.kind != Runner::kOurs && type.kind != Runner::kPeer)
      continue;
    if (type.kind != Runner::kOurs && !library.empty() &&
        type.name.find(library) == std::string::npos) {
      continue;
    }
    fprintf(stderr, "%ld empty elements: %s ...\n", count, type.name.c_str());
    std::string report;
    bool ran = TEVLightXmlBenchInChild(
        [&] {
          std::unique_ptr<Runner> runner = type.make();
          // Prepared before the counting starts, unlike in MeasureHeap, so that whatever this step
          // allocates stays out of the peak.
          runner->PrepareParse(bytes.data(), bytes.size());
          TEVLightXmlBenchHeapStart();
          bool ok = runner->Parse(bytes.data(), bytes.size());
          // Stopped before any release. The peak is the one figure used, so the tree can be left
          // to end with the child.
          TEVLightXmlBenchHeapFigures figures = TEVLightXmlBenchHeapStop();
          return Text("%d %lld", ok ? 1 : 0, static_cast<long long>(figures.peak));
        },
        report);
    int ok = 0;
    long long peak = 0;
    // A library that fails or rejects the input simply has no row.
    if (!ran || sscanf(report.c_str(), "%d %lld", &ok, &peak) != 2 || !ok)
      continue;
    rows.push_back({type.name, static_cast<double>(peak)});
    // The reference for the last column. If pugixml wasn't measured it stays NAN, and so do the
    // ratios.
    if (type.name == "pugixml")
      pugixml = static_cast<double>(peak);
  }
  printf("\n## %s `<a/>` in one root: peak heap of the parse\n\n",
         TEVLightXmlBenchThousands(count).c_str());
  printf("| library | peak MB | ÷ pugixml |\n|---|---:|---:|\n");
  for (const Row& row : rows) {
    // Our row is checked against a bound of 1.2 times pugixml's peak; the peers show their plain
    // ratio.
    printf("| %s | %s | %s |\n", row.name.c_str(), TEVLightXmlBenchFixed(row.peak / 1e6, 0).c_str(),
           row.name == "TEVLightXml" ? Check(row.peak / pugixml, 1.2, false).c_str()
                                     : Cell(row.peak / pugixml).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Takes the argument after the current option and moves i past it, which works because i is
    // captured by reference. An option at the end of the line without its value prints the usage
    // and exits with 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        exit(2);
      }
      return argv[++i];
    };
    // Handled first and returned from at once, so that the fresh process reaches neither the
    // mallopt calls nor the pinning below. It is the inner option used by MeasureCold and isn't
    // listed in the usage text.
    if (argument == "--cold-one" && i + 2 < argc)
      return ColdOne(argv[i + 1], argv[i + 2]);
    if (argument == "--corpus") {
      options.corpus = value();
    } else if (argument == "--big") {
      options.big = value();
    } else if (argument == "--only") {
      options.only = value();
    } else if (argument == "--samples") {
      // atoi gives 0 for text that isn't a number, and the lower limit turns that into one sample.
      // Cold runs may be 0, which switches them off.
      options.samples = std::max(1, atoi(value().c_str()));
    } else if (argument == "--big-samples") {
      options.bigSamples = std::max(1, atoi(value().c_str()));
    } else if (argument == "--cold-runs") {
      options.coldRuns = std::max(0, atoi(value().c_str()));
    } else if (argument == "--big-cold-runs") {
      options.bigColdRuns = std::max(0, atoi(value().c_str()));
    } else if (argument == "--min-sample") {
      options.minSample = atof(value().c_str());
    } else if (argument == "--library") {
      options.library = value();
    } else if (argument == "--no-pin") {
      options.pin = false;
    } else if (argument == "--malloc-defaults") {
      options.keepMallocDefaults = true;
    } else if (argument == "--profile") {
      options.profile = value();
      if (options.profile != "parse" && options.profile != "write") {
        Usage();
        return 2;
      }
    } else if (argument == "--seconds") {
      options.profileSeconds = atof(value().c_str());
    } else if (argument == "--small") {
      options.small = value();
    } else if (argument == "--no-small") {
      options.noSmall = true;
      // The peak heap of the many empty elements goes with the batches, as the usage text
      // promises.
      options.manyEmpty = 0;
    } else if (argument == "--string-reserve") {
      // A global, set before any child is started, so that the children that run the writes
      // inherit it.
      g_tevLightXmlBenchStringReserve = static_cast<size_t>(std::max(0L, atol(value().c_str())));
    } else if (argument == "--quick") {
      // Options apply in the order given: --quick --samples 5 takes 5 samples, while --samples 5
      // --quick takes 3.
      options.samples = 3;
      options.bigSamples = 1;
      options.coldRuns = 1;
      options.bigColdRuns = 1;
      options.minSample = 0.01;
    } else {
      Usage();
      return 2;
    }
  }

  // Warm means a warm heap too: without this, glibc hands blocks above its thresholds back to the
  // system after each tree and every run pays the page faults again, which swamps the faster
  // libraries. Cold runs keep the defaults.
  if (!options.keepMallocDefaults) {
    // With no mapped blocks allowed, large blocks come from the heap as well, and the -1 below
    // stops glibc from trimming it. The children forked later inherit both settings; the cold runs
    // start the program anew and don't.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
  }

  char self[4096];
  // readlink adds no terminating zero, so one byte is held back and the zero is set below.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return 1;
  self[length] = 0;

  std::vector<Document> documents = FindDocuments(options);
  if (!options.profile.empty())
    return Profile(documents, options);
  // Pinned before the first measurement, because child processes inherit the processor on Linux,
  // including those that start the program again. -1 stands for not pinned in the closing text.
  int cpu = options.pin ? TEVLightXmlBenchPinToQuietCpu() : -1;

  std::vector<DocumentFigures> results;
  double started = TEVLightXmlBenchNow();
  for (Document& document : documents) {
    if (!document.IsBatch() &&
        (!TEVLightXmlBenchLoadFile(document.path, document.bytes) || document.bytes.empty())) {
      fprintf(stderr, "tevlightxml_bench: cannot read %s\n", document.path.c_str());
      continue;
    }
    document.elements = TEVLightXmlBenchCountElements(document.bytes.data(), document.bytes.size());
    DocumentFigures result;
    // Points into the documents vector, which isn't changed in size from here to the end of main.
    result.document = &document;
    std::vector<const TEVLightXmlBenchRunnerType*> types;
    for (const TEVLightXmlBenchRunnerType& type : TEVLightXmlBenchRunnerTypes()) {
      if (document.IsBatch() && type.kind == Runner::kBaseline)
        continue;
      // Our library passes whatever the filter says, because the ratios and targets need it.
      if (options.library.empty() || type.name.find(options.library) != std::string::npos ||
          type.kind == Runner::kOurs) {
        types.push_back(&type);
      }
    }
    // The warm runs come first: MeasureCold expects one entry for each type in the figures and
    // uses the warm time to decide whom to run.
    MeasureWarm(types, document, options, result.figures);
    int coldRuns = document.big ? options.bigColdRuns : options.coldRuns;
    MeasureCold(self, types, document, coldRuns, result.figures);
    results.push_back(std::move(result));
  }
  if (results.empty()) {
    fprintf(stderr, "tevlightxml_bench: no documents\n");
    return 1;
  }

  // The tables go to stdout after all measuring is done, while progress went to stderr, so a
  // redirected report holds Markdown alone.
  printf("## Figures per document\n\n");
  printf(
      "MB/s are millions of input bytes per second, for writes too, in processor time. Warm: "
      "median of %d samples (the big document: %d), each repeating the call for at least %.0f "
      "ms. Cold: median of %d first parses in fresh processes (the big document: %d). Heap "
      "counts the usable size of every block; allocations are the allocating calls during one "
      "parse. %s\n",
      options.samples, options.bigSamples, options.minSample * 1000, options.coldRuns,
      options.bigColdRuns,
      cpu >= 0 ? ("All on processor " + std::to_string(cpu) + ".").c_str()
               : "Not pinned to a processor.");
  for (const DocumentFigures& result : results) PrintDocument(result);
  PrintRatios(results);
  PrintTargets(results);
  PrintMemoryReturns(documents);
  if (options.manyEmpty > 0)
    PrintManyEmpty(options.manyEmpty, options.library);
  fprintf(stderr, "tevlightxml_bench: %.0f s\n", TEVLightXmlBenchNow() - started);
  return 0;
}
