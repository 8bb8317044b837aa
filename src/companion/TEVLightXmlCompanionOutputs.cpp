/*
 * Gives the XML writers three places to write to: a descriptor, a std::ostream and a std::string.
 * Write returns the full length, 0 for a missing buffer or a length below 1, or -1 on failure; the
 * first two also keep an errno value for the caller to report.
 */
#include "companion/TEVLightXmlCompanionOutputs.h"

#include <errno.h>
#include <unistd.h>

#include <string>

#include "TEVLightXmlCompanionSave.h"

namespace TEVLightXmlDetail {

int DescriptorOutput::Write(unsigned char* buffer, int length) {
  if (buffer == nullptr || length < 1)
    return 0;
  int done = 0;
  while (done < length) {
    // A descriptor may take fewer bytes than offered: with 10 to write and 4 taken, the next turn
    // offers the 6 from buffer + 4.
    const ssize_t n = ::write(m_descriptor, buffer + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so a stale value would be reported without this.
      if (n == 0)
        errno = EIO;
      m_error = errno;
      return -1;
    }
    done += static_cast<int>(n);
  }
  return length;
}

int OstreamOutput::Open() {
  if (m_out.good())
    return 1;
  m_error = EIO;
  return 0;
}

int OstreamOutput::Write(unsigned char* buffer, int length) {
  if (buffer == nullptr || length < 1)
    return 0;
  // A stream with exceptions switched on throws where others set a state bit; both end in the same
  // return value.
  try {
    m_out.write(reinterpret_cast<const char*>(buffer), length);
  } catch (const std::ios_base::failure&) {
    m_error = EIO;
    return -1;
  }
  if (!m_out.good()) {
    m_error = EIO;
    return -1;
  }
  return length;
}

int OstreamOutput::Close() {
  try {
    // Buffered bytes may meet their error only here, so a save is not known to have worked until
    // the flush has.
    m_out.flush();
  } catch (const std::ios_base::failure&) {
    m_error = EIO;
    return 0;
  }
  if (!m_out.good()) {
    m_error = EIO;
    return 0;
  }
  return 1;
}

}  // namespace TEVLightXmlDetail

int TEVLightXmlStringOutput::Open() { return 1; }

int TEVLightXmlStringOutput::Write(unsigned char* buffer, int length) {
  if (buffer == nullptr || length < 1)
    return 0;
  m_out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
  return length;
}

int TEVLightXmlStringOutput::Close() { return 1; }
