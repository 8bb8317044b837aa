/*
 * Gives a benchmark its clocks, a quiet processor to run on, statistics over samples, file
 * loading, an element count that needs no XML parser, number formatting and a way to capture
 * another program's output. The functions share no stored state. NaN stands for a failed sample:
 * the statistics leave it out and the formatters print it as a dash, so one failure does not spoil
 * a report. Pinning reads /proc/stat and so depends on Linux.
 */
#include "bench/BenchSupport.h"

#include <math.h>
#include <sched.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

// POSIX leaves this declaration to the program; it passes our environment on to the spawned child.
extern char** environ;

double TEVLightXmlBenchNow() {
  // The steady clock has no fixed starting point and does not jump when the system time is set, so
  // only the difference of two readings means something.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double TEVLightXmlBenchCpuNow() {
  timespec now;
  // Processor time of the whole process with all its threads. Time spent waiting or sleeping does
  // not count, nor does the work of child processes.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

namespace {

// Idle ticks of each processor, by number; false when /proc/stat cannot be read.
bool ReadIdleTicks(std::vector<long long>& idle) {
  FILE* file = fopen("/proc/stat", "r");
  if (!file)
    return false;
  idle.clear();
  char line[512];
  while (fgets(line, sizeof line, file)) {
    int cpu;
    long long user, nice, system, idleTicks;
    if (sscanf(line, "cpu%d %lld %lld %lld %lld", &cpu, &user, &nice, &system, &idleTicks) != 5)
      continue;
    // Numbers outside 0 to 4096 are dropped, which also bounds the resize below.
    if (cpu < 0 || cpu > 4096)
      continue;
    // Gaps are filled with -1 to mark processors without a line of their own. If 0 and 2 are
    // listed, entry 1 stays -1 and the caller skips it.
    if (static_cast<size_t>(cpu) >= idle.size())
      idle.resize(static_cast<size_t>(cpu) + 1, -1);
    idle[static_cast<size_t>(cpu)] = idleTicks;
  }
  fclose(file);
  return !idle.empty();
}

}  // namespace

int TEVLightXmlBenchPinToQuietCpu() {
  cpu_set_t allowed;
  // The choice stays within the processors this process may already use, as a container or a
  // launcher can restrict them.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    return -1;
  std::vector<long long> before, after;
  if (!ReadIdleTicks(before))
    return -1;
  // The counters run from boot, so two readings 0.3 seconds apart are needed to see who is idle
  // now. At the usual 100 ticks a second, an idle processor gains about 30.
  usleep(300000);
  if (!ReadIdleTicks(after))
    return -1;
  int best = -1;
  long long bestIdle = -1;
  for (size_t cpu = 0; cpu < after.size() && cpu < before.size(); ++cpu) {
    if (!CPU_ISSET(cpu, &allowed) || before[cpu] < 0 || after[cpu] < 0)
      continue;
    long long idle = after[cpu] - before[cpu];
    // Processor 0 takes most interrupts; it wins only when clearly idler.
    if (cpu == 0)
      idle -= 2;
    // Equal values keep the lower number. With 30 idle ticks processor 0 counts as 28 and loses to
    // another with 29, but keeps its place against one with 28.
    if (idle > bestIdle) {
      bestIdle = idle;
      best = static_cast<int>(cpu);
    }
  }
  if (best < 0)
    return -1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(best, &one);
  // Process id 0 means the calling thread; children started later inherit the mask.
  if (sched_setaffinity(0, sizeof one, &one) != 0)
    return -1;
  return best;
}

double TEVLightXmlBenchSpread(std::vector<double> values) {
  values.erase(
      std::remove_if(values.begin(), values.end(), [](double value) { return isnan(value); }),
      values.end());
  if (values.size() < 2)
    return NAN;
  std::sort(values.begin(), values.end());
  const size_t last = values.size() - 1;
  // The distance between the quartiles relative to the median, with positions rounded down and not
  // interpolated. For 1, 2, 3, 4, 5 the positions are 3 and 1, so the result is (4 - 2) / 3, about
  // 0.67.
  return (values[last * 3 / 4] - values[last / 4]) / TEVLightXmlBenchMedian(values);
}

double TEVLightXmlBenchMedian(std::vector<double> values) {
  // NaN has to go before the sort, since it compares false with everything and breaks the order
  // std::sort relies on. The vector is a copy, so the caller's samples keep their order.
  values.erase(
      std::remove_if(values.begin(), values.end(), [](double value) { return isnan(value); }),
      values.end());
  if (values.empty())
    return NAN;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  if (values.size() % 2 == 1)
    return values[middle];
  // With an even count the two middle values are averaged: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
  return (values[middle - 1] + values[middle]) / 2;
}

bool TEVLightXmlBenchLoadFile(const std::string& path, std::vector<unsigned char>& bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file)
    return false;
  bytes.clear();
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  // fread returns 0 both at the end and on an error, and ferror tells them apart. After an error,
  // bytes holds what was read before it.
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

namespace {

// Index of the first occurrence of the terminator at or after from; size when there is none.
size_t Find(const unsigned char* bytes, size_t size, size_t from, const char* terminator) {
  size_t length = strlen(terminator);
  while (from + length <= size) {
    // memchr jumps to the next candidate and memcmp checks the rest. After a mismatch the search
    // moves on by one byte only, so "-->" is found at index 1 of "--->".
    const void* hit = memchr(bytes + from, terminator[0], size - from);
    if (!hit)
      return size;
    from = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
    if (from + length <= size && memcmp(bytes + from, terminator, length) == 0)
      return from;
    ++from;
  }
  return size;
}

// Index of the '>' that ends markup starting at from, outside quotes and, for declarations,
// outside brackets.
size_t EndOfMarkup(const unsigned char* bytes, size_t size, size_t from) {
  unsigned char quote = 0;
  int depth = 0;
  for (size_t i = from; i < size; ++i) {
    unsigned char c = bytes[i];
    // Inside quotes only the same quote character matters, so brackets and '>' there are ignored.
    // The depth keeps a '>' inside a DOCTYPE's [ ... ] from ending the declaration.
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      --depth;
    } else if (c == '>' && depth <= 0) {
      return i;
    }
  }
  return size;
}

}  // namespace

int64_t TEVLightXmlBenchCountElements(const unsigned char* bytes, size_t size) {
  int64_t count = 0;
  size_t i = 0;
  while (i < size) {
    const void* hit = memchr(bytes + i, '<', size - i);
    if (!hit)
      break;
    // i now stands just after the '<', and the bytes there decide which kind of markup follows.
    i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes) + 1;
    if (i >= size)
      break;
    if (size - i >= 3 && memcmp(bytes + i, "!--", 3) == 0) {
      // Find returns size when the terminator is missing, so the sum passes size and the outer
      // loop ends. The other branches rely on the same.
      i = Find(bytes, size, i + 3, "-->") + 3;
    } else if (size - i >= 8 && memcmp(bytes + i, "![CDATA[", 8) == 0) {
      i = Find(bytes, size, i + 8, "]]>") + 3;
    } else if (bytes[i] == '?') {
      i = Find(bytes, size, i + 1, "?>") + 2;
    } else if (bytes[i] == '!') {
      i = EndOfMarkup(bytes, size, i) + 1;
    } else if (bytes[i] == '/') {
      i = Find(bytes, size, i, ">") + 1;
    } else {
      // Counted as soon as the start tag opens, so self-closing tags count too: "<a><!-- <b>
      // --><c/></a>" gives 2.
      ++count;
      unsigned char quote = 0;
      // A '>' inside a quoted attribute value does not end the tag, as in <a b="1>2">.
      while (i < size && (quote || bytes[i] != '>')) {
        if (quote) {
          if (bytes[i] == quote)
            quote = 0;
        } else if (bytes[i] == '"' || bytes[i] == '\'') {
          quote = bytes[i];
        }
        ++i;
      }
      ++i;
    }
  }
  return count;
}

std::string TEVLightXmlBenchThousands(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // with 6 left and one with 3 left, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      text += ',';
    text += digits[i];
  }
  return value < 0 ? "-" + text : text;
}

std::string TEVLightXmlBenchFixed(double value, int decimals) {
  if (isnan(value))
    return "–";
  char text[64];
  snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string TEVLightXmlBenchFigure(double value) {
  if (isnan(value))
    return "–";
  double magnitude = fabs(value);
  // About three significant digits: 123.4 prints as 123, 12.34 as 12.3, 1.234 as 1.23 and 0.1234
  // as 0.123. The range is chosen before rounding, so 9.999 prints as 10.00.
  int decimals = magnitude >= 100 ? 0 : magnitude >= 10 ? 1 : magnitude >= 1 ? 2 : 3;
  return TEVLightXmlBenchFixed(value, decimals);
}

bool TEVLightXmlBenchRunChild(const std::string& path, const std::vector<std::string>& arguments,
                              std::string& output) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe first; then both original ends can be closed in
  // the child.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::vector<char*> argv;
  // argv wants non-const pointers. They point into path and arguments, which outlive the spawn
  // call.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or the read loop would never see the end of the pipe.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return false;
  }
  output.clear();
  char chunk[4096];
  ssize_t got;
  // Reads to the end before waiting; a child with more output than the pipe holds would otherwise
  // block while we wait for it.
  while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
    output.append(chunk, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child)
    return false;
  // A child ended by a signal or with a non-zero status gives false, though output still holds
  // what it printed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
