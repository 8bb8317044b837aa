/*
 * Serves a memory block as an input stream: Open rewinds to the start, and each Read copies the
 * next stretch and advances the position. The block is referenced, not copied, so it must outlive
 * the stream and its copies.
 */
#include <string.h>

#include "TEVLightXmlStreams.h"

TEVLightXmlInputStreamBuffer::TEVLightXmlInputStreamBuffer(const unsigned char* block,
                                                           int size) noexcept
    : m_block(block), m_size(size), m_position(0) {}

TEVLightXmlInputStreamBuffer::TEVLightXmlInputStreamBuffer(
    const TEVLightXmlInputStreamBuffer& other) noexcept
    : TEVLightXmlInputStream(other),
      m_block(other.m_block),
      m_size(other.m_size),
      m_position(other.m_position) {}

TEVLightXmlInputStreamBuffer::~TEVLightXmlInputStreamBuffer() {}

int TEVLightXmlInputStreamBuffer::Open() {
  if (m_block == nullptr || m_size < 1)
    return 0;
  m_position = 0;
  return 1;
}

int TEVLightXmlInputStreamBuffer::Read(unsigned char* buffer, int length) {
  if (m_block == nullptr || m_size < 1 || length < 1)
    return -1;
  const int left = m_size - m_position;
  // The end of the data is reported as -1, not as 0.
  if (left < 1)
    return -1;
  // With size 10 and position 8, a request for 4 bytes copies 2.
  const int count = length < left ? length : left;
  memcpy(buffer, m_block + m_position, static_cast<size_t>(count));
  m_position += count;
  return count;
}

int TEVLightXmlInputStreamBuffer::Close() { return 1; }
