// tevlightxml: format, compact, outline or check XML documents with the TEVLightXml library.
// All words printed are the tool's; the library itself reports results only.

#include "TEVLightXml.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "TEVLightXmlCheck.h"
#include "TEVLightXmlCompanionSave.h"

namespace {

const char kVersion[] = TEVLIGHTXML_VERSION_STRING;

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,      // not XML or not readable by the parser (check); nothing to write
  kExitUsage = 2,       // bad command line
  kExitMissing = 3,     // an input file does not exist
  kExitUnreadable = 4,  // an input exists but cannot be read, or memory ran out
  kExitWrite = 5,       // the output could not be written
};

const char kUsage[] =
    "usage: tevlightxml COMMAND [options] INPUT\n"
    "       tevlightxml check [options] FILE...\n"
    "\n"
    "Commands:\n"
    "  format    parse INPUT and write it indented (a line feed and tabs between tags)\n"
    "  compact   parse INPUT and write it without any white space between tags\n"
    "  tree      print an outline of what the parser kept: names, attributes, values\n"
    "  check     tell where each FILE is not XML and where the parser reads it otherwise\n"
    "\n"
    "INPUT is a file, or - for standard input (also as a FILE of check).\n"
    "\n"
    "Options of format, compact and tree:\n"
    "  -o FILE, --output=FILE  write to FILE instead of standard output; FILE is replaced\n"
    "                          only once the whole document is written\n"
    "  --in-place              rewrite INPUT itself (format, compact), and only when its\n"
    "                          content changes\n"
    "  --prologue TEXT         write TEXT (unescaped) between the declaration and the root\n"
    "  --keep-space            keep text that is only white space between elements (by\n"
    "                          default it is dropped, so indented input does not indent twice)\n"
    "  --tabs                  indent with one tab per level (format; the default)\n"
    "  --indent N              indent with N spaces per level instead (format; 0 to 16)\n"
    "  --force                 write even when the indented document would be larger than\n"
    "                          16 times the input plus 16 MB (deep nesting makes it grow with\n"
    "                          the square of the depth)\n"
    "\n"
    "Options of check:\n"
    "  --strict                count departures (warnings) as errors\n"
    "  --quiet                 print nothing; the exit code tells\n"
    "  --json                  print each finding and each summary as one JSON object a line\n"
    "\n"
    "  --help                  show this help\n"
    "  --version               show the version\n"
    "  --                      end of options: what follows are files\n"
    "\n"
    "Findings of check: FILE:LINE:COLUMN: error|warning: message, columns counted in\n"
    "characters from 1. Errors: the file is not well-formed XML, or the parser cannot read it.\n"
    "Warnings (departures): places where the parser's tree differs from the XML one.\n"
    "\n"
    "Exit codes: 0 success (check: well-formed and readable, warnings allowed);\n"
    "1 check found errors (with --strict also warnings), or the input ends inside a tag,\n"
    "is empty or holds no element; 2 bad usage; 3 missing input file; 4 unreadable input or\n"
    "out of memory; 5 failed write, or output refused as too large.\n"
    "With several files the exit code is the highest of theirs.\n";

struct Options {
  std::string command;
  std::vector<std::string> inputs;
  std::string output;
  std::string prologue;
  bool inPlace = false;
  bool keepSpace = false;
  int indent = -1;  // spaces per level; -1 for tabs
  bool force = false;
  bool strict = false;
  bool quiet = false;
  bool json = false;
};

int Fail(int code, const std::string& message) {
  fprintf(stderr, "tevlightxml: %s\n", message.c_str());
  return code;
}

std::string DisplayName(const std::string& input) {
  return input == "-" ? "standard input" : input;
}

// A whole input in memory: a regular file mapped, anything else (standard input, a pipe) read.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes() {
    if (m_mapped != nullptr)
      munmap(m_mapped, m_size);
  }

  const unsigned char* Data() const {
    return m_mapped != nullptr ? static_cast<const unsigned char*>(m_mapped) : m_read.data();
  }
  size_t Size() const { return m_mapped != nullptr ? m_size : m_read.size(); }
  bool Equals(const std::string& other) const {
    return other.size() == Size() && (Size() == 0 || memcmp(other.data(), Data(), Size()) == 0);
  }

  // Reads input ("-" for standard input), telling a missing file from an unreadable one.
  int Load(const std::string& input, std::string& why) {
    int fd = STDIN_FILENO;
    if (input != "-") {
      struct stat info;
      if (stat(input.c_str(), &info) != 0) {
        const bool missing = errno == ENOENT || errno == ENOTDIR;
        why = missing ? "no such file: " + input : "cannot read " + input + ": " + strerror(errno);
        return missing ? kExitMissing : kExitUnreadable;
      }
      if (S_ISDIR(info.st_mode)) {
        why = "cannot read " + input + ": it is a directory";
        return kExitUnreadable;
      }
      fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        why = "cannot read " + input + ": " + strerror(errno);
        return kExitUnreadable;
      }
      if (S_ISREG(info.st_mode) && info.st_size > 0) {
        m_size = static_cast<size_t>(info.st_size);
        void* mapped = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
          close(fd);
          m_mapped = mapped;
          return kExitOk;
        }
      }
    }
    const int error = ReadAll(fd);
    if (fd != STDIN_FILENO)
      close(fd);
    if (error != 0) {
      why = "cannot read " + DisplayName(input) + ": " + strerror(error);
      return kExitUnreadable;
    }
    return kExitOk;
  }

 private:
  int ReadAll(int fd) {
    const size_t kPiece = 1 << 16;
    for (;;) {
      const size_t had = m_read.size();
      m_read.resize(had + kPiece);
      const ssize_t n = read(fd, m_read.data() + had, kPiece);
      m_read.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return errno;
      if (n == 0)
        return 0;
    }
  }

  void* m_mapped = nullptr;
  size_t m_size = 0;
  std::vector<unsigned char> m_read;
};

// The input in memory as a stream; lengths beyond an int are read in pieces.
class MemoryInput : public TEVLightXmlInputStream {
 public:
  explicit MemoryInput(const InputBytes& bytes) : m_bytes(bytes) {}
  int Open() override {
    m_position = 0;
    return 1;
  }
  int Read(unsigned char* buffer, int length) override {
    const size_t left = m_bytes.Size() - m_position;
    if (length < 1 || left == 0)
      return -1;
    const size_t count = std::min(left, static_cast<size_t>(length));
    memcpy(buffer, m_bytes.Data() + m_position, count);
    m_position += count;
    return static_cast<int>(count);
  }
  int Close() override { return 1; }

 private:
  const InputBytes& m_bytes;
  size_t m_position = 0;
};

// Writes to a file descriptor, retrying partial writes.
class DescriptorOutput : public TEVLightXmlOutputStream {
 public:
  explicit DescriptorOutput(int fd) : m_fd(fd) {}
  int Open() override { return 1; }
  int Write(unsigned char* buffer, int length) override {
    int total = 0;
    while (total < length) {
      ssize_t n = write(m_fd, buffer + total, static_cast<size_t>(length - total));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        if (n == 0)
          errno = EIO;
        return -1;
      }
      total += static_cast<int>(n);
    }
    return total;
  }
  int Close() override { return 1; }

 private:
  int m_fd;
};

// Counts the output and fails once it passes a bound.
class CountingOutput : public TEVLightXmlOutputStream {
 public:
  explicit CountingOutput(unsigned long long bound) : m_bound(bound) {}
  int Open() override { return 1; }
  int Write(unsigned char*, int length) override {
    m_count += static_cast<unsigned long long>(length);
    return m_count > m_bound ? -1 : length;
  }
  int Close() override { return 1; }
  bool Exceeded() const { return m_count > m_bound; }

 private:
  unsigned long long m_bound;
  unsigned long long m_count = 0;
};

// Indents with spaces instead of tabs. The formatter only inserts bytes (a line feed and tabs
// before a tag) into what the writer gives it; this pair of streams sees both sides, so every
// byte of the formatter's output that is not the writer's next byte is an inserted one, and
// only inserted tabs become spaces. A tab in the document's own text stays.
class WriterBytes : public TEVLightXmlOutputStream {
 public:
  explicit WriterBytes(TEVLightXmlOutputStream& formatter) : m_formatter(formatter) {}
  int Open() override { return m_formatter.Open(); }
  int Write(unsigned char* buffer, int length) override {
    if (length > 0)
      pending.insert(pending.end(), buffer, buffer + length);
    return m_formatter.Write(buffer, length);
  }
  int Close() override { return m_formatter.Close(); }
  std::deque<unsigned char> pending;  // the writer's bytes that the formatter has not passed on

 private:
  TEVLightXmlOutputStream& m_formatter;
};

class SpaceIndent : public TEVLightXmlOutputStream {
 public:
  SpaceIndent(TEVLightXmlOutputStream& sink, int spaces) : m_sink(sink), m_spaces(spaces) {}
  void Watch(WriterBytes* writer) { m_writer = writer; }
  int Open() override { return m_sink.Open(); }
  int Write(unsigned char* buffer, int length) override {
    m_out.clear();
    for (int i = 0; i < length; ++i) {
      const unsigned char c = buffer[i];
      if (!m_writer->pending.empty() && m_writer->pending.front() == c) {
        m_writer->pending.pop_front();
        m_out.push_back(c);
      } else if (c == '\t') {
        m_out.insert(m_out.end(), static_cast<size_t>(m_spaces), ' ');
      } else {
        m_out.push_back(c);
      }
    }
    if (m_out.empty())
      return length;
    // The sink's lengths are int; an indented piece can be larger than the formatter's.
    for (size_t done = 0; done < m_out.size();) {
      const int piece = static_cast<int>(std::min<size_t>(m_out.size() - done, 1 << 20));
      if (m_sink.Write(m_out.data() + done, piece) != piece)
        return -1;
      done += static_cast<size_t>(piece);
    }
    return length;
  }
  int Close() override { return m_sink.Close(); }

 private:
  TEVLightXmlOutputStream& m_sink;
  int m_spaces;
  WriterBytes* m_writer = nullptr;
  std::vector<unsigned char> m_out;
};

// Writes the document as format or compact asks, and the final line feed. False on failure.
bool WriteDocument(const Options& options, const TEVLightXmlElementItf& root,
                   TEVLightXmlOutputStream& sink) {
  TEVLightXmlParser parser;
  const TEVUnicodeString prologue =
      TEVUnicodeString::FromUtf8(options.prologue.data(), options.prologue.size());
  bool ok;
  if (options.command == "compact") {
    ok = parser.GetXml(root, prologue, sink) != 0;
  } else if (options.indent < 0) {
    TEVLightXmlOutputFormatter formatter(sink);
    ok = parser.GetXml(root, prologue, formatter) != 0;
  } else {
    SpaceIndent spaces(sink, options.indent);
    TEVLightXmlOutputFormatter formatter(spaces);
    WriterBytes writer(formatter);
    spaces.Watch(&writer);
    ok = parser.GetXml(root, prologue, writer) != 0;
  }
  unsigned char lineFeed = '\n';
  return ok && sink.Write(&lineFeed, 1) == 1;
}

bool IsXmlSpaceOnly(const TEVUnicodeString& text) {
  const UCChar* units = text.ConvertToUCChar();
  for (int i = 0; i < text.GetLengthInChar(); ++i) {
    if (units[i] != 0x20 && units[i] != 0x09 && units[i] != 0x0A && units[i] != 0x0D)
      return false;
  }
  return true;
}

struct Walk {
  const TEVLightXmlElementItf* element;
  void* position;
};

// Visits every element once, depth first, without recursion: documents may nest deeper than
// the stack allows. visit(element, depth) for each.
template <typename Visit>
void ForEachElement(const TEVLightXmlElementItf& root, Visit visit) {
  std::vector<Walk> stack;
  visit(root, size_t{0});
  stack.push_back({&root, root.GetChildren()});
  while (!stack.empty()) {
    Walk& top = stack.back();
    if (top.position == nullptr) {
      stack.pop_back();
      continue;
    }
    const TEVLightXmlElementItf& child = top.element->GetChild(top.position);
    visit(child, stack.size());
    stack.push_back({&child, child.GetChildren()});
  }
}

// Text that is only white space, in an element that has children, is the indentation between
// elements; it goes, so that formatting indented input does not indent twice.
void DropSpaceBetweenElements(const TEVLightXmlElementItf& root) {
  ForEachElement(root, [](const TEVLightXmlElementItf& element, size_t) {
    if (element.GetChildren() != nullptr && element.GetValue().GetLengthInChar() > 0 &&
        IsXmlSpaceOnly(element.GetValue())) {
      const_cast<TEVLightXmlElementItf&>(element).SetValue(EmptyString);
    }
  });
}

bool HasElement(const TEVLightXmlElementItf& root) {
  return root.GetName().GetLengthInChar() != 0 || root.GetChildren() != nullptr;
}

// Quotes a value for the outline: control characters and quotes become visible escapes.
std::string Quote(const TEVUnicodeString& text) {
  std::string out = "\"";
  for (unsigned char c : text.ToUtf8()) {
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

bool WriteText(TEVLightXmlOutputStream& sink, const std::string& text) {
  const int length = static_cast<int>(text.size());
  return length == 0 || sink.Write(reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                                   length) == length;
}

bool PrintTree(const TEVLightXmlElementItf& root, TEVLightXmlOutputStream& sink) {
  if (!HasElement(root))
    return WriteText(sink, "(no element)\n");
  bool ok = true;
  ForEachElement(root, [&](const TEVLightXmlElementItf& e, size_t depth) {
    if (!ok)
      return;
    const std::string indent(depth * 2, ' ');
    std::string lines = indent + e.GetName().ToUtf8() + "\n";
    for (void* pos = e.GetAttributes(); pos != nullptr;) {
      const TEVUnicodeString& name = e.GetAttributeName(pos);
      lines += indent + "  @" + name.ToUtf8() + " = " + Quote(e.GetAttributeValue(name)) + "\n";
    }
    if (e.GetValue().GetLengthInChar() > 0)
      lines += indent + "  " + Quote(e.GetValue()) + "\n";
    ok = WriteText(sink, lines);
  });
  return ok;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\u%04x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Checks one file and prints its findings and summary. The exit code of this file.
int CheckFile(const Options& options, const std::string& input) {
  InputBytes bytes;
  std::string why;
  const int read = bytes.Load(input, why);
  const std::string name = input == "-" ? "-" : input;
  if (read != kExitOk) {
    if (!options.quiet)
      Fail(read, why);
    return read;
  }
  const auto start = std::chrono::steady_clock::now();
  TEVLightXmlChecker checker;
  TEVLightXmlCheckReport report;
  checker.Check(bytes.Data(), bytes.Size(), report);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const bool failed = report.errors > 0 || (options.strict && report.warnings > 0);
  if (options.quiet)
    return failed ? kExitFailed : kExitOk;

  for (const TEVLightXmlCheckFinding& f : report.findings) {
    const bool error = f.severity == kTEVLightXmlCheckError || options.strict;
    if (options.json) {
      printf(
          "{\"file\":%s,\"line\":%lld,\"column\":%lld,\"byte\":%lld,\"severity\":\"%s\","
          "\"kind\":\"%s\",\"message\":%s}\n",
          JsonString(name).c_str(), f.line, f.column, f.byteOffset, error ? "error" : "warning",
          TEVLightXmlCheckKindName(f.kind), JsonString(f.message).c_str());
    } else {
      printf("%s:%lld:%lld: %s: %s\n", name.c_str(), f.line, f.column, error ? "error" : "warning",
             f.message.c_str());
    }
  }
  const long long errors = report.errors + (options.strict ? report.warnings : 0);
  const long long warnings = options.strict ? 0 : report.warnings;
  if (options.json) {
    printf(
        "{\"file\":%s,\"summary\":{\"bytes\":%lld,\"elements\":%lld,\"depth\":%lld,"
        "\"ms\":%.3f,\"errors\":%lld,\"warnings\":%lld,\"omitted\":%lld,"
        "\"well_formed\":%s,\"parse\":%d}}\n",
        JsonString(name).c_str(), report.bytes, report.elements, report.depth, ms, errors, warnings,
        report.omitted, report.wellFormed ? "true" : "false", report.parseResult);
  } else {
    std::string more;
    if (report.omitted > 0)
      more = " (" + std::to_string(report.omitted) + " not shown)";
    printf(
        "%s: %s: %lld bytes, %lld element%s, depth %lld, checked in %.1f ms; %lld error%s, "
        "%lld warning%s%s\n",
        name.c_str(), failed ? "failed" : "ok", report.bytes, report.elements,
        report.elements == 1 ? "" : "s", report.depth, ms, errors, errors == 1 ? "" : "s", warnings,
        warnings == 1 ? "" : "s", more.c_str());
  }
  return failed ? kExitFailed : kExitOk;
}

int RunCheck(const Options& options) {
  int code = kExitOk;
  for (const std::string& input : options.inputs) code = std::max(code, CheckFile(options, input));
  if (fflush(stdout) != 0 || ferror(stdout)) {
    if (!options.quiet)
      Fail(kExitWrite, std::string("cannot write standard output: ") + strerror(errno));
    return kExitWrite;
  }
  return code;
}

int RunDocument(const Options& options) {
  const std::string& input = options.inputs[0];
  InputBytes bytes;
  std::string why;
  if (int failed = bytes.Load(input, why))
    return Fail(failed, why);
  MemoryInput stream(bytes);
  TEVLightXmlParser parser;
  TEVLightXmlElement root;
  const std::string name = DisplayName(input);
  if (!parser.Parse(stream, root)) {
    if (bytes.Size() == 0)
      return Fail(kExitFailed, name + " is empty");
    return Fail(kExitFailed, name +
                                 " ends inside a tag (an unclosed tag, or a quote or apostrophe "
                                 "left open in a tag or comment); nothing was kept "
                                 "(tevlightxml check tells where)");
  }

  const bool toStdout = options.inPlace ? false : options.output.empty() || options.output == "-";
  const std::string outName = options.inPlace ? input
                              : toStdout      ? "standard output"
                                              : options.output;
  std::function<bool(TEVLightXmlOutputStream&)> produce;
  if (options.command == "tree") {
    produce = [&](TEVLightXmlOutputStream& sink) { return PrintTree(root, sink); };
  } else {
    if (!HasElement(root))
      return Fail(kExitFailed, name + " holds no element; nothing to write");
    if (!options.keepSpace)
      DropSpaceBetweenElements(root);
    if (options.command == "format" && !options.force) {
      const unsigned long long bound = 16ULL * bytes.Size() + (16ULL << 20);
      CountingOutput counter(bound);
      if (!WriteDocument(options, root, counter) && counter.Exceeded()) {
        return Fail(kExitWrite, "the indented document would be larger than " +
                                    std::to_string(bound >> 20) +
                                    " MB (deep nesting); nothing written (--force writes it)");
      }
    }
    produce = [&](TEVLightXmlOutputStream& sink) { return WriteDocument(options, root, sink); };
  }

  if (toStdout) {
    DescriptorOutput sink(STDOUT_FILENO);
    if (!produce(sink))
      return Fail(kExitWrite, std::string("cannot write standard output: ") + strerror(errno));
    return kExitOk;
  }
  if (options.inPlace) {
    std::string made;
    TEVLightXmlStringOutput memory(made);
    if (!produce(memory))
      return Fail(kExitWrite, "cannot format " + name);
    if (bytes.Equals(made))
      return kExitOk;
    const TEVLightXmlReplaceResult replaced =
        TEVLightXmlReplaceFile(input, [&](TEVLightXmlOutputStream& sink) {
          for (size_t done = 0; done < made.size();) {
            const int piece = static_cast<int>(std::min<size_t>(made.size() - done, 1 << 20));
            unsigned char* bytesAt = reinterpret_cast<unsigned char*>(&made[done]);
            if (sink.Write(bytesAt, piece) != piece)
              return false;
            done += static_cast<size_t>(piece);
          }
          return true;
        });
    if (!replaced) {
      return Fail(kExitWrite,
                  "cannot write " + outName + ": " + replaced.Reason() + "; the file is unchanged");
    }
    return kExitOk;
  }
  const TEVLightXmlReplaceResult replaced = TEVLightXmlReplaceFile(options.output, produce);
  if (!replaced) {
    return Fail(kExitWrite, "cannot write " + outName + ": " + replaced.Reason() + "; " + outName +
                                " is unchanged");
  }
  return kExitOk;
}

// A whole number from 0 to 16, or -1.
int ParseIndent(const std::string& text) {
  if (text.empty() || text.size() > 2 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  const int n = std::stoi(text);
  return n <= 16 ? n : -1;
}

// 0 to go on, -1 when done (help, version), or an exit code.
int ParseArguments(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    std::string value;
    bool hasValue = false;
    const size_t equals = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue)
        return true;
      if (i + 1 >= argc)
        return false;
      value = argv[++i];
      return true;
    };
    auto noValue = [&]() -> bool { return !hasValue; };
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return fflush(stdout) == 0 ? -1 : kExitWrite;
    } else if (arg == "--version") {
      printf("tevlightxml %s\n", kVersion);
      return fflush(stdout) == 0 ? -1 : kExitWrite;
    } else if (arg == "-o" || arg == "--output" || arg == "--prologue" || arg == "--indent") {
      if (!takeValue())
        return Fail(kExitUsage, "option " + arg + " needs a value");
      if (arg == "--prologue") {
        options.prologue = value;
      } else if (arg == "--indent") {
        options.indent = ParseIndent(value);
        if (options.indent < 0)
          return Fail(kExitUsage, "--indent takes a number of spaces from 0 to 16");
      } else {
        if (value.empty())
          return Fail(kExitUsage, "option " + arg + " needs a file name");
        options.output = value;
      }
    } else if (arg == "--tabs" && noValue()) {
      options.indent = -1;
    } else if (arg == "--in-place" && noValue()) {
      options.inPlace = true;
    } else if (arg == "--keep-space" && noValue()) {
      options.keepSpace = true;
    } else if (arg == "--force" && noValue()) {
      options.force = true;
    } else if (arg == "--strict" && noValue()) {
      options.strict = true;
    } else if (arg == "--quiet" && noValue()) {
      options.quiet = true;
    } else if (arg == "--json" && noValue()) {
      options.json = true;
    } else {
      return Fail(kExitUsage, std::string("unknown option ") + argv[i] + " (try --help)");
    }
  }
  if (positional.empty())
    return Fail(kExitUsage, "no command given (try --help)");
  options.command = positional[0];
  positional.erase(positional.begin());
  options.inputs = positional;
  const bool check = options.command == "check";
  if (!check && options.command != "format" && options.command != "compact" &&
      options.command != "tree") {
    return Fail(kExitUsage, "unknown command " + options.command + " (try --help)");
  }
  if (options.inputs.empty())
    return Fail(kExitUsage,
                check ? "give at least one FILE (or -)" : "give an INPUT (a file or -)");
  if (!check && options.inputs.size() != 1)
    return Fail(kExitUsage, "give exactly one INPUT (a file or -)");
  if (check && (!options.output.empty() || options.inPlace || !options.prologue.empty())) {
    return Fail(kExitUsage, "check writes no document; -o, --in-place and --prologue do not apply");
  }
  if (!check && (options.strict || options.quiet || options.json))
    return Fail(kExitUsage, "--strict, --quiet and --json apply to check only");
  if (options.inPlace && !options.output.empty())
    return Fail(kExitUsage, "--in-place and -o do not go together");
  if (options.inPlace && (options.inputs[0] == "-" || options.command == "tree"))
    return Fail(kExitUsage, "--in-place rewrites an input file with format or compact");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options;
    const int parsed = ParseArguments(argc, argv, options);
    if (parsed < 0)
      return kExitOk;
    if (parsed > 0)
      return parsed;
    return options.command == "check" ? RunCheck(options) : RunDocument(options);
  } catch (const std::bad_alloc&) {
    return Fail(kExitUnreadable, "out of memory");
  }
}
