#include "TEVLightXmlCompanionLoad.h"

#include <stdint.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "TEVLightXmlParser.h"
#include "TEVLightXmlReader.h"
#include "companion/TEVLightXmlCompanionEncoding.h"
#include "xml/TEVLightXmlTranscode.h"

namespace {

// Streaming: slot elements that report start tags by name and depth and decide, when a closed
// element reaches its parent, whether the parent keeps it (inside a selected element), whether
// it goes to the caller's callback, or whether it is dropped.
struct StreamContext {
  const TEVUnicodeString* name = nullptr;
  int depth = -1;  // select by depth when 0 or more, by name otherwise
  int matchDepth = -1;
  bool stopped = false;
  uint64_t delivered = 0;
  const TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlNode)>* callback = nullptr;
  TEVLightXmlConvertingInput* input = nullptr;

  void Started(int at, const TEVUnicodeString& elementName) {
    if (matchDepth < 0 && !stopped && (depth >= 0 ? at == depth : elementName == *name))
      matchDepth = at;
  }
  void Deliver(const TEVLightXmlElement& element) {
    matchDepth = -1;
    ++delivered;
    if (!(*callback)(TEVLightXmlNode::Share(element))) {
      stopped = true;
      if (input != nullptr)
        input->Stop();
    }
  }
  // The XML reader's element-ended hook: an element inside a selected one stays in it; a
  // selected one goes to the callback and then away; everything else goes away as it ends,
  // but for the outermost element, which stays with its attributes and text.
  TEVLightXmlEnded Ended(TEVLightXmlElementItf& element, int at) {
    if (matchDepth >= 0 && at > matchDepth)
      return TEVLightXmlEnded::kKeep;
    if (at == matchDepth)
      Deliver(static_cast<const TEVLightXmlElement&>(element));
    if (stopped)
      return TEVLightXmlEnded::kStop;
    return at == 0 ? TEVLightXmlEnded::kKeep : TEVLightXmlEnded::kDrop;
  }
};

// For the XML reader, which adds its elements to their parents as they end, and from which the
// hook drops them: start tags reported, nothing else changed.
class StartSlot : public TEVLightXmlElement {
 public:
  StartSlot(StreamContext* context, int depth) noexcept : m_context(context), m_depth(depth) {}
  int SetName(const TEVUnicodeString& name) override {
    int result = TEVLightXmlElement::SetName(name);
    m_context->Started(m_depth, name);
    return result;
  }

 private:
  StreamContext* m_context;
  int m_depth;
};

class StreamSlot : public TEVLightXmlElement {
 public:
  StreamSlot(StreamContext* context, int depth) noexcept : m_context(context), m_depth(depth) {}
  int SetName(const TEVUnicodeString& name) override {
    int result = TEVLightXmlElement::SetName(name);
    m_context->Started(m_depth, name);
    return result;
  }
  int AddChild(const TEVLightXmlElementItf& child) override {
    const int childDepth = m_depth + 1;
    if (m_context->matchDepth >= 0 && childDepth > m_context->matchDepth)
      return TEVLightXmlElement::AddChild(child);
    if (childDepth == m_context->matchDepth)
      m_context->Deliver(static_cast<const TEVLightXmlElement&>(child));
    return 1;
  }

 private:
  StreamContext* m_context;
  int m_depth;
};

// The parser and the reader ask for slots in the order of their depth, from 0 up.
template <typename Slot>
class StreamFactory : public TEVLightXmlElementFactory {
 public:
  explicit StreamFactory(StreamContext* context) noexcept : m_context(context) {}
  TEVLightXmlElementItf* CreateElement() const override { return new Slot(m_context, m_made++); }

 private:
  StreamContext* m_context;
  mutable int m_made = 0;
};

}  // namespace

struct TEVLightXmlLoader::Access {
  static TEVLightXmlLoadResult Load(const TEVLightXmlSource& source, StreamContext* stream,
                                    std::vector<unsigned char>* text) {
    TEVLightXmlLoadResult result;
    result.m_name = source.Name();
    try {
      TEVLightXmlConvertingInput input(source);
      input.CopyTextTo(text);
      TEVLightXmlParser parser;
      TEVLightXmlElement root;
      int parsed;
      if (stream != nullptr) {
        StreamFactory<StreamSlot> factory(stream);
        stream->input = &input;
        parsed = parser.Parse(input, factory, root);
        // The outermost element is never added to a parent: deliver it when it was selected.
        if (parsed && stream->matchDepth == 0 && !TEVLightXmlDetail::HasNoData(root))
          stream->Deliver(root);
        result.m_delivered = stream->delivered;
      } else {
        parsed = parser.Parse(input, root);
      }
      result.m_encoding = input.Encoding();
      if (input.Status() != TEVLightXmlLoadStatus::kOk)
        return Failed(result, input.Status(), input.Reason());
      if (input.DeliveredBytes() == 0)
        return Failed(result, TEVLightXmlLoadStatus::kEmpty, "empty");
      if (!parsed) {
        if (stream != nullptr && stream->stopped)
          return result;
        return Failed(result, TEVLightXmlLoadStatus::kEndsInsideTag,
                      "ends inside a tag (an unclosed tag, comment or quote)");
      }
      if (TEVLightXmlDetail::HasNoData(root))
        return Failed(result, TEVLightXmlLoadStatus::kNoElement, "holds no element");
      result.m_document = TEVLightXmlDocument(root);
    } catch (const std::bad_alloc&) {
      return Failed(result, TEVLightXmlLoadStatus::kOutOfMemory, "out of memory");
    }
    return result;
  }

  // Through the XML reader, which takes the source's bytes as they are and decodes them itself.
  static TEVLightXmlLoadResult ReadXml(const TEVLightXmlSource& source,
                                       const TEVLightXmlLoadOptions& options,
                                       StreamContext* stream) {
    TEVLightXmlLoadResult result;
    result.m_name = source.Name();
    try {
      TEVLightXmlConvertingInput input(source, /*convert=*/false);
      TEVLightXmlReadOptions readOptions;
      readOptions.shape = options.shape;
      readOptions.dropIndentation = options.dropIndentation;
      readOptions.positions = options.positions && stream == nullptr;
      TEVLightXmlElement root;
      TEVLightXmlReader reader;
      TEVLightXmlReadResult read;
      if (stream != nullptr) {
        // The indentation between the selected elements would stay in their parents: dropped,
        // so that it takes no memory.
        readOptions.dropIndentation = true;
        readOptions.elementEnded = [stream](TEVLightXmlElementItf& element, int depth) {
          return stream->Ended(element, depth);
        };
        StreamFactory<StartSlot> factory(stream);
        read = reader.Read(input, factory, root, readOptions);
        result.m_delivered = stream->delivered;
        if (read.status == TEVLightXmlReadStatus::kStopped)
          read.status = TEVLightXmlReadStatus::kOk;
      } else {
        read = reader.Read(input, root, readOptions);
      }
      if (input.Status() != TEVLightXmlLoadStatus::kOk)
        return Failed(result, input.Status(), input.Reason());
      if (input.DeliveredBytes() == 0)
        return Failed(result, TEVLightXmlLoadStatus::kEmpty, "empty");
      result.m_encoding = read.info.encoding;
      result.m_losses = std::move(read.losses);
      result.m_lossesPastCap = read.lossesPastCap;
      switch (read.status) {
        case TEVLightXmlReadStatus::kOk:
          break;
        case TEVLightXmlReadStatus::kNotWellFormed: {
          result.m_errorPosition = read.errorPosition;
          Failed(result, TEVLightXmlLoadStatus::kNotWellFormed, read.message);
          if (read.errorPosition)
            result.m_message = result.m_name + ":" + std::to_string(read.errorPosition.line) + ":" +
                               std::to_string(read.errorPosition.column) + ": " + read.message;
          return result;
        }
        case TEVLightXmlReadStatus::kEncoding:
          return Failed(result, TEVLightXmlLoadStatus::kBadEncoding, read.message);
        case TEVLightXmlReadStatus::kTooLong:
          return Failed(result, TEVLightXmlLoadStatus::kOutOfMemory, read.message);
        default:
          return Failed(result, TEVLightXmlLoadStatus::kUnreadable, read.message);
      }
      result.m_document = TEVLightXmlDocument(root, std::move(read));
    } catch (const std::bad_alloc&) {
      return Failed(result, TEVLightXmlLoadStatus::kOutOfMemory, "out of memory");
    }
    return result;
  }

  static TEVLightXmlLoadResult& Failed(TEVLightXmlLoadResult& result, TEVLightXmlLoadStatus status,
                                       const std::string& reason) {
    result.m_status = status;
    result.m_message = result.m_name + ": " + reason;
    result.m_document = TEVLightXmlDocument();
    return result;
  }
};

TEVLightXmlLoadResult TEVLightXmlLoader::Run(const TEVLightXmlSource& source,
                                             std::vector<unsigned char>* text) {
  return Access::Load(source, nullptr, text);
}

TEVLightXmlLoadResult TEVLightXmlLoader::Run(const TEVLightXmlSource& source,
                                             const TEVLightXmlLoadOptions& options) {
  if (options.forgiving)
    return Access::Load(source, nullptr, nullptr);
  return Access::ReadXml(source, options, nullptr);
}

TEVLightXmlLoadResult TEVLightXmlLoader::Stream(
    const TEVLightXmlSource& source, const TEVUnicodeString* name, int depth,
    TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlNode)> callback,
    const TEVLightXmlLoadOptions& options) {
  StreamContext context;
  context.name = name;
  context.depth = name != nullptr ? -1 : std::max(depth, 0);
  context.callback = &callback;
  if (options.forgiving)
    return Access::Load(source, &context, nullptr);
  return Access::ReadXml(source, options, &context);
}

void TEVLightXmlLoader::ForgetDeclaredEncoding(std::vector<unsigned char>& text) noexcept {
  TEVLightXmlEncodingSpan found;
  if (TEVLightXmlFindDeclaredEncoding(
          std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), &found))
    std::fill(text.begin() + static_cast<std::ptrdiff_t>(found.name),
              text.begin() + static_cast<std::ptrdiff_t>(found.end), ' ');
}
