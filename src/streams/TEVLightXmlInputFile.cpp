/*
 * Reads a file as an input stream through the TEVF calls, turning their negative statuses into the
 * stream's own results. Open must come before Read. Copies hold the same handle and the destructor
 * leaves it open, so Close has to be called.
 */
#include "TEVLightXmlStreams.h"
#include "platform/TEVFile.h"

using namespace TEVLightXmlInternal;

TEVLightXmlInputFile::TEVLightXmlInputFile(const TEVUnicodeString& path)
    : m_path(path), m_handle(kTEVFNoHandle) {}

TEVLightXmlInputFile::TEVLightXmlInputFile(const TEVLightXmlInputFile& other)
    : TEVLightXmlInputStream(other), m_path(other.m_path), m_handle(other.m_handle) {}

TEVLightXmlInputFile& TEVLightXmlInputFile::operator=(const TEVLightXmlInputFile& other) {
  m_path = other.m_path;
  m_handle = other.m_handle;
  return *this;
}

TEVLightXmlInputFile::~TEVLightXmlInputFile() {}

int TEVLightXmlInputFile::Open() {
  if (TEVFOpen(m_path, "rb", &m_handle) < 0)
    return 0;
  return TEVFSeek(m_handle, 0, 0) < 0 ? 0 : 1;
}

// Returns -1 on failure, otherwise the count reported, which need not equal length.
int TEVLightXmlInputFile::Read(unsigned char* buffer, int length) {
  int32_t count = 0;
  if (TEVFRead(m_handle, buffer, length, &count) < 0)
    return -1;
  return count;
}

int TEVLightXmlInputFile::Close() {
  const int32_t status = TEVFClose(m_handle);
  // The descriptor may be reused at once; a second Close or a late Read must not reach it.
  m_handle = kTEVFNoHandle;
  return status < 0 ? 0 : 1;
}
