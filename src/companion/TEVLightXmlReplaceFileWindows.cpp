// The safe replacement on Windows: the new file beside the target, then MoveFileExW, which
// (unlike rename there) takes the place of an existing file. Paths are UTF-8 and go to the wide
// calls as UTF-16. Windows has no hard-link count worth refusing on, nor owners to give back:
// those refusals are POSIX ones and never happen here.

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "TEVLightXmlCompanionSave.h"
#include "companion/TEVLightXmlCompanionOutputs.h"

namespace {

using Writer = std::function<bool(TEVLightXmlOutputStream& out)>;

// UTF-8 to UTF-16 for the wide calls; false for bytes that are not UTF-8.
bool Wide(const std::string& utf8, std::wstring* out) {
  out->clear();
  if (utf8.empty())
    return true;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0)
    return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                             static_cast<int>(utf8.size()), out->data(), n) == n;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  if (slash == std::wstring::npos)
    return L".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Windows error codes as the errno values the result carries on every system.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// The new file, removed again unless it took the target's place.
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (m_descriptor >= 0)
      _close(m_descriptor);
    if (!m_path.empty())
      _wunlink(m_path.c_str());
  }

  // 0 on success, otherwise errno. A new name for every attempt.
  int Create(const std::wstring& folder) {
    static std::atomic<unsigned> counter{0};
    const unsigned long start = GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const unsigned long tag = start ^ (static_cast<unsigned long>(++counter) << 20);
      std::wstring path = folder + L"\\.tevlightxml-" + std::to_wstring(GetCurrentProcessId()) +
                          L"-" + std::to_wstring(tag % 1000000007UL);
      m_descriptor = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
      if (m_descriptor >= 0) {
        m_path = std::move(path);
        return 0;
      }
      if (errno != EEXIST)
        return errno;
    }
    return EEXIST;
  }
  int Descriptor() const noexcept { return m_descriptor; }
  const std::wstring& Path() const noexcept { return m_path; }
  int Close() noexcept {
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return _close(descriptor) == 0 ? 0 : errno;
  }
  void Kept() noexcept { m_path.clear(); }

 private:
  int m_descriptor = -1;
  std::wstring m_path;
};

TEVLightXmlReplaceResult Failed(TEVLightXmlReplaceStep step, int error) {
  TEVLightXmlReplaceResult result;
  result.failed = step;
  result.error = error;
  return result;
}

TEVLightXmlReplaceResult Refused(TEVLightXmlReplaceRefusal why) {
  TEVLightXmlReplaceResult result;
  result.failed = TEVLightXmlReplaceStep::kRefused;
  result.refused = why;
  return result;
}

}  // namespace

TEVLightXmlReplaceResult TEVLightXmlReplaceFile(const std::string& path, const Writer& write,
                                                const TEVLightXmlReplaceOptions& options) {
  using Step = TEVLightXmlReplaceStep;
  using Why = TEVLightXmlReplaceRefusal;
  std::wstring target;
  if (!Wide(path, &target))
    return Failed(Step::kCreate, EINVAL);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Refused(Why::kNotAFile);
  if (exists && !options.writeReadOnly && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return Refused(Why::kReadOnly);
  NewFile file;
  if (int error = file.Create(FolderOf(target)))
    return Failed(Step::kCreate, error);
  TEVLightXmlDetail::DescriptorOutput out(file.Descriptor());
  errno = 0;
  if (!write(out))
    return Failed(Step::kWrite, out.Error() != 0 ? out.Error() : errno);
  if (_commit(file.Descriptor()) != 0)
    return Failed(Step::kWrite, errno);
  if (int error = file.Close())
    return Failed(Step::kWrite, error);
  // A read-only target written all the same stays read-only.
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (!MoveFileExW(file.Path().c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const int error = ErrnoOf(GetLastError());
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
      SetFileAttributesW(target.c_str(), attributes);
    return Failed(Step::kReplace, error);
  }
  file.Kept();
  if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(target.c_str(), attributes);
  return TEVLightXmlReplaceResult();
}
