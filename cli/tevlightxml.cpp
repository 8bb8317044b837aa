// tevlightxml: format, compact, outline or check an XML document with the TEVLightXml library.
// All words printed are the tool's; the library itself reports results only.

#include "TEVLightXml.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

const char kVersion[] = TEVLIGHTXML_VERSION_STRING;

enum ExitCode {
  kExitOk = 0,
  kExitParse = 1,       // the input ended inside a tag, or was empty
  kExitUsage = 2,       // bad command line
  kExitMissing = 3,     // the input file does not exist
  kExitUnreadable = 4,  // the input exists but cannot be read
  kExitWrite = 5,       // the output could not be written
};

const char kUsage[] =
    "usage: tevlightxml COMMAND [options] INPUT\n"
    "\n"
    "Commands:\n"
    "  format    parse INPUT and write it indented (a line feed and tabs between tags)\n"
    "  compact   parse INPUT and write it without any white space between tags\n"
    "  tree      print an outline of what the parser kept: names, attributes, values\n"
    "  check     parse INPUT and report the result, element count, depth and time\n"
    "\n"
    "INPUT is a file, or - for standard input.\n"
    "\n"
    "Options:\n"
    "  -o FILE          write to FILE instead of standard output (format, compact, tree)\n"
    "  --prologue TEXT  write TEXT (unescaped) between the declaration and the root\n"
    "  --help           show this help\n"
    "  --version        show the version\n"
    "\n"
    "Exit codes: 0 success, 1 input ends inside a tag or is empty, 2 bad usage,\n"
    "3 missing input file, 4 unreadable input, 5 failed write.\n";

int Fail(int code, const std::string& message) {
  fprintf(stderr, "tevlightxml: %s\n", message.c_str());
  return code;
}

// Reads a file descriptor (standard input, or a file the tool opened itself to tell a missing
// file from an unreadable one) and shows progress for large inputs on a terminal.
class DescriptorInput : public TEVLightXmlInputStream {
 public:
  DescriptorInput(int fd, long long size, bool progress)
      : m_fd(fd), m_size(size), m_progress(progress) {}

  int Open() override { return m_fd >= 0 ? 1 : 0; }

  int Read(unsigned char* buffer, int length) override {
    int total = 0;
    // The parser relies on full reads while data remains, so keep reading until length.
    while (total < length) {
      ssize_t n = read(m_fd, buffer + total, static_cast<size_t>(length - total));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        m_error = errno;
        break;
      }
      if (n == 0)
        break;
      total += static_cast<int>(n);
    }
    m_bytes += total;
    if (m_progress)
      ShowProgress();
    return total > 0 ? total : -1;
  }

  int Close() override {
    if (m_progress && m_shown)
      fputc('\n', stderr);
    return 1;
  }

  long long Bytes() const { return m_bytes; }
  int Error() const { return m_error; }

 private:
  void ShowProgress() {
    int percent = m_size > 0 ? static_cast<int>(m_bytes * 100 / m_size) : 0;
    if (percent == m_lastPercent)
      return;
    m_lastPercent = percent;
    m_shown = true;
    fprintf(stderr, "\rreading: %3d%% (%lld MB)", percent, m_bytes >> 20);
  }

  int m_fd;
  long long m_size;
  bool m_progress;
  bool m_shown = false;
  int m_lastPercent = -1;
  long long m_bytes = 0;
  int m_error = 0;
};

// Writes to a file descriptor, retrying partial writes.
class DescriptorOutput : public TEVLightXmlOutputStream {
 public:
  explicit DescriptorOutput(int fd) : m_fd(fd) {}
  int Open() override { return m_fd >= 0 ? 1 : 0; }
  int Write(unsigned char* buffer, int length) override {
    int total = 0;
    while (total < length) {
      ssize_t n = write(m_fd, buffer + total, static_cast<size_t>(length - total));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        m_error = n < 0 ? errno : EIO;
        return -1;
      }
      total += static_cast<int>(n);
    }
    return total;
  }
  int Close() override { return 1; }
  int Error() const { return m_error; }

 private:
  int m_fd;
  int m_error = 0;
};

struct Options {
  std::string command;
  std::string input;
  std::string output;
  std::string prologue;
};

// Quotes a value for the outline: control characters and quotes become visible escapes.
std::string Quote(const TEVUnicodeString& text) {
  std::string utf8 = text.ToUtf8();
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

struct Walk {
  const TEVLightXmlElementItf* element;
  void* position;
};

// Prints the outline without recursion: documents may nest deeper than the stack allows.
bool PrintTree(const TEVLightXmlElementItf& root, FILE* out) {
  if (root.GetName().GetLengthInChar() == 0 && root.GetChildren() == nullptr) {
    return fprintf(out, "(no element)\n") >= 0;
  }
  std::vector<Walk> stack;
  auto printElement = [&](const TEVLightXmlElementItf& e, size_t depth) {
    std::string indent(depth * 2, ' ');
    fprintf(out, "%s%s\n", indent.c_str(), e.GetName().ToUtf8().c_str());
    for (void* pos = e.GetAttributes(); pos != nullptr;) {
      const TEVUnicodeString& name = e.GetAttributeName(pos);
      fprintf(out, "%s  @%s = %s\n", indent.c_str(), name.ToUtf8().c_str(),
              Quote(e.GetAttributeValue(name)).c_str());
    }
    if (e.GetValue().GetLengthInChar() > 0) {
      fprintf(out, "%s  %s\n", indent.c_str(), Quote(e.GetValue()).c_str());
    }
  };
  printElement(root, 0);
  stack.push_back({&root, root.GetChildren()});
  while (!stack.empty()) {
    Walk& top = stack.back();
    if (top.position == nullptr) {
      stack.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = top.element->GetChild(top.position);
    printElement(child, stack.size());
    stack.push_back({&child, child.GetChildren()});
  }
  return !ferror(out);
}

void Measure(const TEVLightXmlElementItf& root, long long& elements, long long& depth) {
  elements = 0;
  depth = 0;
  if (root.GetName().GetLengthInChar() == 0 && root.GetChildren() == nullptr)
    return;
  std::vector<Walk> stack;
  stack.push_back({&root, root.GetChildren()});
  elements = 1;
  depth = 1;
  while (!stack.empty()) {
    Walk& top = stack.back();
    if (top.position == nullptr) {
      stack.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = top.element->GetChild(top.position);
    stack.push_back({&child, child.GetChildren()});
    ++elements;
    if (static_cast<long long>(stack.size()) > depth)
      depth = static_cast<long long>(stack.size());
  }
}

int ParseArguments(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return -1;
    }
    if (arg == "--version") {
      printf("tevlightxml %s\n", kVersion);
      return -1;
    }
    if (arg == "-o" || arg == "--prologue") {
      if (i + 1 >= argc)
        return Fail(kExitUsage, "option " + arg + " needs a value");
      (arg == "-o" ? options.output : options.prologue) = argv[++i];
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-')
      return Fail(kExitUsage, "unknown option " + arg);
    positional.push_back(arg);
  }
  if (positional.empty())
    return Fail(kExitUsage, "no command given (try --help)");
  options.command = positional[0];
  if (options.command != "format" && options.command != "compact" && options.command != "tree" &&
      options.command != "check") {
    return Fail(kExitUsage, "unknown command " + options.command + " (try --help)");
  }
  if (positional.size() != 2)
    return Fail(kExitUsage, "give exactly one INPUT (a file or -)");
  options.input = positional[1];
  if (options.command == "check" && !options.output.empty()) {
    return Fail(kExitUsage, "check writes no document; -o does not apply");
  }
  return 0;
}

// Opens the output: standard output, or the file named by -o.
int OpenOutput(const Options& options, int& fd) {
  if (options.output.empty() || options.output == "-") {
    fd = STDOUT_FILENO;
    return 0;
  }
  fd = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Fail(kExitWrite, "cannot write " + options.output + ": " + strerror(errno));
  }
  return 0;
}

int Run(const Options& options) {
  int inFd = STDIN_FILENO;
  long long size = 0;
  if (options.input != "-") {
    struct stat info;
    if (stat(options.input.c_str(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        return Fail(kExitMissing, "no such file: " + options.input);
      }
      return Fail(kExitUnreadable, "cannot read " + options.input + ": " + strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) {
      return Fail(kExitUnreadable, "cannot read " + options.input + ": it is a directory");
    }
    inFd = open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (inFd < 0) {
      return Fail(kExitUnreadable, "cannot read " + options.input + ": " + strerror(errno));
    }
    size = static_cast<long long>(info.st_size);
  }
  const bool progress = size > 50LL * 1024 * 1024 && isatty(STDERR_FILENO);
  DescriptorInput input(inFd, size, progress);
  TEVLightXmlParser parser;
  TEVLightXmlElement root;

  auto start = std::chrono::steady_clock::now();
  int parsed = parser.Parse(input, root);
  auto stop = std::chrono::steady_clock::now();
  if (inFd != STDIN_FILENO)
    close(inFd);

  const std::string name = options.input == "-" ? "standard input" : options.input;
  if (input.Error() != 0) {
    return Fail(kExitUnreadable, "cannot read " + name + ": " + strerror(input.Error()));
  }
  if (!parsed) {
    if (input.Bytes() == 0)
      return Fail(kExitParse, name + " is empty");
    if (options.command == "check")
      printf("incomplete: the input ends inside a tag\n");
    // The usual cause in real files is a lone quote or apostrophe inside a tag or a comment:
    // quotes are tracked everywhere between '<' and '>'.
    return Fail(kExitParse, name +
                                " ends inside a tag (an unclosed tag, or a quote or apostrophe "
                                "left open in a tag or comment); nothing was kept");
  }

  if (options.command == "check") {
    long long elements = 0;
    long long depth = 0;
    Measure(root, elements, depth);
    double ms = std::chrono::duration<double, std::milli>(stop - start).count();
    double mbps = ms > 0 ? input.Bytes() / 1e6 / (ms / 1e3) : 0;
    printf("ok: %lld bytes, %lld elements, depth %lld, parsed in %.3f ms (%.1f MB/s)\n",
           input.Bytes(), elements, depth, ms, mbps);
    return kExitOk;
  }

  int outFd = -1;
  if (int failed = OpenOutput(options, outFd))
    return failed;
  const std::string outName = outFd == STDOUT_FILENO ? "standard output" : options.output;
  int code = kExitOk;
  if (options.command == "tree") {
    FILE* out = outFd == STDOUT_FILENO ? stdout : fdopen(outFd, "w");
    if (out == nullptr)
      return Fail(kExitWrite, "cannot write " + outName);
    bool ok = PrintTree(root, out);
    ok = (fflush(out) == 0) && ok;
    if (out != stdout)
      ok = (fclose(out) == 0) && ok;
    return ok ? kExitOk : Fail(kExitWrite, "cannot write " + outName);
  }

  if (root.GetName().GetLengthInChar() == 0) {
    code = Fail(kExitParse, name + " holds no element; nothing to write");
  } else {
    DescriptorOutput sink(outFd);
    TEVLightXmlOutputFormatter formatter(sink);
    TEVLightXmlOutputStream& stream =
        options.command == "format" ? static_cast<TEVLightXmlOutputStream&>(formatter) : sink;
    TEVUnicodeString prologue =
        TEVUnicodeString::FromUtf8(options.prologue.data(), options.prologue.size());
    if (!parser.GetXml(root, prologue, stream)) {
      std::string why = sink.Error() != 0 ? strerror(sink.Error()) : "write failed";
      code = Fail(kExitWrite, "cannot write " + outName + ": " + why);
    } else if (isatty(outFd)) {
      // The document ends without a line feed; keep the shell prompt off its last line.
      if (write(outFd, "\n", 1) != 1)
        code = Fail(kExitWrite, "cannot write " + outName);
    }
  }
  if (outFd != STDOUT_FILENO && close(outFd) != 0 && code == kExitOk) {
    code = Fail(kExitWrite, "cannot write " + outName + ": " + strerror(errno));
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int parsed = ParseArguments(argc, argv, options);
  if (parsed < 0)
    return kExitOk;
  if (parsed > 0)
    return parsed;
  try {
    return Run(options);
  } catch (const std::bad_alloc&) {
    return Fail(kExitUnreadable, "out of memory");
  }
}
