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
#include "platform/TEVLightXmlLineCursor.h"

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

// The construct an error lies in.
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

// Reads the constructs of a failure's window forward, up to at (the error, or the window's
// end).
struct ConstructReader {
  const unsigned char* w;
  uint64_t base;
  uint64_t top;
  uint64_t at;

  unsigned char Byte(uint64_t k) const { return k < top ? w[k - base] : 0; }
  bool StartsWith(uint64_t k, const char* s) const {
    for (size_t n = 0; s[n] != '\0'; ++n) {
      if (Byte(k + n) != static_cast<unsigned char>(s[n]))
        return false;
    }
    return true;
  }
  // A message quotes at most the first bytes of a long name.
  std::string ReadName(uint64_t& k) const {
    const size_t kLongest = 80;
    std::string name;
    while (k < top && !EndsName(Byte(k))) {
      if (name.size() < kLongest)
        name += static_cast<char>(Byte(k));
      ++k;
    }
    return name;
  }
  // From k, past the first end; false when there is none in the window.
  bool SkipPast(uint64_t& k, const char* end) const {
    while (k < top && !StartsWith(k, end)) ++k;
    if (k >= top)
      return false;
    k += strlen(end);
    return true;
  }

  // The internal subset may hold '>' in its declarations; brackets and quotes tell.
  bool SkipDoctype(uint64_t& k) const {
    int depth = 0;
    unsigned char quote = 0;
    for (; k < top; ++k) {
      const unsigned char b = Byte(k);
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
      return false;
    ++k;
    return true;
  }

  void SkipSpace(uint64_t& k) const {
    while (k < at && IsSpace(Byte(k))) ++k;
  }

  // The attributes after the name, each a name, '=' and a quoted value, then the tag's end; c
  // learns the attribute the error lies in or after.
  bool SkipStartTag(Construct& c, uint64_t& k) const {
    for (;;) {
      SkipSpace(k);
      if (k >= at || Byte(k) == '>' || Byte(k) == '/')
        break;
      c.attribute = ReadName(k);
      c.inValue = false;
      c.sawEquals = false;
      c.afterName = true;
      SkipSpace(k);
      if (k >= at || Byte(k) != '=')
        break;
      c.sawEquals = true;
      ++k;
      SkipSpace(k);
      if (k >= at)
        break;
      const unsigned char quote = Byte(k);
      if (quote != '"' && quote != '\'')
        break;
      c.afterName = false;
      c.inValue = true;
      ++k;
      while (k < at && Byte(k) != quote) ++k;
      if (k >= at)
        break;
      ++k;
      c.inValue = false;
    }
    if (k < at && Byte(k) == '/')
      ++k;
    if (k >= at || Byte(k) != '>')
      return false;
    ++k;
    return true;
  }

  // The markup construct at i ('<'): c learns its kind and names, and k moves past it. False
  // when the error lies inside it.
  bool Step(Construct& c, uint64_t i, uint64_t& k) const {
    k = i + 1;
    if (StartsWith(i, "<!--")) {
      c.kind = Construct::kComment;
      k = i + 4;
      while (k < top && !StartsWith(k, "--")) ++k;
      // Two hyphens anywhere but at the end are the error itself.
      if (!StartsWith(k, "-->"))
        return false;
      k += 3;
      return true;
    }
    if (StartsWith(i, "<![CDATA[")) {
      c.kind = Construct::kCdata;
      k = i + 9;
      return SkipPast(k, "]]>");
    }
    if (StartsWith(i, "<!DOCTYPE")) {
      c.kind = Construct::kDoctype;
      k = i + 9;
      return SkipDoctype(k);
    }
    if (Byte(k) == '?') {
      ++k;
      c.name = ReadName(k);
      c.kind = c.name == "xml" ? Construct::kDeclaration : Construct::kPi;
      return SkipPast(k, "?>");
    }
    if (Byte(k) == '!') {
      c.kind = Construct::kOther;
      return false;
    }
    if (Byte(k) == '/') {
      c.kind = Construct::kEndTag;
      ++k;
      c.name = ReadName(k);
      while (k < top && Byte(k) != '>') ++k;
      if (k >= top || k >= at)
        return false;
      ++k;
      return true;
    }
    c.kind = Construct::kStartTag;
    c.name = ReadName(k);
    return SkipStartTag(c, k);
  }
};

// Where in the markup the error lies: constructs one after the other from the construct's
// start until the one that holds the error.
inline Construct Locate(const TEVLightXmlExpatFailure& f) {
  const uint64_t top = f.windowStart + f.windowLength;
  const ConstructReader r{f.window, f.windowStart, top, f.offset < top ? f.offset : top};
  uint64_t i = f.constructStart < r.base ? r.base : f.constructStart;
  while (i < r.at) {
    Construct c;
    c.start = i;
    if (r.Byte(i) != '<') {
      while (i < r.at && r.Byte(i) != '<') ++i;
      if (i >= r.at)
        return c;
      continue;
    }
    uint64_t k = i;
    if (!r.Step(c, i, k))
      return c;
    i = k;
  }
  Construct c;
  c.start = r.at;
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

// The failure's bytes by document index: -1 outside the window.
struct FailureBytes {
  const TEVLightXmlExpatFailure& f;
  int At(uint64_t k) const {
    return k >= f.windowStart && k < f.windowStart + f.windowLength ? f.window[k - f.windowStart]
                                                                    : -1;
  }
  // The name that starts at k, up to the first byte that ends names or the window.
  std::string NameFrom(uint64_t k) const {
    std::string name;
    while (At(k) >= 0 && !EndsName(static_cast<unsigned char>(At(k))))
      name += static_cast<char>(At(k++));
    return name;
  }
};

// namesOpen: the text names the open element itself.
inline std::string NoElementsText(const TEVLightXmlExpatFailure& f, const Construct& c,
                                  bool& namesOpen) {
  if (f.windowStart == 0 && f.windowLength == 0 && f.ended)
    return "the document is empty";
  if (!f.openName.empty()) {
    namesOpen = true;
    std::string text = "the document ends before the end tag </" + f.openName + ">";
    if (f.openLine != 0)
      text += " of the element opened at line " + std::to_string(f.openLine);
    return text;
  }
  return c.kind == Construct::kComment ? "the document ends inside a comment"
                                       : "the document has no root element";
}

inline std::string UnclosedText(const TEVLightXmlExpatFailure& f, const Construct& c) {
  switch (c.kind) {
    case Construct::kStartTag:
      return "the document ends inside the start tag <" + c.name;
    case Construct::kEndTag:
      return "the document ends inside the end tag </" + c.name;
    case Construct::kComment:
      return "the document ends inside a comment";
    case Construct::kPi:
    case Construct::kDeclaration:
      return "the document ends inside a processing instruction";
    case Construct::kDoctype:
      return "the document ends inside the document type declaration";
    default:
      return f.code == XML_ERROR_PARTIAL_CHAR ? "the document ends inside a UTF-8 sequence"
                                              : "the document ends inside markup";
  }
}

inline std::string MismatchText(const TEVLightXmlExpatFailure& f, const FailureBytes& bytes) {
  std::string text = "end tag </" + bytes.NameFrom(f.offset) + "> does not match the start tag <" +
                     f.openName + ">";
  if (f.openLine != 0)
    text += " of line " + std::to_string(f.openLine);
  return text;
}

inline std::string AfterRootText(const TEVLightXmlExpatFailure& f, const FailureBytes& bytes) {
  const std::string after = f.rootName.empty() ? "the root element" : "</" + f.rootName + ">";
  if (bytes.At(f.offset) == '<' && bytes.At(f.offset + 1) != '!' && bytes.At(f.offset + 1) != '?')
    return "a second root element <" + bytes.NameFrom(f.offset + 1) + "> after " + after +
           " (a document has one root)";
  return "text after the end of the root element " + after;
}

inline std::string EntityText(const TEVLightXmlExpatFailure& f, const FailureBytes& bytes) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about chained concatenation.
  std::string ref = "&";
  ref += bytes.NameFrom(f.offset + (bytes.At(f.offset) == '&' ? 1 : 0));
  ref += ';';
  switch (f.code) {
    case XML_ERROR_UNDEFINED_ENTITY:
      return "reference to an undeclared entity " + ref;
    case XML_ERROR_RECURSIVE_ENTITY_REF:
      return "entity reference " + ref + " refers to itself through its replacement text";
    case XML_ERROR_BINARY_ENTITY_REF:
      return "reference " + ref + " to an unparsed entity";
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
      return "reference " + ref + " to an external entity in an attribute value";
    default:
      return std::string(XML_ErrorString(f.code)) + ": " + ref;
  }
}

inline std::string EncodingText(const TEVLightXmlExpatFailure& f, const FailureBytes& bytes) {
  const uint64_t top = f.windowStart + f.windowLength;
  std::string declared;
  for (uint64_t k = f.windowStart; k + 9 < top && k < f.windowStart + 200; ++k) {
    if (memcmp(f.window + (k - f.windowStart), "encoding", 8) == 0) {
      uint64_t q = k + 8;
      while (bytes.At(q) == ' ' || bytes.At(q) == '=') ++q;
      const int quote = bytes.At(q);
      for (++q; bytes.At(q) >= 0 && bytes.At(q) != quote; ++q)
        declared += static_cast<char>(bytes.At(q));
      break;
    }
  }
  const int b0 = bytes.At(0);
  const int b1 = bytes.At(1);
  std::string mark;
  if (b0 == 0xFF && b1 == 0xFE)
    mark = "UTF-16LE";
  if (b0 == 0xFE && b1 == 0xFF)
    mark = "UTF-16BE";
  if (f.code == XML_ERROR_UNKNOWN_ENCODING)
    return "unknown encoding " + Quoted(declared);
  if (!mark.empty())
    return "the byte-order mark says " + mark +
           " but the declaration says encoding=" + Quoted(declared);
  return "the document's bytes are not in the declared encoding " + Quoted(declared);
}

inline std::string StartTagText(const TEVLightXmlExpatFailure& f, const Construct& c,
                                const FailureBytes& bytes) {
  const std::string of = " of <" + c.name + ">";
  if (c.inValue && bytes.At(f.offset) == '<')
    return "'<' in the value of attribute " + Quoted(c.attribute) + of + " (write it as &lt;)";
  if (c.inValue && bytes.At(f.offset - 1) == '&')
    return "a bare '&' in the value of attribute " + Quoted(c.attribute) + of +
           " (write it as &amp;)";
  if (c.afterName && c.sawEquals)
    return "the value of attribute " + Quoted(c.attribute) + of + " is not in quotes";
  if (c.afterName)
    return "attribute " + Quoted(c.attribute) + of + " needs '=' and a value in quotes";
  if (c.start + 1 == f.offset)
    return "'<' not followed by an element name (write a '<' in text as &lt;)";
  return "malformed start tag <" + c.name + ">";
}

// What expat calls a syntax error or an invalid token, by the construct it lies in.
inline std::string SyntaxText(const TEVLightXmlExpatFailure& f, const Construct& c,
                              const FailureBytes& bytes) {
  const std::string refused = RefusedByte(f);
  const int b = bytes.At(f.offset);
  if (!refused.empty())
    return refused;
  switch (c.kind) {
    case Construct::kComment:
      return bytes.At(f.offset - 1) == '-' && bytes.At(f.offset - 2) == '-'
                 ? "\"--\" inside a comment (only the comment's end may hold two hyphens)"
                 : "malformed comment";
    case Construct::kStartTag:
      return StartTagText(f, c, bytes);
    case Construct::kEndTag:
      return f.openName.empty() ? "end tag </" + c.name + "> with no element open"
                                : "malformed end tag </" + c.name + ">";
    case Construct::kPi:
    case Construct::kDeclaration:
      return "malformed processing instruction <?" + c.name;
    case Construct::kDoctype:
      return std::string(XML_ErrorString(f.code)) + " in the document type declaration";
    case Construct::kCdata:
      return "malformed CDATA section";
    default:
      break;
  }
  if (bytes.At(f.offset - 1) == '&' || b == '&')
    return "a bare '&' (write it as &amp;)";
  if (b == ']' || (b == '>' && bytes.At(f.offset - 1) == ']' && bytes.At(f.offset - 2) == ']'))
    return "\"]]>\" in text (write '>' there as &gt;)";
  std::string text = XML_ErrorString(f.code);
  if (b >= 0x20 && b < 0x7F)
    text += std::string(" at '") + static_cast<char>(b) + "'";
  return text;
}

inline std::string FailureText(const TEVLightXmlExpatFailure& f, const Construct& c,
                               bool& namesOpen) {
  const FailureBytes bytes{f};
  switch (f.code) {
    case XML_ERROR_NO_ELEMENTS:
      return NoElementsText(f, c, namesOpen);
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
      return UnclosedText(f, c);
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
      return "attribute " + Quoted(bytes.NameFrom(f.offset)) + " appears twice in the start tag <" +
             c.name + ">";
    case XML_ERROR_TAG_MISMATCH:
      namesOpen = true;
      return MismatchText(f, bytes);
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
      return AfterRootText(f, bytes);
    case XML_ERROR_UNDEFINED_ENTITY:
    case XML_ERROR_RECURSIVE_ENTITY_REF:
    case XML_ERROR_BINARY_ENTITY_REF:
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF:
    case XML_ERROR_ENTITY_DECLARED_IN_PE:
      return EntityText(f, bytes);
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
      return "entity references expand to more than " +
             std::to_string(static_cast<int>(kTEVLightXmlExpatAmplification)) +
             " times the document's size; refused";
    case XML_ERROR_INCORRECT_ENCODING:
    case XML_ERROR_UNKNOWN_ENCODING:
      return EncodingText(f, bytes);
    case XML_ERROR_MISPLACED_XML_PI:
      return "the XML declaration <?xml ...?> is allowed only at the very start of the document";
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
      return "the document ends inside a CDATA section";
    default:
      return SyntaxText(f, c, bytes);
  }
}

}  // namespace tevlightxml_expat_detail

// The failure in plain words: the construct and the names involved, and the open element.
inline TEVLightXmlExpatMessage TEVLightXmlDescribeExpatFailure(const TEVLightXmlExpatFailure& f) {
  using namespace tevlightxml_expat_detail;
  // At the end of the input expat points at the start of the unfinished construct; the
  // construct is the one the end lies in.
  TEVLightXmlExpatFailure atEnd = f;
  if (f.code == XML_ERROR_UNCLOSED_TOKEN || f.code == XML_ERROR_PARTIAL_CHAR ||
      f.code == XML_ERROR_NO_ELEMENTS)
    atEnd.offset = f.windowStart + f.windowLength;
  bool namesOpen = false;
  std::string text = FailureText(f, Locate(atEnd), namesOpen);
  if (!namesOpen && !f.openName.empty()) {
    text += " (inside <" + f.openName + ">";
    if (f.openLine != 0)
      text += " of line " + std::to_string(f.openLine);
    text += ")";
  }
  return TEVLightXmlExpatMessage{text, f.offset};
}

namespace tevlightxml_expat_detail {

// What the second run over the bytes before an error learns.
struct ContextState {
  struct Open {
    std::string name;
    uint64_t offset;
  };
  XML_Parser parser;
  std::vector<Open> open;
  uint64_t markupEnd = 0;
  std::string root;
  bool hadRoot = false;
};

struct ContextHandlers {
  static ContextState& Of(void* data) { return *static_cast<ContextState*>(data); }
  static void MarkEnd(ContextState& s) {
    s.markupEnd = static_cast<uint64_t>(XML_GetCurrentByteIndex(s.parser)) +
                  static_cast<uint64_t>(XML_GetCurrentByteCount(s.parser));
  }
  static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char**) {
    ContextState& s = Of(data);
    s.open.push_back(
        ContextState::Open{name, static_cast<uint64_t>(XML_GetCurrentByteIndex(s.parser))});
    s.hadRoot = true;
    MarkEnd(s);
  }
  static void XMLCALL End(void* data, const XML_Char*) {
    ContextState& s = Of(data);
    if (s.open.size() == 1)
      s.root = s.open.back().name;
    if (!s.open.empty())
      s.open.pop_back();
    MarkEnd(s);
  }
  static void XMLCALL Other(void* data, const XML_Char*) { MarkEnd(Of(data)); }
  static void XMLCALL Pi(void* data, const XML_Char*, const XML_Char*) { MarkEnd(Of(data)); }
  static void XMLCALL Mark(void* data) { MarkEnd(Of(data)); }

  static void Install(XML_Parser parser, ContextState& state) {
    state.parser = parser;
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCommentHandler(parser, Other);
    XML_SetProcessingInstructionHandler(parser, Pi);
    XML_SetEndCdataSectionHandler(parser, Mark);
    XML_SetEndDoctypeDeclHandler(parser, Mark);
  }
};

}  // namespace tevlightxml_expat_detail

// Context for a failure when only the bytes are at hand (the checker): expat runs again over
// the bytes before the error with start and end handlers, and finds the innermost open element,
// the line of its start tag, the end of the last markup and the root's name. Only on the
// failure path; the success path pays nothing for it. Throws std::bad_alloc.
inline void TEVLightXmlExpatFindContext(const unsigned char* bytes, size_t length,
                                        TEVLightXmlExpatFailure& f) {
  using namespace tevlightxml_expat_detail;
  struct Free {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
  };
  std::unique_ptr<XML_ParserStruct, Free> owner(XML_ParserCreate(nullptr));
  if (!owner)
    throw std::bad_alloc();
  ContextState state;
  ContextHandlers::Install(owner.get(), state);
  const size_t upTo = f.offset < length ? static_cast<size_t>(f.offset) : length;
  // The bytes before the error are well-formed as far as they go; not the last piece, so that
  // the unfinished document is no error.
  for (size_t done = 0; done < upTo;) {
    const size_t piece =
        upTo - done < kTEVLightXmlExpatPiece ? upTo - done : kTEVLightXmlExpatPiece;
    if (TEVLightXmlExpatFeed(owner.get(), bytes + done, piece, false) != XML_STATUS_OK)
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
    TEVLightXmlInternal::TEVLightXmlLineCursor cursor;
    cursor.Advance(bytes, static_cast<size_t>(state.open.back().offset));
    f.openLine = cursor.line;
  }
}

#endif  // TEVLIGHTXML_XML_EXPAT_H
