#include <string.h>

#include <new>
#include <utility>

#include "TEVLightXmlParser.h"
#include "companion/TEVLightXmlSaver.h"

TEVLightXmlSaveResult TEVLightXmlSaver::Write(const TEVLightXmlNode& root,
                                              TEVLightXmlOutputStream& out,
                                              const TEVLightXmlDetail::RecordingOutput* recorder,
                                              const TEVLightXmlSaveOptions& options,
                                              const std::string& name) {
  TEVLightXmlSaveResult result;
  if (!CheckRoot(root, result, name))
    return result;
  try {
    TEVLightXmlParser parser;
    const TEVUnicodeString prologue = TEVLightXmlUnicode(options.prologue);
    int written;
    if (options.indent) {
      TEVLightXmlOutputFormatter formatter(out);
      written = parser.GetXml(root.Element(), prologue, formatter);
    } else {
      written = parser.GetXml(root.Element(), prologue, out);
    }
    if (written)
      return result;
    if (recorder != nullptr && recorder->Error() != 0)
      return Failed(result, TEVLightXmlSaveStatus::kWriteFailed, name,
                    std::string("write failed: ") + strerror(recorder->Error()));
    return Failed(result, TEVLightXmlSaveStatus::kNotWritable, name,
                  "an element or attribute has no name, or the tree contains itself");
  } catch (const std::bad_alloc&) {
    return Failed(result, TEVLightXmlSaveStatus::kOutOfMemory, name, "out of memory");
  }
}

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

TEVLightXmlSaveResult& TEVLightXmlSaver::Failed(TEVLightXmlSaveResult& result,
                                                TEVLightXmlSaveStatus status,
                                                const std::string& name,
                                                const std::string& reason) {
  result.m_status = status;
  result.m_message = name + ": " + reason;
  result.m_text.clear();
  return result;
}

TEVLightXmlSaveResult TEVLightXmlSaveFile(const TEVLightXmlNode& root, const std::string& path,
                                          const TEVLightXmlSaveOptions& options) {
  TEVLightXmlSaveResult result;
  if (!TEVLightXmlSaver::CheckRoot(root, result, path))
    return result;
  try {
    const TEVLightXmlReplaceResult replaced =
        TEVLightXmlReplaceFile(path, [&](TEVLightXmlOutputStream& out) {
          // The replacement writes through a stream of this library, which records its errors.
          result = TEVLightXmlSaver::Write(
              root, out, dynamic_cast<const TEVLightXmlDetail::RecordingOutput*>(&out), options,
              path);
          return static_cast<bool>(result);
        });
    if (replaced || !result)
      return result;
    switch (replaced.failed) {
      case TEVLightXmlReplaceStep::kCreate:
        return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kCannotCreate, path,
                                        "cannot create: " + replaced.Reason());
      case TEVLightXmlReplaceStep::kReplace:
        return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kCannotReplace, path,
                                        "cannot replace: " + replaced.Reason());
      default:
        return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kWriteFailed, path,
                                        "write failed: " + replaced.Reason());
    }
  } catch (const std::bad_alloc&) {
    return TEVLightXmlSaver::Failed(result, TEVLightXmlSaveStatus::kOutOfMemory, path,
                                    "out of memory");
  }
}

TEVLightXmlSaveResult TEVLightXmlSaveString(const TEVLightXmlNode& root,
                                            const TEVLightXmlSaveOptions& options) {
  std::string text;
  TEVLightXmlStringOutput out(text);
  TEVLightXmlSaveResult result = TEVLightXmlSaver::Write(root, out, nullptr, options, "<string>");
  if (result)
    result.Text() = std::move(text);
  return result;
}

TEVLightXmlSaveResult TEVLightXmlSaveStream(const TEVLightXmlNode& root, std::ostream& out,
                                            const TEVLightXmlSaveOptions& options) {
  TEVLightXmlDetail::OstreamOutput stream(out);
  return TEVLightXmlSaver::Write(root, stream, &stream, options, "<stream>");
}
