#ifndef TEVLIGHTXML_COMPANION_COMPANIONOUTPUTS_H
#define TEVLIGHTXML_COMPANION_COMPANIONOUTPUTS_H

#include <ostream>

#include "TEVLightXmlStreams.h"

namespace TEVLightXmlDetail {

// The companion's output streams that can fail; each remembers the errno of its first failure.
class RecordingOutput : public TEVLightXmlOutputStream {
 public:
  int Error() const noexcept { return m_error; }

 protected:
  int m_error = 0;
};

// Writes to a descriptor that stays its owner's, retrying partial and interrupted writes. A
// failed Write returns -1 with errno set (EIO when the descriptor took nothing without saying
// why).
class DescriptorOutput : public RecordingOutput {
 public:
  explicit DescriptorOutput(int descriptor) noexcept : m_descriptor(descriptor) {}
  int Open() override { return 1; }
  int Write(unsigned char* buffer, int length) override;
  int Close() override { return 1; }

 private:
  int m_descriptor;
};

// Writes to a std::ostream; Close flushes it. A stream that is not good, or throws, fails with
// EIO.
class OstreamOutput : public RecordingOutput {
 public:
  explicit OstreamOutput(std::ostream& out) noexcept : m_out(out) {}
  int Open() override;
  int Write(unsigned char* buffer, int length) override;
  int Close() override;

 private:
  std::ostream& m_out;
};

}  // namespace TEVLightXmlDetail

#endif  // TEVLIGHTXML_COMPANION_COMPANIONOUTPUTS_H
