#ifndef TEVLIGHTXML_XML_EXPAT_H
#define TEVLIGHTXML_XML_EXPAT_H

// The one module that drives expat, for the XML reader and the checker alike: how a parser is
// made, reset and set up (external entities and DTDs never loaded, entity expansion bounded),
// how bytes are fed, how lines and columns are counted, and how an error is put in words.
// Header-only, so that the checker's library can use it without linking the reader's objects.

#include <expat.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "platform/TEVLightXmlConfig.h"

// Bytes given to expat per call: its buffer stays small and in the cache.
inline constexpr size_t kTEVLightXmlExpatPiece = size_t{1} << 16;
// Entity expansion may make the document at most this many times larger once it has produced
// kTEVLightXmlExpatAmplificationFrom bytes: a billion-laughs document stops there.
inline constexpr float kTEVLightXmlExpatAmplification = 100.0f;
inline constexpr unsigned long long kTEVLightXmlExpatAmplificationFrom = 8ull << 20;

// One expat parser, kept across documents.
class TEVLightXmlExpatParser {
 public:
  TEVLightXmlExpatParser() {
    std::random_device device;
    m_salt = (static_cast<unsigned long>(device()) << 16) ^ device();
  }
  TEVLightXmlExpatParser(const TEVLightXmlExpatParser&) = delete;
  TEVLightXmlExpatParser& operator=(const TEVLightXmlExpatParser&) = delete;
  ~TEVLightXmlExpatParser() {
    if (m_parser != nullptr)
      XML_ParserFree(m_parser);
  }

  // The parser, fresh for a document: made on first use, reset after. encoding: the one to
  // read in whatever the document declares (null: as the document says). Throws
  // std::bad_alloc.
  XML_Parser Start(const char* encoding) {
    if (m_parser == nullptr) {
      m_parser = XML_ParserCreate(encoding);
    } else if (XML_ParserReset(m_parser, encoding) != XML_TRUE) {
      XML_ParserFree(m_parser);
      m_parser = XML_ParserCreate(encoding);
    }
    if (m_parser == nullptr)
      throw std::bad_alloc();
    // A salt of our own spares the system call expat makes for one at every start.
    XML_SetHashSalt(m_parser, m_salt + ++m_starts * 0x9E3779B9ul);
    // No handler for external entities: neither an external DTD nor an external entity is
    // ever read, and parameter entities are not expanded.
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(m_parser,
                                                             kTEVLightXmlExpatAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(m_parser,
                                                            kTEVLightXmlExpatAmplificationFrom);
    return m_parser;
  }

 private:
  XML_Parser m_parser = nullptr;
  unsigned long m_salt = 0;
  unsigned long m_starts = 0;
};

// Gives expat one piece (at most kTEVLightXmlExpatPiece bytes) through its own buffer; an
// empty last piece ends the document. Throws std::bad_alloc when expat has no room.
inline XML_Status TEVLightXmlExpatFeed(XML_Parser parser, const unsigned char* bytes, size_t length,
                                       bool last) {
  if (length == 0)
    return XML_Parse(parser, "", 0, last ? 1 : 0);
  void* buffer = XML_GetBuffer(parser, static_cast<int>(length));
  if (buffer == nullptr)
    throw std::bad_alloc();
  memcpy(buffer, bytes, length);
  return XML_ParseBuffer(parser, static_cast<int>(length), last ? 1 : 0);
}

// How many bytes the next piece should have, after fed bytes went to expat: expat reads a token
// cut by a piece's end again from its start with the next piece, so a token longer than a piece
// (a start tag with a great many attributes) would be read once per piece, in quadratic time.
// The next piece is then as long as what is pending, which doubles what expat holds each time
// and keeps the rereading linear.
inline size_t TEVLightXmlExpatNextPiece(XML_Parser parser, uint64_t fed) {
  const XML_Index at = XML_GetCurrentByteIndex(parser);
  const uint64_t pending = at >= 0 && static_cast<uint64_t>(at) <= fed ? fed - at : 0;
  // expat takes an int of bytes per call.
  const uint64_t kLongest = uint64_t{1} << 30;
  if (pending <= kTEVLightXmlExpatPiece)
    return kTEVLightXmlExpatPiece;
  return static_cast<size_t>(pending < kLongest ? pending : kLongest);
}

// Feeds a whole document held in memory.
inline XML_Status TEVLightXmlExpatFeedAll(XML_Parser parser, const unsigned char* bytes,
                                          size_t length) {
  size_t done = 0;
  size_t next = kTEVLightXmlExpatPiece;
  do {
    const size_t piece = length - done < next ? length - done : next;
    const XML_Status status =
        TEVLightXmlExpatFeed(parser, bytes + done, piece, done + piece == length);
    if (status != XML_STATUS_OK)
      return status;
    done += piece;
    next = TEVLightXmlExpatNextPiece(parser, done);
  } while (done < length);
  return XML_STATUS_OK;
}

// Lines and columns (from 1) over bytes met in order, as the checker counts them: a line ends
// at LF, CR LF or CR; a column counts characters (bytes that do not continue a UTF-8 sequence).
// Moved forward only; eight bytes at a time where no line ends.
struct TEVLightXmlLineCursor {
  uint64_t offset = 0;
  uint64_t line = 1;
  uint64_t column = 1;
  bool afterCr = false;  // the last byte was a CR: a LF right after it ends no line

  // The same for bytes known to hold no CR.
  void AdvanceWithoutCr(const unsigned char* bytes, size_t count) {
    const unsigned char* p = bytes;
    const unsigned char* const end = bytes + count;
    if (p < end && afterCr) {
      afterCr = false;
      if (*p == '\n')
        ++p;
    }
    offset += count;
    for (;;) {
      const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
      if (lf == nullptr)
        break;
      ++line;
      column = 1;
      p = static_cast<const unsigned char*>(lf) + 1;
    }
    column += Characters(p, static_cast<size_t>(end - p), static_cast<size_t>(p - bytes));
  }

  // Counts bytes[0, count), which lie at offset onward.
  void Advance(const unsigned char* bytes, size_t count) {
    const unsigned char* p = bytes;
    const unsigned char* const end = bytes + count;
    offset += count;
    if (p < end && afterCr) {
      afterCr = false;
      if (*p == '\n')
        ++p;
    }
    while (end - p >= 8) {
      const uint64_t word = TEVLightXmlLoadLittleEndian64(p);
      if (!HasLineEnd(word)) {
        // Continuation bytes: 10xxxxxx; their high bits summed by one multiplication (a
        // popcount instruction is not there on every build).
        const uint64_t continuation = (word & ~(word << 1) & 0x8080808080808080ull) >> 7;
        column += 8 - ((continuation * 0x0101010101010101ull) >> 56);
        p += 8;
        continue;
      }
      const uint64_t cr = ZeroBytes(word ^ 0x0D0D0D0D0D0D0D0Dull);
      if (cr == 0) {
        // Line feeds only: count them, and the column restarts after the last one.
        const uint64_t lf = ZeroBytes(word ^ 0x0A0A0A0A0A0A0A0Aull);
        line += ((lf >> 7) * 0x0101010101010101ull) >> 56;
        const int last = (63 - __builtin_clzll(lf)) / 8;  // the byte of the last line feed
        const uint64_t after = last == 7 ? 0 : word >> (8 * (last + 1));
        const uint64_t lead = (after & ~(after << 1) & 0x8080808080808080ull) >> 7;
        column = 1 + static_cast<uint64_t>(7 - last) - ((lead * 0x0101010101010101ull) >> 56);
        p += 8;
        continue;
      }
      const unsigned char* const stop = p + 8;
      while (p < stop) Step(p, end);
    }
    while (p < end) Step(p, end);
  }

 private:
  // The bytes of p[0, count) that do not continue a UTF-8 sequence; the before bytes in front
  // of p may be read too.
  static uint64_t Characters(const unsigned char* p, size_t count, size_t before) {
    uint64_t characters = 0;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) characters += 8 - Continuations(Word(p + i));
    const size_t tail = count - i;
    if (tail == 0)
      return characters;
    // The last bytes, mostly an indentation or a tag's start: in one word that ends with them
    // when the bytes in front can fill it.
    if (before + count >= 8)
      return characters + tail - Continuations(Word(p + count - 8) >> (8 * (8 - tail)));
    for (; i < count; ++i) characters += (p[i] & 0xC0) != 0x80 ? 1 : 0;
    return characters;
  }
  static uint64_t Word(const unsigned char* p) { return TEVLightXmlLoadLittleEndian64(p); }
  // The bytes of word of the form 10xxxxxx.
  static uint64_t Continuations(uint64_t word) {
    const uint64_t continuation = (word & ~(word << 1) & 0x8080808080808080ull) >> 7;
    return (continuation * 0x0101010101010101ull) >> 56;
  }
  // The high bit of each byte of word that is zero, and no other bit.
  static uint64_t ZeroBytes(uint64_t word) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((word & low7) + low7) | word | low7);
  }
  static bool HasLineEnd(uint64_t word) {
    const uint64_t lf = word ^ 0x0A0A0A0A0A0A0A0Aull;
    const uint64_t cr = word ^ 0x0D0D0D0D0D0D0D0Dull;
    const uint64_t low = 0x0101010101010101ull;
    const uint64_t high = 0x8080808080808080ull;
    return (((lf - low) & ~lf) | ((cr - low) & ~cr)) & high;
  }
  void Step(const unsigned char*& p, const unsigned char* end) {
    const unsigned char c = *p++;
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (c == '\r') {
      ++line;
      column = 1;
      if (p == end) {
        afterCr = true;
      } else if (*p == '\n') {
        ++p;
      }
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
};

// What is known of a failure when it is put in words.
struct TEVLightXmlExpatFailure {
  XML_Error code = XML_ERROR_NONE;
  uint64_t offset = 0;  // expat's byte index of the error
  // The document's bytes [windowStart, windowStart + windowLength): the error and the
  // construct it lies in, as far as they are at hand.
  const unsigned char* window = nullptr;
  uint64_t windowStart = 0;
  size_t windowLength = 0;
  bool ended = false;  // the window reaches the document's end
  // Where the constructs before the error may be read from: the start or the end of the last
  // markup that expat reported, so that text, a comment, a tag or the DOCTYPE starts there.
  uint64_t constructStart = 0;
  std::string openName;   // the innermost open element; "" when none
  uint64_t openLine = 0;  // the line of its start tag; 0 unknown
  std::string rootName;   // the root element, once it has ended
  bool hadRoot = false;
};

// A failure in words, and where it points: expat's index, the character that breaks the
// construct (after a bare '&', at the '>' of "]]>"), as expat's own position says.
struct TEVLightXmlExpatMessage {
  std::string text;
  uint64_t offset = 0;
};

namespace tevlightxml_expat_detail {

inline bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Control characters end a name too: none belongs to one, and a message never carries them.
inline bool EndsName(unsigned char c) {
  return IsSpace(c) || c == '/' || c == '>' || c == '=' || c == '"' || c == '\'' || c == '<' ||
         c == ';' || c < 0x20 || c == 0x7F;
}

// A short excerpt of bytes for a message: at most a few dozen, cut at a character.
inline std::string Excerpt(const unsigned char* p, size_t n) {
  const size_t kMost = 40;
  size_t take = n < kMost ? n : kMost;
  while (take < n && take > 0 && (p[take] & 0xC0) == 0x80) --take;
  std::string out(reinterpret_cast<const char*>(p), take);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  }
  return take < n ? out + "..." : out;
}

inline std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = digits - 1; i >= 0; --i) out += kDigits[(value >> (4 * i)) & 0xF];
  return out;
}

// Where in the markup the error lies, found by reading forward from the construct's start.
struct Construct {
  enum Kind { kText, kStartTag, kEndTag, kComment, kPi, kCdata, kDoctype, kDeclaration, kOther };
  Kind kind = kText;
  std::string name;        // the element's name, the PI's target
  std::string attribute;   // the attribute the error lies in or after
  bool inValue = false;    // ... inside its quoted value
  bool afterName = false;  // ... between its name and its value
  bool sawEquals = false;  // ... after its '='
  uint64_t start = 0;
};

inline Construct Locate(const TEVLightXmlExpatFailure& f) {
  Construct c;
  const unsigned char* const w = f.window;
  const uint64_t base = f.windowStart;
  const uint64_t top = base + f.windowLength;
  const uint64_t at = f.offset < top ? f.offset : top;
  uint64_t i = f.constructStart < base ? base : f.constructStart;
  auto byte = [&](uint64_t k) -> unsigned char { return k < top ? w[k - base] : 0; };
  auto startsWith = [&](uint64_t k, const char* s) {
    for (size_t n = 0; s[n] != '\0'; ++n) {
      if (byte(k + n) != static_cast<unsigned char>(s[n]))
        return false;
    }
    return true;
  };
  // A message quotes at most the first bytes of a long name.
  auto readName = [&](uint64_t& k) {
    const size_t kLongest = 80;
    std::string name;
    while (k < top && !EndsName(byte(k))) {
      if (name.size() < kLongest)
        name += static_cast<char>(byte(k));
      ++k;
    }
    return name;
  };
  // Constructs one after the other until the one that holds the error.
  while (i < at) {
    c = Construct();
    c.start = i;
    if (byte(i) != '<') {
      while (i < at && byte(i) != '<') ++i;
      if (i >= at)
        return c;
      continue;
    }
    uint64_t k = i + 1;
    if (startsWith(i, "<!--")) {
      c.kind = Construct::kComment;
      k = i + 4;
      while (k < top && !startsWith(k, "--")) ++k;
      // Two hyphens anywhere but at the end are the error itself.
      if (!startsWith(k, "-->"))
        return c;
      k += 3;
    } else if (startsWith(i, "<![CDATA[")) {
      c.kind = Construct::kCdata;
      k = i + 9;
      while (k < top && !startsWith(k, "]]>")) ++k;
      if (k >= top)
        return c;
      k += 3;
    } else if (startsWith(i, "<!DOCTYPE")) {
      c.kind = Construct::kDoctype;
      // The internal subset may hold '>' in its declarations; brackets and quotes tell.
      int depth = 0;
      unsigned char quote = 0;
      for (k = i + 9; k < top; ++k) {
        const unsigned char b = byte(k);
        if (quote != 0) {
          if (b == quote)
            quote = 0;
        } else if (b == '"' || b == '\'') {
          quote = b;
        } else if (b == '[') {
          ++depth;
        } else if (b == ']') {
          --depth;
        } else if (b == '>' && depth <= 0) {
          break;
        }
      }
      if (k >= top)
        return c;
      ++k;
    } else if (byte(k) == '?') {
      ++k;
      c.name = readName(k);
      c.kind = c.name == "xml" ? Construct::kDeclaration : Construct::kPi;
      while (k < top && !startsWith(k, "?>")) ++k;
      if (k >= top)
        return c;
      k += 2;
    } else if (byte(k) == '!') {
      c.kind = Construct::kOther;
      return c;
    } else if (byte(k) == '/') {
      c.kind = Construct::kEndTag;
      ++k;
      c.name = readName(k);
      while (k < top && byte(k) != '>') ++k;
      if (k >= top || k >= at)
        return c;
      ++k;
    } else {
      c.kind = Construct::kStartTag;
      c.name = readName(k);
      // Attributes: name, '=', a quoted value.
      for (;;) {
        while (k < at && IsSpace(byte(k))) ++k;
        if (k >= at || byte(k) == '>' || byte(k) == '/')
          break;
        c.attribute = readName(k);
        c.inValue = false;
        c.sawEquals = false;
        c.afterName = true;
        while (k < at && IsSpace(byte(k))) ++k;
        if (k >= at || byte(k) != '=')
          break;
        c.sawEquals = true;
        ++k;
        while (k < at && IsSpace(byte(k))) ++k;
        if (k >= at)
          break;
        const unsigned char quote = byte(k);
        if (quote != '"' && quote != '\'')
          break;
        c.afterName = false;
        c.inValue = true;
        ++k;
        while (k < at && byte(k) != quote) ++k;
        if (k >= at)
          break;
        ++k;
        c.inValue = false;
      }
      if (k < at && byte(k) == '/')
        ++k;
      if (k >= at || byte(k) != '>')
        return c;
      ++k;
    }
    i = k;
  }
  c = Construct();
  c.start = at;
  return c;
}

inline std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The word for a byte expat refused: a control character or a byte that is not UTF-8.
inline std::string RefusedByte(const TEVLightXmlExpatFailure& f) {
  const uint64_t top = f.windowStart + f.windowLength;
  if (f.offset < f.windowStart || f.offset >= top)
    return "";
  const unsigned char* p = f.window + (f.offset - f.windowStart);
  const size_t left = static_cast<size_t>(top - f.offset);
  const unsigned char b = *p;
  if (b < 0x20 && b != '\t' && b != '\n' && b != '\r')
    return "character U+" + Hex(b, 4) + " is not allowed in XML";
  if (b < 0x80)
    return "";
  const int follow = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  bool valid = follow > 0 && b < 0xF5 && static_cast<size_t>(follow) < left;
  for (int n = 1; valid && n <= follow; ++n) valid = (p[n] & 0xC0) == 0x80;
  if (!valid)
    return "byte 0x" + Hex(b, 2) + " is not UTF-8 here";
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about chained concatenation.
  std::string bytes = "bytes ";
  for (int n = 0; n <= follow; ++n) {
    if (n > 0)
      bytes += ' ';
    bytes += Hex(p[n], 2);
  }
  if (b == 0xC0 || b == 0xC1 || (b == 0xE0 && p[1] < 0xA0) || (b == 0xF0 && p[1] < 0x90))
    return bytes + " are an overlong form, which UTF-8 does not allow";
  if (b == 0xF4 && p[1] >= 0x90)
    return bytes + " encode a value above U+10FFFF";
  if (b == 0xED && p[1] >= 0xA0) {
    // A high surrogate then a low one, each in three bytes: a character above U+FFFF as CESU-8.
    if (p[1] < 0xB0 && left >= 6 && p[3] == 0xED && p[4] >= 0xB0 && (p[5] & 0xC0) == 0x80) {
      std::string both = "a character above U+FFFF written as two three-byte surrogates (";
      both += bytes;
      for (int n = 3; n < 6; ++n) {
        both += ' ';
        both += Hex(p[n], 2);
      }
      both += "), which UTF-8 does not allow";
      return both;
    }
    const unsigned unit = 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return bytes + " encode the surrogate U+" + Hex(unit, 4) + ", which UTF-8 does not allow";
  }
  return "";
}

}  // namespace tevlightxml_expat_detail

// The failure in plain words: the construct and the names involved, and the open element.
inline TEVLightXmlExpatMessage TEVLightXmlDescribeExpatFailure(const TEVLightXmlExpatFailure& f) {
  using namespace tevlightxml_expat_detail;
  TEVLightXmlExpatMessage m;
  m.offset = f.offset;
  // At the end of the input expat points at the start of the unfinished construct; the
  // construct is the one the end lies in.
  TEVLightXmlExpatFailure atEnd = f;
  if (f.code == XML_ERROR_UNCLOSED_TOKEN || f.code == XML_ERROR_PARTIAL_CHAR ||
      f.code == XML_ERROR_NO_ELEMENTS)
    atEnd.offset = f.windowStart + f.windowLength;
  const Construct c = Locate(atEnd);
  const uint64_t top = f.windowStart + f.windowLength;
  auto byteAt = [&](uint64_t k) -> int {
    return k >= f.windowStart && k < top ? f.window[k - f.windowStart] : -1;
  };
  std::string where;
  if (!f.openName.empty()) {
    where = " (inside <" + f.openName + ">";
    if (f.openLine != 0)
      where += " of line " + std::to_string(f.openLine);
    where += ")";
  }
  std::string text;
  switch (f.code) {
    case XML_ERROR_NO_ELEMENTS:
      if (f.windowStart == 0 && f.windowLength == 0 && f.ended) {
        text = "the document is empty";
      } else if (!f.openName.empty()) {
        text = "the document ends before the end tag </" + f.openName + ">";
        if (f.openLine != 0)
          text += " of the element opened at line " + std::to_string(f.openLine);
        return TEVLightXmlExpatMessage{text, f.offset};
      } else if (c.kind == Construct::kComment) {
        text = "the document ends inside a comment";
      } else {
        text = "the document has no root element";
      }
      break;
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
      if (c.kind == Construct::kStartTag) {
        text = "the document ends inside the start tag <" + c.name;
      } else if (c.kind == Construct::kEndTag) {
        text = "the document ends inside the end tag </" + c.name;
      } else if (c.kind == Construct::kComment) {
        text = "the document ends inside a comment";
      } else if (c.kind == Construct::kPi || c.kind == Construct::kDeclaration) {
        text = "the document ends inside a processing instruction";
      } else if (c.kind == Construct::kDoctype) {
        text = "the document ends inside the document type declaration";
      } else {
        text = f.code == XML_ERROR_PARTIAL_CHAR ? "the document ends inside a UTF-8 sequence"
                                                : "the document ends inside markup";
      }
      break;
    case XML_ERROR_DUPLICATE_ATTRIBUTE: {
      uint64_t k = f.offset;
      std::string attribute;
      while (byteAt(k) >= 0 && !EndsName(static_cast<unsigned char>(byteAt(k))))
        attribute += static_cast<char>(byteAt(k++));
      text = "attribute " + Quoted(attribute) + " appears twice in the start tag <" + c.name + ">";
      break;
    }
    case XML_ERROR_TAG_MISMATCH: {
      uint64_t k = f.offset;
      std::string name;
      while (byteAt(k) >= 0 && !EndsName(static_cast<unsigned char>(byteAt(k))))
        name += static_cast<char>(byteAt(k++));
      text = "end tag </" + name + "> does not match the start tag <" + f.openName + ">";
      if (f.openLine != 0)
        text += " of line " + std::to_string(f.openLine);
      return TEVLightXmlExpatMessage{text, f.offset};
    }
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: {
      const int b = byteAt(f.offset);
      std::string after = f.rootName.empty() ? "the root element" : "</" + f.rootName + ">";
      if (b == '<' && byteAt(f.offset + 1) != '!' && byteAt(f.offset + 1) != '?') {
        uint64_t k = f.offset + 1;
        std::string name;
        while (byteAt(k) >= 0 && !EndsName(static_cast<unsigned char>(byteAt(k))))
          name += static_cast<char>(byteAt(k++));
        text = "a second root element <" + name + "> after " + after + " (a document has one root)";
      } else {
        text = "text after the end of the root element " + after;
      }
      break;
    }
    case XML_ERROR_UNDEFINED_ENTITY:
    case XML_ERROR_RECURSIVE_ENTITY_REF:
    case XML_ERROR_BINARY_ENTITY_REF:
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
    case XML_ERROR_ENTITY_DECLARED_IN_PE: {
      uint64_t k = f.offset + (byteAt(f.offset) == '&' ? 1 : 0);
      std::string name;
      while (byteAt(k) >= 0 && !EndsName(static_cast<unsigned char>(byteAt(k))))
        name += static_cast<char>(byteAt(k++));
      const std::string ref = "&" + name + ";";
      if (f.code == XML_ERROR_UNDEFINED_ENTITY) {
        text = "reference to an undeclared entity " + ref;
      } else if (f.code == XML_ERROR_RECURSIVE_ENTITY_REF) {
        text = "entity reference " + ref + " refers to itself through its replacement text";
      } else if (f.code == XML_ERROR_BINARY_ENTITY_REF) {
        text = "reference " + ref + " to an unparsed entity";
      } else if (f.code == XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF) {
        text = "reference " + ref + " to an external entity in an attribute value";
      } else {
        text = std::string(XML_ErrorString(f.code)) + ": " + ref;
      }
      break;
    }
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
      text = "entity references expand to more than " +
             std::to_string(static_cast<int>(kTEVLightXmlExpatAmplification)) +
             " times the document's size; refused";
      break;
    case XML_ERROR_INCORRECT_ENCODING:
    case XML_ERROR_UNKNOWN_ENCODING: {
      std::string declared;
      for (uint64_t k = f.windowStart; k + 9 < top && k < f.windowStart + 200; ++k) {
        if (memcmp(f.window + (k - f.windowStart), "encoding", 8) == 0) {
          uint64_t q = k + 8;
          while (byteAt(q) == ' ' || byteAt(q) == '=') ++q;
          const int quote = byteAt(q);
          for (++q; byteAt(q) >= 0 && byteAt(q) != quote; ++q)
            declared += static_cast<char>(byteAt(q));
          break;
        }
      }
      const int b0 = byteAt(0);
      const int b1 = byteAt(1);
      std::string mark;
      if (b0 == 0xFF && b1 == 0xFE)
        mark = "UTF-16LE";
      if (b0 == 0xFE && b1 == 0xFF)
        mark = "UTF-16BE";
      if (f.code == XML_ERROR_UNKNOWN_ENCODING) {
        text = "unknown encoding " + Quoted(declared);
      } else if (!mark.empty()) {
        text = "the byte-order mark says " + mark +
               " but the declaration says encoding=" + Quoted(declared);
      } else {
        text = "the document's bytes are not in the declared encoding " + Quoted(declared);
      }
      break;
    }
    case XML_ERROR_MISPLACED_XML_PI:
      text = "the XML declaration <?xml ...?> is allowed only at the very start of the document";
      break;
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      text = "the document ends inside a CDATA section";
      break;
    case XML_ERROR_INVALID_TOKEN:
    case XML_ERROR_SYNTAX:
    default: {
      const std::string refused = RefusedByte(f);
      const int b = byteAt(f.offset);
      if (!refused.empty()) {
        text = refused;
      } else if (c.kind == Construct::kComment) {
        text = byteAt(f.offset - 1) == '-' && byteAt(f.offset - 2) == '-'
                   ? "\"--\" inside a comment (only the comment's end may hold two hyphens)"
                   : "malformed comment";
      } else if (c.kind == Construct::kStartTag && c.inValue && b == '<') {
        text = "'<' in the value of attribute " + Quoted(c.attribute) + " of <" + c.name +
               "> (write it as &lt;)";
      } else if (c.kind == Construct::kStartTag && c.inValue && byteAt(f.offset - 1) == '&') {
        text = "a bare '&' in the value of attribute " + Quoted(c.attribute) + " of <" + c.name +
               "> (write it as &amp;)";
      } else if (c.kind == Construct::kStartTag && c.afterName && c.sawEquals) {
        text = "the value of attribute " + Quoted(c.attribute) + " of <" + c.name +
               "> is not in quotes";
      } else if (c.kind == Construct::kStartTag && c.afterName) {
        text = "attribute " + Quoted(c.attribute) + " of <" + c.name +
               "> needs '=' and a value in quotes";
      } else if (c.kind == Construct::kStartTag && c.start + 1 == f.offset) {
        text = "'<' not followed by an element name (write a '<' in text as &lt;)";
      } else if (c.kind == Construct::kStartTag) {
        text = "malformed start tag <" + c.name + ">";
      } else if (c.kind == Construct::kEndTag && f.openName.empty()) {
        text = "end tag </" + c.name + "> with no element open";
      } else if (c.kind == Construct::kEndTag) {
        text = "malformed end tag </" + c.name + ">";
      } else if (c.kind == Construct::kPi || c.kind == Construct::kDeclaration) {
        text = "malformed processing instruction <?" + c.name;
      } else if (c.kind == Construct::kDoctype) {
        text = std::string(XML_ErrorString(f.code)) + " in the document type declaration";
      } else if (c.kind == Construct::kCdata) {
        text = "malformed CDATA section";
      } else if (byteAt(f.offset - 1) == '&') {
        text = "a bare '&' (write it as &amp;)";
      } else if (b == '&') {
        text = "a bare '&' (write it as &amp;)";
      } else if (b == ']' ||
                 (b == '>' && byteAt(f.offset - 1) == ']' && byteAt(f.offset - 2) == ']')) {
        text = "\"]]>\" in text (write '>' there as &gt;)";
      } else {
        text = XML_ErrorString(f.code);
        if (b >= 0x20 && b < 0x7F)
          text += std::string(" at '") + static_cast<char>(b) + "'";
      }
      break;
    }
  }
  m.text = text + where;
  return m;
}

// Context for a failure when only the bytes are at hand (the checker): expat runs again over
// the bytes before the error with start and end handlers, and finds the innermost open element,
// the line of its start tag, the end of the last markup and the root's name. Only on the
// failure path; the success path pays nothing for it. Throws std::bad_alloc.
inline void TEVLightXmlExpatFindContext(const unsigned char* bytes, size_t length,
                                        TEVLightXmlExpatFailure& f) {
  struct Open {
    std::string name;
    uint64_t offset;
  };
  struct State {
    XML_Parser parser;
    std::vector<Open> open;
    uint64_t markupEnd = 0;
    std::string root;
    bool hadRoot = false;
  };
  struct Handlers {
    static State& Of(void* data) { return *static_cast<State*>(data); }
    static void MarkEnd(State& s) {
      s.markupEnd = static_cast<uint64_t>(XML_GetCurrentByteIndex(s.parser)) +
                    static_cast<uint64_t>(XML_GetCurrentByteCount(s.parser));
    }
    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char**) {
      State& s = Of(data);
      s.open.push_back(Open{name, static_cast<uint64_t>(XML_GetCurrentByteIndex(s.parser))});
      s.hadRoot = true;
      MarkEnd(s);
    }
    static void XMLCALL End(void* data, const XML_Char*) {
      State& s = Of(data);
      if (s.open.size() == 1)
        s.root = s.open.back().name;
      if (!s.open.empty())
        s.open.pop_back();
      MarkEnd(s);
    }
    static void XMLCALL Other(void* data, const XML_Char*) { MarkEnd(Of(data)); }
    static void XMLCALL Pi(void* data, const XML_Char*, const XML_Char*) { MarkEnd(Of(data)); }
    static void XMLCALL Mark(void* data) { MarkEnd(Of(data)); }
  };
  struct Free {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
  };
  std::unique_ptr<XML_ParserStruct, Free> owner(XML_ParserCreate(nullptr));
  if (!owner)
    throw std::bad_alloc();
  XML_Parser parser = owner.get();
  State state;
  state.parser = parser;
  XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, Handlers::Start, Handlers::End);
  XML_SetCommentHandler(parser, Handlers::Other);
  XML_SetProcessingInstructionHandler(parser, Handlers::Pi);
  XML_SetEndCdataSectionHandler(parser, Handlers::Mark);
  XML_SetEndDoctypeDeclHandler(parser, Handlers::Mark);
  const size_t upTo = f.offset < length ? static_cast<size_t>(f.offset) : length;
  // The bytes before the error are well-formed as far as they go; not the last piece, so that
  // the unfinished document is no error.
  for (size_t done = 0; done < upTo;) {
    const size_t piece =
        upTo - done < kTEVLightXmlExpatPiece ? upTo - done : kTEVLightXmlExpatPiece;
    if (TEVLightXmlExpatFeed(parser, bytes + done, piece, false) != XML_STATUS_OK)
      break;
    done += piece;
  }
  owner.reset();
  f.window = bytes;
  f.windowStart = 0;
  f.windowLength = length;
  f.ended = true;
  f.constructStart = state.markupEnd;
  f.hadRoot = state.hadRoot;
  f.rootName = state.root;
  if (!state.open.empty()) {
    f.openName = state.open.back().name;
    TEVLightXmlLineCursor cursor;
    cursor.Advance(bytes, static_cast<size_t>(state.open.back().offset));
    f.openLine = cursor.line;
  }
}

#endif  // TEVLIGHTXML_XML_EXPAT_H
