#include "xml/TEVLightXmlTranscode.h"

#include <errno.h>
#include <string.h>

#include <unordered_map>
#include <vector>

#include "platform/TEVLightXmlLineCursor.h"
#include "platform/TEVLightXmlSimd.h"
#include "platform/TEVLightXmlUtf8Strict.h"
#include "xml/TEVLightXmlConverter.h"

using namespace TEVLightXmlInternal;

namespace {

using Status = TEVLightXmlTranscodeStatus;

// Declarations longer than this are not real ones; detection stops waiting for their end.
constexpr size_t kDeclarationLimit = 1024;

// ---------------------------------------------------------------------------------------------
// Names

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Upper case without the punctuation that aliases vary in: "iso_8859-1", "ISO8859-1" and
// "iso-8859-1" all give "ISO88591".
std::string Normalized(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '-' && c != '_' && c != '.' && c != ':' && c != ' ')
      out.push_back(Upper(c));
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

struct Alias {
  const char* normalized;
  const char* canonical;
};

const Alias kAliases[] = {
    {"UTF8", "UTF-8"},
    {"USASCII", "US-ASCII"},
    {"ASCII", "US-ASCII"},
    {"ANSIX341968", "US-ASCII"},
    {"ISO646US", "US-ASCII"},
    {"US", "US-ASCII"},
    {"UTF16", "UTF-16"},
    {"UTF16LE", "UTF-16LE"},
    {"UTF16BE", "UTF-16BE"},
    {"UTF32", "UTF-32"},
    {"UTF32LE", "UTF-32LE"},
    {"UTF32BE", "UTF-32BE"},
    {"LATIN1", "ISO-8859-1"},
    {"L1", "ISO-8859-1"},
    {"CP819", "ISO-8859-1"},
    {"LATIN2", "ISO-8859-2"},
    {"LATIN3", "ISO-8859-3"},
    {"LATIN4", "ISO-8859-4"},
    {"CYRILLIC", "ISO-8859-5"},
    {"ARABIC", "ISO-8859-6"},
    {"GREEK", "ISO-8859-7"},
    {"HEBREW", "ISO-8859-8"},
    {"LATIN5", "ISO-8859-9"},
    {"LATIN6", "ISO-8859-10"},
    {"LATIN7", "ISO-8859-13"},
    {"LATIN8", "ISO-8859-14"},
    {"LATIN9", "ISO-8859-15"},
    {"LATIN10", "ISO-8859-16"},
    {"KOI8R", "KOI8-R"},
    {"KOI8U", "KOI8-U"},
    {"SHIFTJIS", "Shift_JIS"},
    {"SJIS", "Shift_JIS"},
    {"MSKANJI", "Shift_JIS"},
    {"CSSHIFTJIS", "Shift_JIS"},
    {"WINDOWS31J", "Windows-31J"},
    {"CP932", "Windows-31J"},
    {"MS932", "Windows-31J"},
    {"EUCJP", "EUC-JP"},
    {"EUCKR", "EUC-KR"},
    {"EUCTW", "EUC-TW"},
    {"EUCCN", "GB2312"},
    {"GB2312", "GB2312"},
    {"GBK", "GBK"},
    {"CP936", "GBK"},
    {"GB18030", "GB18030"},
    {"BIG5", "Big5"},
    {"BIG5HKSCS", "Big5-HKSCS"},
    {"TIS620", "TIS-620"},
};

bool IsUtf8Name(std::string_view normalized) { return normalized == "UTF8"; }

bool IsAsciiName(std::string_view normalized) {
  return normalized == "USASCII" || normalized == "ASCII" || normalized == "ANSIX341968" ||
         normalized == "ISO646US" || normalized == "US";
}

// The UTF-16 and UTF-32 families, with the unit width their names give.
int WideWidth(std::string_view normalized) {
  if (StartsWith(normalized, "UTF16") || StartsWith(normalized, "UCS2") ||
      StartsWith(normalized, "ISO10646UCS2"))
    return 2;
  if (StartsWith(normalized, "UTF32") || StartsWith(normalized, "UCS4") ||
      StartsWith(normalized, "ISO10646UCS4"))
    return 4;
  return 0;
}

// Encodings with shift states: a byte sequence's meaning depends on what came before, so '<'
// can be spelt in other bytes ("+ADw-" in UTF-7) and no byte-level look at markup is safe.
bool IsStateful(std::string_view normalized) {
  return StartsWith(normalized, "UTF7") || StartsWith(normalized, "UNICODE11UTF7") ||
         StartsWith(normalized, "CSUNICODE11UTF7") || StartsWith(normalized, "ISO2022") ||
         StartsWith(normalized, "CSISO2022") || StartsWith(normalized, "HZ") ||
         normalized == "CSHZGB2312" || normalized == "SCSU" || normalized == "BOCU1" ||
         normalized == "CP50220" || normalized == "CP50221" || normalized == "CP50222";
}

// XML's EncName, with ':' too, which iconv's aliases use ("ISO_8859-1:1987").
bool IsEncodingName(std::string_view name) noexcept {
  if (name.empty() || name.size() > 64)
    return false;
  if (!((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok)
      return false;
  }
  return true;
}

std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    out[static_cast<size_t>(i)] = kDigits[value & 15];
  return out;
}

std::string ByteList(const unsigned char* bytes, size_t count) {
  std::string out = count == 1 ? "byte" : "bytes";
  for (size_t i = 0; i < count; ++i) out += " 0x" + Hex(bytes[i], 2);
  return out;
}

TEVLightXmlTranscodeResult Failure(Status status, std::string message) {
  TEVLightXmlTranscodeResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

// A single-byte encoding as a table of each byte's UTF-8, asked of the converter byte by byte:
// the same conversion without a call into the system per character.
struct ByteTable {
  unsigned char length[256];  // 0: the byte is no character of the encoding
  char utf8[256][4];
  size_t longest;
};

// Fills table when every byte converts on its own and ASCII stays itself; false for the
// encodings of several bytes a character, which stay with iconv.
bool BuildByteTable(TEVLightXmlConverter& cd, ByteTable* table) {
  table->longest = 1;
  for (int byte = 0; byte < 256; ++byte) {
    cd.Reset();
    const char in[1] = {static_cast<char>(byte)};
    const char* from = in;
    size_t inLeft = 1;
    std::string utf8;
    const int error = cd.Convert(&from, &inLeft, &utf8);
    if (error == EILSEQ && byte >= 0x80) {
      table->length[byte] = 0;
      continue;
    }
    if (error != 0 || utf8.empty() || utf8.size() > 4 ||
        (byte < 0x80 && utf8 != std::string_view(in, 1)))
      return false;
    table->length[byte] = static_cast<unsigned char>(utf8.size());
    memcpy(table->utf8[byte], utf8.data(), utf8.size());
    if (utf8.size() > table->longest)
      table->longest = utf8.size();
  }
  cd.Reset();
  return true;
}

// The characters of markup, which an encoding must keep as their ASCII bytes for its documents
// to be read as XML (backslash and tilde are left out: Shift_JIS may give them other meanings).
constexpr char kMarkupProbe[] =
    "<>&\"'=?/!#[]%;:.,-_ "
    "()*+|\t\n\rabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool ConvertsExactly(const std::string& to, const std::string& from, std::string_view text,
                     std::string_view expected) {
  TEVLightXmlConverter cd;
  if (!cd.Open(to, from))
    return false;
  const char* in = text.data();
  size_t inLeft = text.size();
  std::string out;
  return cd.Convert(&in, &inLeft, &out) == 0 && out == expected;
}

// Whether a name that is neither UTF-8, US-ASCII nor of the wide families can be read (and
// written): iconv knows it, and markup characters are themselves in it. The name opened is put
// in *iconvName. Messages are subject (which names the encoding), why, then remedy.
TEVLightXmlTranscodeResult CheckNarrowEncoding(std::string_view name, const std::string& subject,
                                               const char* remedy, std::string* iconvName) {
  const std::string normalized = Normalized(name);
  if (!IsEncodingName(name))
    return Failure(Status::kBadDeclaration, subject + ", which is not a possible encoding name");
  if (IsStateful(normalized))
    return Failure(Status::kRefusedEncoding,
                   subject + ", a stateful encoding in which markup can hide" + remedy);
  // iconv is asked by the canonical name first: it knows them all, and the document keeps it.
  const std::string candidates[2] = {TEVLightXmlCanonicalEncodingName(name), std::string(name)};
  for (const std::string& candidate : candidates) {
    TEVLightXmlConverter cd;
    if (cd.Open("UTF-8", candidate)) {
      *iconvName = candidate;
      break;
    }
  }
  if (iconvName->empty())
    return Failure(
        Status::kUnknownEncoding,
        subject + ", which " + TEVLightXmlConverter::SystemName() + " does not know" + remedy);
  const std::string_view probe(kMarkupProbe, sizeof kMarkupProbe - 1);
  if (!ConvertsExactly("UTF-8", *iconvName, probe, probe) ||
      !ConvertsExactly(*iconvName, "UTF-8", probe, probe)) {
    const bool ebcdic = ConvertsExactly("UTF-8", *iconvName, "\x4C\x6F", "<?");
    iconvName->clear();
    return Failure(Status::kRefusedEncoding,
                   subject +
                       (ebcdic ? ", an EBCDIC encoding, in which markup characters are not their "
                                 "ASCII bytes"
                               : ", in which markup characters are not their ASCII bytes") +
                       remedy);
  }
  return TEVLightXmlTranscodeResult();
}

// ---------------------------------------------------------------------------------------------
// UTF-8

using Fault = TEVLightXmlUtf8Fault;

// The first byte at or after i that is not ASCII, or size.
size_t SkipAscii(const unsigned char* bytes, size_t i, size_t size) {
  return static_cast<size_t>(TEVLightXmlSkipAscii(bytes + i, bytes + size) - bytes);
}

// ---------------------------------------------------------------------------------------------
// The declaration

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first bytes as ASCII, one byte per unit of width bytes, up to the first unit that is not
// ASCII (or cut by the end).
std::string NarrowHead(const unsigned char* b, size_t n, int width, bool bigEndian) {
  std::string out;
  const size_t w = static_cast<size_t>(width);
  for (size_t i = 0; i + w <= n && out.size() < kDeclarationLimit; i += w) {
    uint32_t unit = 0;
    for (size_t k = 0; k < w; ++k) {
      const size_t at = bigEndian ? i + k : i + w - 1 - k;
      unit = (unit << 8) | b[at];
    }
    if (unit == 0 || unit >= 0x80)
      break;
    out.push_back(static_cast<char>(unit));
  }
  return out;
}

// The pseudo-attributes of the declaration that text begins with, in turn: visit(name, at)
// with at the span of the pseudo-attribute and its value. A malformed one is read as far as it
// goes: the XML parser reports its form.
template <typename Visit>
void ReadPseudoAttributes(std::string_view text, Visit visit) {
  size_t i = 5;
  for (;;) {
    while (i < text.size() && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
    const size_t nameStart = i;
    while (i < text.size() && text[i] >= 'a' && text[i] <= 'z') ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    if (name.empty())
      return;
    while (i < text.size() && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || text[i] != '=')
      return;
    ++i;
    while (i < text.size() && IsSpace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\''))
      return;
    const size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos)
      return;
    TEVLightXmlEncodingSpan at;
    at.name = nameStart;
    at.value = i + 1;
    at.end = close + 1;
    i = close + 1;
    visit(name, at);
  }
}

// Reads the declaration that text begins with (text holds "?>").
void ParseDeclaration(std::string_view text, TEVLightXmlDeclaration* declaration,
                      size_t* encodingAt) {
  declaration->present = true;
  ReadPseudoAttributes(text, [&](std::string_view name, const TEVLightXmlEncodingSpan& at) {
    const std::string value(text.substr(at.value, at.end - 1 - at.value));
    if (name == "version") {
      declaration->version = value;
    } else if (name == "encoding") {
      declaration->encoding = value;
      *encodingAt = at.value;
    } else if (name == "standalone") {
      declaration->standalone = value == "yes" ? 1 : (value == "no" ? 0 : -1);
    }
  });
}

// Whether a declared name agrees with the UTF-16 or UTF-32 that the bytes are in.
bool AgreesWithWide(const std::string& normalized, int width, bool bigEndian) {
  if (WideWidth(normalized) != width)
    return false;
  return !EndsWith(normalized, bigEndian ? "LE" : "BE");
}

bool StartsWithBytes(const unsigned char* b, size_t n, std::string_view bytes) {
  return n >= bytes.size() && memcmp(b, bytes.data(), bytes.size()) == 0;
}

// A refusal of the declaration placed at head[index]: head holds one character per unit of
// width bytes after skip bytes of byte-order mark, which the UTF-8 output leaves out unless
// the document is UTF-8 already.
TEVLightXmlTranscodeResult PlacedAt(TEVLightXmlTranscodeResult result, std::string_view head,
                                    size_t index, size_t skip, int width) {
  result.inputOffset = skip + index * static_cast<size_t>(width);
  result.outputOffset = width == 1 ? skip + index : index;
  result.line = 1;
  result.column = 1;
  for (size_t i = 0; i < index && i < head.size(); ++i) {
    if (head[i] == '\r' || head[i] == '\n') {
      if (head[i] == '\r' && i + 1 < index && head[i + 1] == '\n')
        ++i;
      ++result.line;
      result.column = 1;
    } else {
      ++result.column;
    }
  }
  return result;
}

// The first character of an encoding name that cannot be one; its length when none.
size_t FirstNotOfEncodingName(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter &&
        (i == 0 || !((c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':')))
      return i;
  }
  return name.size();
}

}  // namespace

// -----------------------------------------------------------------------------------------------

bool TEVLightXmlFindDeclaredEncoding(std::string_view text,
                                     TEVLightXmlEncodingSpan* span) noexcept {
  if (!StartsWith(text, "<?xml") || text.size() < 6 ||
      !IsSpace(static_cast<unsigned char>(text[5])))
    return false;
  bool found = false;
  ReadPseudoAttributes(text.substr(0, text.find("?>")),
                       [&](std::string_view name, const TEVLightXmlEncodingSpan& at) {
                         if (found || name != "encoding")
                           return;
                         *span = at;
                         found = true;
                       });
  return found;
}

bool TEVLightXmlIsEncodingName(std::string_view name) noexcept { return IsEncodingName(name); }

bool TEVLightXmlIsUtf8CompatibleName(std::string_view name) {
  const std::string normalized = Normalized(name);
  return IsUtf8Name(normalized) || IsAsciiName(normalized);
}

int TEVLightXmlWideEncodingWidth(std::string_view name) { return WideWidth(Normalized(name)); }

std::string TEVLightXmlCanonicalEncodingName(std::string_view name) {
  const std::string normalized = Normalized(name);
  for (const Alias& alias : kAliases) {
    if (normalized == alias.normalized)
      return alias.canonical;
  }
  // ISO-8859-n, with or without the year some aliases carry ("ISO_8859-1:1987"): the part
  // number is read from the name as given, where ':' still parts it from the year.
  std::string upper;
  for (char c : name) upper.push_back(Upper(c));
  std::string_view rest(upper);
  if (StartsWith(rest, "ISO")) {
    rest.remove_prefix(3);
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '_' || rest[0] == ' '))
      rest.remove_prefix(1);
    if (StartsWith(rest, "8859")) {
      rest.remove_prefix(4);
      if (!rest.empty() && (rest[0] == '-' || rest[0] == '_'))
        rest.remove_prefix(1);
      size_t digits = 0;
      while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
      const std::string_view after = rest.substr(digits);
      if (digits > 0 && digits <= 2 && (after.empty() || after[0] == ':')) {
        const int part = std::stoi(std::string(rest.substr(0, digits)));
        if (part >= 1 && part <= 16 && part != 12)
          return "ISO-8859-" + std::to_string(part);
      }
    }
  }
  for (std::string_view prefix : {"WINDOWS", "CP", "MSCP"}) {
    if (StartsWith(normalized, prefix)) {
      std::string_view number = std::string_view(normalized).substr(prefix.size());
      if (number.size() == 4 && StartsWith(number, "125") && number[3] >= '0' && number[3] <= '8')
        return "windows-" + std::string(number);
    }
  }
  return std::string(name);
}

size_t TEVLightXmlValidUtf8Prefix(const unsigned char* bytes, size_t size) noexcept {
  size_t i = 0;
  for (;;) {
    i = SkipAscii(bytes, i, size);
    // Runs of non-ASCII characters one at a time, back to blocks at the next ASCII byte.
    while (i < size && bytes[i] >= 0x80) {
      const TEVLightXmlUtf8Sequence s = TEVLightXmlReadUtf8Strict(bytes + i, size - i);
      if (s.length == 0)
        return i;
      i += s.length;
    }
    if (i >= size)
      return size;
  }
}

namespace {

// What detection learns of a document's first bytes.
struct Detection {
  TEVLightXmlEncodingInfo found;
  int width = 1;
  bool bigEndian = false;
  std::string head;       // the first characters, narrowed to ASCII
  size_t encodingAt = 0;  // where the declared name begins in head
};

TEVLightXmlTranscodeResult NeedMore() {
  TEVLightXmlTranscodeResult needMore;
  needMore.status = Status::kNeedMore;
  return needMore;
}

// Byte-order marks, then the bytes of "<?xm" in the wide encodings; the byte orders and the
// EBCDIC that are refused from these bytes alone.
TEVLightXmlTranscodeResult ReadMarks(const unsigned char* b, size_t n, Detection& d) {
  struct Mark {
    std::string_view bytes;
    const char* encoding;
    int width;
    bool bigEndian;
    bool isMark;
  };
  const Mark kMarks[] = {
      {std::string_view("\xFF\xFE\x00\x00", 4), "UTF-32LE", 4, false, true},
      {std::string_view("\x00\x00\xFE\xFF", 4), "UTF-32BE", 4, true, true},
      {std::string_view("\xEF\xBB\xBF", 3), "UTF-8", 1, false, true},
      {std::string_view("\xFF\xFE", 2), "UTF-16LE", 2, false, true},
      {std::string_view("\xFE\xFF", 2), "UTF-16BE", 2, true, true},
      {std::string_view("\x3C\x00\x00\x00", 4), "UTF-32LE", 4, false, false},
      {std::string_view("\x00\x00\x00\x3C", 4), "UTF-32BE", 4, true, false},
      {std::string_view("\x3C\x00\x3F\x00", 4), "UTF-16LE", 2, false, false},
      {std::string_view("\x00\x3C\x00\x3F", 4), "UTF-16BE", 2, true, false},
  };
  if (StartsWithBytes(b, n, std::string_view("\x00\x00\xFF\xFE", 4)) ||
      StartsWithBytes(b, n, std::string_view("\xFE\xFF\x00\x00", 4)) ||
      StartsWithBytes(b, n, std::string_view("\x00\x00\x3C\x00", 4)) ||
      StartsWithBytes(b, n, std::string_view("\x00\x3C\x00\x00", 4)))
    return Failure(Status::kRefusedEncoding,
                   "the document is in UCS-4 with an unusual byte order (2143 or 3412), which "
                   "is not supported: convert it to UTF-8 first");
  if (StartsWithBytes(b, n, std::string_view("\x4C\x6F\xA7\x94", 4)))
    return Failure(Status::kRefusedEncoding,
                   "the document begins with \"<?xm\" in EBCDIC, in which markup characters are "
                   "not their ASCII bytes: convert it to UTF-8 first");
  for (const Mark& mark : kMarks) {
    if (StartsWithBytes(b, n, mark.bytes)) {
      d.found.encoding = mark.encoding;
      d.width = mark.width;
      d.bigEndian = mark.bigEndian;
      d.found.source = mark.isMark ? TEVLightXmlEncodingSource::kByteOrderMark
                                   : TEVLightXmlEncodingSource::kBytePattern;
      d.found.byteOrderMark = mark.isMark;
      d.found.byteOrderMarkLength = mark.isMark ? mark.bytes.size() : 0;
      break;
    }
  }
  return TEVLightXmlTranscodeResult();
}

// The XML declaration, when the document begins with one. kNeedMore while more bytes could
// still complete it.
TEVLightXmlTranscodeResult ReadDeclarationHead(const unsigned char* b, size_t n, bool atEnd,
                                               Detection& d) {
  const size_t skip = d.found.byteOrderMarkLength;
  d.head = NarrowHead(b + skip, n - skip, d.width, d.bigEndian);
  const std::string& head = d.head;
  const size_t wholeUnits = (n - skip) / static_cast<size_t>(d.width);
  // The narrowed head stops early at a non-ASCII unit; only when it stops at the end of the
  // bytes may more bytes change what it says.
  const bool headAtBytesEnd = head.size() == wholeUnits;
  const std::string_view xmlOpen = "<?xml";
  if (head.size() < 6 && std::string_view(xmlOpen).substr(0, head.size()) == head &&
      headAtBytesEnd && !atEnd)
    return NeedMore();
  if (!StartsWith(head, xmlOpen) || head.size() <= 5 ||
      !IsSpace(static_cast<unsigned char>(head[5])))
    return TEVLightXmlTranscodeResult();
  const size_t close = head.find("?>");
  if (close == std::string::npos) {
    if (headAtBytesEnd && !atEnd && head.size() < kDeclarationLimit)
      return NeedMore();
    return PlacedAt(Failure(Status::kBadDeclaration,
                            "the XML declaration does not end (no \"?>\" within its first " +
                                std::to_string(kDeclarationLimit) + " characters)"),
                    head, 0, skip, d.width);
  }
  ParseDeclaration(std::string_view(head).substr(0, close + 2), &d.found.declaration,
                   &d.encodingAt);
  return TEVLightXmlTranscodeResult();
}

// Where the bytes decided, the declaration may only agree with them.
TEVLightXmlTranscodeResult AgreeWithBytes(const Detection& d) {
  const std::string& declared = d.found.declaration.encoding;
  const std::string normalized = Normalized(declared);
  const bool agrees =
      declared.empty() || (d.width == 1 ? IsUtf8Name(normalized) || IsAsciiName(normalized)
                                        : AgreesWithWide(normalized, d.width, d.bigEndian));
  if (agrees)
    return TEVLightXmlTranscodeResult();
  const std::string what =
      d.found.byteOrderMark ? "the document begins with a " + d.found.encoding + " byte-order mark"
                            : "the document's first bytes are \"<?xml\" in " + d.found.encoding;
  return PlacedAt(
      Failure(Status::kConflict, what + ", but its declaration names encoding " + declared), d.head,
      d.encodingAt, d.found.byteOrderMarkLength, d.width);
}

// Where only the declaration names the encoding: one of single bytes that can be read.
TEVLightXmlTranscodeResult TakeDeclared(Detection& d) {
  const std::string& declared = d.found.declaration.encoding;
  const std::string normalized = Normalized(declared);
  const size_t skip = d.found.byteOrderMarkLength;
  d.found.source = TEVLightXmlEncodingSource::kDeclaration;
  if (WideWidth(normalized) != 0) {
    // UTF-16 and UTF-32 begin with a byte-order mark or "<?xml" in their own units, which
    // were looked for before.
    return PlacedAt(Failure(Status::kConflict,
                            "the document declares encoding " + declared +
                                ", but it begins without a byte-order mark and is written in "
                                "single bytes: declare the encoding it is written in"),
                    d.head, d.encodingAt, skip, d.width);
  }
  if (IsUtf8Name(normalized)) {
    d.found.encoding = "UTF-8";
    return TEVLightXmlTranscodeResult();
  }
  if (IsAsciiName(normalized)) {
    d.found.encoding = "US-ASCII";
    return TEVLightXmlTranscodeResult();
  }
  std::string iconvName;
  TEVLightXmlTranscodeResult checked =
      CheckNarrowEncoding(declared, "the document declares encoding " + declared,
                          ": convert it to UTF-8 first", &iconvName);
  if (!checked.Ok()) {
    // A name that cannot be one, at its first character that cannot be in one.
    size_t bad = 0;
    if (checked.status == Status::kBadDeclaration) {
      bad = FirstNotOfEncodingName(declared);
      if (bad == declared.size() && bad > 0)
        bad = 0;
    }
    return PlacedAt(checked, d.head, d.encodingAt + bad, skip, d.width);
  }
  d.found.encoding = iconvName;
  return TEVLightXmlTranscodeResult();
}

}  // namespace

TEVLightXmlTranscodeResult TEVLightXmlDetectEncoding(const unsigned char* b, size_t n, bool atEnd,
                                                     TEVLightXmlEncodingInfo* info) {
  if (n < 4 && !atEnd)
    return NeedMore();
  Detection d;
  TEVLightXmlTranscodeResult result = ReadMarks(b, n, d);
  if (result.Ok())
    result = ReadDeclarationHead(b, n, atEnd, d);
  if (result.Ok()) {
    if (d.found.source != TEVLightXmlEncodingSource::kDefault)
      result = AgreeWithBytes(d);
    else if (!d.found.declaration.encoding.empty())
      result = TakeDeclared(d);
  }
  if (result.Ok() && info != nullptr)
    *info = std::move(d.found);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Decoder

struct TEVLightXmlDecoder::State {
  enum Mode { kDetecting, kUtf8, kAscii, kIconv };
  Mode mode = kDetecting;
  bool ended = false;
  TEVLightXmlEncodingInfo info;
  TEVLightXmlTranscodeResult result;
  std::string pending;    // bytes held: the first bytes, or a character cut by a piece's end
  std::string work;       // the held bytes and a new piece, joined for iconv
  uint64_t consumed = 0;  // input offset of the first byte not yet converted (pending's)
  uint64_t input = 0;
  uint64_t output = 0;
  // Where the text made so far ends, as the checker counts it.
  TEVLightXmlLineCursor lines;
  TEVLightXmlConverter converter;
  std::unique_ptr<ByteTable> table;  // for single-byte encodings

  void Fail(Status status, std::string message, uint64_t inputOffset) {
    result.status = status;
    result.message = std::move(message);
    result.inputOffset = inputOffset;
    result.outputOffset = output;
    result.line = lines.line;
    result.column = lines.column;
  }

  void Emit(const char* text, size_t n, std::string* out) {
    out->append(text, n);
    Produced(text, n);
  }
  void Produced(const char* text, size_t n) {
    lines.Advance(reinterpret_cast<const unsigned char*>(text), n);
    output += n;
  }

  std::string Where(uint64_t offset) const {
    return "at offset " + std::to_string(offset) + " (line " + std::to_string(lines.line) +
           ", column " + std::to_string(lines.column) + ")";
  }

  // Why the bytes were taken as UTF-8, and what to do when they are not.
  std::string Utf8Context(unsigned char lead) const {
    if (info.byteOrderMark)
      return ", which the document's byte-order mark announces";
    if (info.source == TEVLightXmlEncodingSource::kDeclaration)
      return ", which the document declares";
    const char* guess = lead >= 0x80 && lead < 0xA0 ? "windows-1252" : "ISO-8859-1";
    return std::string(", and the document declares no encoding (add encoding=\"") + guess +
           "\" if that is what it is)";
  }

  // Validates a block of UTF-8 (or US-ASCII) at input offset consumed and passes on what is
  // whole; a character cut at the end is held unless atEnd.
  void Check(const unsigned char* p, size_t n, bool atEnd, std::string* out) {
    size_t valid;
    if (mode == kAscii)
      valid = SkipAscii(p, 0, n);
    else
      valid = TEVLightXmlValidUtf8Prefix(p, n);
    Emit(reinterpret_cast<const char*>(p), valid, out);
    consumed += valid;
    if (valid == n)
      return;
    const unsigned char* at = p + valid;
    if (mode == kAscii) {
      Fail(
          Status::kInvalidUtf8,
          ByteList(at, 1) + " " + Where(consumed) + " is not US-ASCII, which the document declares",
          consumed);
      return;
    }
    const TEVLightXmlUtf8Sequence s = TEVLightXmlReadUtf8Strict(at, n - valid);
    if (s.fault == Fault::kCut && !atEnd) {
      pending.assign(reinterpret_cast<const char*>(at), n - valid);
      return;
    }
    if (s.fault == Fault::kCut) {
      Fail(Status::kTruncated,
           "the input ends inside a character: " + ByteList(at, s.named) + " " + Where(consumed) +
               (s.named == 1 ? " begins" : " begin") + " a UTF-8 sequence that does not finish",
           consumed);
    } else if (s.fault == Fault::kSurrogate) {
      Fail(Status::kThreePlusThree,
           ByteList(at, 3) + " " + Where(consumed) +
               " are half of a character above U+FFFF in the three-plus-three form (each "
               "surrogate as a three-byte sequence), which standard UTF-8 does not allow; the "
               "forgiving reading (--forgiving in the tool) reads it",
           consumed);
    } else {
      Fail(Status::kInvalidUtf8,
           ByteList(at, s.named) + " " + Where(consumed) + (s.named == 1 ? " is" : " are") +
               " not UTF-8" + Utf8Context(at[0]),
           consumed);
    }
  }

  void Utf8Piece(const unsigned char* p, size_t n, bool atEnd, std::string* out) {
    if (!pending.empty()) {
      // The held bytes begin one character; complete it from the new piece.
      unsigned char joined[4];
      size_t held = pending.size();
      memcpy(joined, pending.data(), held);
      const unsigned char lead = joined[0];
      const size_t need = lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4);
      const size_t take = need - held < n ? need - held : n;
      memcpy(joined + held, p, take);
      pending.clear();
      Check(joined, held + take, atEnd && take == n, out);
      p += take;
      n -= take;
      if (!result.Ok() || !pending.empty())
        return;
    }
    Check(p, n, atEnd, out);
  }

  // Why the bytes were read in the encoding they are not valid in.
  std::string ConvertedContext() const {
    if (info.source == TEVLightXmlEncodingSource::kDeclaration)
      return ", which the document declares";
    if (info.byteOrderMark)
      return ", which its byte-order mark announces";
    return ", which its first bytes are in";
  }

  void FailInvalid(const unsigned char* bad, uint64_t at) {
    Fail(Status::kInvalidBytes,
         ByteList(bad, 1) + " " + Where(at) + " is not valid " + info.encoding + ConvertedContext(),
         at);
  }

  void TablePiece(const unsigned char* p, size_t n, std::string* out) {
    const size_t before = out->size();
    out->resize(before + n * table->longest);
    char* const base = &(*out)[0];
    char* to = base + before;
    size_t i = 0;
    bool invalid = false;
    while (i < n && !invalid) {
      const size_t plain = SkipAscii(p, i, n);
      memcpy(to, p + i, plain - i);
      to += plain - i;
      for (i = plain; i < n && p[i] >= 0x80; ++i) {
        const size_t length = table->length[p[i]];
        if (length == 0) {
          invalid = true;
          break;
        }
        memcpy(to, table->utf8[p[i]], length);
        to += length;
      }
    }
    out->resize(static_cast<size_t>(to - base));
    Produced(base + before, out->size() - before);
    consumed += i;
    if (invalid)
      FailInvalid(p + i, consumed);
  }

  void IconvPiece(const unsigned char* p, size_t n, bool atEnd, std::string* out) {
    if (table) {
      TablePiece(p, n, out);
      return;
    }
    const char* in = reinterpret_cast<const char*>(p);
    if (!pending.empty()) {
      work.assign(pending);
      work.append(in, n);
      pending.clear();
      in = work.data();
      n = work.size();
    }
    const char* start = in;
    size_t inLeft = n;
    const size_t before = out->size();
    const int error = converter.Convert(&in, &inLeft, out);
    if (error == 0 && atEnd)
      converter.Flush(out);
    Produced(out->data() + before, out->size() - before);
    const uint64_t at = consumed + static_cast<uint64_t>(in - start);
    consumed = at;
    if (error == EINVAL && !atEnd) {
      pending.assign(in, inLeft);
      return;
    }
    const unsigned char* bad = reinterpret_cast<const unsigned char*>(in);
    if (error == EINVAL) {
      Fail(Status::kTruncated,
           "the input ends inside a character: " + ByteList(bad, inLeft < 4 ? inLeft : 4) + " " +
               Where(at) + (inLeft == 1 ? " begins" : " begin") + " a character of " +
               info.encoding + " that does not finish",
           at);
    } else if (error != 0) {
      FailInvalid(bad, at);
    }
  }

  void Start(bool atEnd, std::string* out) {
    TEVLightXmlTranscodeResult detected = TEVLightXmlDetectEncoding(
        reinterpret_cast<const unsigned char*>(pending.data()), pending.size(), atEnd, &info);
    if (detected.status == Status::kNeedMore)
      return;
    if (!detected.Ok()) {
      result = std::move(detected);
      return;
    }
    if (info.encoding == "UTF-8") {
      mode = kUtf8;
    } else if (info.encoding == "US-ASCII") {
      mode = kAscii;
    } else {
      mode = kIconv;
      if (!converter.Open("UTF-8", info.encoding)) {
        Fail(Status::kUnknownEncoding, "the encoding " + info.encoding + " cannot be converted", 0);
        result.line = 0;
        result.column = 0;
        return;
      }
      // On a descriptor of its own: the trials leave state behind in some encodings.
      TEVLightXmlConverter trial;
      table.reset(new ByteTable);
      if (!trial.Open("UTF-8", info.encoding) || !BuildByteTable(trial, table.get()))
        table.reset();
    }
    std::string head;
    head.swap(pending);
    consumed = info.byteOrderMarkLength;
    Piece(reinterpret_cast<const unsigned char*>(head.data()) + consumed, head.size() - consumed,
          atEnd, out);
  }

  void Piece(const unsigned char* p, size_t n, bool atEnd, std::string* out) {
    if (mode == kIconv)
      IconvPiece(p, n, atEnd, out);
    else
      Utf8Piece(p, n, atEnd, out);
  }
};

TEVLightXmlDecoder::TEVLightXmlDecoder() : m_state(new State) {}
TEVLightXmlDecoder::~TEVLightXmlDecoder() = default;

const TEVLightXmlTranscodeResult& TEVLightXmlDecoder::Feed(const void* bytes, size_t size,
                                                           bool atEnd, std::string* out) {
  State& s = *m_state;
  if (!s.result.Ok() || s.ended)
    return s.result;
  s.input += size;
  s.ended = atEnd;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  if (s.mode == State::kDetecting) {
    if (size > 0)
      s.pending.append(reinterpret_cast<const char*>(p), size);
    s.Start(atEnd, out);
  } else {
    s.Piece(p, size, atEnd, out);
  }
  return s.result;
}

bool TEVLightXmlDecoder::Detected() const noexcept { return m_state->mode != State::kDetecting; }
const TEVLightXmlEncodingInfo& TEVLightXmlDecoder::Info() const noexcept { return m_state->info; }
const TEVLightXmlTranscodeResult& TEVLightXmlDecoder::Result() const noexcept {
  return m_state->result;
}
uint64_t TEVLightXmlDecoder::InputBytes() const noexcept { return m_state->input; }
uint64_t TEVLightXmlDecoder::OutputBytes() const noexcept { return m_state->output; }

TEVLightXmlTranscodeResult TEVLightXmlDecodeAll(std::string_view input, std::string* out,
                                                TEVLightXmlEncodingInfo* info) {
  TEVLightXmlDecoder decoder;
  out->clear();
  TEVLightXmlTranscodeResult result = decoder.Feed(input.data(), input.size(), true, out);
  if (info != nullptr)
    *info = decoder.Info();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Encoder

struct TEVLightXmlEncoder::State {
  enum Mode { kClosed, kUtf8, kAscii, kIconv };
  Mode mode = kClosed;
  bool wide = false;
  std::string name;
  std::string iconvName;
  std::string byteOrderMark;
  bool markWritten = false;
  TEVLightXmlTranscodeResult result;
  TEVLightXmlConverter out;    // UTF-8 to the target, for Encode
  TEVLightXmlConverter trial;  // UTF-8 to the target, one character at a time
  TEVLightXmlConverter back;   // and back
  std::string pending;
  std::string work;
  uint64_t consumed = 0;
  uint64_t produced = 0;
  // Per BMP character: known, and encodable; above it, a map.
  std::vector<uint64_t> known;
  std::vector<uint64_t> encodable;
  std::unordered_map<char32_t, bool> above;

  // What the text is failed at: its consumed-th byte, after the produced bytes.
  void Unencodable(const std::string& what) {
    result = Failure(Status::kUnencodable, what + " at byte " + std::to_string(consumed) +
                                               " of the text cannot be written in " + name);
    result.inputOffset = consumed;
    result.outputOffset = produced;
  }

  // UTF-8 as it stands, or US-ASCII up to its first other byte.
  void CopyPlain(const char* utf8, size_t size, std::string* to) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    const size_t plain = mode == kAscii ? SkipAscii(p, 0, size) : size;
    to->append(utf8, plain);
    produced += plain;
    consumed += plain;
    if (plain < size)
      Unencodable("a character that is not ASCII (" + ByteList(p + plain, 1) + ")");
  }

  // The character iconv stopped at, decoded for the message.
  static std::string Refused(const unsigned char* bad, size_t left) {
    const size_t length = TEVLightXmlValidUtf8Prefix(bad, left < 4 ? left : 4);
    if (length == 0)
      return "text that is not UTF-8 (" + ByteList(bad, 1) + ")";
    const uint32_t c = TEVLightXmlReadUtf8Strict(bad, length).character;
    return "the character U+" + Hex(c, c > 0xFFFFF ? 6 : (c > 0xFFFF ? 5 : 4));
  }

  bool Trial(char32_t c) {
    char utf8[4];
    size_t n;
    if (c < 0x800) {
      utf8[0] = static_cast<char>(0xC0 | (c >> 6));
      utf8[1] = static_cast<char>(0x80 | (c & 0x3F));
      n = 2;
    } else if (c < 0x10000) {
      utf8[0] = static_cast<char>(0xE0 | (c >> 12));
      utf8[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8[2] = static_cast<char>(0x80 | (c & 0x3F));
      n = 3;
    } else {
      utf8[0] = static_cast<char>(0xF0 | (c >> 18));
      utf8[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8[3] = static_cast<char>(0x80 | (c & 0x3F));
      n = 4;
    }
    trial.Reset();
    back.Reset();
    const char* in = utf8;
    size_t inLeft = n;
    std::string encoded;
    if (trial.Convert(&in, &inLeft, &encoded) != 0)
      return false;
    in = encoded.data();
    inLeft = encoded.size();
    std::string decoded;
    return back.Convert(&in, &inLeft, &decoded) == 0 && decoded == std::string_view(utf8, n);
  }
};

TEVLightXmlEncoder::TEVLightXmlEncoder() : m_state(new State) {}
TEVLightXmlEncoder::~TEVLightXmlEncoder() = default;

TEVLightXmlTranscodeResult TEVLightXmlEncoder::Open(std::string_view encoding) {
  m_state.reset(new State);
  State& s = *m_state;
  const std::string normalized = Normalized(encoding);
  std::string canonical = TEVLightXmlCanonicalEncodingName(encoding);
  TEVLightXmlTranscodeResult result;
  if (IsUtf8Name(normalized)) {
    s.mode = State::kUtf8;
  } else if (IsAsciiName(normalized)) {
    s.mode = State::kAscii;
  } else if (const int width = WideWidth(normalized)) {
    // Plain UTF-16 and UTF-32 are written little-endian after their byte-order mark.
    s.wide = true;
    s.mode = State::kIconv;
    if (normalized == "UTF16" || normalized == "UTF32") {
      s.iconvName = width == 2 ? "UTF-16LE" : "UTF-32LE";
      s.byteOrderMark = width == 2 ? std::string("\xFF\xFE", 2) : std::string("\xFF\xFE\0\0", 4);
    } else if (canonical == "UTF-16LE" || canonical == "UTF-16BE" || canonical == "UTF-32LE" ||
               canonical == "UTF-32BE") {
      s.iconvName = canonical;
    } else {
      result = Failure(Status::kRefusedEncoding,
                       "the encoding " + std::string(encoding) +
                           " is not written: choose UTF-16 or UTF-32 (or UTF-8)");
    }
  } else {
    s.mode = State::kIconv;
    result = CheckNarrowEncoding(encoding, "the output encoding " + std::string(encoding),
                                 ": write UTF-8 instead", &s.iconvName);
    if (result.Ok())
      canonical = TEVLightXmlCanonicalEncodingName(s.iconvName);
  }
  if (result.Ok() && s.mode == State::kIconv &&
      (!s.out.Open(s.iconvName, "UTF-8") || !s.trial.Open(s.iconvName, "UTF-8") ||
       !s.back.Open("UTF-8", s.iconvName)))
    result = Failure(Status::kUnknownEncoding,
                     "the encoding " + std::string(encoding) + " cannot be converted");
  if (!result.Ok()) {
    m_state.reset(new State);
    m_state->result = result;
    return result;
  }
  s.name = canonical;
  return result;
}

const std::string& TEVLightXmlEncoder::Name() const noexcept { return m_state->name; }

bool TEVLightXmlEncoder::CanEncode(char32_t c) {
  State& s = *m_state;
  if (s.mode == State::kClosed || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return false;
  if (c < 0x80 || s.mode == State::kUtf8 || s.wide)
    return true;
  if (s.mode == State::kAscii)
    return false;
  if (c >= 0x10000) {
    auto it = s.above.find(c);
    if (it != s.above.end())
      return it->second;
    const bool yes = s.Trial(c);
    s.above.emplace(c, yes);
    return yes;
  }
  if (s.known.empty()) {
    s.known.assign(1024, 0);
    s.encodable.assign(1024, 0);
  }
  const uint64_t bit = uint64_t{1} << (c & 63);
  if ((s.known[c >> 6] & bit) == 0) {
    s.known[c >> 6] |= bit;
    if (s.Trial(c))
      s.encodable[c >> 6] |= bit;
  }
  return (s.encodable[c >> 6] & bit) != 0;
}

const TEVLightXmlTranscodeResult& TEVLightXmlEncoder::Encode(const char* utf8, size_t size,
                                                             bool atEnd, std::string* out) {
  State& s = *m_state;
  if (!s.result.Ok())
    return s.result;
  if (s.mode == State::kClosed) {
    s.result = Failure(Status::kUnknownEncoding, "no encoding was opened for writing");
    return s.result;
  }
  if (!s.markWritten) {
    out->append(s.byteOrderMark);
    s.produced += s.byteOrderMark.size();
    s.markWritten = true;
  }
  if (s.mode == State::kUtf8 || s.mode == State::kAscii) {
    s.CopyPlain(utf8, size, out);
    return s.result;
  }
  const char* in = utf8;
  if (!s.pending.empty()) {
    s.work.assign(s.pending);
    s.work.append(utf8, size);
    s.pending.clear();
    in = s.work.data();
    size = s.work.size();
  }
  const char* start = in;
  size_t inLeft = size;
  const size_t before = out->size();
  const int error = s.out.Convert(&in, &inLeft, out);
  if (error == 0 && atEnd)
    s.out.Flush(out);
  s.produced += out->size() - before;
  s.consumed += static_cast<uint64_t>(in - start);
  if (error == EINVAL && !atEnd) {
    s.pending.assign(in, inLeft);
  } else if (error != 0) {
    s.Unencodable(State::Refused(reinterpret_cast<const unsigned char*>(in), inLeft));
  }
  return s.result;
}

TEVLightXmlTranscodeResult TEVLightXmlEncodeAll(std::string_view utf8, std::string_view encoding,
                                                std::string* out) {
  out->clear();
  TEVLightXmlEncoder encoder;
  TEVLightXmlTranscodeResult result = encoder.Open(encoding);
  if (!result.Ok())
    return result;
  return encoder.Encode(utf8.data(), utf8.size(), true, out);
}
