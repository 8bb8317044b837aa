#ifndef TEVLIGHTXML_COMPANIONSAVE_H
#define TEVLIGHTXML_COMPANIONSAVE_H

// The companion's saving: one call from a document to a file, a string or a std::ostream, with
// the reason on failure; the safe replacement of a file that it and the tool share; an output
// stream into a std::string. C++17; the work is done in the companion's library (link
// TEVLightXml::Companion). Part of TEVLightXmlCompanion.h.

#if !defined(__cplusplus) || __cplusplus < 201703L
#  error "TEVLightXmlCompanionSave.h needs C++17 or later"
#endif

#include <iosfwd>
#include <string>

#include "TEVLightXmlCompanionExport.h"
#include "TEVLightXmlCompanionNodes.h"
#include "TEVLightXmlStreams.h"

// ---------------------------------------------------------------------------------------------
// Replacing a file

/// Which step of a file's replacement failed.
enum class TEVLightXmlReplaceStep {
  kNone,
  kCreate,   ///< the target's name leads nowhere, or no new file could be made beside the target
  kWrite,    ///< the new content could not be written, made durable or closed
  kReplace,  ///< the new file could not take the target's place
  kRefused,  ///< the target was left alone before anything was written: see refused
};

/// Why a target was refused.
enum class TEVLightXmlReplaceRefusal {
  kNone,
  kNotAFile,   ///< a directory, block device or socket: never written
  kHardLinks,  ///< a regular file with several links, which a new file would part
  kOwner,      ///< a regular file whose owner or group a new file cannot be given
  kFolder,     ///< a regular file in a folder where no new file can be made (no write access)
  kReadOnly,   ///< no write permission for the caller's class (for root: no write bit at all)
};

/// Which files TEVLightXmlReplaceFile writes that it cannot replace as their owner sees them.
struct TEVLightXmlReplaceOptions {
  /// A regular file with several hard links, or whose owner or group the new file cannot be
  /// given, or in a folder the caller cannot write, is written over in place: the whole output
  /// is made in memory first, then copied into the file, which is cut to its length. A failure
  /// midway can leave the file partly written. Without it such a file is refused.
  bool writeThrough = false;
  /// A read-only file is written all the same (and keeps its mode). Without it it is refused.
  bool writeReadOnly = false;
};

/// What a replacement gave: the step that failed, or why the target was refused.
struct TEVLightXmlReplaceResult {
  TEVLightXmlReplaceStep failed = TEVLightXmlReplaceStep::kNone;         ///< kNone on success
  TEVLightXmlReplaceRefusal refused = TEVLightXmlReplaceRefusal::kNone;  ///< why, when refused
  int error = 0;  ///< the errno of the failure; 0 when the writer failed without one
  /// The target itself was written into (a character device, a FIFO, a file written through):
  /// after a failure it may hold part of the output.
  bool inPlace = false;
  /// True when the file was written.
  explicit operator bool() const noexcept { return failed == TEVLightXmlReplaceStep::kNone; }
  /// The system's words for error, or "write failed" without one, or why the target was
  /// refused; "" on success.
  TEVLIGHTXML_COMPANION_API std::string Reason() const;
};

/// Writes a file so that a failure leaves what was there. write gets a stream; true from it
/// means the output is complete.
/// - A regular file, or a name that does not exist yet: the output goes into a new file beside
///   the target (in its folder, under a hidden name), which is made durable and renamed over the
///   target once write returned true and the close succeeded. On any failure the target is
///   untouched and the new file is removed. A target that exists keeps its permissions and its
///   owner and group; a regular file is renamed over only when that holds and it has one link
///   (otherwise refused, or written through with options.writeThrough). A new file gets 0666
///   less the umask. A read-only file is refused unless options.writeReadOnly.
/// - A character device or a FIFO is written directly, as any program writes it (a FIFO waits
///   for a reader); its write errors are reported, a reader that went away as EPIPE (the
///   signal it raises is held and taken in the calling thread).
/// - A directory, block device or socket is refused.
/// A symbolic link is written through, dangling ones too: the file it finally names is written
/// and the link stays. The stream's Write retries partial writes and returns -1 on failure, with
/// errno set. ACLs and extended attributes of a replaced file are not kept.
TEVLIGHTXML_COMPANION_API TEVLightXmlReplaceResult TEVLightXmlReplaceFile(
    const std::string& path,
    const TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlOutputStream& out)>& write,
    const TEVLightXmlReplaceOptions& options = {});

// ---------------------------------------------------------------------------------------------
// The memory stream

/// An output stream that appends every byte it is given to a std::string, which stays the
/// caller's. Open leaves what the string held; std::bad_alloc passes to the writer's caller.
class TEVLIGHTXML_COMPANION_API TEVLightXmlStringOutput : public TEVLightXmlOutputStream {
 public:
  /// Appends to out.
  explicit TEVLightXmlStringOutput(std::string& out) noexcept : m_out(out) {}
  /// Always 1; what the string held stays.
  int Open() override;
  /// Appends the bytes and returns length; 0 for no buffer or a length below 1.
  int Write(unsigned char* buffer, int length) override;
  /// Always 1.
  int Close() override;

 private:
  std::string& m_out;
};

// ---------------------------------------------------------------------------------------------
// Saving

/// How a document is saved.
struct TEVLightXmlSaveOptions {
  /// True: the library's own writer (TEVLightXmlParser::GetXml), the form its forgiving parser
  /// reads back. False: XML through the XML writer (TEVLightXmlWriter.h): the full shape's nodes
  /// as what they stand for, the document's declaration, prolog and epilog (a document saved by
  /// its view alone has none), names as they are, and refusals that give the element's path.
  bool forgiving = false;
  /// Line feeds and tabs between adjacent tags. The library's own writer puts them between all
  /// tags (its parser keeps white space between tags as text: an indented document loaded and
  /// saved indented again gets the new indentation on top of the old); the XML writer never
  /// into mixed content.
  bool indent = false;
  /// UTF-8 text between the declaration and the root, e.g. a comment. The library's writer
  /// writes it as it is (quotes in it count when the document is read again: an unpaired one
  /// makes it unreadable); the XML writer takes it as comments and processing instructions
  /// before the document's own prolog, and refuses it when it is not.
  std::string prologue;
  /// The XML writer's encoding, by iconv's name; "" for UTF-8.
  std::string encoding;
  /// The XML writer writes in the encoding the document was read in (Info().encoding), whatever
  /// encoding says.
  bool documentEncoding = false;
  /// How TEVLightXmlSaveFile treats a file it cannot replace as its owner sees it, and a
  /// read-only file (TEVLightXmlReplaceOptions): refused by default.
  bool writeThrough = false;
  bool writeReadOnly = false;  ///< as writeThrough says
  /// Indentation grows with the square of the depth (a million-deep document of 7 MB would be
  /// terabytes), so an indented save first measures what it would write and refuses, with
  /// kTooLarge and nothing written, past TEVLightXmlSaveIndentedLimit of the compact size. True
  /// writes it whatever its size.
  bool unboundedIndent = false;
};

enum class TEVLightXmlSaveStatus {
  kOk,
  kNoRoot,         ///< the document has no root element
  kNotWritable,    ///< an element or attribute without a name, or a tree that contains itself
  kCannotCreate,   ///< the file cannot be created
  kWriteFailed,    ///< the file or stream did not take every byte
  kCannotReplace,  ///< the new file was written but could not take the old one's place
  kOutOfMemory,
  kTooLarge,  ///< indented, it would pass TEVLightXmlSaveIndentedLimit (unboundedIndent lifts it)
  kNotAFile,  ///< the path names a directory, block device or socket, which is never written
  kInPlaceOnly,  ///< several hard links, an owner or group the new file cannot be given, or a
                 ///< folder the caller cannot write: only writeThrough writes it
  kReadOnly,     ///< the file is read-only: only writeReadOnly writes it
};

/// What a save gave: kOk, or why not in words.
class TEVLightXmlSaveResult {
 public:
  /// True when everything was written.
  explicit operator bool() const noexcept { return m_status == TEVLightXmlSaveStatus::kOk; }
  /// kOk, or why the save failed.
  TEVLightXmlSaveStatus Status() const noexcept { return m_status; }
  /// "name: reason"; "" on success.
  const std::string& Message() const noexcept { return m_message; }
  /// The document, after TEVLightXmlSaveString.
  const std::string& Text() const noexcept { return m_text; }
  /// The document, to take.
  std::string& Text() noexcept { return m_text; }

 private:
  friend struct TEVLightXmlSaver;
  TEVLightXmlSaveStatus m_status = TEVLightXmlSaveStatus::kOk;
  std::string m_message;
  std::string m_text;
};

/// The most an indented document may take unless the caller lifts the cap: 16 times the size of
/// the same document written compactly, plus 16 MB; it saturates instead of overflowing. The
/// companion's saves and the tool's format apply this one rule.
TEVLIGHTXML_COMPANION_API unsigned long long TEVLightXmlSaveIndentedLimit(
    unsigned long long compactSize) noexcept;

/// How many bytes write puts out, counted and thrown away: the stream it gets takes every byte
/// until the count passes limit, then fails. exceeded says that it did (write should then return
/// false, and the count is where it stopped); written is what write returned.
struct TEVLightXmlSaveMeasure {
  unsigned long long size = 0;  ///< the bytes counted
  bool exceeded = false;        ///< the count passed limit
  bool written = false;         ///< what write returned
};
TEVLIGHTXML_COMPANION_API TEVLightXmlSaveMeasure TEVLightXmlSaveMeasureOutput(
    const TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlOutputStream& out)>& write,
    unsigned long long limit = ~0ULL);

/// Writes the document to a file as TEVLightXmlReplaceFile does: a regular file is replaced in
/// one step by a temporary file from the same folder, so that a failure never leaves a
/// half-written file behind and the file keeps its mode, owner and group; a character device or
/// FIFO is written directly; a directory, block device or socket is refused. A symbolic link at
/// the path is written through: the file it names is replaced (or, for a dangling link,
/// created) and the link stays.
TEVLIGHTXML_COMPANION_API TEVLightXmlSaveResult
TEVLightXmlSaveFile(const TEVLightXmlNode& root, const std::string& path,
                    const TEVLightXmlSaveOptions& options = {});
/// The document as a string, in Text() of the result.
TEVLIGHTXML_COMPANION_API TEVLightXmlSaveResult
TEVLightXmlSaveString(const TEVLightXmlNode& root, const TEVLightXmlSaveOptions& options = {});
/// Writes the document to the stream and flushes it.
TEVLIGHTXML_COMPANION_API TEVLightXmlSaveResult TEVLightXmlSaveStream(
    const TEVLightXmlNode& root, std::ostream& out, const TEVLightXmlSaveOptions& options = {});

/// The same for a whole document: with the XML writer, what it holds outside its root too.
TEVLIGHTXML_COMPANION_API TEVLightXmlSaveResult
TEVLightXmlSaveFile(const TEVLightXmlDocument& document, const std::string& path,
                    const TEVLightXmlSaveOptions& options = {});
TEVLIGHTXML_COMPANION_API TEVLightXmlSaveResult TEVLightXmlSaveString(
    const TEVLightXmlDocument& document, const TEVLightXmlSaveOptions& options = {});
TEVLIGHTXML_COMPANION_API TEVLightXmlSaveResult
TEVLightXmlSaveStream(const TEVLightXmlDocument& document, std::ostream& out,
                      const TEVLightXmlSaveOptions& options = {});

#endif  // TEVLIGHTXML_COMPANIONSAVE_H
