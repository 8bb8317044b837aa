// Hostile documents, generated in memory at growing sizes: how parse and write time and the
// peak heap grow with the input, against a real document's cost per byte.

#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TEVLightXmlElement.h"
#include "TEVLightXmlParser.h"
#include "TEVLightXmlStreams.h"
#include "bench/BenchHeap.h"
#include "bench/BenchSupport.h"
#include "support/TestStreams.h"

namespace {

// maxSeconds is held against a predicted processor time, while timeout counts elapsed time, so a
// child that mostly waits can still run into the timeout.
struct Options {
  std::string reference = std::string(TEVLIGHTXML_CORPUS_DIR) + "/freedesktop.org.xml";
  std::vector<std::string> only;  // --only, repeatable: the cases whose name holds any of them
  bool huge = true;
  double maxSeconds = 90;  // a size predicted to take longer is skipped
  double timeout = 180;    // a size still running then is stopped
};

// The name of the n-th generated name, all of one length so that no lookup stops at a length
// difference.
void AppendNumbered(std::string& out, char prefix, long long n) {
  // Zero padding to eight digits gives every name nine units, so 42 with prefix 'a' becomes
  // "a00000042". The equal length holds up to n = 99,999,999, well above the largest size in
  // kCases.
  char text[32];
  snprintf(text, sizeof text, "%c%08lld", prefix, n);
  out += text;
}

void Repeat(std::string& out, const char* piece, long long times) {
  size_t length = strlen(piece);
  // One reservation for the whole run keeps the string from being reallocated and copied again and
  // again at the larger sizes.
  out.reserve(out.size() + length * static_cast<size_t>(times));
  for (long long i = 0; i < times; ++i) out.append(piece, length);
}

void AmpText(long long n, std::string& out) {
  // Each entity takes 5 bytes, so n = 2,000,000 gives 10,000,007 bytes with the two tags.
  out.assign("<a>");
  Repeat(out, "&amp;", n);
  out += "</a>";
}

void EscapedName(long long n, std::string& out) {
  // A single element whose whole name is n escapes of 7 bytes each; n = 149,797 gives a name of
  // 1,048,579 bytes.
  out.assign(1, '<');
  Repeat(out, "_x0041_", n);
  out += "/>";
}

// Every name start rescans to the '=' and tries each later unit as an opening quote.
void AttributeScan(long long n, std::string& out) {
  // For n = 2 this builds "<r><t a a =x/></r>". The document holds no quote at all, so a search
  // for an opening one finds nothing however far it goes.
  out.assign("<r><t");
  Repeat(out, " a", n);
  out += " =x/></r>";
}

void DistinctNames(long long n, std::string& out) {
  // Each element brings one new element name and one new attribute name and takes 26 bytes, so n =
  // 1,000,000 gives 26,000,007 bytes.
  out.assign("<r>");
  for (long long i = 0; i < n; ++i) {
    out += '<';
    AppendNumbered(out, 'e', i);
    out += ' ';
    AppendNumbered(out, 'a', i);
    out += "=\"1\"/>";
  }
  out += "</r>";
}

void ManyAttributes(long long n, std::string& out) {
  // The size is 14 * n + 4 bytes. RunChild also uses this document to give the SetAttributeValue
  // case an input size, so the names here and in ManyAttributeNames have to stay the same.
  out.assign("<e");
  for (long long i = 0; i < n; ++i) {
    out += ' ';
    AppendNumbered(out, 'a', i);
    out += "=\"1\"";
  }
  out += "/>";
}

// The n-th of the names made of blocks "Aa" and "BB" (bit b of n picks the block at b): all the
// names of one block count share the parser's cheap hash, h * 31 + unit.
void AppendColliding(std::string& out, long long n, int blocks) {
  // The two blocks hash alike because 'A' * 31 + 'a' = 65 * 31 + 97 = 2112 and 'B' * 31 + 'B' = 66
  // * 31 + 66 = 2112. Names are distinct only while n is below 2^blocks; beyond that the higher
  // bits are dropped and names repeat.
  for (int b = 0; b < blocks; ++b) out += (n >> b) & 1 ? "BB" : "Aa";
}

// Names of 32 units: colliding ones, and distinct ones of the same length to compare with.
void CollidingAttributes(long long n, std::string& out) {
  out.assign("<e");
  for (long long i = 0; i < n; ++i) {
    out += ' ';
    // 16 blocks allow 65,536 distinct names, enough for the 40,000 of the largest size. A larger
    // size in kCases would need more blocks, and the same length in SameLengthAttributes.
    AppendColliding(out, i, 16);
    out += "=\"1\"";
  }
  out += "/>";
}

void SameLengthAttributes(long long n, std::string& out) {
  out.assign("<e");
  char name[40];
  for (long long i = 0; i < n; ++i) {
    // The letter and 31 digits make 32 units, matching CollidingAttributes. With the space and the
    // value each piece is 37 characters, which fits the buffer with its terminator.
    snprintf(name, sizeof name, " a%031lld=\"1\"", i);
    out += name;
  }
  out += "/>";
}

// Element names of 34 units.
void CollidingElements(long long n, std::string& out) {
  out.assign("<r>");
  for (long long i = 0; i < n; ++i) {
    out += '<';
    // 17 blocks allow 131,072 distinct names, above the 80,000 of the largest size; 16 would start
    // repeating at 65,536.
    AppendColliding(out, i, 17);
    out += "/>";
  }
  out += "</r>";
}

void SameLengthElements(long long n, std::string& out) {
  out.assign("<r>");
  char name[48];
  for (long long i = 0; i < n; ++i) {
    // The letter and 33 digits give the 34 units of CollidingElements, so at the same n both
    // documents have the same number of bytes.
    snprintf(name, sizeof name, "<e%033lld/>", i);
    out += name;
  }
  out += "</r>";
}

void Nested(long long n, std::string& out) {
  // For n = 2 this is "<a><a></a></a>": 7 bytes per level, with no text and no siblings, so depth
  // is all that grows.
  out.clear();
  Repeat(out, "<a>", n);
  Repeat(out, "</a>", n);
}

void LongText(long long n, std::string& out) {
  out.assign("<a>");
  out.append(static_cast<size_t>(n), 'x');
  out += "</a>";
}

// The space keeps the first '>' from ending a comment too short to be one.
void CommentWithBrackets(long long n, std::string& out) {
  out.assign("<r><!-- ");
  // No '>' in the run follows "--", so each is a candidate end that has to be rejected until the
  // final one.
  Repeat(out, "a>", n);
  out += " --></r>";
}

// This is the one generator here whose output is not well-formed. RunChild writes a tree back only
// when the parse returned 1, so the write columns depend on that result.
void OpenBrackets(long long n, std::string& out) { out.assign(static_cast<size_t>(n), '<'); }

// How a case builds its tree: parsing into the library's own elements, parsing through a
// factory whose elements derive from TEVLightXmlElement (so every attribute arrives through
// SetAttributeValue), or n SetAttributeValue calls on one element, timed in place of the parse.
enum class Build { kParse, kParseDerived, kSetAttributes };

// The name does more than label a row: --only searches in it, the results are stored under it, and
// kFloodPairs refers to it. Sizes must ascend, because main predicts each size from the one before
// and gives up on the larger ones after a failure.
struct Case {
  const char* name;
  const char* unit;  // what n counts
  // Null for Build::kSetAttributes, where RunChild makes the names and the document itself.
  void (*generate)(long long, std::string&);
  std::vector<long long> sizes;
  std::vector<long long> hugeSizes;  // left out by --no-huge
  Build build = Build::kParse;
};

// The names ManyAttributes writes, for the SetAttributeValue case.
std::vector<TEVUnicodeString> ManyAttributeNames(long long n) {
  // The names are converted up front so that the timed loop in RunChild holds the
  // SetAttributeValue calls and not the building of their arguments.
  std::vector<TEVUnicodeString> names;
  names.reserve(static_cast<size_t>(n));
  std::string name;
  for (long long i = 0; i < n; ++i) {
    name.clear();
    AppendNumbered(name, 'a', i);
    names.emplace_back(name.c_str());
  }
  return names;
}

// It adds nothing on purpose: the case needs elements of another type than the library's own, not
// other behaviour.
class DerivedElement : public TEVLightXmlElement {};

class DerivedFactory : public TEVLightXmlElementFactory {
 public:
  TEVLightXmlElementItf* CreateElement() const override { return new DerivedElement; }
};

// Sizes go up about fourfold per step, so linear cost shows as four times the time and quadratic
// cost as sixteen times.
const Case kCases[] = {
    {"text run of &amp; (10 MB)", "entities", AmpText, {31250, 125000, 500000, 2000000}, {}},
    {"name of _x0041_ (1 MB)", "escapes", EscapedName, {2341, 9362, 37449, 149797}, {}},
    {"attribute scan: names before '=' with an opener that never recurs",
     "names",
     AttributeScan,
     {1000, 4000, 16000, 64000, 256000},
     {}},
    {"distinct element and attribute names (1 M)",
     "elements",
     DistinctNames,
     {15625, 62500, 250000, 1000000},
     {}},
    {"attributes on one element (100,000)",
     "attributes",
     ManyAttributes,
     {1563, 6250, 25000, 100000},
     {}},
    {"attributes on one element through a factory of derived elements (1.6 M)",
     "attributes",
     ManyAttributes,
     {100000, 400000, 1600000},
     {},
     Build::kParseDerived},
    {"SetAttributeValue calls on one element (1.6 M)",
     "attributes",
     nullptr,
     {100000, 400000, 1600000},
     {},
     Build::kSetAttributes},
    {"attribute names of one hash on one element (40,000)",
     "attributes",
     CollidingAttributes,
     {2500, 10000, 40000},
     {}},
    {"distinct attribute names of the same length on one element (40,000)",
     "attributes",
     SameLengthAttributes,
     {2500, 10000, 40000},
     {}},
    {"element names of one hash (80,000)", "elements", CollidingElements, {5000, 20000, 80000}, {}},
    {"distinct element names of the same length (80,000)",
     "elements",
     SameLengthElements,
     {5000, 20000, 80000},
     {}},
    {"nested elements (1 M)", "levels", Nested, {15625, 62500, 250000, 1000000}, {}},
    {"single text run (300 MB)", "bytes", LongText, {4687500, 18750000, 75000000}, {300000000}},
    {"comment with many '>' (50 MB)",
     "'>'",
     CommentWithBrackets,
     {390625, 1562500, 6250000, 25000000},
     {}},
    {"'<' without '>' (10 MB)", "bytes", OpenBrackets, {156250, 625000, 2500000, 10000000}, {}},
};

// The defaults stand for "not reported": a NaN time or a result of -1 means that the child's line
// for that step did not arrive. Code that uses a time tests it with isnan first or relies on main
// having done so.
struct Run {
  bool ran = false;
  std::string failure;  // why there are no figures, or why the write has none
  size_t bytes = 0;
  int result = -1;
  double parseSeconds = NAN;
  int64_t peak = 0;
  int64_t tree = 0;
  double writeSeconds = NAN;
  size_t written = 0;
  long long iterationSteps = 0;  // GetAttributeName steps over the root's attributes
  double iterationSeconds = NAN;
};

// Colliding cases and the cases of distinct names of the same length they are measured against.
struct FloodPair {
  const char* colliding;
  const char* distinct;
};

// Both strings must equal names in kCases to the letter. A pair whose name is not found among the
// results is passed over without a message.
const FloodPair kFloodPairs[] = {
    {"attribute names of one hash on one element (40,000)",
     "distinct attribute names of the same length on one element (40,000)"},
    {"element names of one hash (80,000)", "distinct element names of the same length (80,000)"},
};

// In the child: parse, then write what was parsed, reporting each step as one line so that a
// crash in the write still leaves the parse figures.
// For the SetAttributeValue case the calls take the parse's place, and the input's size is
// that of the document ManyAttributes would give.
void RunChild(const std::function<void(std::string&)>& generate, Build build, long long n,
              int reportFd) {
  std::string document;
  std::vector<TEVUnicodeString> names;
  if (build == Build::kSetAttributes) {
    names = ManyAttributeNames(n);
    // This document is not parsed; its size goes into the report so that the per-byte figures can
    // be compared with those of the parsing cases.
    ManyAttributes(n, document);
  } else {
    generate(document);
  }
  char line[256];
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  const DerivedFactory derived;
  const TEVUnicodeString one("1");
  if (build == Build::kSetAttributes)
    root.SetName("e");  // as the document names it, so that the tree can be written
  // The stream takes its length as an int, which caps a document just under 2^31 bytes; the
  // largest case has 300,000,007.
  TEVLightXmlInputStreamBuffer stream(reinterpret_cast<const unsigned char*>(document.data()),
                                      static_cast<int>(document.size()));
  // The document, the names, the parser and the stream exist by now, so making them falls outside
  // the measured span. The clock starts after the heap count and is read again before the count
  // stops, which keeps both of those calls out of the time.
  TEVLightXmlBenchHeapStart();
  double start = TEVLightXmlBenchCpuNow();
  int result = 1;
  if (build == Build::kSetAttributes) {
    // The &= keeps a 0 from any call to the end while still making every call, so one refused
    // attribute leaves a result other than 1 and the write is skipped.
    for (const TEVUnicodeString& name : names) result &= root.SetAttributeValue(name, one);
  } else if (build == Build::kParseDerived) {
    result = parser.Parse(stream, derived, root);
  } else {
    result = parser.Parse(stream, root);
  }
  double parseSeconds = TEVLightXmlBenchCpuNow() - start;
  TEVLightXmlBenchHeapFigures heap = TEVLightXmlBenchHeapStop();
  int length =
      snprintf(line, sizeof line, "parsed %zu %d %.9f %lld %lld\n", document.size(), result,
               parseSeconds, static_cast<long long>(heap.peak), static_cast<long long>(heap.live));
  // The line goes straight to the pipe with write, not through a stdio buffer, so it is already
  // out of the process if a later step kills the child.
  if (write(reportFd, line, static_cast<size_t>(length)) != length)
    _exit(1);
  if (result == 1) {
    CountingStream sink;
    start = TEVLightXmlBenchCpuNow();
    int written = parser.GetXml(root, sink);
    double writeSeconds = TEVLightXmlBenchCpuNow() - start;
    length =
        snprintf(line, sizeof line, "written %d %.9f %zu\n", written, writeSeconds, sink.m_count);
    if (write(reportFd, line, static_cast<size_t>(length)) != length)
      _exit(1);
    // Iterating the root's attributes through the interface, as a caller walks them.
    long long steps = 0;
    start = TEVLightXmlBenchCpuNow();
    // The loop has no step of its own: it relies on GetAttributeName moving position to the next
    // attribute and to null after the last one.
    for (void* position = root.GetAttributes(); position != nullptr; ++steps) {
      root.GetAttributeName(position);
    }
    double iterationSeconds = TEVLightXmlBenchCpuNow() - start;
    length = snprintf(line, sizeof line, "iterated %lld %.9f\n", steps, iterationSeconds);
    if (write(reportFd, line, static_cast<size_t>(length)) != length)
      _exit(1);
  }
  // _exit runs no destructors, so Reset is called by hand. A crash in it comes after all the
  // figures are sent and reaches the parent as a signal with an empty stage.
  root.Reset();
  _exit(0);
}

// Runs one build in a forked child and turns the lines it sends back into a Run. A crash or a hang
// costs that child alone, and the heap of one size does not affect the next. The argument n
// matters only for Build::kSetAttributes, since the generator already carries its own size.
Run RunSize(const std::function<void(std::string&)>& generate, const Options& options,
            Build build = Build::kParse, long long n = 0) {
  Run run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    run.failure = "no pipe";
    return run;
  }
  // With the buffers emptied before the fork, the child holds no copy of table text still waiting
  // to be printed.
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    run.failure = "no fork";
    return run;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    // RunChild ends in _exit on every path, so the child does not go on into the parent's code
    // below.
    RunChild(generate, build, n, pipeEnds[1]);
  }
  // The parent must give up its own write end, or read would not see the end of the pipe after the
  // child exits and the loop would run on to the deadline.
  close(pipeEnds[1]);
  std::string report;
  double deadline = TEVLightXmlBenchNow() + options.timeout;
  bool timedOut = false;
  for (;;) {
    double left = deadline - TEVLightXmlBenchNow();
    if (left <= 0) {
      timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd wait = {pipeEnds[0], POLLIN, 0};
    // The extra millisecond rounds up: with 0.0004 s left the cast gives 0, and poll would return
    // at once and spin until the deadline. A timeout and an interrupted poll both go back to the
    // deadline check.
    int ready = poll(&wait, 1, static_cast<int>(left * 1000) + 1);
    if (ready <= 0)
      continue;
    char chunk[512];
    ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
    // A read of 0 means that the child has closed its end by exiting, normally or not; which of
    // the two is settled by the wait status below.
    if (got <= 0)
      break;
    report.append(chunk, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.ran = true;

  const char* parsed = strstr(report.c_str(), "parsed ");
  if (parsed) {
    // The %lld conversions need long long, which int64_t need not be, so the values pass through
    // these two. The field order must match the "parsed" line that RunChild prints.
    long long peak = 0, tree = 0;
    sscanf(parsed, "parsed %zu %d %lf %lld %lld", &run.bytes, &run.result, &run.parseSeconds, &peak,
           &tree);
    run.peak = peak;
    run.tree = tree;
  }
  const char* written = strstr(report.c_str(), "written ");
  if (written) {
    int result = 0;
    sscanf(written, "written %d %lf %zu", &result, &run.writeSeconds, &run.written);
    if (result != 1)
      run.failure = "GetXml returned 0";
  }
  const char* iterated = strstr(report.c_str(), "iterated ");
  if (iterated)
    sscanf(iterated, "iterated %lld %lf", &run.iterationSteps, &run.iterationSeconds);
  // The last step without a report names the stage. A parse that returned something other than 1
  // gives an empty stage, because the child then skips the write by design. A crash inside GetXml
  // after a good parse gives "died of signal 11 writing".
  std::string stage = !parsed ? "parsing" : (run.result == 1 && !written) ? "writing" : "";
  // The timeout is tested first because the parent's own SIGKILL would otherwise be reported as
  // "died of signal 9".
  if (timedOut) {
    run.failure = "stopped after " + TEVLightXmlBenchFixed(options.timeout, 0) + " s " + stage;
  } else if (WIFSIGNALED(status)) {
    run.failure = "died of signal " + std::to_string(WTERMSIG(status)) + " " + stage;
  } else if (!stage.empty()) {
    run.failure = "no report after " + stage;
  }
  return run;
}

// Cost per input byte of a real document, measured like the cases: the median of three runs,
// each in a fresh process.
bool MeasureReference(const Options& options, double& parseNs, double& writeNs) {
  std::vector<unsigned char> bytes;
  // An empty file is turned down because its size is the divisor below.
  if (!TEVLightXmlBenchLoadFile(options.reference, bytes) || bytes.empty())
    return false;
  std::string document(bytes.begin(), bytes.end());
  std::vector<double> parses, writes;
  for (int sample = 0; sample < 3; ++sample) {
    // The child inherits the loaded bytes through the fork, so the file is read once and reading
    // it is not part of the timing.
    Run run = RunSize([&](std::string& out) { out = document; }, options);
    // One sample without both times gives up the reference as a whole and leaves the caller's two
    // values as they were.
    if (run.result != 1 || isnan(run.writeSeconds))
      return false;
    parses.push_back(run.parseSeconds);
    writes.push_back(run.writeSeconds);
  }
  double size = static_cast<double>(bytes.size());
  parseNs = TEVLightXmlBenchMedian(parses) * 1e9 / size;
  writeNs = TEVLightXmlBenchMedian(writes) * 1e9 / size;
  return true;
}

std::string Bytes(int64_t bytes) {
  // Units are decimal, not powers of 1024: 1,500,000 becomes "1.5 MB" and 999 stays "999 B".
  double value = static_cast<double>(bytes);
  if (value >= 1e9)
    return TEVLightXmlBenchFixed(value / 1e9, 2) + " GB";
  if (value >= 1e6)
    return TEVLightXmlBenchFixed(value / 1e6, 1) + " MB";
  if (value >= 1e3)
    return TEVLightXmlBenchFixed(value / 1e3, 1) + " kB";
  return std::to_string(bytes) + " B";
}

std::string Seconds(double seconds) {
  // NaN has to be caught first, since it fails both comparisons below and would come out with a
  // unit. Otherwise 0.00025 gives "250 µs" and 0.0123 gives "12.3 ms".
  if (isnan(seconds))
    return "–";
  if (seconds < 1e-3)
    return TEVLightXmlBenchFixed(seconds * 1e6, 0) + " µs";
  if (seconds < 1)
    return TEVLightXmlBenchFixed(seconds * 1e3, 1) + " ms";
  return TEVLightXmlBenchFixed(seconds, 2) + " s";
}

double ParseNsPerByte(const Run& run) {
  return run.parseSeconds * 1e9 / static_cast<double>(run.bytes);
}

// Colliding names against distinct names of the same length at each size measured for both:
// the cost per byte of the one over the other's.
void PrintFloodRatios(const std::map<std::string, std::map<long long, Run>>& measured) {
  // The header waits for the first row, so a run narrowed by --only prints no empty table. The
  // other two tables work the same way.
  bool header = false;
  for (const FloodPair& pair : kFloodPairs) {
    auto colliding = measured.find(pair.colliding);
    auto distinct = measured.find(pair.distinct);
    if (colliding == measured.end() || distinct == measured.end())
      continue;
    for (const auto& [n, run] : colliding->second) {
      auto other = distinct->second.find(n);
      if (other == distinct->second.end() || isnan(run.parseSeconds) ||
          isnan(other->second.parseSeconds)) {
        continue;
      }
      if (!header) {
        printf(
            "\n### Names of one hash against distinct names of the same length\n\n"
            "Parse cost per byte of the colliding document over that of the document of "
            "distinct names of the same length, at the same n (goal: at most 3).\n\n"
            "| case | n | colliding ns/byte | distinct ns/byte | ratio |\n"
            "|---|---:|---:|---:|---:|\n");
        header = true;
      }
      // Both documents of a pair take 37 bytes per name at the same n, so this ratio of costs per
      // byte is also the ratio of the two parse times.
      double ratio = ParseNsPerByte(run) / ParseNsPerByte(other->second);
      printf("| %s | %s | %s | %s | %s %s |\n", pair.colliding,
             TEVLightXmlBenchThousands(n).c_str(),
             TEVLightXmlBenchFigure(ParseNsPerByte(run)).c_str(),
             TEVLightXmlBenchFigure(ParseNsPerByte(other->second)).c_str(),
             TEVLightXmlBenchFigure(ratio).c_str(), ratio <= 3 ? "✓" : "✗");
    }
  }
}

// GetAttributeName steps over the root's attributes, for the cases whose root has many.
void PrintIteration(const std::map<std::string, std::map<long long, Run>>& measured) {
  bool header = false;
  for (const auto& [name, runs] : measured) {
    double previousSeconds = NAN;
    long long previousSteps = 0;
    for (const auto& [n, run] : runs) {
      // The floor of 1,000 steps drops cases whose root has few or no attributes. A size passed
      // over here does not become the base for the next growth figure.
      if (run.iterationSteps < 1000 || isnan(run.iterationSeconds))
        continue;
      if (!header) {
        printf(
            "\n### Iterating the attributes of one element\n\n"
            "GetAttributes, then GetAttributeName until the position is null, on the parsed "
            "root, in processor time. Growth as above (1 is linear).\n\n"
            "| case | attributes | iteration time | ns per step | growth |\n"
            "|---|---:|---:|---:|---:|\n");
        header = true;
      }
      std::string growth = "–";
      if (!isnan(previousSeconds) && previousSeconds > 0 && run.iterationSeconds > 0) {
        // The exponent comes from the step counts: 4 times the steps in 16 times the time gives
        // log 16 / log 4 = 2. The test above keeps zero times out of the division and the
        // logarithm.
        growth = TEVLightXmlBenchFixed(
            log(run.iterationSeconds / previousSeconds) /
                log(static_cast<double>(run.iterationSteps) / static_cast<double>(previousSteps)),
            2);
      }
      printf("| %s | %s | %s | %s | %s |\n", name.c_str(),
             TEVLightXmlBenchThousands(run.iterationSteps).c_str(),
             Seconds(run.iterationSeconds).c_str(),
             TEVLightXmlBenchFigure(run.iterationSeconds * 1e9 /
                                    static_cast<double>(run.iterationSteps))
                 .c_str(),
             growth.c_str());
      previousSeconds = run.iterationSeconds;
      previousSteps = run.iterationSteps;
    }
  }
}

// Time per attribute for the cases that set them through SetAttributeValue, against the
// smallest size (goal: at most 2).
void PrintPerAttribute(const std::map<std::string, std::map<long long, Run>>& measured) {
  bool header = false;
  for (const Case& testCase : kCases) {
    if (testCase.build == Build::kParse)
      continue;
    auto runs = measured.find(testCase.name);
    if (runs == measured.end() || runs->second.empty())
      continue;
    // The map is ordered by n, so its first entry is the smallest size measured and serves as the
    // base for the rest.
    const long long firstN = runs->second.begin()->first;
    const double first = runs->second.begin()->second.parseSeconds / static_cast<double>(firstN);
    for (const auto& [n, run] : runs->second) {
      if (!header) {
        printf(
            "\n### Attributes set through SetAttributeValue\n\n"
            "Time per attribute, and its ratio to that at the smallest size (goal: at most "
            "2).\n\n"
            "| case | attributes | ns per attribute | ratio |\n"
            "|---|---:|---:|---:|\n");
        header = true;
      }
      const double each = run.parseSeconds / static_cast<double>(n);
      // The base row gets no mark, as it would only be compared with itself. If 100,000 attributes
      // take 0.01 s and 400,000 take 0.06 s, that is 100 ns and 150 ns each, a ratio of 1.5 that
      // passes.
      const char* verdict = n == firstN ? "" : each <= 2 * first ? " ✓" : " ✗";
      printf("| %s | %s | %s | %s%s |\n", testCase.name, TEVLightXmlBenchThousands(n).c_str(),
             TEVLightXmlBenchFigure(each * 1e9).c_str(),
             TEVLightXmlBenchFigure(each / first).c_str(), verdict);
    }
  }
}

void Usage() {
  fprintf(stderr,
          "usage: tevlightxml_hostile [--reference FILE] [--only TEXT]... [--no-huge]\n"
          "                           [--max-seconds S] [--timeout S]\n"
          "  Runs each case at growing sizes, each size in a child process. A size whose\n"
          "  predicted time exceeds --max-seconds (default 90) is skipped; a size still running\n"
          "  after --timeout seconds (default 180) is stopped. --no-huge leaves out the 300 MB\n"
          "  text run (1.7 GB of heap at its peak). --only may be given more than once.\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    // Reading a value moves i on, so the loop does not take that value for the next option. An
    // option at the end of the line without its value prints the usage and exits with 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage();
        exit(2);
      }
      return argv[++i];
    };
    if (argument == "--reference") {
      options.reference = value();
    } else if (argument == "--only") {
      options.only.push_back(value());
    } else if (argument == "--no-huge") {
      options.huge = false;
    } else if (argument == "--max-seconds") {
      options.maxSeconds = atof(value().c_str());
    } else if (argument == "--timeout") {
      options.timeout = atof(value().c_str());
    } else {
      Usage();
      return 2;
    }
  }

  // Pinning comes before the first fork so that the reference runs and all cases inherit the same
  // processor and their costs can be compared.
  int cpu = TEVLightXmlBenchPinToQuietCpu();
  // These stay NaN when the reference cannot be measured, and the division in the "× reference"
  // column then gives NaN instead of a misleading number.
  double referenceParse = NAN, referenceWrite = NAN;
  bool haveReference = MeasureReference(options, referenceParse, referenceWrite);
  printf("## Hostile documents\n\n");
  if (haveReference) {
    printf(
        "Reference: %s, %s ns per input byte to parse and %s to write (median of three "
        "runs measured like the cases).\n\n",
        options.reference.substr(options.reference.rfind('/') + 1).c_str(),
        TEVLightXmlBenchFigure(referenceParse).c_str(),
        TEVLightXmlBenchFigure(referenceWrite).c_str());
  } else {
    printf("Reference %s could not be parsed; no cost ratios.\n\n", options.reference.c_str());
  }
  printf(
      "Each size is one parse in a fresh process, then one GetXml of the tree into a "
      "counting sink, in processor time%s. Growth is the exponent k in time ∝ size^k from the "
      "size before (1 is linear). Peak is the heap at its highest during the parse, against "
      "the input's size as UTF-16 (2 bytes per input byte).\n\n",
      cpu >= 0 ? (", all on processor " + std::to_string(cpu)).c_str() : "");
  printf(
      "| case | n | input | Parse | parse time | ns/byte | × reference | growth | "
      "peak heap | peak ÷ UTF-16 input | tree heap | write time | write ns/byte | growth |\n");
  printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  fflush(stdout);

  double started = TEVLightXmlBenchNow();
  // Every measured size, by case name and n, for the tables after the main one.
  std::map<std::string, std::map<long long, Run>> measured;
  for (const Case& testCase : kCases) {
    bool chosen = options.only.empty();
    for (const std::string& text : options.only)
      chosen = chosen || strstr(testCase.name, text.c_str());
    if (!chosen)
      continue;
    std::vector<long long> sizes = testCase.sizes;
    if (options.huge)
      sizes.insert(sizes.end(), testCase.hugeSizes.begin(), testCase.hugeSizes.end());
    // Starting afresh for each case keeps one case's times out of the predictions and growth
    // figures of the next.
    Run previous;
    long long previousN = 0;
    // Assumed quadratic until two sizes have been measured; never below linear.
    double parseExponent = 2, writeExponent = 2;
    for (long long n : sizes) {
      fprintf(stderr, "%s, n = %lld ...\n", testCase.name, n);
      std::string count = TEVLightXmlBenchThousands(n) + " " + testCase.unit;
      // The first size has nothing to be predicted from, so it runs whatever --max-seconds says.
      if (previous.ran && !isnan(previous.parseSeconds)) {
        double growth = static_cast<double>(n) / static_cast<double>(previousN);
        // After 0.5 s at one size, a size four times larger is predicted at 0.5 * 4^2 = 8 s with
        // exponent 2, or 2 s with exponent 1.
        double predicted = previous.parseSeconds * pow(growth, parseExponent);
        if (!isnan(previous.writeSeconds)) {
          predicted += previous.writeSeconds * pow(growth, writeExponent);
        }
        if (predicted > options.maxSeconds) {
          printf("| %s | %s | | skipped: predicted %s | | | | | | | | | | |\n", testCase.name,
                 count.c_str(), Seconds(predicted).c_str());
          // previous stays at the last size that ran, so the larger sizes after this one are
          // predicted from the same base, come out higher still and are skipped too.
          continue;
        }
      }
      Run run = RunSize(
          [&](std::string& out) {
            if (testCase.generate != nullptr)
              testCase.generate(n, out);
          },
          options, testCase.build, n);
      if (isnan(run.parseSeconds)) {
        printf("| %s | %s | | %s | | | | | | | | | | |\n", testCase.name, count.c_str(),
               run.failure.c_str());
        fflush(stdout);
        // Larger sizes of a case that gave no parse time are dropped, as they would most likely
        // fail the same way after a longer wait.
        break;
      }
      double size = static_cast<double>(run.bytes);
      double parseNs = run.parseSeconds * 1e9 / size;
      double writeNs = run.writeSeconds * 1e9 / size;
      std::string parseGrowth = "–", writeGrowth = "–";
      if (previous.ran && !isnan(previous.parseSeconds) && previous.bytes > 0) {
        // Growth is taken over the real byte counts, not over n, so fixed parts of a document are
        // accounted for. A size 4 times larger that takes 8 times as long gives log 8 / log 4 =
        // 1.5.
        double sizeRatio = log(size / static_cast<double>(previous.bytes));
        double parseK = log(run.parseSeconds / previous.parseSeconds) / sizeRatio;
        parseGrowth = TEVLightXmlBenchFixed(parseK, 2);
        double writeK = NAN;
        if (!isnan(run.writeSeconds) && !isnan(previous.writeSeconds)) {
          writeK = log(run.writeSeconds / previous.writeSeconds) / sizeRatio;
          writeGrowth = TEVLightXmlBenchFixed(writeK, 2);
        }
        // The printed growth keeps the measured value, but predictions use at least 1, so a noisy
        // reading below linear cannot make the next size look cheaper than it is. Without two
        // write times to compare, the write goes back to the quadratic guess.
        parseExponent = std::max(1.0, parseK);
        writeExponent = isnan(writeK) ? 2 : std::max(1.0, writeK);
      }
      // The failure is put next to the parse result because a run can parse well and fail later,
      // as in "1 (died of signal 11 writing)".
      std::string result = std::to_string(run.result);
      if (!run.failure.empty())
        result += " (" + run.failure + ")";
      printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n",
             testCase.name, count.c_str(), Bytes(static_cast<int64_t>(run.bytes)).c_str(),
             result.c_str(), Seconds(run.parseSeconds).c_str(),
             TEVLightXmlBenchFigure(parseNs).c_str(),
             TEVLightXmlBenchFigure(parseNs / referenceParse).c_str(), parseGrowth.c_str(),
             Bytes(run.peak).c_str(),
             TEVLightXmlBenchFigure(static_cast<double>(run.peak) / (2 * size)).c_str(),
             Bytes(run.tree).c_str(), Seconds(run.writeSeconds).c_str(),
             TEVLightXmlBenchFigure(writeNs).c_str(), writeGrowth.c_str());
      fflush(stdout);
      // Only runs with a parse time get this far, so the closing tables hold no failed parses,
      // though write and iteration times may still be NaN.
      measured[testCase.name][n] = run;
      previous = run;
      previousN = n;
    }
  }
  PrintFloodRatios(measured);
  PrintIteration(measured);
  PrintPerAttribute(measured);
  // Progress and the total time go to stderr, which leaves stdout as a clean Markdown report that
  // can be redirected to a file.
  fprintf(stderr, "tevlightxml_hostile: %.0f s\n", TEVLightXmlBenchNow() - started);
  return 0;
}
