/*
 * Collects written bytes in memory as a chain of chunks reached through its last one, m_last. Each
 * successful Write appends a chunk, and GetBuffer joins the chain for the caller. Copies get a
 * chain of their own. Open and Close leave the chain alone, so writing after a reopen continues
 * it.
 */
#include "TEVLightXmlStreams.h"
#include "streams/TEVLightXmlOutputChunk.h"

using namespace TEVLightXmlInternal;

TEVLightXmlOutputStreamBuffer::TEVLightXmlOutputStreamBuffer() noexcept : m_last(nullptr) {}

TEVLightXmlOutputStreamBuffer::TEVLightXmlOutputStreamBuffer(
    const TEVLightXmlOutputStreamBuffer& other)
    : TEVLightXmlOutputStream(other), m_last(CopyOutputChunks(other.m_last)) {}

TEVLightXmlOutputStreamBuffer& TEVLightXmlOutputStreamBuffer::operator=(
    const TEVLightXmlOutputStreamBuffer& other) {
  if (this != &other) {
    // Copy first: if memory runs out, the target keeps what it held.
    TEVLightXmlOutputChunk* copy = CopyOutputChunks(other.m_last);
    FreeOutputChunks(m_last);
    m_last = copy;
  }
  return *this;
}

TEVLightXmlOutputStreamBuffer::~TEVLightXmlOutputStreamBuffer() { FreeOutputChunks(m_last); }

int TEVLightXmlOutputStreamBuffer::Open() { return 1; }

int TEVLightXmlOutputStreamBuffer::Write(unsigned char* buffer, int length) {
  if (buffer == nullptr || length < 1)
    return 0;
  TEVLightXmlOutputChunk* chunk = NewOutputChunk(buffer, length);
  // The chain is untouched on this path, so earlier writes survive a failed one.
  if (chunk == nullptr)
    return 0;
  m_last = AppendOutputChunk(m_last, chunk);
  return length;
}

int TEVLightXmlOutputStreamBuffer::Close() { return 1; }

int TEVLightXmlOutputStreamBuffer::GetBuffer(unsigned char*& buffer, int& length) {
  return JoinOutputChunks(m_last, buffer, length);
}
