#ifndef TEVLIGHTXML_COMPANIONLOAD_H
#define TEVLIGHTXML_COMPANIONLOAD_H

// The companion's loading: one call from a path, text, FILE*, descriptor or std::istream to a
// document or the reason why there is none; encodings other than UTF-8 converted on the way in;
// element-by-element processing of documents larger than memory. C++17; the work is done in the
// companion's library (link TEVLightXml::Companion). Part of TEVLightXmlCompanion.h.

#if !defined(__cplusplus) || __cplusplus < 201703L
#  error "TEVLightXmlCompanionLoad.h needs C++17 or later"
#endif

#include <stdint.h>
#include <stdio.h>

#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "TEVLightXmlCompanionExport.h"
#include "TEVLightXmlCompanionNodes.h"
#include "TEVLightXmlDocumentInfo.h"
#include "TEVLightXmlStreams.h"
#include "TEVUnicodeString.h"

// ---------------------------------------------------------------------------------------------
// Sources and the layer's input stream

enum class TEVLightXmlLoadStatus {
  kOk,
  kNoSuchFile,           ///< the path names no file
  kUnreadable,           ///< the file or stream cannot be opened or read
  kEmpty,                ///< not a single byte
  kEndsInsideTag,        ///< an unclosed tag, comment or quote at the end of the input
  kNoElement,            ///< the input holds no element at all
  kUnsupportedEncoding,  ///< the encoding the document names cannot be converted
  kBadEncoding,          ///< bytes that are not valid in the document's encoding
  kOutOfMemory,
  kNotWellFormed,  ///< the XML reader's refusal: ErrorPosition() says where, Message() why
};

/// How a document is read.
struct TEVLightXmlLoadOptions {
  /// True: the library's forgiving parser, which takes whatever it is given (see the README's
  /// "what it is" list). False: well-formed XML 1.0 through the XML reader (TEVLightXmlReader.h),
  /// refused with its line, column and reason when it is not.
  bool forgiving = false;
  /// For the XML reader: the full shape keeps every text run, comment, processing instruction
  /// and reference as a child in its place; the elements shape keeps an element's first text
  /// run and reports the rest as Losses().
  TEVLightXmlShape shape = TEVLightXmlShape::kFull;
  /// For the XML reader: drops text runs of white space only next to a child node.
  bool dropIndentation = false;
  /// For the XML reader: where each node starts (TEVLightXmlDocument::PositionOf).
  bool positions = true;
};

/// Where a document comes from. The source refers to the caller's text, FILE*, descriptor or
/// stream, which stay the caller's: the layer reads them from where they are and never closes
/// them. Only a path is opened, and closed again, by the layer.
class TEVLightXmlSource {
 public:
  /// The file at path, opened by the load and closed again.
  static TEVLightXmlSource Path(std::string path) {
    TEVLightXmlSource source(kPath, path);
    source.m_path = std::move(path);
    return source;
  }
  /// The caller's text, which must stay alive while it is read.
  static TEVLightXmlSource Text(std::string_view text) {
    TEVLightXmlSource source(kText, "<text>");
    source.m_text = text;
    return source;
  }
  /// The rest of the caller's open FILE*, which is not closed.
  static TEVLightXmlSource Stdio(FILE* file) {
    TEVLightXmlSource source(kStdio, "<FILE>");
    source.m_file = file;
    return source;
  }
  /// The rest of the caller's open file descriptor, which is not closed.
  static TEVLightXmlSource Descriptor(int descriptor) {
    TEVLightXmlSource source(kDescriptor, "<descriptor " + std::to_string(descriptor) + ">");
    source.m_descriptor = descriptor;
    return source;
  }
  /// The rest of the caller's input stream.
  static TEVLightXmlSource Stream(std::istream& stream) {
    TEVLightXmlSource source(kStream, "<stream>");
    source.m_stream = &stream;
    return source;
  }
  /// The name that messages give: the path, or a placeholder such as `<text>`.
  const std::string& Name() const noexcept { return m_name; }
  /// Gives the source another name for messages, such as the file a text came from.
  TEVLightXmlSource& SetName(std::string name) {
    m_name = std::move(name);
    return *this;
  }

 private:
  friend class TEVLightXmlConvertingInput;
  enum Kind { kPath, kText, kStdio, kDescriptor, kStream };
  TEVLightXmlSource(Kind kind, std::string name) : m_kind(kind), m_name(std::move(name)) {}

  Kind m_kind;
  std::string m_name;
  std::string m_path;
  std::string_view m_text;
  FILE* m_file = nullptr;
  int m_descriptor = -1;
  std::istream* m_stream = nullptr;
};

/// The layer's input stream: reads a source, converts it to UTF-8 when it is in another encoding
/// (a UTF-16 or UTF-32 byte-order mark, or the encoding that the XML declaration names), and hands
/// the parser each character above U+FFFF as two three-byte sequences, so that such characters
/// survive, from converted and UTF-8 documents alike. It reads its source once. When something
/// goes wrong it delivers no further bytes, and Status and Reason say what happened.
class TEVLIGHTXML_COMPANION_API TEVLightXmlConvertingInput : public TEVLightXmlInputStream {
 public:
  /// A stream of source, which Open starts reading.
  explicit TEVLightXmlConvertingInput(const TEVLightXmlSource& source);
  TEVLightXmlConvertingInput(const TEVLightXmlConvertingInput&) = delete;
  TEVLightXmlConvertingInput& operator=(const TEVLightXmlConvertingInput&) = delete;
  /// Closes the descriptor that a path source opened; never the caller's.
  ~TEVLightXmlConvertingInput() override;

  /// 1 when the source is open and its encoding can be read; 0 otherwise (see Status).
  int Open() override;
  /// Fills the buffer whole unless the input ends or fails; -1 when no byte came.
  int Read(unsigned char* buffer, int length) override;
  /// Closes the descriptor that a path source opened (never the caller's); always 1.
  int Close() override;
  /// Delivers no further bytes: the parse ends at the end of what it has already taken.
  void Stop() noexcept;
  /// Appends to text, from then on, the UTF-8 text the parser reads, before characters above
  /// U+FFFF are split (so it stays standard UTF-8) and without a byte-order mark; null stops it.
  void CopyTextTo(std::vector<unsigned char>* text) noexcept;

  /// kOk while all is well; otherwise why the input stopped.
  TEVLightXmlLoadStatus Status() const noexcept;
  /// The reason in words ("" while all is well).
  const std::string& Reason() const noexcept;
  /// The encoding the input was read in: "UTF-8" or what was converted from.
  const std::string& Encoding() const noexcept;
  /// Bytes taken from the source so far.
  uint64_t SourceBytes() const noexcept;
  /// Bytes handed to the parser so far.
  uint64_t DeliveredBytes() const noexcept;

 private:
  friend struct TEVLightXmlLoader;
  /// convert false: the source's bytes as they are, for the XML reader, which decodes itself.
  TEVLightXmlConvertingInput(const TEVLightXmlSource& source, bool convert);
  struct State;
  State* m_state;  ///< the input's own, freed with it
};

// ---------------------------------------------------------------------------------------------
// Loading

/// What a load gave: the document, or why there is none.
class TEVLightXmlLoadResult {
 public:
  TEVLightXmlLoadResult() = default;
  /// True when the document was loaded.
  explicit operator bool() const noexcept { return m_status == TEVLightXmlLoadStatus::kOk; }
  /// kOk, or why the load failed.
  TEVLightXmlLoadStatus Status() const noexcept { return m_status; }
  /// "name: reason", for instance "config.xml: no such file", or for the XML reader's refusals
  /// "name:line:column: reason"; "" on success.
  const std::string& Message() const noexcept { return m_message; }
  /// The source's name: the path, or a placeholder such as `<text>`.
  const std::string& Name() const noexcept { return m_name; }
  /// The encoding the document was read in ("UTF-8" or what it was converted from).
  const std::string& Encoding() const noexcept { return m_encoding; }
  /// Elements handed to the callback of TEVLightXmlForEachElement.
  uint64_t Delivered() const noexcept { return m_delivered; }
  /// The document, or an empty one after a failure. After TEVLightXmlForEachElement: the
  /// outermost element with its attributes and text, without the children that were dropped.
  const TEVLightXmlDocument& Document() const noexcept { return m_document; }
  /// The document, to change or to take.
  TEVLightXmlDocument& Document() noexcept { return m_document; }
  /// The document's root element; an empty view after a failure.
  TEVLightXmlNode Root() const { return m_document.Root(); }
  /// Where the XML reader found the document not well-formed; line 0 otherwise.
  const TEVLightXmlPosition& ErrorPosition() const noexcept { return m_errorPosition; }
  /// What the XML reader's elements shape had no place for, in document order, and how many
  /// more there were past the list's cap.
  const std::vector<TEVLightXmlLoss>& Losses() const noexcept { return m_losses; }
  /// How many losses there were past the cap of Losses().
  long long LossesPastCap() const noexcept { return m_lossesPastCap; }

 private:
  friend struct TEVLightXmlLoader;
  TEVLightXmlLoadStatus m_status = TEVLightXmlLoadStatus::kOk;
  std::string m_message;
  std::string m_name;
  std::string m_encoding;
  uint64_t m_delivered = 0;
  TEVLightXmlDocument m_document;
  TEVLightXmlPosition m_errorPosition;
  std::vector<TEVLightXmlLoss> m_losses;
  long long m_lossesPastCap = 0;
};

/// The loads, in the companion's library. Run reads a whole document as options say; without
/// options it reads with the forgiving parser, and text, when given, receives the UTF-8 text that
/// was parsed (see CopyTextTo). Stream hands on the elements named name (when not null) or those
/// at depth, as TEVLightXmlForEachElement describes.
struct TEVLIGHTXML_COMPANION_API TEVLightXmlLoader {
  static TEVLightXmlLoadResult Run(const TEVLightXmlSource& source,
                                   std::vector<unsigned char>* text = nullptr);
  static TEVLightXmlLoadResult Run(const TEVLightXmlSource& source,
                                   const TEVLightXmlLoadOptions& options);
  static TEVLightXmlLoadResult Stream(
      const TEVLightXmlSource& source, const TEVUnicodeString* name, int depth,
      TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlNode)> callback,
      const TEVLightXmlLoadOptions& options = {});
  /// The text of a converted document still declares its old encoding: blanked out, the same
  /// length of spaces, the declaration names none and the text reads as the UTF-8 it now is, with
  /// every offset, line and column unchanged.
  static void ForgetDeclaredEncoding(std::vector<unsigned char>& text) noexcept;

 private:
  struct Access;  ///< the library's own way into the results
};

/// Loads a whole document.
inline TEVLightXmlLoadResult TEVLightXmlLoad(const TEVLightXmlSource& source,
                                             const TEVLightXmlLoadOptions& options = {}) {
  return TEVLightXmlLoader::Run(source, options);
}
inline TEVLightXmlLoadResult TEVLightXmlLoadFile(const std::string& path,
                                                 const TEVLightXmlLoadOptions& options = {}) {
  return TEVLightXmlLoad(TEVLightXmlSource::Path(path), options);
}
inline TEVLightXmlLoadResult TEVLightXmlLoadText(std::string_view text,
                                                 const TEVLightXmlLoadOptions& options = {}) {
  return TEVLightXmlLoad(TEVLightXmlSource::Text(text), options);
}
/// Reads the FILE from where it is to its end; it stays open.
inline TEVLightXmlLoadResult TEVLightXmlLoadStdio(FILE* file,
                                                  const TEVLightXmlLoadOptions& options = {}) {
  return TEVLightXmlLoad(TEVLightXmlSource::Stdio(file), options);
}
/// Reads the descriptor from where it is to its end; it stays open.
inline TEVLightXmlLoadResult TEVLightXmlLoadDescriptor(int descriptor,
                                                       const TEVLightXmlLoadOptions& options = {}) {
  return TEVLightXmlLoad(TEVLightXmlSource::Descriptor(descriptor), options);
}
inline TEVLightXmlLoadResult TEVLightXmlLoadStream(std::istream& stream,
                                                   const TEVLightXmlLoadOptions& options = {}) {
  return TEVLightXmlLoad(TEVLightXmlSource::Stream(stream), options);
}

namespace TEVLightXmlDetail {

/// A caller's callback as the walk wants it: one that returns bool says whether to go on, one
/// that returns nothing always goes on.
template <typename Callback>
auto GoOnUnlessFalse(Callback& callback) {
  return [&callback](TEVLightXmlNode node) {
    if constexpr (std::is_same<decltype(callback(node)), bool>::value) {
      return callback(node);
    } else {
      callback(node);
      return true;
    }
  };
}

}  // namespace TEVLightXmlDetail

/// Documents larger than memory: reads the source once and hands each element with the given
/// name to callback as soon as its end tag has been read, whole, with its attributes, text and
/// children; after the callback the layer drops it, and everything outside the selected
/// elements is dropped as it is read, so memory stays bounded by the largest selected element
/// and the depth of the document. An element inside a selected one is part of it, not handed on
/// by itself. A callback that returns false stops the walk (the result is then still a success);
/// one that returns nothing goes on. A view kept beyond the callback keeps its element alive.
/// Exceptions from the callback pass to the caller.
/// The XML reader (the default) hands each element over from its element-ended hook; it keeps no
/// positions and drops indentation (white space only next to a child), which would otherwise
/// stay in the parents of the selected elements; other text and comments between them do stay
/// there. options.forgiving streams through the forgiving parser instead.
template <typename Callback>
TEVLightXmlLoadResult TEVLightXmlForEachElement(const TEVLightXmlSource& source,
                                                std::string_view name, Callback&& callback,
                                                const TEVLightXmlLoadOptions& options = {}) {
  const TEVUnicodeString unicode = TEVLightXmlUnicode(name);
  return TEVLightXmlLoader::Stream(source, &unicode, -1,
                                   TEVLightXmlDetail::GoOnUnlessFalse(callback), options);
}
/// The same for the elements at a depth: 0 is the outermost element, 1 its children.
template <typename Callback>
TEVLightXmlLoadResult TEVLightXmlForEachElementAtDepth(const TEVLightXmlSource& source, int depth,
                                                       Callback&& callback,
                                                       const TEVLightXmlLoadOptions& options = {}) {
  return TEVLightXmlLoader::Stream(source, nullptr, depth < 0 ? 0 : depth,
                                   TEVLightXmlDetail::GoOnUnlessFalse(callback), options);
}

#endif  // TEVLIGHTXML_COMPANIONLOAD_H
