#ifndef TEVLIGHTXML_COMPANION_REPLACESTEPS_H
#define TEVLIGHTXML_COMPANION_REPLACESTEPS_H

#include <string>

#include "TEVLightXmlCompanionSave.h"

// What the safe replacement does the same way on every system; the system's own steps are in
// TEVLightXmlReplaceFile.cpp or TEVLightXmlReplaceFileWindows.cpp.
namespace TEVLightXmlDetail {

TEVLightXmlReplaceResult ReplaceFailed(TEVLightXmlReplaceStep step, int error);
TEVLightXmlReplaceResult ReplaceRefused(TEVLightXmlReplaceRefusal why);

// The new file beside the target, removed again unless it took the target's place.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  // 0 on success, otherwise errno. The name is hidden, and new for every attempt.
  int Create(const std::string& besideUtf8Path);
  int Descriptor() const noexcept { return m_descriptor; }
  const std::string& Path() const noexcept { return m_path; }
  // 0 on success, otherwise errno.
  int Close() noexcept;
  void Kept() noexcept { m_path.clear(); }

 private:
  int m_descriptor = -1;
  std::string m_path;
};

}  // namespace TEVLightXmlDetail

#endif  // TEVLIGHTXML_COMPANION_REPLACESTEPS_H
