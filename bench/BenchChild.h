#ifndef TEVLIGHTXML_BENCH_BENCHCHILD_H
#define TEVLIGHTXML_BENCH_BENCHCHILD_H

#include <math.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bench/BenchSupport.h"

// The mean time of one call over a sample that repeats the call until it has taken minSample
// seconds, so that small documents are not timed by the clock's grain; NaN when a call fails.
template <typename Before, typename Timed, typename After>
inline double TEVLightXmlBenchSample(double minSample, Before before, Timed timed, After after) {
  double total = 0;
  int calls = 0;
  do {
    before();
    double start = TEVLightXmlBenchCpuNow();
    bool ok = timed();
    total += TEVLightXmlBenchCpuNow() - start;
    after();
    if (!ok)
      return NAN;
    ++calls;
  } while (total < minSample);
  return total / calls;
}

// Runs work in a forked child and returns what it printed into the pipe; false when the child
// did not end normally. Each library gets a heap that no other library has used: sharing one
// heap made some of them markedly slower or faster depending on who ran before.
template <typename Work>
inline bool TEVLightXmlBenchInChild(Work work, std::string& report) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0)
    return false;
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return false;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    std::string text = work();
    ssize_t written = write(pipeEnds[1], text.data(), text.size());
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  report.clear();
  char chunk[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
    report.append(chunk, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child)
    return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif  // TEVLIGHTXML_BENCH_BENCHCHILD_H
