// tevlightxml_check_bench: the checker's cost against a parse and against xmllint --noout.
//
// For every document: our Parse and our check in memory (each sample a forked child that runs
// the call once untimed, then repeats it for at least 30 ms and reports the mean processor
// time; the big document: one timed call), and the two commands as a user runs them,
// `tevlightxml check --quiet FILE` and `xmllint --noout FILE`, each sample a fresh process
// whose processor time (user and system) the kernel reports, and whose elapsed time is taken
// too. The four take turns, one sample each; the figures are medians with the range of the
// samples.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TEVLightXml.h"
#include "TEVLightXmlCheck.h"
#include "bench/BenchSupport.h"

namespace {

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

// Every processor for the calling process: the checker reads with a second thread.
void Unpin() {
  cpu_set_t all;
  CPU_ZERO(&all);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
  sched_setaffinity(0, sizeof all, &all);
}

void ParseOnce(const std::vector<unsigned char>& bytes) {
  TEVLightXmlInputStreamBuffer in(bytes.data(), static_cast<int>(bytes.size()));
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  parser.Parse(in, root);
}

void CheckOnce(const std::vector<unsigned char>& bytes) {
  TEVLightXmlCheckReport report;
  TEVLightXmlChecker().Check(bytes.data(), bytes.size(), report);
}

// Seconds per call, measured in a forked child so that every sample starts on a fresh heap.
double InProcess(const std::string& path, bool check, bool once) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (check)
      Unpin();
    const std::vector<unsigned char> bytes = ReadFile(path);
    auto call = [&] { check ? CheckOnce(bytes) : ParseOnce(bytes); };
    int calls = 0;
    double start;
    if (once) {
      start = CpuSeconds();
      call();
      calls = 1;
    } else {
      call();
      start = CpuSeconds();
      do {
        call();
        ++calls;
      } while (CpuSeconds() - start < 0.03);
    }
    const double each = (CpuSeconds() - start) / calls;
    ssize_t written = write(fds[1], &each, sizeof each);
    _exit(written == sizeof each ? 0 : 1);
  }
  close(fds[1]);
  double each = -1;
  if (read(fds[0], &each, sizeof each) != sizeof each)
    each = -1;
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  return each;
}

double WallSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Run {
  double cpu;   // user and system time of the command
  double wall;  // from its start to its end
};

// One run of a command, unpinned, its output thrown away.
Run Command(const std::vector<std::string>& argv) {
  const double start = WallSeconds();
  const pid_t pid = fork();
  if (pid == 0) {
    Unpin();
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status;
  rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
    return Run{-1, -1};
  const double wall = WallSeconds() - start;
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return Run{seconds(usage.ru_utime) + seconds(usage.ru_stime), wall};
}

struct Figure {
  std::vector<double> seconds;
  double Median() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    return s.empty() ? 0 : s[s.size() / 2];
  }
};

std::string Rate(const Figure& f, double bytes) {
  std::vector<double> s = f.seconds;
  std::sort(s.begin(), s.end());
  if (s.empty() || s.front() <= 0)
    return "–";
  char text[96];
  snprintf(text, sizeof text, "%.0f (%.0f–%.0f)", bytes / f.Median() / 1e6, bytes / s.back() / 1e6,
           bytes / s.front() / 1e6);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string corpus = TEVLIGHTXML_CORPUS_DIR;
  std::string big;
  std::string tool = "tevlightxml";
  int samples = 9;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--corpus") {
      corpus = argv[i + 1];
    } else if (option == "--big") {
      big = argv[i + 1];
    } else if (option == "--tool") {
      tool = argv[i + 1];
    } else if (option == "--samples") {
      samples = std::max(1, atoi(argv[i + 1]));
    } else {
      fprintf(stderr,
              "usage: tevlightxml_check_bench [--corpus DIR] [--big FILE] [--tool PATH] "
              "[--samples N]\n");
      return 2;
    }
  }
  std::vector<std::string> documents;
  if (DIR* dir = opendir(corpus.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && (name.compare(name.size() - 4, 4, ".xml") == 0 ||
                              name.compare(name.size() - 4, 4, ".svg") == 0))
        documents.push_back(corpus + "/" + name);
    }
    closedir(dir);
  }
  std::sort(documents.begin(), documents.end());
  if (!big.empty())
    documents.push_back(big);
  const int cpu = TEVLightXmlBenchPinToQuietCpu();

  printf(
      "| document | bytes | parse MB/s | check MB/s | check ÷ parse | "
      "`tevlightxml check --quiet` MB/s | `xmllint --noout` MB/s | "
      "xmllint ÷ check, processor | xmllint ÷ check, elapsed |\n");
  printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const std::string& path : documents) {
    const double bytes = static_cast<double>(ReadFile(path).size());
    const bool once = path == big;
    const int n = once ? std::max(1, samples / 3) : samples;
    Figure parse, check, toolCpu, xmllintCpu, toolWall, xmllintWall;
    for (int s = 0; s < n; ++s) {
      fprintf(stderr, "%s: sample %d of %d\n", path.c_str(), s + 1, n);
      parse.seconds.push_back(InProcess(path, false, once));
      check.seconds.push_back(InProcess(path, true, once));
      const Run ours = Command({tool, "check", "--quiet", path});
      const Run theirs = Command({"xmllint", "--noout", "--huge", path});
      toolCpu.seconds.push_back(ours.cpu);
      toolWall.seconds.push_back(ours.wall);
      xmllintCpu.seconds.push_back(theirs.cpu);
      xmllintWall.seconds.push_back(theirs.wall);
    }
    const std::string name = path == big ? "big (make-big.sh)" : path.substr(path.rfind('/') + 1);
    printf("| %s | %.0f | %s | %s | %.2f | %s | %s | %.2f | %.2f |\n", name.c_str(), bytes,
           Rate(parse, bytes).c_str(), Rate(check, bytes).c_str(), check.Median() / parse.Median(),
           Rate(toolCpu, bytes).c_str(), Rate(xmllintCpu, bytes).c_str(),
           xmllintCpu.Median() / toolCpu.Median(), xmllintWall.Median() / toolWall.Median());
    fflush(stdout);
  }
  printf(
      "\nMedians of %d samples (the big document: %d), the range in brackets. MB/s in "
      "processor time (user and system); the commands' figures include their start and the "
      "reading of the file; elapsed: from a command's start to its end. The parse runs "
      "pinned to processor %d; the check (which reads with a second thread from 512 kB on) "
      "and the commands are left to the scheduler.\n",
      samples, std::max(1, samples / 3), cpu);
  return 0;
}
