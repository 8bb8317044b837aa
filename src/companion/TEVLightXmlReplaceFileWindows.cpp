// The safe replacement on Windows: the new file beside the target, then MoveFileExW, which
// (unlike rename there) takes the place of an existing file. Windows has no hard-link count worth
// refusing on, nor owners to give back: those refusals are POSIX ones and never happen here.

#include <errno.h>
#include <io.h>
#include <windows.h>

#include <string>

#include "TEVLightXmlCompanionSave.h"
#include "companion/TEVLightXmlCompanionFilesWindows.h"
#include "companion/TEVLightXmlCompanionOutputs.h"
#include "companion/TEVLightXmlReplaceSteps.h"

TEVLightXmlReplaceResult TEVLightXmlReplaceFile(
    const std::string& path,
    const TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlOutputStream& out)>& write,
    const TEVLightXmlReplaceOptions& options) {
  using Step = TEVLightXmlReplaceStep;
  using Why = TEVLightXmlReplaceRefusal;
  using TEVLightXmlDetail::ReplaceFailed;
  std::wstring target;
  if (!TEVLightXmlDetail::Utf16FromUtf8(path, &target))
    return ReplaceFailed(Step::kCreate, EINVAL);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  const bool readOnly = exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return TEVLightXmlDetail::ReplaceRefused(Why::kNotAFile);
  if (readOnly && !options.writeReadOnly)
    return TEVLightXmlDetail::ReplaceRefused(Why::kReadOnly);
  TEVLightXmlDetail::NewFile file;
  if (int error = file.Create(path))
    return ReplaceFailed(Step::kCreate, error);
  TEVLightXmlDetail::DescriptorOutput out(file.Descriptor());
  errno = 0;
  if (!write(out))
    return ReplaceFailed(Step::kWrite, out.Error() != 0 ? out.Error() : errno);
  if (_commit(file.Descriptor()) != 0)
    return ReplaceFailed(Step::kWrite, errno);
  if (int error = file.Close())
    return ReplaceFailed(Step::kWrite, error);
  std::wstring made;
  TEVLightXmlDetail::Utf16FromUtf8(file.Path(), &made);
  // A read-only target written all the same stays read-only.
  if (readOnly)
    SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  const bool moved =
      MoveFileExW(made.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  const int error = moved ? 0 : TEVLightXmlDetail::ErrnoOf(GetLastError());
  if (readOnly)
    SetFileAttributesW(target.c_str(), attributes);
  if (!moved)
    return ReplaceFailed(Step::kReplace, error);
  file.Kept();
  return TEVLightXmlReplaceResult();
}
