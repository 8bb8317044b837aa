// Character conversion through the Windows code pages, where there is no iconv. UTF-8, UTF-16
// and UTF-32 are converted by hand; every other encoding must have a code page, and a character
// passes through UTF-16 on its way. The stateful code pages are never opened: the transcoder
// refuses them before it gets here.

#include <errno.h>
#include <windows.h>

#include <string_view>

#include "platform/TEVLightXmlUtf8Strict.h"
#include "xml/TEVLightXmlConverter.h"

namespace {

enum class Form { kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be, kCodePage };

struct Side {
  Form form = Form::kUtf8;
  UINT codePage = 0;
  unsigned maxCharSize = 1;
};

std::string Normalized(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == '.' || c == ':' || c == ' ')
      continue;
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

bool TakePrefix(std::string_view* s, std::string_view prefix) {
  if (s->substr(0, prefix.size()) != prefix)
    return false;
  s->remove_prefix(prefix.size());
  return true;
}

// A number of one to five digits, the whole of s; 0 otherwise.
UINT Number(std::string_view s) {
  if (s.empty() || s.size() > 5)
    return 0;
  UINT n = 0;
  for (char c : s) {
    if (c < '0' || c > '9')
      return 0;
    n = n * 10 + static_cast<UINT>(c - '0');
  }
  return n;
}

struct Named {
  const char* normalized;
  UINT codePage;
};

// iconv's names of the encodings Windows has a code page for. Shift_JIS and GB2312 are read by
// their supersets, the code pages Windows has for them.
const Named kNamed[] = {
    {"USASCII", 20127},   {"ASCII", 20127},   {"KOI8R", 20866},    {"KOI8U", 21866},
    {"SHIFTJIS", 932},    {"SJIS", 932},      {"WINDOWS31J", 932}, {"MSKANJI", 932},
    {"EUCJP", 20932},     {"EUCKR", 51949},   {"GB2312", 936},     {"EUCCN", 936},
    {"GBK", 936},         {"GB18030", 54936}, {"BIG5", 950},       {"TIS620", 874},
    {"MACINTOSH", 10000}, {"MAC", 10000},     {"ASMO708", 708},    {"IBM037", 37},
    {"EBCDICCPUS", 37},   {"LATIN1", 28591},  {"LATIN2", 28592},   {"LATIN3", 28593},
    {"LATIN4", 28594},    {"LATIN5", 28599},  {"LATIN7", 28603},   {"LATIN9", 28605},
    {"CYRILLIC", 28595},  {"ARABIC", 28596},  {"GREEK", 28597},    {"HEBREW", 28598},
};

// 0 for a name without a code page.
UINT CodePageOf(const std::string& normalized) {
  for (const Named& named : kNamed) {
    if (normalized == named.normalized)
      return named.codePage;
  }
  std::string_view rest(normalized);
  if (TakePrefix(&rest, "ISO8859")) {
    const UINT part = Number(rest);
    return part >= 1 && part <= 16 && part != 12 ? 28590 + part : 0;
  }
  if (TakePrefix(&rest, "WINDOWS") || TakePrefix(&rest, "MSCP") || TakePrefix(&rest, "CP") ||
      TakePrefix(&rest, "IBM"))
    return Number(rest);
  return 0;
}

bool Resolve(const std::string& name, Side* side) {
  const std::string n = Normalized(name);
  if (n == "UTF8") {
    side->form = Form::kUtf8;
    return true;
  }
  // Without a byte-order mark, iconv takes plain UTF-16 and UTF-32 as big-endian.
  if (n == "UTF16LE" || n == "UCS2LE") {
    side->form = Form::kUtf16Le;
    return true;
  }
  if (n == "UTF16BE" || n == "UTF16" || n == "UCS2BE" || n == "UCS2") {
    side->form = Form::kUtf16Be;
    return true;
  }
  if (n == "UTF32LE" || n == "UCS4LE") {
    side->form = Form::kUtf32Le;
    return true;
  }
  if (n == "UTF32BE" || n == "UTF32" || n == "UCS4BE" || n == "UCS4") {
    side->form = Form::kUtf32Be;
    return true;
  }
  UINT codePage = CodePageOf(n);
  // EUC-KR's own code page is not on every system; Unified Hangul reads it as a superset.
  if (codePage == 51949 && !IsValidCodePage(codePage))
    codePage = 949;
  CPINFO info;
  // Code pages 50220-50229 and 52936 keep shift states; 65000 and 65001 are UTF-7 and UTF-8.
  if (codePage == 0 || (codePage >= 50220 && codePage <= 50229) || codePage == 52936 ||
      codePage == 65000 || codePage == 65001 || !IsValidCodePage(codePage) ||
      !GetCPInfo(codePage, &info))
    return false;
  side->form = Form::kCodePage;
  side->codePage = codePage;
  side->maxCharSize = info.MaxCharSize > 0 && info.MaxCharSize <= 4 ? info.MaxCharSize : 4;
  return true;
}

// Windows gives the bytes that windows-125x and windows-874 leave undefined (0x81 in
// windows-1252) as the C1 control of the same number; iconv, and the encodings' own tables,
// have no character there.
bool ControlForUndefined(const Side& side, unsigned char byte, char32_t c) {
  const bool windows = side.codePage == 874 || (side.codePage >= 1250 && side.codePage <= 1258);
  return windows && byte >= 0x80 && byte <= 0x9F && c == byte;
}

constexpr char32_t kCut = 0xFFFFFFFEu;      // the input ends inside a character
constexpr char32_t kInvalid = 0xFFFFFFFFu;  // bytes that are no character

unsigned Unit16(const unsigned char* p, bool big) {
  return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
}

// The next character of [p, p + n) and its length in bytes.
char32_t Decode(const Side& side, const unsigned char* p, size_t n, size_t* length) {
  switch (side.form) {
    case Form::kUtf8: {
      const TEVLightXmlInternal::TEVLightXmlUtf8Sequence s =
          TEVLightXmlInternal::TEVLightXmlReadUtf8Strict(p, n);
      if (s.length == 0)
        return s.fault == TEVLightXmlInternal::TEVLightXmlUtf8Fault::kCut ? kCut : kInvalid;
      *length = s.length;
      return s.character;
    }
    case Form::kUtf16Le:
    case Form::kUtf16Be: {
      const bool big = side.form == Form::kUtf16Be;
      if (n < 2)
        return kCut;
      const unsigned high = Unit16(p, big);
      if (high >= 0xDC00 && high <= 0xDFFF)
        return kInvalid;
      if (high < 0xD800 || high > 0xDBFF) {
        *length = 2;
        return high;
      }
      if (n < 4)
        return kCut;
      const unsigned low = Unit16(p + 2, big);
      if (low < 0xDC00 || low > 0xDFFF)
        return kInvalid;
      *length = 4;
      return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }
    case Form::kUtf32Le:
    case Form::kUtf32Be: {
      if (n < 4)
        return kCut;
      const char32_t c = side.form == Form::kUtf32Be
                             ? char32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]
                             : char32_t{p[3]} << 24 | p[2] << 16 | p[1] << 8 | p[0];
      if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kInvalid;
      *length = 4;
      return c;
    }
    case Form::kCodePage:
      break;
  }
  // The shortest run of bytes that is one character: a lead byte is never one on its own.
  const size_t longest = n < side.maxCharSize ? n : side.maxCharSize;
  for (size_t k = 1; k <= longest; ++k) {
    wchar_t wide[2];
    const int got =
        MultiByteToWideChar(side.codePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p),
                            static_cast<int>(k), wide, 2);
    if (got == 1 && k == 1 && ControlForUndefined(side, p[0], wide[0]))
      return kInvalid;
    if (got == 1 && (wide[0] < 0xD800 || wide[0] > 0xDFFF)) {
      *length = k;
      return wide[0];
    }
    if (got == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 &&
        wide[1] <= 0xDFFF) {
      *length = k;
      return 0x10000 + ((char32_t{wide[0]} - 0xD800) << 10) + (wide[1] - 0xDC00);
    }
  }
  if (n < side.maxCharSize && p[0] >= 0x80 &&
      (side.maxCharSize > 2 || IsDBCSLeadByteEx(side.codePage, p[0])))
    return kCut;
  return kInvalid;
}

// Appends c in side's encoding; false when it has no such character.
bool Encode(const Side& side, char32_t c, std::string* out) {
  switch (side.form) {
    case Form::kUtf8:
      if (c < 0x80) {
        out->push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
      return true;
    case Form::kUtf16Le:
    case Form::kUtf16Be: {
      const bool big = side.form == Form::kUtf16Be;
      auto unit = [&](unsigned u) {
        out->push_back(static_cast<char>(big ? u >> 8 : u & 0xFF));
        out->push_back(static_cast<char>(big ? u & 0xFF : u >> 8));
      };
      if (c < 0x10000) {
        unit(c);
      } else {
        unit(0xD800 + ((c - 0x10000) >> 10));
        unit(0xDC00 + ((c - 0x10000) & 0x3FF));
      }
      return true;
    }
    case Form::kUtf32Le:
    case Form::kUtf32Be:
      for (int k = 0; k < 4; ++k) {
        const int shift = side.form == Form::kUtf32Be ? 24 - 8 * k : 8 * k;
        out->push_back(static_cast<char>((c >> shift) & 0xFF));
      }
      return true;
    case Form::kCodePage:
      break;
  }
  if (c >= 0x80 && c <= 0x9F && ControlForUndefined(side, static_cast<unsigned char>(c), c))
    return false;
  wchar_t wide[2];
  int units = 1;
  if (c < 0x10000) {
    wide[0] = static_cast<wchar_t>(c);
  } else {
    wide[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    wide[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    units = 2;
  }
  char bytes[8];
  BOOL usedDefault = FALSE;
  // GB18030 has every character and takes no default-character question.
  const bool whole = side.codePage == 54936;
  const int got = WideCharToMultiByte(side.codePage, whole ? 0 : WC_NO_BEST_FIT_CHARS, wide, units,
                                      bytes, sizeof bytes, nullptr, whole ? nullptr : &usedDefault);
  if (got <= 0 || usedDefault)
    return false;
  out->append(bytes, static_cast<size_t>(got));
  return true;
}

}  // namespace

struct TEVLightXmlConverter::Impl {
  bool open = false;
  Side from;
  Side to;
};

TEVLightXmlConverter::TEVLightXmlConverter() : m_impl(new Impl) {}
TEVLightXmlConverter::~TEVLightXmlConverter() = default;

bool TEVLightXmlConverter::Open(const std::string& to, const std::string& from) {
  Close();
  m_impl->open = Resolve(from, &m_impl->from) && Resolve(to, &m_impl->to);
  return m_impl->open;
}

void TEVLightXmlConverter::Close() noexcept { m_impl->open = false; }
bool TEVLightXmlConverter::IsOpen() const noexcept { return m_impl->open; }
// Nothing is held between calls: every code page opened is stateless.
void TEVLightXmlConverter::Reset() noexcept {}
void TEVLightXmlConverter::Flush(std::string*) {}

int TEVLightXmlConverter::Convert(const char** in, size_t* inLeft, std::string* out) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*in);
  size_t n = *inLeft;
  int error = 0;
  while (n > 0) {
    size_t length = 0;
    const char32_t c = Decode(m_impl->from, p, n, &length);
    if (c == kCut || c == kInvalid) {
      error = c == kCut ? EINVAL : EILSEQ;
      break;
    }
    if (!Encode(m_impl->to, c, out)) {
      error = EILSEQ;
      break;
    }
    p += length;
    n -= length;
  }
  *in = reinterpret_cast<const char*>(p);
  *inLeft = n;
  return error;
}

const char* TEVLightXmlConverter::SystemName() noexcept { return "Windows"; }
