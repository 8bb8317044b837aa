#ifndef TEVLIGHTXML_XML_TRANSCODE_H
#define TEVLIGHTXML_XML_TRANSCODE_H

// The one transcoder of the XML reader, the checker and the tool: which encoding a document is
// in, whether it can be read, its bytes as standard UTF-8 (validated when they were UTF-8
// already), and the way back, UTF-8 to the encoding a document is written in. Usable from C++17.
//
// A document's encoding is found in this order: a byte-order mark (UTF-8, UTF-16, UTF-32), the
// bytes of "<?xm" in UTF-16 or UTF-32, the encoding its XML declaration names, UTF-8. Read are
// UTF-8, UTF-16, UTF-32, US-ASCII and every encoding iconv knows in which the markup characters
// are their ASCII bytes; refused are the stateful encodings (UTF-7, ISO-2022-*, HZ), in which
// markup can hide, the EBCDIC ones and names iconv does not know.

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <string_view>

#include "TEVLightXmlDocumentInfo.h"

enum class TEVLightXmlTranscodeStatus {
  kOk,
  kNeedMore,         // detection only: the first bytes do not decide yet
  kInvalidUtf8,      // bytes that standard UTF-8 does not allow (or, declared US-ASCII, not it)
  kThreePlusThree,   // a character above U+FFFF as two three-byte sequences
  kInvalidBytes,     // bytes that are not valid in the (converted) encoding
  kTruncated,        // the input ends inside a character
  kConflict,         // the byte-order mark or the byte pattern contradicts the declaration
  kBadDeclaration,   // an XML declaration that does not end, or names no possible encoding
  kRefusedEncoding,  // stateful, EBCDIC, or an unusual byte order
  kUnknownEncoding,  // a name iconv does not know
  kUnencodable,      // output: a character the target encoding does not have
};

// What a call gave and, when it failed, why and where. Positions are those of the fault's first
// byte: inputOffset in the bytes given, outputOffset in the bytes produced before it, line and
// column (from 1, columns counting characters as the checker does) in the UTF-8 text; line 0
// where no position applies (an encoding refused from the first bytes alone, the output
// direction).
struct TEVLightXmlTranscodeResult {
  TEVLightXmlTranscodeStatus status = TEVLightXmlTranscodeStatus::kOk;
  std::string message;  // one line, "" when all is well
  uint64_t inputOffset = 0;
  uint64_t outputOffset = 0;
  uint64_t line = 0;
  uint64_t column = 0;
  bool Ok() const noexcept { return status == TEVLightXmlTranscodeStatus::kOk; }
};

// How the encoding was found.
enum class TEVLightXmlEncodingSource { kDefault, kByteOrderMark, kBytePattern, kDeclaration };

// A document's encoding, as the reader stores it in TEVLightXmlDocumentInfo (encoding,
// byteOrderMark, declaration).
struct TEVLightXmlEncodingInfo {
  std::string encoding = "UTF-8";  // what the bytes are read as, by iconv's name
  TEVLightXmlEncodingSource source = TEVLightXmlEncodingSource::kDefault;
  bool byteOrderMark = false;
  size_t byteOrderMarkLength = 0;      // bytes skipped at the start: 0, 2, 3 or 4
  TEVLightXmlDeclaration declaration;  // as written; encoding is the as-declared name
};

// The encoding of a document that begins with head. kNeedMore when head is too short to tell
// and more may come (atEnd false); otherwise kOk with info filled, or why it cannot be read.
TEVLightXmlTranscodeResult TEVLightXmlDetectEncoding(const unsigned char* head, size_t size,
                                                     bool atEnd, TEVLightXmlEncodingInfo* info);

// The length of the longest prefix of bytes made of whole standard UTF-8 characters.
size_t TEVLightXmlValidUtf8Prefix(const unsigned char* bytes, size_t size) noexcept;

// Where encoding="..." stands in the XML declaration that text begins with, read as detection
// reads it (pseudo-attributes in turn, up to "?>"): the pseudo-attribute is [name, end), its
// value [value, end - 1). False when text begins with no declaration or it names no encoding.
struct TEVLightXmlEncodingSpan {
  size_t name = 0;
  size_t value = 0;
  size_t end = 0;
};
bool TEVLightXmlFindDeclaredEncoding(std::string_view text, TEVLightXmlEncodingSpan* span) noexcept;

// Encoding names as every reader of a declaration takes them, by any alias and in any case.
// A possible name: XML's EncName, with ':' too, which iconv's aliases use ("ISO_8859-1:1987").
bool TEVLightXmlIsEncodingName(std::string_view name) noexcept;
// UTF-8 or US-ASCII: bytes read as they stand.
bool TEVLightXmlIsUtf8CompatibleName(std::string_view name);
// The unit width of the UTF-16 (2) and UTF-32 (4) families; 0 for every other name.
int TEVLightXmlWideEncodingWidth(std::string_view name);

// The name to write in a declaration for an encoding known by any alias ("latin1" gives
// "ISO-8859-1", "sjis" "Shift_JIS", "utf8" "UTF-8"); a name it does not know, as given.
std::string TEVLightXmlCanonicalEncodingName(std::string_view name);

// Bytes in any accepted encoding to standard UTF-8, piece by piece. The byte-order mark is not
// passed on; the declaration is, unchanged (a reader tells its parser the text is UTF-8).
class TEVLightXmlDecoder {
 public:
  TEVLightXmlDecoder();
  ~TEVLightXmlDecoder();
  TEVLightXmlDecoder(const TEVLightXmlDecoder&) = delete;
  TEVLightXmlDecoder& operator=(const TEVLightXmlDecoder&) = delete;

  // Takes the next piece of input and appends to out the UTF-8 it completes; a character cut
  // at the end waits for the next piece. atEnd marks the last piece (it may be empty). After a
  // failure every call returns that failure and appends nothing.
  const TEVLightXmlTranscodeResult& Feed(const void* bytes, size_t size, bool atEnd,
                                         std::string* out);
  // True once the encoding is known (after the first bytes, or the end).
  bool Detected() const noexcept;
  const TEVLightXmlEncodingInfo& Info() const noexcept;
  const TEVLightXmlTranscodeResult& Result() const noexcept;
  // Bytes taken, and produced, so far.
  uint64_t InputBytes() const noexcept;
  uint64_t OutputBytes() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The one-call form: the whole of input as UTF-8 in *out (replaced), its encoding in *info
// (may be null).
TEVLightXmlTranscodeResult TEVLightXmlDecodeAll(std::string_view input, std::string* out,
                                                TEVLightXmlEncodingInfo* info);

// UTF-8 to the encoding a document is written in, for the XML writer, which writes every
// character CanEncode refuses as a character reference.
class TEVLightXmlEncoder {
 public:
  TEVLightXmlEncoder();
  ~TEVLightXmlEncoder();
  TEVLightXmlEncoder(const TEVLightXmlEncoder&) = delete;
  TEVLightXmlEncoder& operator=(const TEVLightXmlEncoder&) = delete;

  // Prepares output in encoding, by any alias; the same encodings are refused as in reading.
  TEVLightXmlTranscodeResult Open(std::string_view encoding);
  // The name to write in the declaration ("UTF-16" for output with its byte-order mark).
  const std::string& Name() const noexcept;
  // True when the target has c, and reading it back gives c (ASCII always; asked of iconv once
  // per character, then remembered). False before a successful Open and for non-characters
  // such as surrogates.
  bool CanEncode(char32_t c);
  // Appends to out the target's bytes for the next piece of UTF-8 (a character cut at the end
  // waits for the next piece); the first output begins with the byte-order mark UTF-16 and
  // UTF-32 need. kUnencodable names the character the writer should have referenced.
  const TEVLightXmlTranscodeResult& Encode(const char* utf8, size_t size, bool atEnd,
                                           std::string* out);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The one-call form: utf8 in encoding, byte-order mark included, in *out (replaced).
TEVLightXmlTranscodeResult TEVLightXmlEncodeAll(std::string_view utf8, std::string_view encoding,
                                                std::string* out);

#endif  // TEVLIGHTXML_XML_TRANSCODE_H
