/*
 * Saves a node or a whole document to a file, a string or a stream. Each public form passes to one
 * helper for its target, which first has CheckSize measure an indented save and then runs
 * TEVLightXmlSaver::Write; for a file this happens inside the replacement of the old one. Write
 * takes either the XML writer or, with the forgiving option, the parser's GetXml. Failures of any
 * stage are put into the result by Failed, with the target's name before the reason.
 */
#include <string.h>

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "TEVLightXmlParser.h"
#include "TEVLightXmlReader.h"
#include "TEVLightXmlWriter.h"
#include "companion/TEVLightXmlSaver.h"

namespace {

// The prologue as the XML writer takes it: the comments and processing instructions it holds,
// read as the prolog of a document that it stands before. False when it holds anything else.
bool PrologueNodes(const std::string& prologue, std::vector<TEVLightXmlElement>& nodes) {
  // A document needs a root, so an empty element is set behind the prologue: "<!--a-->" is read as
  // "<!--a--><x/>" and leaves the comment in the prolog. A prologue with an element of its own
  // makes two roots and does not read.
  const std::string text = prologue + "<x/>";
  TEVLightXmlReader reader;
  TEVLightXmlElement root;
  TEVLightXmlReadOptions options;
  options.positions = false;
  TEVLightXmlReadResult read = reader.Read(text.data(), text.size(), root, options);
  // The writer is asked for a declaration of its own, and a document can hold one only.
  if (!read || read.info.declaration.present)
    return false;
  nodes = std::move(read.info.prolog);
  return true;
}

// Leaves the result as it came when the write succeeds, and fills it through Failed otherwise.
TEVLightXmlSaveResult WriteXml(const TEVLightXmlNode& root, const TEVLightXmlDocumentInfo* info,
                               TEVLightXmlOutputStream& out,
                               const TEVLightXmlDetail::RecordingOutput* recorder,
                               const TEVLightXmlSaveOptions& options, const std::string& name,
                               TEVLightXmlSaveResult& result) {
  // Stands in for the document's information when a bare node is saved, so that outside is never
  // null.
  static const TEVLightXmlDocumentInfo kNone;
  const TEVLightXmlDocumentInfo* outside = info != nullptr ? info : &kNone;
  TEVLightXmlDocumentInfo withPrologue;
  if (!options.prologue.empty()) {
    std::vector<TEVLightXmlElement> nodes;
    if (!PrologueNodes(options.prologue, nodes))
      return TEVLightXmlSaver::Failed(
          result, TEVLightXmlSaveStatus::kNotWritable, name,
          "the prologue is not made of XML comments and processing instructions");
    // Works on a copy, as the caller's document must not gain the prologue by being saved. Its own
    // comments and instructions follow those of the prologue.
    withPrologue = *outside;
    withPrologue.prolog.insert(withPrologue.prolog.begin(), nodes.begin(), nodes.end());
    outside = &withPrologue;
  }
  TEVLightXmlWriteOptions write;
  write.declaration = true;
  write.indent = options.indent ? 1 : 0;
  write.indentWithTab = options.indent;
  // With documentEncoding the encoding kept in the document's information is used; for a bare node
  // that is the default of an empty one.
  write.encoding = options.documentEncoding ? outside->encoding : options.encoding;
  const TEVLightXmlWriteResult written = TEVLightXmlWriteXml(root.Element(), *outside, out, write);
  if (written)
    return result;
  // A failed stream is told apart from a tree that cannot be written. The recorder's errno, where
  // there is one, gives a more exact reason than the writer's message.
  if (written.status == TEVLightXmlWriteStatus::kStreamFailed)
    return TEVLightXmlSaver::Failed(
        result, TEVLightXmlSaveStatus::kWriteFailed, name,
        std::string("write failed: ") + (recorder != nullptr && recorder->Error() != 0
                                             ? strerror(recorder->Error())
                                             : written.message.c_str()));
  return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kNotWritable, name,
                                  written.message);
}

// Takes every byte up to the limit, keeping only their count.
class CountingOutput : public TEVLightXmlOutputStream {
 public:
  explicit CountingOutput(unsigned long long limit) noexcept : m_limit(limit) {}
  int Open() override { return 1; }
  int Write(unsigned char*, int length) override {
    if (length < 1)
      return 0;
    // Counted before the test, so that the write which crosses the limit keeps Exceeded true. With
    // a limit of 10, writes of 6 and 4 pass and one more byte makes 11 and fails.
    m_count += static_cast<unsigned long long>(length);
    return m_count > m_limit ? -1 : length;
  }
  int Close() override { return 1; }
  unsigned long long Count() const noexcept { return m_count; }
  bool Exceeded() const noexcept { return m_count > m_limit; }

 private:
  unsigned long long m_limit;
  unsigned long long m_count = 0;
};

}  // namespace

// Indentation may take up to 16 times the compact size plus 16 MB: 1 MB compact allows 32 MB. The
// fixed part keeps small, deep documents from being refused.
unsigned long long TEVLightXmlSaveIndentedLimit(unsigned long long compactSize) noexcept {
  const unsigned long long kSlack = 16ULL << 20;
  const unsigned long long kMost = ~0ULL;
  // Tested by division, before the multiplication could wrap round to a small limit; sizes beyond
  // this get the largest value instead.
  if (compactSize > (kMost - kSlack) / 16)
    return kMost;
  return 16 * compactSize + kSlack;
}

// Runs a write against a counter, so that nothing is stored. When the limit was exceeded, size is
// the count at which the write was turned away and not the full size of the output.
TEVLightXmlSaveMeasure TEVLightXmlSaveMeasureOutput(
    const TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlOutputStream& out)>& write,
    unsigned long long limit) {
  CountingOutput counter(limit);
  TEVLightXmlSaveMeasure measure;
  measure.written = write(counter);
  measure.size = counter.Count();
  measure.exceeded = counter.Exceeded();
  return measure;
}

bool TEVLightXmlSaver::CheckSize(const TEVLightXmlNode& root, const TEVLightXmlDocumentInfo* info,
                                 const TEVLightXmlSaveOptions& options,
                                 TEVLightXmlSaveResult& result, const std::string& name) {
  // Indentation grows with the depth of each line, which is what can make a small tree huge; a
  // compact save is let through without measuring.
  if (!options.indent || options.unboundedIndent)
    return true;
  // The trial writes build data of their own and can run out of memory, which has to end in the
  // result like any other failure.
  try {
    return MeasureIndented(root, info, options, result, name);
  } catch (const std::bad_alloc&) {
    Failed(result, TEVLightXmlSaveStatus::kOutOfMemory, name, "out of memory");
    return false;
  }
}

// Writes the tree twice into counters, compact and then indented, and returns false only when the
// second goes past the limit drawn from the first. A compact size of 2 MB gives a limit of 48 MB.
bool TEVLightXmlSaver::MeasureIndented(const TEVLightXmlNode& root,
                                       const TEVLightXmlDocumentInfo* info,
                                       const TEVLightXmlSaveOptions& options,
                                       TEVLightXmlSaveResult& result, const std::string& name) {
  // A tree that cannot be written at all fails in the write itself, which says why.
  TEVLightXmlSaveOptions compact = options;
  compact.indent = false;
  const TEVLightXmlSaveMeasure base =
      TEVLightXmlSaveMeasureOutput([&](TEVLightXmlOutputStream& out) {
        // The results of the trial writes are reduced to yes or no here; their messages do not
        // reach the caller's result.
        return static_cast<bool>(Write(root, info, out, nullptr, compact, name));
      });
  if (!base.written)
    return true;
  const unsigned long long limit = TEVLightXmlSaveIndentedLimit(base.size);
  const TEVLightXmlSaveMeasure indented = TEVLightXmlSaveMeasureOutput(
      [&](TEVLightXmlOutputStream& out) {
        return static_cast<bool>(Write(root, info, out, nullptr, options, name));
      },
      limit);
  // Other failures of the indented trial are passed over, as the real write meets them again and
  // reports them.
  if (!indented.exceeded)
    return true;
  Failed(result, TEVLightXmlSaveStatus::kTooLarge, name,
         "the indented document would be larger than " + std::to_string(limit >> 20) +
             " MB, 16 times its compact size plus 16 MB (deep nesting); nothing written "
             "(unboundedIndent writes it)");
  return false;
}

// Serves real saves and the trial writes of MeasureIndented alike, so it does not check the size
// itself. The recorder may be null; it adds the errno text to a message and changes nothing in
// what is written.
TEVLightXmlSaveResult TEVLightXmlSaver::Write(const TEVLightXmlNode& root,
                                              const TEVLightXmlDocumentInfo* info,
                                              TEVLightXmlOutputStream& out,
                                              const TEVLightXmlDetail::RecordingOutput* recorder,
                                              const TEVLightXmlSaveOptions& options,
                                              const std::string& name) {
  TEVLightXmlSaveResult result;
  // String and stream saves have no root check of their own and depend on this one.
  if (!CheckRoot(root, result, name))
    return result;
  try {
    // The two routes treat the prologue differently: WriteXml reads it into nodes and refuses
    // anything else, while the forgiving route hands it to the parser as text. The document's
    // information and the encoding options have no part in the forgiving route.
    if (!options.forgiving)
      return WriteXml(root, info, out, recorder, options, name, result);
    TEVLightXmlParser parser;
    const TEVUnicodeString prologue = TEVLightXmlUnicode(options.prologue);
    int written;
    if (options.indent) {
      // The formatter stands between the parser and the output, so both branches make the same
      // call.
      TEVLightXmlOutputFormatter formatter(out);
      written = parser.GetXml(root.Element(), prologue, formatter);
    } else {
      written = parser.GetXml(root.Element(), prologue, out);
    }
    if (written)
      return result;
    // GetXml tells success from failure and no more. A recorded errno shows that the output
    // failed; without one the failure is put down to the tree.
    if (recorder != nullptr && recorder->Error() != 0)
      return Failed(result, TEVLightXmlSaveStatus::kWriteFailed, name,
                    std::string("write failed: ") + strerror(recorder->Error()));
    return Failed(result, TEVLightXmlSaveStatus::kNotWritable, name,
                  "an element or attribute has no name, or the tree contains itself");
  } catch (const std::bad_alloc&) {
    return Failed(result, TEVLightXmlSaveStatus::kOutOfMemory, name, "out of memory");
  }
}

// Refuses an empty node or a root without a name, filling the result. True leaves the result
// untouched.
bool TEVLightXmlSaver::CheckRoot(const TEVLightXmlNode& root, TEVLightXmlSaveResult& result,
                                 const std::string& name) {
  if (root.IsEmpty()) {
    Failed(result, TEVLightXmlSaveStatus::kNoRoot, name, "the document has no root element");
    return false;
  }
  if (root.Element().GetName().GetLengthInChar() == 0) {
    Failed(result, TEVLightXmlSaveStatus::kNotWritable, name, "the root element has no name");
    return false;
  }
  return true;
}

// Clears the text too, so that a failed result does not carry half a document. It returns the
// result it was given, which lets callers fail and return in one statement.
TEVLightXmlSaveResult& TEVLightXmlSaver::Failed(TEVLightXmlSaveResult& result,
                                                TEVLightXmlSaveStatus status,
                                                const std::string& name,
                                                const std::string& reason) {
  result.m_status = status;
  result.m_message = name + ": " + reason;
  result.m_text.clear();
  return result;
}

namespace {

// Saves by way of TEVLightXmlReplaceFile, which calls back for the content. Its outcome and that
// of the write are separate, and the rest of the method turns the two into one result.
TEVLightXmlSaveResult SaveFile(const TEVLightXmlNode& root, const TEVLightXmlDocumentInfo* info,
                               const std::string& path, const TEVLightXmlSaveOptions& options) {
  TEVLightXmlSaveResult result;
  // Write checks the root again, but by then the replacement is under way; here a missing root
  // ends the save before the file is approached. The size check below stands first for the same
  // reason.
  if (!TEVLightXmlSaver::CheckRoot(root, result, path))
    return result;
  TEVLightXmlReplaceOptions replace;
  replace.writeThrough = options.writeThrough;
  replace.writeReadOnly = options.writeReadOnly;
  try {
    if (!TEVLightXmlSaver::CheckSize(root, info, options, result, path))
      return result;
    const TEVLightXmlReplaceResult replaced = TEVLightXmlReplaceFile(
        path,
        [&](TEVLightXmlOutputStream& out) {
          // The replacement writes through a stream of this library, which records its errors.
          result = TEVLightXmlSaver::Write(
              root, info, out, dynamic_cast<const TEVLightXmlDetail::RecordingOutput*>(&out),
              options, path);
          // Tells the replacement whether the content is complete.
          return static_cast<bool>(result);
        },
        replace);
    // A failed write has already put its own reason into the result, and the replacement's must
    // not cover it. Past this point the result still reads as a success, so each path below has to
    // go through Failed.
    if (replaced || !result)
      return result;
    // Writing in place goes over the old content directly, so a failure midway can leave a
    // mixture, and the message has to say so.
    const std::string partly = replaced.inPlace ? " (the file may be partly written)" : "";
    // A refusal is looked at before a failed step. kNone means that nothing was refused and leads
    // on to the second switch.
    switch (replaced.refused) {
      case TEVLightXmlReplaceRefusal::kNotAFile:
        return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kNotAFile, path,
                                        "refused: " + replaced.Reason());
      // These three share one status because one option, writeThrough, answers them all; the
      // reason in the message keeps them apart.
      case TEVLightXmlReplaceRefusal::kHardLinks:
      case TEVLightXmlReplaceRefusal::kOwner:
      case TEVLightXmlReplaceRefusal::kFolder:
        return TEVLightXmlSaver::Failed(
            result, TEVLightXmlSaveStatus::kInPlaceOnly, path,
            "refused: " + replaced.Reason() + "; writeThrough writes over it in place");
      case TEVLightXmlReplaceRefusal::kReadOnly:
        return TEVLightXmlSaver::Failed(
            result, TEVLightXmlSaveStatus::kReadOnly, path,
            "refused: " + replaced.Reason() + "; writeReadOnly writes it all the same");
      case TEVLightXmlReplaceRefusal::kNone:
        break;
    }
    switch (replaced.failed) {
      case TEVLightXmlReplaceStep::kCreate:
        return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kCannotCreate, path,
                                        "cannot create: " + replaced.Reason());
      case TEVLightXmlReplaceStep::kReplace:
        return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kCannotReplace, path,
                                        "cannot replace: " + replaced.Reason());
      // Steps other than creating and replacing count as part of the write, and the note on a
      // partly written file is added here.
      default:
        return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kWriteFailed, path,
                                        "write failed: " + replaced.Reason() + partly);
    }
  } catch (const std::bad_alloc&) {
    return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kOutOfMemory, path,
                                    "out of memory");
  }
}

// The text is gathered in a local string and moved into the result once the write has succeeded,
// so a failure midway leaves no partial text behind.
TEVLightXmlSaveResult SaveString(const TEVLightXmlNode& root, const TEVLightXmlDocumentInfo* info,
                                 const TEVLightXmlSaveOptions& options) {
  TEVLightXmlSaveResult result;
  if (!TEVLightXmlSaver::CheckSize(root, info, options, result, "<string>"))
    return result;
  std::string text;
  TEVLightXmlStringOutput out(text);
  // Replaces the result used for the size check. The recorder is null because this output keeps no
  // errno.
  result = TEVLightXmlSaver::Write(root, info, out, nullptr, options, "<string>");
  if (result)
    result.Text() = std::move(text);
  return result;
}

TEVLightXmlSaveResult SaveStream(const TEVLightXmlNode& root, const TEVLightXmlDocumentInfo* info,
                                 std::ostream& out, const TEVLightXmlSaveOptions& options) {
  TEVLightXmlSaveResult result;
  // Comes before anything reaches the caller's stream, as what has been written there cannot be
  // taken back. A later failure may leave part of the document in it.
  if (!TEVLightXmlSaver::CheckSize(root, info, options, result, "<stream>"))
    return result;
  TEVLightXmlDetail::OstreamOutput stream(out);
  // The stream is passed twice, as the output and as the recorder of its errors.
  return TEVLightXmlSaver::Write(root, info, stream, &stream, options, "<stream>");
}

}  // namespace

// The forms that take a node have no document information to pass, so no comments or encoding from
// outside the root are saved with it.
TEVLightXmlSaveResult TEVLightXmlSaveFile(const TEVLightXmlNode& root, const std::string& path,
                                          const TEVLightXmlSaveOptions& options) {
  return SaveFile(root, nullptr, path, options);
}
TEVLightXmlSaveResult TEVLightXmlSaveString(const TEVLightXmlNode& root,
                                            const TEVLightXmlSaveOptions& options) {
  return SaveString(root, nullptr, options);
}
TEVLightXmlSaveResult TEVLightXmlSaveStream(const TEVLightXmlNode& root, std::ostream& out,
                                            const TEVLightXmlSaveOptions& options) {
  return SaveStream(root, nullptr, out, options);
}

// The forms that take a document add its information, from which WriteXml takes the prolog and, if
// asked, the encoding.
TEVLightXmlSaveResult TEVLightXmlSaveFile(const TEVLightXmlDocument& document,
                                          const std::string& path,
                                          const TEVLightXmlSaveOptions& options) {
  return SaveFile(document.Root(), &document.Info(), path, options);
}
TEVLightXmlSaveResult TEVLightXmlSaveString(const TEVLightXmlDocument& document,
                                            const TEVLightXmlSaveOptions& options) {
  return SaveString(document.Root(), &document.Info(), options);
}
TEVLightXmlSaveResult TEVLightXmlSaveStream(const TEVLightXmlDocument& document, std::ostream& out,
                                            const TEVLightXmlSaveOptions& options) {
  return SaveStream(document.Root(), &document.Info(), out, options);
}
