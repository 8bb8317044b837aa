// tevlightxml: format, compact, outline or check XML documents with the TEVLightXml library.
// All words printed are the tool's; the library itself reports results only.

#include "TEVLightXml.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "TEVLightXmlCheck.h"
#include "TEVLightXmlCompanionCheck.h"
#include "TEVLightXmlCompanionSave.h"
#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlExitCodes.h"
#include "TEVLightXmlReader.h"
#include "TEVLightXmlToolSystem.h"
#include "TEVLightXmlWriter.h"
#include "check/TEVLightXmlCheckQuote.h"
#include "check/TEVLightXmlElementWalk.h"
#include "companion/TEVLightXmlCompanionFiles.h"
#include "xml/TEVLightXmlConverter.h"

namespace {

const char kVersion[] = TEVLIGHTXML_VERSION_STRING;

// The exit codes. What each means is written once, in doc/exit-codes.txt, from which the build
// makes the help text's table (TEVLIGHTXML_EXIT_CODES_HELP), the manual page's and the README's.
enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1,       // not XML (or, forgiving, not readable at all); nothing written
  kExitUsage = 2,        // bad command line
  kExitMissing = 3,      // an input file does not exist
  kExitUnreadable = 4,   // an input exists but cannot be read, or memory ran out
  kExitWrite = 5,        // the output could not be written, or was refused (too large, or
                         // not ours to replace)
  kExitLoss = 6,         // written without some of the input (or an existing file kept)
  kExitNotWritable = 7,  // the tree holds a name or character that XML cannot hold
};

const char kUsage[] =
    "usage: tevlightxml COMMAND [options] INPUT\n"
    "       tevlightxml check [options] FILE...\n"
    "\n"
    "Commands:\n"
    "  format    read INPUT as XML and write it indented, one tag a line\n"
    "  compact   read INPUT as XML and write it without white space between tags\n"
    "  tree      print an outline of the tree read: names, attributes, text, comments\n"
    "  check     tell where each FILE is not XML and where the forgiving parse reads it\n"
    "            otherwise than XML does\n"
    "\n"
    "INPUT is a file, or - for standard input (also as a FILE of check).\n"
    "\n"
    "Options of format, compact and tree:\n"
    "  -o FILE, --output=FILE  write to FILE instead of standard output; a regular FILE is\n"
    "                          replaced only once the whole document is written, keeping its\n"
    "                          mode, owner and group; a character device or FIFO is written\n"
    "                          directly; a directory, block device or socket is refused\n"
    "  --in-place              rewrite INPUT itself (format, compact; a regular file), and\n"
    "                          only when its content changes\n"
    "  --write-through         write over a file that a new one cannot replace as its owner\n"
    "                          sees it (other hard links, another owner or group, a folder\n"
    "                          that cannot be written): the whole output is made first, then\n"
    "                          copied into the file; a failure midway can leave it partly\n"
    "                          written. Without it such a file is refused (exit 5)\n"
    "  --write-read-only       write a read-only file all the same (it stays read-only);\n"
    "                          without it a read-only file is refused (exit 5)\n"
    "  --forgiving             read with the library's forgiving parse instead of as XML: for\n"
    "                          damaged files and the library's own older output. What it\n"
    "                          reads otherwise than XML is listed as check words it, and is\n"
    "                          a loss (exit 6), as are the comments, processing instructions\n"
    "                          and DOCTYPE it does not keep\n"
    "  --allow-loss            replace an existing file (-o, --in-place) even when something\n"
    "                          of the input cannot be kept; without it such a file is left\n"
    "                          exactly as it was\n"
    "  --encoding NAME         write in encoding NAME (UTF-8, UTF-16, ISO-8859-1, ...); by\n"
    "                          default the output keeps the input's encoding\n"
    "  --prologue TEXT         write TEXT right after the declaration, as given: it is not\n"
    "                          escaped or checked, and can make the output not XML\n"
    "  --keep-space            keep text that is only white space between elements (by\n"
    "                          default it is dropped, so indented input does not indent twice;\n"
    "                          format indents anew all the same; mixed content and\n"
    "                          xml:space=\"preserve\" keep theirs always)\n"
    "  --tabs                  indent with one tab per level (format; the default)\n"
    "  --indent N              indent with N spaces per level instead (format; 1 to 16;\n"
    "                          0 adds no white space, as compact)\n"
    "  --force                 write even when the indented document (format) or the\n"
    "                          outline (tree) would be larger than 16 times the input plus\n"
    "                          16 MB (deep nesting makes them grow with the square of the\n"
    "                          depth); it lifts only this cap\n"
    "\n"
    "Options of check:\n"
    "  --strict                count departures (warnings) as errors\n"
    "  --quiet                 print nothing; the exit code tells\n"
    "  --json                  print every outcome as one JSON object a line, on standard\n"
    "                          output. A finding: {\"file\", \"line\", \"column\",\n"
    "                          \"byte\", \"severity\", \"kind\", \"message\"}. A file's\n"
    "                          summary: {\"file\", \"summary\": {\"bytes\", \"elements\",\n"
    "                          \"depth\", \"ms\", \"errors\", \"warnings\", \"omitted\",\n"
    "                          \"well_formed\", \"parse\"}}. Anything else (a file that\n"
    "                          cannot be read, bad usage): {\"file\", \"error\", \"exit\"},\n"
    "                          \"file\" null for bad usage. A name that is not UTF-8 is\n"
    "                          given with U+FFFD for its bad bytes, plus \"file_bytes\",\n"
    "                          its bytes in hex\n"
    "\n"
    "  --help                  show this help\n"
    "  --version               show the version\n"
    "  --                      end of options: what follows are files\n"
    "\n"
    "Messages: FILE:LINE:COLUMN: error|warning: message, columns counted in characters\n"
    "from 1. An input that is not well-formed XML is refused with its first error.\n"
    "check: errors say that the file is not well-formed XML, or that the forgiving parse cannot\n"
    "read it; warnings (departures) say where the forgiving parse's tree differs from XML's.\n"
    "\n" TEVLIGHTXML_EXIT_CODES_HELP
    "With several files check exits with the highest code of theirs.\n";

struct Options {
  std::string command;
  std::vector<std::string> inputs;
  std::string output;
  std::string prologue;
  std::string encoding;  // "" keeps the input's
  bool inPlace = false;
  bool forgiving = false;
  bool allowLoss = false;
  bool keepSpace = false;
  int indent = -1;  // spaces per level; -1 for tabs
  bool force = false;
  bool writeThrough = false;
  bool writeReadOnly = false;
  bool strict = false;
  bool quiet = false;
  bool json = false;
};

// check --json: every outcome is a JSON record on standard output, usage errors included.
bool g_json = false;

// text as a JSON string: bytes that are not UTF-8 become U+FFFD, and the characters that the
// quoting rule hides are escaped, so that a record is JSON and shows as it is.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    uint32_t c = 0;
    const size_t length = TEVLightXmlUtf8At(text, at, c);
    if (length == 0) {
      out += "\\ufffd";
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (TEVLightXmlIsHiddenCharacter(c)) {
      char hex[16];
      snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
      out += hex;
    } else {
      out.append(text.data() + at, length);
    }
    at += length;
  }
  return out + "\"";
}

// "file": the name as UTF-8, with "file_bytes" (its bytes in hex) when it is not UTF-8; null
// without a file.
std::string JsonFile(const std::string* name) {
  if (name == nullptr)
    return "\"file\":null";
  std::string out = "\"file\":" + JsonString(*name);
  uint32_t c = 0;
  bool utf8 = true;
  for (size_t at = 0, length = 0; utf8 && at < name->size(); at += length) {
    length = TEVLightXmlUtf8At(*name, at, c);
    utf8 = length > 0;
  }
  if (utf8)
    return out;
  out += ",\"file_bytes\":\"";
  for (unsigned char b : *name) {
    char hex[4];
    snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out + "\"";
}

// Says why the tool stops (about file, or about nothing in particular), and gives the exit code.
int FailAbout(int code, const std::string* file, const std::string& message) {
  if (g_json) {
    printf("{%s,\"error\":%s,\"exit\":%d}\n", JsonFile(file).c_str(), JsonString(message).c_str(),
           code);
  } else {
    fprintf(stderr, "tevlightxml: %s\n", message.c_str());
  }
  return code;
}

int Fail(int code, const std::string& message) { return FailAbout(code, nullptr, message); }

// A file name as printed: a name may hold any byte but '/' and NUL, and is shown as check shows
// document text, so that it cannot move the cursor or reorder the line it stands in.
std::string ShownName(const std::string& input) { return TEVLightXmlShowText(input); }

std::string DisplayName(const std::string& input) {
  return input == "-" ? "standard input" : ShownName(input);
}

// A whole input in memory: a regular file mapped, anything else (standard input, a pipe) read.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes() {
    if (m_mapped != nullptr)
      TEVLightXmlTool::UnmapFile(m_mapped, m_size);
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
      TEVLightXmlTool::PathInfo info;
      if (int error = TEVLightXmlTool::StatPath(input, &info)) {
        const bool missing = error == ENOENT || error == ENOTDIR;
        why = missing ? "no such file: " + ShownName(input)
                      : "cannot read " + ShownName(input) + ": " + strerror(error);
        return missing ? kExitMissing : kExitUnreadable;
      }
      if (info.directory) {
        why = "cannot read " + ShownName(input) + ": it is a directory";
        return kExitUnreadable;
      }
      fd = TEVLightXmlDetail::OpenForReading(input);
      if (fd < 0) {
        why = "cannot read " + ShownName(input) + ": " + strerror(errno);
        return kExitUnreadable;
      }
      if (info.regular && info.size > 0 && info.size <= SIZE_MAX) {
        m_size = static_cast<size_t>(info.size);
        if (const void* mapped = TEVLightXmlTool::MapFile(fd, m_size)) {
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

  const void* m_mapped = nullptr;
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

// ---------------------------------------------------------------------------------------------
// Reading and writing documents. Everything the tool does with a tree goes through these four
// calls: the XML reader and writer, and the forgiving parse with the checker's findings.

// Something of the input that the output will not have, where the input has it.
struct Loss {
  long long line = 0;  // 0: no position
  long long column = 0;
  bool error = false;  // an error of the checker (the input is not XML there)
  std::string message;
};

// Why an input is refused: the first place where it is not XML.
struct ReadFailure {
  long long line = 0;  // 0: the message stands alone
  long long column = 0;
  std::string message;
};

struct Document {
  TEVLightXmlElement root;
  TEVLightXmlDocumentInfo info;
  std::vector<Loss> losses;
  long long omittedLosses = 0;  // past the checker's cap, counted only
};

struct WriteSettings {
  bool compact = false;
  int indent = -1;  // spaces per level; -1 for tabs
  std::string prologue;
  std::string encoding;  // iconv's name
};

// Why the tree cannot be written as XML, with the element's path (/r/x[2]).
struct Unwritable {
  std::string message;
};

bool IsUtf8Name(const std::string& name) {
  std::string lower;
  for (char c : name)
    if (c != '-' && c != '_')
      lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "utf8";
}

// The length of the byte-order mark that bytes begin with: UTF-8's or UTF-16's; 0 for none.
size_t MarkLength(const unsigned char* bytes, size_t size) {
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return 3;
  if (size >= 2 &&
      ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    return 2;
  return 0;
}

// The checker reads UTF-8; a document in another encoding is checked once converted, and the
// report then speaks of the converted text (lines and columns are the document's own).
void CheckBytes(const InputBytes& bytes, TEVLightXmlCheckReport& report) {
  TEVLightXmlChecker checker;
  checker.Check(bytes.Data(), bytes.Size(), report);
  const bool otherEncoding =
      std::any_of(report.findings.begin(), report.findings.end(), [](const auto& f) {
        return f.kind == kTEVLightXmlCheckUtf16 || f.kind == kTEVLightXmlCheckEncoding;
      });
  if (!otherEncoding)
    return;
  TEVLightXmlCheckedLoadResult converted = TEVLightXmlLoadTextChecked(
      std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()), checker);
  if (converted.Status() == TEVLightXmlLoadStatus::kOutOfMemory)
    throw std::bad_alloc();
  if (converted.Checked()) {
    const long long size = report.bytes;
    report = converted.Report();
    report.bytes = size;
  }
}

using TEVLightXmlInternal::TEVLightXmlForEachElement;

// The forgiving parse keeps no comment, processing instruction or DOCTYPE, and the checker does
// not count them as departures: where the input is XML, the reader finds each of them.
void AddMarkupLosses(const InputBytes& bytes, Document& document) {
  TEVLightXmlReader reader;
  TEVLightXmlElement root;
  const TEVLightXmlReadResult read = reader.Read(bytes.Data(), bytes.Size(), root);
  if (!read)
    return;
  std::vector<Loss> found;
  auto note = [&](const TEVLightXmlElementItf& node) {
    std::string what;
    switch (TEVLightXmlKindOf(node.GetName())) {
      case TEVLightXmlNodeKind::kComment:
        what = "comment";
        break;
      case TEVLightXmlNodeKind::kPi:
        what = "processing instruction <?" +
               TEVLightXmlShowText(
                   node.GetAttributeValue(TEVUnicodeString::FromUtf8(kTEVLightXmlPiTarget, 6))
                       .ToUtf8()) +
               "?>";
        break;
      case TEVLightXmlNodeKind::kDoctype:
        what = "DOCTYPE";
        break;
      default:
        return;
    }
    const TEVLightXmlPosition at = read.PositionOf(node);
    found.push_back({static_cast<long long>(at.line), static_cast<long long>(at.column), false,
                     what + " dropped: the forgiving parse keeps none"});
  };
  for (const TEVLightXmlElement& node : read.info.prolog) note(node);
  TEVLightXmlForEachElement(root, [&](const TEVLightXmlElementItf& node, size_t) { note(node); });
  for (const TEVLightXmlElement& node : read.info.epilog) note(node);
  if (found.empty())
    return;
  document.losses.insert(document.losses.end(), found.begin(), found.end());
  std::stable_sort(document.losses.begin(), document.losses.end(),
                   [](const Loss& a, const Loss& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
}

// Why the forgiving parse gave nothing to write, in failure. The exit code, or kExitOk when it
// gave a tree.
int ForgivingFailure(const TEVLightXmlCheckedLoadResult& loaded, const std::string& name,
                     ReadFailure& failure) {
  switch (loaded.Status()) {
    case TEVLightXmlLoadStatus::kOk:
    case TEVLightXmlLoadStatus::kNoElement:
      return kExitOk;
    case TEVLightXmlLoadStatus::kEmpty:
      // As the reader words it, so that both readings and check say the same.
      failure.line = 1;
      failure.column = 1;
      failure.message = "the document is empty";
      return kExitFailed;
    case TEVLightXmlLoadStatus::kEndsInsideTag: {
      // The checker tells why the parse fails (a tag left open, a quote never closed, a run
      // too long) and where: its words, as check prints them.
      const auto& findings = loaded.Report().findings;
      const auto why = std::find_if(findings.begin(), findings.end(), [](const auto& f) {
        return f.kind == kTEVLightXmlCheckParseFails;
      });
      if (why == findings.end()) {
        failure.message = name + ": the forgiving parse fails and nothing is read";
        return kExitFailed;
      }
      failure.line = why->line;
      failure.column = why->column;
      failure.message = why->message;
      return kExitFailed;
    }
    case TEVLightXmlLoadStatus::kOutOfMemory:
      throw std::bad_alloc();
    default:
      failure.message = name + ": " + loaded.Message().substr(loaded.Name().size() + 2);
      return kExitFailed;
  }
}

// The parse skips the declaration; the output has one where the input had one.
void KeepDeclaration(const InputBytes& bytes, TEVLightXmlDocumentInfo& info) {
  const unsigned char* head = bytes.Data();
  size_t size = bytes.Size();
  const size_t mark = MarkLength(head, size);
  info.byteOrderMark = mark > 0;
  const size_t width = info.encoding.rfind("UTF-16", 0) == 0 ? 2 : 1;
  const char* declaration = "<?xml";
  bool declared = size - mark >= 5 * width;
  for (size_t i = 0; declared && i < 5; ++i) {
    const unsigned char* unit = head + mark + i * width;
    declared = width == 1 ? unit[0] == declaration[i]
                          : (unit[0] == declaration[i] && unit[1] == 0) ||
                                (unit[0] == 0 && unit[1] == declaration[i]);
  }
  if (declared) {
    info.declaration.present = true;
    info.declaration.version = "1.0";
    if (!IsUtf8Name(info.encoding))
      info.declaration.encoding = info.encoding;
  }
}

// The forgiving parse, after conversion to UTF-8; each of the checker's findings is a loss.
int ReadForgiving(const InputBytes& bytes, const std::string& name, Document& document,
                  ReadFailure& failure) {
  TEVLightXmlCheckedLoadResult loaded = TEVLightXmlLoadTextChecked(
      std::string_view(reinterpret_cast<const char*>(bytes.Data()), bytes.Size()));
  if (int failed = ForgivingFailure(loaded, name, failure))
    return failed;
  document.root = loaded.Document().Element();
  document.info.encoding = loaded.Encoding();
  KeepDeclaration(bytes, document.info);
  for (const TEVLightXmlCheckFinding& f : loaded.Report().findings) {
    if (f.kind == kTEVLightXmlCheckNoElement)
      continue;  // told as "holds no element"
    document.losses.push_back({f.line, f.column, f.severity == kTEVLightXmlCheckError, f.message});
  }
  document.omittedLosses = loaded.Report().omitted;
  if (loaded.Report().wellFormed)
    AddMarkupLosses(bytes, document);
  return kExitOk;
}

// text in encoding, without the byte-order mark that iconv puts first for some encodings: what
// the writer writes for it. False when the encoding cannot hold it.
bool Encode(const std::string& text, const std::string& encoding, std::vector<unsigned char>& out) {
  out.assign(text.begin(), text.end());
  if (text.empty() || encoding.empty() || IsUtf8Name(encoding))
    return true;
  // Plain UTF-16 and UTF-32 are little-endian, as the writer writes them; iconv would take the
  // processor's byte order.
  std::string plain;
  for (char c : encoding)
    if (c != '-' && c != '_')
      plain += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const std::string target = plain == "UTF16"   ? "UTF-16LE"
                             : plain == "UTF32" ? "UTF-32LE"
                                                : encoding;
  TEVLightXmlConverter converter;
  if (!converter.Open(target, "UTF-8"))
    return false;
  std::string made;
  const char* in = text.data();
  size_t inLeft = text.size();
  if (converter.Convert(&in, &inLeft, &made) != 0)
    return false;
  converter.Flush(&made);
  const std::vector<unsigned char> converted(made.begin(), made.end());
  // U+FEFF alone is the mark itself; anything else loses the one iconv adds.
  const size_t mark = text == "\xEF\xBB\xBF" && converted.size() <= 4
                          ? converted.size() - MarkLength(converted.data(), converted.size())
                          : MarkLength(converted.data(), converted.size());
  out.assign(converted.begin() + static_cast<std::ptrdiff_t>(mark == converted.size() ? 0 : mark),
             converted.end());
  return true;
}

// What the output needs besides the writer's bytes, in the output's encoding.
struct Finishing {
  std::vector<unsigned char> mark;      // a byte-order mark to begin with, unless the writer's
  std::vector<unsigned char> prologue;  // right after the declaration, or first without one
  std::vector<unsigned char> declarationStart;
  std::vector<unsigned char> declarationEnd;
  std::vector<unsigned char> lineFeed;  // the output ends with one
};

// Adds to the writer's output what Finishing holds.
class FinishingOutput : public TEVLightXmlOutputStream {
 public:
  FinishingOutput(TEVLightXmlOutputStream& sink, Finishing finishing)
      : m_sink(sink),
        m_finishing(std::move(finishing)),
        m_placed(m_finishing.prologue.empty() && m_finishing.mark.empty()) {}
  int Open() override { return m_sink.Open(); }
  int Write(unsigned char* buffer, int length) override {
    if (length < 1)
      return length;
    if (m_placed)
      return Pass(buffer, static_cast<size_t>(length)) ? length : -1;
    m_head.insert(m_head.end(), buffer, buffer + length);
    return Place(false) ? length : -1;
  }
  int Close() override { return m_sink.Close(); }
  // After the writer: what is held back, and the final line feed. False on failure.
  bool Finish() {
    if (!m_placed && !Place(true))
      return false;
    const std::vector<unsigned char>& lineFeed = m_finishing.lineFeed;
    if (m_tail.size() == lineFeed.size() &&
        std::equal(m_tail.begin(), m_tail.end(), lineFeed.begin()))
      return true;
    return Pass(lineFeed.data(), lineFeed.size());
  }

 private:
  bool Pass(const unsigned char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
      const int piece = static_cast<int>(std::min<size_t>(size - done, 1 << 20));
      if (m_sink.Write(const_cast<unsigned char*>(bytes) + done, piece) != piece)
        return false;
      done += static_cast<size_t>(piece);
    }
    const size_t keep = m_finishing.lineFeed.size();
    m_tail.insert(m_tail.end(), bytes + size - std::min(size, keep), bytes + size);
    if (m_tail.size() > keep)
      m_tail.erase(m_tail.begin(), m_tail.end() - static_cast<std::ptrdiff_t>(keep));
    return true;
  }
  // Passes the head on once it is known where the mark and the prologue go (or at the end).
  bool Place(bool atEnd) {
    const std::vector<unsigned char>& start = m_finishing.declarationStart;
    const std::vector<unsigned char>& end = m_finishing.declarationEnd;
    if (m_head.size() < 3 + start.size() && !atEnd)
      return true;
    const size_t mark = MarkLength(m_head.data(), m_head.size());
    size_t at = mark;
    if (m_head.size() >= mark + start.size() &&
        std::equal(start.begin(), start.end(),
                   m_head.begin() + static_cast<std::ptrdiff_t>(mark))) {
      auto found = std::search(m_head.begin(), m_head.end(), end.begin(), end.end());
      if (found == m_head.end() && !atEnd)
        return true;
      at = found == m_head.end() ? m_head.size()
                                 : static_cast<size_t>(found - m_head.begin()) + end.size();
    }
    m_placed = true;
    const std::vector<unsigned char>& ownMark = m_finishing.mark;
    return (mark > 0 || Pass(ownMark.data(), ownMark.size())) && Pass(m_head.data(), at) &&
           Pass(m_finishing.prologue.data(), m_finishing.prologue.size()) &&
           Pass(m_head.data() + at, m_head.size() - at);
  }

  TEVLightXmlOutputStream& m_sink;
  Finishing m_finishing;
  bool m_placed;
  std::vector<unsigned char> m_head;  // the writer's first bytes, held back
  std::vector<unsigned char> m_tail;  // the last bytes passed, as many as a line feed has
};

// The XML reader, full shape: text runs, comments, processing instructions and the prolog
// stay in the tree, so nothing is lost.
int ReadXml(const InputBytes& bytes, const std::string& name, Document& document,
            ReadFailure& failure) {
  TEVLightXmlReader reader;
  TEVLightXmlReadOptions options;
  options.shape = TEVLightXmlShape::kFull;
  options.positions = false;
  TEVLightXmlReadResult result = reader.Read(bytes.Data(), bytes.Size(), document.root, options);
  switch (result.status) {
    case TEVLightXmlReadStatus::kOk:
      break;
    case TEVLightXmlReadStatus::kNotWellFormed:
      failure.line = static_cast<long long>(result.errorPosition.line);
      failure.column = static_cast<long long>(result.errorPosition.column);
      failure.message = TEVLightXmlShowText(result.message);
      if (failure.line == 0)
        failure.message = name + ": " + failure.message;
      return kExitFailed;
    default:
      failure.message = "cannot read " + name + ": " + TEVLightXmlShowText(result.message);
      return kExitUnreadable;
  }
  document.info = std::move(result.info);
  for (const TEVLightXmlLoss& loss : result.losses) {
    document.losses.push_back({static_cast<long long>(loss.position.line),
                               static_cast<long long>(loss.position.column), false,
                               "not kept: " + TEVLightXmlShowText(loss.excerpt)});
  }
  document.omittedLosses = result.lossesPastCap;
  return kExitOk;
}

// Writes the tree as XML: 1 written, 0 the sink failed, -1 the tree cannot be written as XML,
// -2 the encoding cannot be written.
int WriteXml(const Document& document, const WriteSettings& settings, TEVLightXmlOutputStream& sink,
             Unwritable& unwritable) {
  TEVLightXmlWriteOptions options;
  if (!settings.compact) {
    options.indent = settings.indent < 0 ? 1 : settings.indent;
    options.indentWithTab = settings.indent < 0;
  }
  options.encoding = settings.encoding;
  Finishing finishing;
  if (!Encode(settings.prologue, settings.encoding, finishing.prologue)) {
    unwritable.message = "the prologue holds a character that " + settings.encoding + " cannot";
    return -1;
  }
  // The writer knows no byte-order mark; a file rewritten in its own encoding keeps its mark.
  if (document.info.byteOrderMark && settings.encoding == document.info.encoding)
    Encode("\xEF\xBB\xBF", settings.encoding, finishing.mark);
  Encode("<?xml", settings.encoding, finishing.declarationStart);
  Encode("?>", settings.encoding, finishing.declarationEnd);
  Encode("\n", settings.encoding, finishing.lineFeed);
  FinishingOutput output(sink, std::move(finishing));
  const TEVLightXmlWriteResult result =
      TEVLightXmlWriteXml(document.root, document.info, output, options);
  switch (result.status) {
    case TEVLightXmlWriteStatus::kOk:
      return output.Finish() ? 1 : 0;
    case TEVLightXmlWriteStatus::kStreamFailed:
      return 0;
    case TEVLightXmlWriteStatus::kUnknownEncoding:
      unwritable.message = TEVLightXmlShowText(result.message);
      return -2;
    default:
      unwritable.message = TEVLightXmlShowText(result.message);
      return -1;
  }
}

// ---------------------------------------------------------------------------------------------

bool IsXmlSpaceOnly(const TEVUnicodeString& text) {
  const UCChar* units = text.ConvertToUCChar();
  for (int i = 0; i < text.GetLengthInChar(); ++i) {
    if (units[i] != 0x20 && units[i] != 0x09 && units[i] != 0x0A && units[i] != 0x0D)
      return false;
  }
  return true;
}

// The full shape's #text, #comment, ... ('#' cannot start an XML name).
bool IsReservedName(const TEVUnicodeString& name) {
  return name.GetLengthInChar() > 0 && name.ConvertToUCChar()[0] == '#';
}

bool IsNamed(const TEVLightXmlElementItf& element, const char* name) {
  return element.GetName() == TEVUnicodeString::FromUtf8(name, strlen(name));
}

// Element content: an element whose text, in all its runs, is white space only, next to
// children that are not text. Its text is the indentation between them, and goes, so that
// formatting indented input does not indent twice. Mixed content keeps every run, and so does
// everything inside xml:space="preserve".
void DropIndentation(const TEVLightXmlElementItf& root) {
  static const TEVUnicodeString space = TEVUnicodeString::FromUtf8("xml:space", 9);
  static const TEVUnicodeString preserve = TEVUnicodeString::FromUtf8("preserve", 8);
  static const TEVUnicodeString byDefault = TEVUnicodeString::FromUtf8("default", 7);
  std::vector<bool> preserving;  // by depth
  TEVLightXmlForEachElement(root, [&](const TEVLightXmlElementItf& element, size_t depth) {
    preserving.resize(depth + 1);
    const TEVUnicodeString& mode = element.GetAttributeValue(space);
    preserving[depth] =
        mode == preserve || (!(mode == byDefault) && depth > 0 && preserving[depth - 1]);
    if (preserving[depth] || element.GetChildren() == nullptr || IsReservedName(element.GetName()))
      return;
    if (!IsXmlSpaceOnly(element.GetValue()))
      return;
    size_t runs = 0;
    size_t others = 0;
    for (void* pos = element.GetChildren(); pos != nullptr;) {
      const TEVLightXmlElementItf& child = element.GetChild(pos);
      if (IsNamed(child, kTEVLightXmlTextName)) {
        if (!IsXmlSpaceOnly(child.GetValue()))
          return;
        ++runs;
      } else {
        ++others;
      }
    }
    if (others == 0)
      return;  // only text: the element's content, not indentation
    TEVLightXmlElementItf& target = const_cast<TEVLightXmlElementItf&>(element);
    if (element.GetValue().GetLengthInChar() > 0)
      target.SetValue(EmptyString);
    if (runs == 0)
      return;
    // Rebuilt, not removed one by one: each removal searches the list from its start.
    std::vector<TEVLightXmlElement> kept;
    std::vector<TEVLightXmlElement> all;
    for (void* pos = element.GetChildren(); pos != nullptr;) {
      const auto* child = dynamic_cast<const TEVLightXmlElement*>(&element.GetChild(pos));
      if (child == nullptr)
        return;
      all.push_back(*child);
    }
    for (const TEVLightXmlElement& child : all) {
      target.RemoveChild(child);
      if (!IsNamed(child, kTEVLightXmlTextName))
        kept.push_back(child);
    }
    for (const TEVLightXmlElement& child : kept) target.AddChild(child);
  });
}

bool HasElement(const TEVLightXmlElementItf& root) {
  return root.GetName().GetLengthInChar() != 0 || root.GetChildren() != nullptr;
}

// Quotes a value for the outline, shown as check shows text.
std::string Quote(const TEVUnicodeString& text) {
  return "\"" + TEVLightXmlShowText(text.ToUtf8(), true) + "\"";
}

bool WriteText(TEVLightXmlOutputStream& sink, const std::string& text) {
  const int length = static_cast<int>(text.size());
  return length == 0 || sink.Write(reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                                   length) == length;
}

bool PrintNode(const TEVLightXmlElementItf& e, size_t depth, TEVLightXmlOutputStream& sink) {
  const std::string indent(depth * 2, ' ');
  std::string lines = indent + e.GetName().ToUtf8() + "\n";
  for (void* pos = e.GetAttributes(); pos != nullptr;) {
    const TEVUnicodeString& name = e.GetAttributeName(pos);
    lines += indent + "  @" + name.ToUtf8() + " = " + Quote(e.GetAttributeValue(name)) + "\n";
  }
  if (e.GetValue().GetLengthInChar() > 0)
    lines += indent + "  " + Quote(e.GetValue()) + "\n";
  return WriteText(sink, lines);
}

bool PrintTree(const Document& document, TEVLightXmlOutputStream& sink) {
  bool ok = true;
  for (const TEVLightXmlElement& node : document.info.prolog) ok = ok && PrintNode(node, 0, sink);
  TEVLightXmlForEachElement(document.root, [&](const TEVLightXmlElementItf& e, size_t depth) {
    ok = ok && PrintNode(e, depth, sink);
  });
  for (const TEVLightXmlElement& node : document.info.epilog) ok = ok && PrintNode(node, 0, sink);
  return ok;
}

void PrintFindings(const Options& options, const std::string& input,
                   const TEVLightXmlCheckReport& report) {
  const std::string name = ShownName(input);
  for (const TEVLightXmlCheckFinding& f : report.findings) {
    const bool error = f.severity == kTEVLightXmlCheckError || options.strict;
    if (options.json) {
      printf(
          "{%s,\"line\":%lld,\"column\":%lld,\"byte\":%lld,\"severity\":\"%s\","
          "\"kind\":\"%s\",\"message\":%s}\n",
          JsonFile(&input).c_str(), f.line, f.column, f.byteOffset, error ? "error" : "warning",
          TEVLightXmlCheckKindName(f.kind), JsonString(f.message).c_str());
    } else {
      printf("%s:%lld:%lld: %s: %s\n", name.c_str(), f.line, f.column, error ? "error" : "warning",
             f.message.c_str());
    }
  }
}

void PrintSummary(const Options& options, const std::string& input,
                  const TEVLightXmlCheckReport& report, double ms, bool failed) {
  const long long errors = report.errors + (options.strict ? report.warnings : 0);
  const long long warnings = options.strict ? 0 : report.warnings;
  if (options.json) {
    printf(
        "{%s,\"summary\":{\"bytes\":%lld,\"elements\":%lld,\"depth\":%lld,"
        "\"ms\":%.3f,\"errors\":%lld,\"warnings\":%lld,\"omitted\":%lld,"
        "\"well_formed\":%s,\"parse\":%d}}\n",
        JsonFile(&input).c_str(), report.bytes, report.elements, report.depth, ms, errors, warnings,
        report.omitted, report.wellFormed ? "true" : "false", report.parseResult);
    return;
  }
  std::string more;
  if (report.omitted > 0)
    more = " (" + std::to_string(report.omitted) + " not shown)";
  printf(
      "%s: %s: %lld bytes, %lld element%s, depth %lld, checked in %.1f ms; %lld error%s, "
      "%lld warning%s%s\n",
      ShownName(input).c_str(), failed ? "failed" : "ok", report.bytes, report.elements,
      report.elements == 1 ? "" : "s", report.depth, ms, errors, errors == 1 ? "" : "s", warnings,
      warnings == 1 ? "" : "s", more.c_str());
}

// Checks one file and prints its findings and summary. The exit code of this file.
int CheckFile(const Options& options, const std::string& input) {
  InputBytes bytes;
  std::string why;
  const int read = bytes.Load(input, why);
  if (read != kExitOk) {
    if (!options.quiet)
      FailAbout(read, &input, why);
    return read;
  }
  const auto start = std::chrono::steady_clock::now();
  TEVLightXmlCheckReport report;
  try {
    CheckBytes(bytes, report);
  } catch (const std::bad_alloc&) {
    // This file's outcome; the others are still checked.
    if (!options.quiet)
      FailAbout(kExitUnreadable, &input, "out of memory");
    return kExitUnreadable;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const bool failed = report.errors > 0 || (options.strict && report.warnings > 0);
  if (options.quiet)
    return failed ? kExitFailed : kExitOk;
  PrintFindings(options, input, report);
  PrintSummary(options, input, report, ms, failed);
  return failed ? kExitFailed : kExitOk;
}

int RunCheck(const Options& options) {
  int code = kExitOk;
  for (const std::string& input : options.inputs) code = std::max(code, CheckFile(options, input));
  if (fflush(stdout) != 0 || ferror(stdout)) {
    // No record can tell it: the records are what could not be written.
    if (!options.quiet)
      fprintf(stderr, "tevlightxml: cannot write standard output: %s\n", strerror(errno));
    return kExitWrite;
  }
  return code;
}

std::string Where(const std::string& name, long long line, long long column) {
  if (line <= 0)
    return name + ": ";
  return name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

void PrintLosses(const std::string& name, const Document& document) {
  for (const Loss& loss : document.losses) {
    fprintf(stderr, "%s%s: %s\n", Where(name, loss.line, loss.column).c_str(),
            loss.error ? "error" : "warning", loss.message.c_str());
  }
  if (document.omittedLosses > 0)
    fprintf(stderr, "%s: and %lld more\n", name.c_str(), document.omittedLosses);
}

std::string LossCount(const Document& document) {
  const long long count = static_cast<long long>(document.losses.size()) + document.omittedLosses;
  return std::to_string(count) + (count == 1 ? " thing" : " things");
}

// The most that format and tree write without --force: far beyond what any reasonable document
// gives, far below what deep nesting can (a 70 KB file 10,000 deep outlines to 100 MB).
// The companion's bound of indented output, over the input's size: one rule for every writer.
unsigned long long OutputBound(size_t inputSize) { return TEVLightXmlSaveIndentedLimit(inputSize); }

std::string TooLarge(const std::string& what, unsigned long long bound) {
  return what + " would be larger than " + std::to_string(bound >> 20) +
         " MB (deep nesting); nothing written (--force writes it)";
}

// A regular file that the output would replace; a device or FIFO takes the output as standard
// output does.
bool Exists(const std::string& path) {
  TEVLightXmlTool::PathInfo info;
  return TEVLightXmlTool::StatPath(path, &info) == 0 && info.regular;
}

// Why the output cannot be written as it is, with the option that writes it all the same.
std::string Refusal(const TEVLightXmlReplaceResult& replaced) {
  switch (replaced.refused) {
    case TEVLightXmlReplaceRefusal::kHardLinks:
    case TEVLightXmlReplaceRefusal::kOwner:
    case TEVLightXmlReplaceRefusal::kFolder:
      return replaced.Reason() + "; --write-through writes over it in place";
    case TEVLightXmlReplaceRefusal::kReadOnly:
      return replaced.Reason() + "; --write-read-only writes it all the same";
    default:
      return replaced.Reason();
  }
}

// What format, compact and tree have read, and how messages name it.
struct DocumentRun {
  InputBytes bytes;
  Document document;
  std::string name;
  std::string where;  // as check names it
};

using Producer = std::function<bool(TEVLightXmlOutputStream& sink)>;

// Reads the input, or says why not. The exit code.
int ReadDocument(const Options& options, DocumentRun& run) {
  const std::string& input = options.inputs[0];
  if (options.inPlace) {
    TEVLightXmlTool::PathInfo info;
    if (TEVLightXmlTool::StatPath(input, &info) == 0 && !info.regular)
      return Fail(kExitWrite,
                  "--in-place rewrites a regular file only; " + ShownName(input) + " is not one");
  }
  std::string why;
  if (int failed = run.bytes.Load(input, why))
    return Fail(failed, why);
  run.name = DisplayName(input);
  run.where = ShownName(input);
  ReadFailure failure;
  const int read = options.forgiving ? ReadForgiving(run.bytes, run.name, run.document, failure)
                                     : ReadXml(run.bytes, run.name, run.document, failure);
  if (read == kExitOk)
    return kExitOk;
  if (failure.line > 0) {
    fprintf(stderr, "%serror: %s\n", Where(run.where, failure.line, failure.column).c_str(),
            failure.message.c_str());
    return read;
  }
  return Fail(read, failure.message);
}

WriteSettings SettingsFor(const Options& options, const Document& document) {
  WriteSettings settings;
  settings.compact = options.command == "compact";
  settings.indent = options.indent;
  settings.prologue = options.prologue;
  settings.encoding = options.encoding.empty() ? document.info.encoding : options.encoding;
  return settings;
}

// A trial run, counted and thrown away, so that nothing is written when the tree cannot be
// written as XML or the output would pass bound. The exit code.
int TryWriting(const DocumentRun& run, const WriteSettings& settings, bool tree,
               unsigned long long bound) {
  Unwritable unwritable;
  int tried = 1;
  const TEVLightXmlSaveMeasure trial = TEVLightXmlSaveMeasureOutput(
      [&](TEVLightXmlOutputStream& out) {
        if (tree)
          return PrintTree(run.document, out);
        tried = WriteXml(run.document, settings, out, unwritable);
        return tried > 0;
      },
      bound);
  if (tried == -2)
    return Fail(kExitWrite, "cannot write " + run.name + " in its encoding: " + unwritable.message +
                                "; nothing written (--encoding chooses another)");
  if (tried < 0)
    return Fail(kExitNotWritable, run.name + " cannot be written as XML: " + unwritable.message +
                                      "; nothing written");
  if (!trial.written && trial.exceeded)
    return Fail(kExitWrite, TooLarge(tree ? "the outline" : "the indented document", bound));
  return kExitOk;
}

std::string ReplaceFailure(const std::string& outName, const TEVLightXmlReplaceResult& replaced) {
  return "cannot write " + outName + ": " + Refusal(replaced) + "; " + outName +
         (replaced.inPlace ? " may be partly written" : " is unchanged");
}

// The output is made in memory first and replaces the input only when it differs (unchanged
// says that it did not). The exit code.
int RewriteInput(const Options& options, const DocumentRun& run, const Producer& produce,
                 bool& unchanged) {
  std::string made;
  TEVLightXmlStringOutput memory(made);
  if (!produce(memory))
    return Fail(kExitWrite, "cannot format " + run.name);
  unchanged = run.bytes.Equals(made);
  if (unchanged)
    return kExitOk;
  TEVLightXmlReplaceOptions replace;
  replace.writeThrough = options.writeThrough;
  replace.writeReadOnly = options.writeReadOnly;
  const TEVLightXmlReplaceResult replaced = TEVLightXmlReplaceFile(
      options.inputs[0],
      [&](TEVLightXmlOutputStream& sink) {
        for (size_t at = 0; at < made.size();) {
          const int piece = static_cast<int>(std::min<size_t>(made.size() - at, 1 << 20));
          unsigned char* bytesAt = reinterpret_cast<unsigned char*>(&made[at]);
          if (sink.Write(bytesAt, piece) != piece)
            return false;
          at += static_cast<size_t>(piece);
        }
        return true;
      },
      replace);
  return replaced ? kExitOk : Fail(kExitWrite, ReplaceFailure(run.where, replaced));
}

// Writes to standard output, to -o's file or over the input. The exit code.
int Deliver(const Options& options, const DocumentRun& run, const Producer& produce,
            const std::string& outName, bool& unchanged) {
  if (options.inPlace)
    return RewriteInput(options, run, produce, unchanged);
  if (options.output.empty() || options.output == "-") {
    DescriptorOutput sink(STDOUT_FILENO);
    if (!produce(sink))
      return Fail(kExitWrite, std::string("cannot write standard output: ") + strerror(errno));
    return kExitOk;
  }
  TEVLightXmlReplaceOptions replace;
  replace.writeThrough = options.writeThrough;
  replace.writeReadOnly = options.writeReadOnly;
  const TEVLightXmlReplaceResult replaced =
      TEVLightXmlReplaceFile(options.output, produce, replace);
  return replaced ? kExitOk : Fail(kExitWrite, ReplaceFailure(outName, replaced));
}

// Writes what was read, after the losses it would carry are told (and, unless allowed, refused
// where a file would be replaced). The exit code.
int WriteDocument(const Options& options, const DocumentRun& run, const WriteSettings& settings) {
  const bool tree = options.command == "tree";
  const Producer produce = [&](TEVLightXmlOutputStream& sink) {
    Unwritable unwritable;
    return tree ? PrintTree(run.document, sink)
                : WriteXml(run.document, settings, sink, unwritable) > 0;
  };
  const bool toStdout = !options.inPlace && (options.output.empty() || options.output == "-");
  const std::string outName = options.inPlace ? run.where
                              : toStdout      ? "standard output"
                                              : ShownName(options.output);
  const Document& document = run.document;
  const bool lossy = !document.losses.empty() || document.omittedLosses > 0;
  PrintLosses(run.where, document);
  if (lossy && !options.allowLoss && (options.inPlace || (!toStdout && Exists(options.output)))) {
    return Fail(kExitLoss, outName + " left as it was: " + LossCount(document) + " of " + run.name +
                               " cannot be kept (listed above); --allow-loss replaces it anyway");
  }
  bool unchanged = false;
  if (int failed = Deliver(options, run, produce, outName, unchanged))
    return failed;
  if (!lossy)
    return kExitOk;
  if (unchanged)
    return kExitLoss;
  return Fail(kExitLoss, outName + " written without " + LossCount(document) + " of " + run.name +
                             " (listed above)");
}

int RunDocument(const Options& options) {
  DocumentRun run;
  if (int failed = ReadDocument(options, run))
    return failed;
  const bool tree = options.command == "tree";
  const WriteSettings settings = SettingsFor(options, run.document);
  // Indentation grows with the square of the depth: format and tree are held to a bound.
  const bool guarded = (tree || options.command == "format") && !options.force;
  const unsigned long long bound = guarded ? OutputBound(run.bytes.Size()) : ~0ULL;
  // The same finding, the same exit, whichever command: an outline of nothing is no outline.
  if (!HasElement(run.document.root))
    return Fail(kExitFailed, run.name + " holds no element; nothing to write");
  if (!tree && !options.keepSpace)
    DropIndentation(run.document.root);
  if (!tree || guarded) {
    if (int refused = TryWriting(run, settings, tree, bound))
      return refused;
  }
  return WriteDocument(options, run, settings);
}

// Whether the system converts from UTF-8 to the encoding so named.
bool IsKnownEncoding(const std::string& encoding) {
  TEVLightXmlConverter converter;
  return converter.Open(encoding, "UTF-8");
}

// A whole number from 0 to 16, or -1.
int ParseIndent(const std::string& text) {
  if (text.empty() || text.size() > 2 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  const int n = std::stoi(text);
  return n <= 16 ? n : -1;
}

// The options that take no value, and what each sets.
struct Flag {
  const char* name;
  bool Options::*member;
};
const Flag kFlags[] = {
    {"--in-place", &Options::inPlace},
    {"--forgiving", &Options::forgiving},
    {"--allow-loss", &Options::allowLoss},
    {"--keep-space", &Options::keepSpace},
    {"--force", &Options::force},
    {"--write-through", &Options::writeThrough},
    {"--write-read-only", &Options::writeReadOnly},
    {"--strict", &Options::strict},
    {"--quiet", &Options::quiet},
    {"--json", &Options::json},
};

bool TakesValue(const std::string& arg) {
  return arg == "-o" || arg == "--output" || arg == "--prologue" || arg == "--indent" ||
         arg == "--encoding";
}

// One option that takes a value. 0, or an exit code.
int SetValue(const std::string& arg, const std::string& value, Options& options) {
  if (arg == "--prologue") {
    options.prologue = value;
  } else if (arg == "--encoding") {
    if (!IsKnownEncoding(value))
      return Fail(kExitUsage, "unknown encoding " + ShownName(value) + " (" +
                                  TEVLightXmlTool::EncodingsHint() + ")");
    options.encoding = value;
  } else if (arg == "--indent") {
    options.indent = ParseIndent(value);
    if (options.indent < 0)
      return Fail(kExitUsage, "--indent takes a number of spaces from 0 to 16");
  } else {
    if (value.empty())
      return Fail(kExitUsage, "option " + arg + " needs a file name");
    options.output = value;
  }
  return 0;
}

// argv[i], an option, and the value it takes from "=value" or from argv[i + 1] (then i moves
// past it). 0 to go on, -1 when done (help, version), or an exit code.
int TakeOption(int argc, char** argv, int& i, Options& options) {
  std::string arg = argv[i];
  std::string value;
  bool hasValue = false;
  const size_t equals = arg.find('=');
  if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
    value = arg.substr(equals + 1);
    arg = arg.substr(0, equals);
    hasValue = true;
  }
  if (arg == "--help" || arg == "-h") {
    fputs(kUsage, stdout);
    return fflush(stdout) == 0 ? -1 : kExitWrite;
  }
  if (arg == "--version") {
    printf("tevlightxml %s\n", kVersion);
    return fflush(stdout) == 0 ? -1 : kExitWrite;
  }
  if (TakesValue(arg)) {
    if (!hasValue && i + 1 >= argc)
      return Fail(kExitUsage, "option " + arg + " needs a value");
    return SetValue(arg, hasValue ? value : std::string(argv[++i]), options);
  }
  for (const Flag& flag : kFlags) {
    if (arg == flag.name && !hasValue) {
      options.*flag.member = true;
      return 0;
    }
  }
  if (arg == "--tabs" && !hasValue) {
    options.indent = -1;
    return 0;
  }
  return Fail(kExitUsage, "unknown option " + ShownName(argv[i]) + " (try --help)");
}

// What the command and its inputs allow. 0, or an exit code.
int CheckCombination(const Options& options) {
  const bool check = options.command == "check";
  if (!check && options.command != "format" && options.command != "compact" &&
      options.command != "tree") {
    return Fail(kExitUsage, "unknown command " + ShownName(options.command) + " (try --help)");
  }
  if (options.inputs.empty())
    return Fail(kExitUsage,
                check ? "give at least one FILE (or -)" : "give an INPUT (a file or -)");
  if (!check && options.inputs.size() != 1)
    return Fail(kExitUsage, "give exactly one INPUT (a file or -)");
  if (check && (!options.output.empty() || options.inPlace || !options.prologue.empty() ||
                !options.encoding.empty() || options.allowLoss || options.writeThrough ||
                options.writeReadOnly)) {
    return Fail(kExitUsage,
                "check writes no document; -o, --in-place, --prologue, --encoding, "
                "--allow-loss, --write-through and --write-read-only do not apply");
  }
  if (check && options.forgiving)
    return Fail(kExitUsage, "check reads both ways already; --forgiving does not apply");
  if (!check && (options.strict || options.quiet || options.json))
    return Fail(kExitUsage, "--strict, --quiet and --json apply to check only");
  if (options.inPlace && !options.output.empty())
    return Fail(kExitUsage, "--in-place and -o do not go together");
  if (options.inPlace && (options.inputs[0] == "-" || options.command == "tree"))
    return Fail(kExitUsage, "--in-place rewrites an input file with format or compact");
  return 0;
}

// 0 to go on, -1 when done (help, version), or an exit code.
int ParseArguments(int argc, char** argv, Options& options) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (int stop = TakeOption(argc, argv, i, options)) {
      return stop;
    }
  }
  if (positional.empty())
    return Fail(kExitUsage, "no command given (try --help)");
  options.command = positional[0];
  options.inputs.assign(positional.begin() + 1, positional.end());
  return CheckCombination(options);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::vector<std::string> arguments = TEVLightXmlTool::StartProgram(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(&argument[0]);
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i)
      g_json = g_json || strcmp(argv[i], "--json") == 0;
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
