#ifndef TEVLIGHTXML_BENCH_BENCHRUNNERS_H
#define TEVLIGHTXML_BENCH_BENCHRUNNERS_H

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

// One library (or one physical baseline) as the benchmark drives it. The harness times Parse,
// WriteCounting and WriteMemory only; everything else happens between the timed calls.
class TEVLightXmlBenchRunner {
 public:
  enum Kind { kOurs, kPeer, kSax, kBaseline };

  virtual ~TEVLightXmlBenchRunner() {}
  virtual Kind GetKind() const = 0;

  // Untimed work a parse needs first: a copy of the input for a destructive parser, scratch
  // space for a baseline.
  virtual void PrepareParse(const unsigned char* bytes, size_t size) {
    (void)bytes;
    (void)size;
  }
  // Builds the tree; false when the library rejects the document.
  virtual bool Parse(const unsigned char* bytes, size_t size) = 0;
  // Drops the tree and whatever PrepareParse made.
  virtual void Release() {}
  // The number of elements in the tree; -1 when the runner keeps no tree it can walk.
  virtual long long CountTreeElements() { return -1; }

  virtual bool CanWrite() const { return false; }
  // The parsed tree as XML into a sink that only counts bytes; the count, 0 on failure.
  virtual size_t WriteCounting() { return 0; }
  // The parsed tree as XML into a growing block of memory; false on failure.
  virtual bool WriteMemory() { return false; }
  // Drops what WriteMemory made.
  virtual void ReleaseOutput() {}
  // Another write into memory where the library has one of its own (ours: GetXml into the
  // memory stream, then GetBuffer); ReleaseOutput drops it too.
  virtual bool WriteMemoryStream() { return WriteMemory(); }

  // Edits the parsed tree as a long-lived program might, rounds times: the first child and an
  // attribute removed, a built child and the attribute added again. False when the runner has
  // no such edits.
  virtual bool EditHeavily(long rounds) {
    (void)rounds;
    return false;
  }
};

// Bytes that every std::string sink reserves before the write into it (0: none, the default),
// for --string-reserve: a string's growth starts from its first append, so the size of that
// append decides where all its later copies fall.
extern size_t g_tevLightXmlBenchStringReserve;

struct TEVLightXmlBenchRunnerType {
  std::string name;
  TEVLightXmlBenchRunner::Kind kind;
  std::unique_ptr<TEVLightXmlBenchRunner> (*make)();
};

// Every runner this build has: ours first (when built), then the peers that were found, then
// the baselines.
const std::vector<TEVLightXmlBenchRunnerType>& TEVLightXmlBenchRunnerTypes();

#endif  // TEVLIGHTXML_BENCH_BENCHRUNNERS_H
