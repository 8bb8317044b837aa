/*
 * Writes an element tree to a stream as UTF-8 XML by way of one buffer on the stack. GetXml puts
 * the declaration into it, opens the stream, adds the prologue without escaping and calls
 * WriteElement, where the walk calls the policy's Enter for an element and Leave once its children
 * are done. Full buffers go to the stream along the way, and the rest is flushed before Close. A
 * failure before Close returns 0 without calling it.
 */
#include "writer/TEVLightXmlGetXml.h"

#include <string.h>

#include "TEVLightXmlParser.h"
#include "writer/TEVLightXmlEscape.h"
#include "writer/TEVLightXmlOutputBuffer.h"
#include "writer/TEVLightXmlTreeWalk.h"

namespace TEVLightXmlInternal {

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
constexpr int kDeclarationLength = static_cast<int>(sizeof(kDeclaration)) - 1;
static_assert(kDeclarationLength == 39, "the declaration is 39 bytes");

// What GetXml writes of an element: the names in the library's _xHHHH_ form, the attribute
// values and text with the escapes the parser turns back, no white space added.
class TEVLightXmlCorePolicy {
 public:
  struct State {
    bool nameStands;  // the start tag holds the name as it stands (the end tag may copy it)
  };

  TEVLightXmlCorePolicy(unsigned char* bytes, int fillCount, int capacity,
                        TEVLightXmlOutputStream& stream)
      : m_bytes(bytes), m_fill(fillCount), m_capacity(capacity), m_stream(stream) {}

  int FillCount() const { return m_fill; }

  TEVLightXmlWalkStep Enter(const TEVLightXmlNode& node, State*, State& state, void*& children) {
    if (!Put('<') || !node.HasData())
      return TEVLightXmlWalkStep::kFailed;
    const TEVUnicodeString& name = node.Name();
    if (name.GetLengthInChar() == 0)
      return TEVLightXmlWalkStep::kFailed;
    // Tried apart from the general form so that its success can be remembered: a name stored
    // unchanged here needs no second check of its units in Leave.
    const bool nameStands = StoreNameAsItStands(m_bytes, m_fill, m_capacity, name);
    if (!nameStands && !WriteEncodedNameGeneral(m_bytes, m_fill, m_capacity, name, m_stream))
      return TEVLightXmlWalkStep::kFailed;
    auto attribute = [this](const TEVUnicodeString& attributeName, const TEVUnicodeString& value) {
      return Put(' ') && attributeName.GetLengthInChar() != 0 && PutName(attributeName) &&
             Put('=') && WriteAttributeValue(m_bytes, m_fill, m_capacity, value, m_stream);
    };
    if (!node.Attributes(attribute))
      return TEVLightXmlWalkStep::kFailed;
    children = node.Children();
    const TEVUnicodeString& value = node.Value();
    // An element with neither text nor child is finished here, since Leave is not called after
    // kClosed.
    if (value.GetLengthInChar() == 0 && children == nullptr)
      return Put('/', '>') ? TEVLightXmlWalkStep::kClosed : TEVLightXmlWalkStep::kFailed;
    state.nameStands = nameStands;
    if (!Put('>'))
      return TEVLightXmlWalkStep::kFailed;
    return value.GetLengthInChar() == 0 ||
                   WriteEscapedText(m_bytes, m_fill, m_capacity, value, m_stream)
               ? TEVLightXmlWalkStep::kOpen
               : TEVLightXmlWalkStep::kFailed;
  }

  int Leave(const TEVUnicodeString& name, State& state) {
    if (!Put('<', '/'))
      return 0;
    // StoreNameAgain still needs room for the whole name; when it returns false the fill count is
    // unchanged, so PutName can start the name afresh and flush where needed.
    if (!(state.nameStands && StoreNameAgain(m_bytes, m_fill, m_capacity, name)) && !PutName(name))
      return 0;
    return Put('>');
  }

 private:
  int Put(unsigned char b) { return PutByte(m_bytes, m_fill, m_capacity, b, m_stream); }
  // Room is tested for each byte, so a pair may be split between two writes: from a fill of 4095
  // the first byte makes 4096, and the second flushes before it is stored.
  int Put(unsigned char first, unsigned char second) { return Put(first) && Put(second); }
  int PutName(const TEVUnicodeString& name) {
    return WriteEncodedName(m_bytes, m_fill, m_capacity, name, m_stream);
  }

  unsigned char* m_bytes;
  // The caller's count, kept here while the walk goes on: a member of the walk is read faster
  // than through a reference.
  int m_fill;
  int m_capacity;
  TEVLightXmlOutputStream& m_stream;
};

}  // namespace

int WriteElement(const TEVLightXmlElementItf& element, unsigned char* bytes, int& fillCount,
                 int capacity, TEVLightXmlOutputStream& stream) {
  TEVLightXmlTreeWalk<TEVLightXmlCorePolicy> walk(bytes, fillCount, capacity, stream);
  int written = walk.Write(element);
  // Copied back after a failure too, because the policy counts in its own member and the caller's
  // count is stale once anything was stored.
  fillCount = walk.GetPolicy().FillCount();
  return written;
}

}  // namespace TEVLightXmlInternal

using namespace TEVLightXmlInternal;

int TEVLightXmlParser::GetXml(const TEVLightXmlElementItf& root, TEVLightXmlOutputStream& stream) {
  const TEVUnicodeString prologue("");
  return GetXml(root, prologue, stream);
}

int TEVLightXmlParser::GetXml(const TEVLightXmlElementItf& root, const TEVUnicodeString& prologue,
                              TEVLightXmlOutputStream& stream) {
  unsigned char bytes[kOutputBufferCapacity];
  memcpy(bytes, kDeclaration, kDeclarationLength);
  int fillCount = kDeclarationLength;
  if (stream.Open() == 0)
    return 0;
  if (prologue.GetLengthInChar() > 0 &&
      !WriteUtf8(bytes, fillCount, kOutputBufferCapacity, prologue.ConvertToUCChar(),
                 prologue.GetLengthInChar(), stream)) {
    return 0;
  }
  if (!WriteElement(root, bytes, fillCount, kOutputBufferCapacity, stream))
    return 0;
  // Without this flush, the bytes stored since the last one would not reach the stream.
  if (fillCount > 0 && !FlushBuffer(bytes, fillCount, stream))
    return 0;
  return stream.Close() != 0 ? 1 : 0;
}
