/*
 * Words a replacement's outcome and owns the temporary file it is written to. A refusal carries
 * its cause in refused, any other failure an errno in error, and Reason looks at them in that
 * order. A NewFile is created, written, closed, renamed by its user and then told Kept; its
 * destructor undoes what was left halfway.
 */
#include <errno.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <string>

#include "TEVLightXmlCompanionSave.h"
#include "companion/TEVLightXmlCompanionFiles.h"
#include "companion/TEVLightXmlReplaceSteps.h"

// The same words on every system, whichever file makes the replacement.
std::string TEVLightXmlReplaceResult::Reason() const {
  using Why = TEVLightXmlReplaceRefusal;
  if (failed == TEVLightXmlReplaceStep::kNone)
    return std::string();
  switch (refused) {
    case Why::kNotAFile:
      return "not a regular file, character device or FIFO";
    case Why::kHardLinks:
      return "it has other hard links, which a new file would part from it";
    case Why::kOwner:
      return "it belongs to another user or group, which a new file cannot be given";
    case Why::kFolder:
      return "its folder cannot be written, so no new file can be made beside it";
    case Why::kReadOnly:
      return "it is read-only";
    case Why::kNone:
      break;
  }
  // error is 0 when the writer gave up without setting errno; strerror(0) would describe that as
  // success.
  return error != 0 ? strerror(error) : "write failed";
}

TEVLightXmlReplaceResult TEVLightXmlDetail::ReplaceFailed(TEVLightXmlReplaceStep step, int error) {
  TEVLightXmlReplaceResult result;
  result.failed = step;
  result.error = error;
  return result;
}

TEVLightXmlReplaceResult TEVLightXmlDetail::ReplaceRefused(TEVLightXmlReplaceRefusal why) {
  TEVLightXmlReplaceResult result;
  result.failed = TEVLightXmlReplaceStep::kRefused;
  result.refused = why;
  return result;
}

TEVLightXmlDetail::NewFile::~NewFile() {
  if (m_descriptor >= 0)
    CloseDescriptor(m_descriptor);
  // Close leaves m_path set, so a file closed but never renamed is still removed.
  if (!m_path.empty())
    RemoveFile(m_path);
}

int TEVLightXmlDetail::NewFile::Create(const std::string& besideUtf8Path) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderWithSeparator(besideUtf8Path);
  const unsigned long now =
      static_cast<unsigned long>(std::chrono::system_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter separates calls within one clock tick: the first mixes in 1 << 20 = 1048576, the
    // second 2097152.
    const unsigned long tag = now ^ (static_cast<unsigned long>(++counter) << 20);
    std::string path = folder + ".tevlightxml-" + std::to_string(CurrentProcessId()) + "-" +
                       std::to_string(tag % 1000000007UL);
    m_descriptor = CreateNewFile(path);
    if (m_descriptor >= 0) {
      m_path = std::move(path);
      return 0;
    }
    if (errno != EEXIST)
      return errno;
  }
  return EEXIST;
}

int TEVLightXmlDetail::NewFile::Close() noexcept {
  const int descriptor = m_descriptor;
  // Cleared even if closing fails, so the destructor cannot close a number since reused.
  m_descriptor = -1;
  return CloseDescriptor(descriptor);
}
