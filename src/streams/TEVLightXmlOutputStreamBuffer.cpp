#include "TEVLightXmlStreams.h"
#include "streams/TEVLightXmlOutputChunk.h"

TEVLightXmlOutputStreamBuffer::TEVLightXmlOutputStreamBuffer() noexcept : m_head(nullptr) {}

TEVLightXmlOutputStreamBuffer::TEVLightXmlOutputStreamBuffer(
    const TEVLightXmlOutputStreamBuffer& other)
    : TEVLightXmlOutputStream(other), m_head(CopyOutputChunks(other.m_head)) {}

TEVLightXmlOutputStreamBuffer& TEVLightXmlOutputStreamBuffer::operator=(
    const TEVLightXmlOutputStreamBuffer& other) {
  if (this != &other) {
    // Copy first: if memory runs out, the target keeps what it held.
    TEVLightXmlOutputChunk* copy = CopyOutputChunks(other.m_head);
    FreeOutputChunks(m_head);
    m_head = copy;
  }
  return *this;
}

TEVLightXmlOutputStreamBuffer::~TEVLightXmlOutputStreamBuffer() { FreeOutputChunks(m_head); }

int TEVLightXmlOutputStreamBuffer::Open() { return 1; }

int TEVLightXmlOutputStreamBuffer::Write(unsigned char* buffer, int length) {
  if (buffer == nullptr || length < 1)
    return 0;
  TEVLightXmlOutputChunk* chunk = NewOutputChunk(buffer, length);
  if (chunk == nullptr)
    return 0;
  if (m_head == nullptr) {
    m_head = chunk;
  } else {
    TEVLightXmlOutputChunk* last = m_head;
    while (last->next != nullptr) last = last->next;
    last->next = chunk;
  }
  return length;
}

int TEVLightXmlOutputStreamBuffer::Close() { return 1; }

int TEVLightXmlOutputStreamBuffer::GetBuffer(unsigned char*& buffer, int& length) {
  return JoinOutputChunks(m_head, buffer, length);
}
