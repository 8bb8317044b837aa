/*
 * Writes a file as an output stream through the TEVF calls, turning their negative statuses into
 * the stream's own results. Open must come before Write. Copies hold the same handle and the
 * destructor leaves it open, so Close has to be called.
 */
#include "TEVLightXmlStreams.h"
#include "platform/TEVFile.h"

using namespace TEVLightXmlInternal;

TEVLightXmlOutputFile::TEVLightXmlOutputFile(const TEVUnicodeString& path)
    : m_path(path), m_handle(kTEVFNoHandle) {}

TEVLightXmlOutputFile::TEVLightXmlOutputFile(const TEVLightXmlOutputFile& other)
    : TEVLightXmlOutputStream(other), m_path(other.m_path), m_handle(other.m_handle) {}

TEVLightXmlOutputFile& TEVLightXmlOutputFile::operator=(const TEVLightXmlOutputFile& other) {
  m_path = other.m_path;
  m_handle = other.m_handle;
  return *this;
}

TEVLightXmlOutputFile::~TEVLightXmlOutputFile() {}

int TEVLightXmlOutputFile::Open() {
  if (TEVFOpen(m_path, "wb", &m_handle) < 0)
    return 0;
  return TEVFSeek(m_handle, 0, 0) < 0 ? 0 : 1;
}

// Returns -1 on failure, otherwise the count reported; callers compare it with length to notice a
// short write.
int TEVLightXmlOutputFile::Write(unsigned char* buffer, int length) {
  int32_t count = 0;
  if (TEVFWrite(m_handle, buffer, length, &count) < 0)
    return -1;
  return count;
}

int TEVLightXmlOutputFile::Close() {
  const int32_t status = TEVFClose(m_handle);
  // The descriptor may be reused at once; a second Close or a late Write must not reach it.
  m_handle = kTEVFNoHandle;
  return status < 0 ? 0 : 1;
}
