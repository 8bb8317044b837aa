#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "TEVLightXmlCompanionSave.h"
#include "companion/TEVLightXmlCompanionOutputs.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path finally names, following symbolic links, dangling ones too (writing creates
// their target). 0 on success, otherwise errno; ELOOP after as many links as the system follows.
int ResolveLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return 0;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(target.c_str(), link.data(), PATH_MAX);
    if (n < 0)
      return errno;
    std::string to(link.data(), static_cast<size_t>(n));
    if (to.empty() || to[0] == '/') {
      target = std::move(to);
    } else {
      const size_t slash = target.rfind('/');
      target = slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
    }
  }
  return ELOOP;
}

// The new file beside the target, removed again unless it took the target's place. It is
// created with 0666, so a new target gets the umask's mode without the umask being touched
// (which would race with other threads).
class NewFile {
 public:
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (m_descriptor >= 0)
      ::close(m_descriptor);
    if (!m_path.empty())
      ::unlink(m_path.c_str());
  }

  // 0 on success, otherwise errno. The name is hidden, and new for every attempt.
  int Create(const std::string& folder) {
    static std::atomic<unsigned> counter{0};
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const unsigned long tag =
          static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(++counter) << 20);
      std::string path = folder + "/.tevlightxml-" + std::to_string(::getpid()) + "-" +
                         std::to_string(tag % 1000000007UL);
      m_descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (m_descriptor >= 0) {
        m_path = std::move(path);
        return 0;
      }
      if (errno != EEXIST && errno != EINTR)
        return errno;
    }
    return EEXIST;
  }
  int Descriptor() const noexcept { return m_descriptor; }
  const std::string& Path() const noexcept { return m_path; }
  // 0 on success, otherwise errno.
  int Close() noexcept {
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return ::close(descriptor) == 0 ? 0 : errno;
  }
  void Kept() noexcept { m_path.clear(); }

 private:
  int m_descriptor = -1;
  std::string m_path;
};

TEVLightXmlReplaceResult Failed(TEVLightXmlReplaceStep step, int error) {
  TEVLightXmlReplaceResult result;
  result.failed = step;
  result.error = error;
  return result;
}

}  // namespace

std::string TEVLightXmlReplaceResult::Reason() const {
  if (failed == TEVLightXmlReplaceStep::kNone)
    return std::string();
  return error != 0 ? strerror(error) : "write failed";
}

TEVLightXmlReplaceResult TEVLightXmlReplaceFile(
    const std::string& path, const std::function<bool(TEVLightXmlOutputStream& out)>& write) {
  using Step = TEVLightXmlReplaceStep;
  std::string target;
  if (int error = ResolveLinks(path, target))
    return Failed(Step::kCreate, error);
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // Refused before anything is made: a folder is never replaced by a file.
  if (exists && S_ISDIR(existing.st_mode))
    return Failed(Step::kReplace, EISDIR);
  NewFile file;
  if (int error = file.Create(FolderOf(target)))
    return Failed(Step::kCreate, error);
  if (exists) {
    mode_t mode = existing.st_mode & 07777;
    // Only the owner's own files keep their owner without privileges; others get ours, and
    // lose the set-user and set-group bits that would then be someone else's.
    if (::fchown(file.Descriptor(), existing.st_uid, existing.st_gid) != 0)
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    if (::fchmod(file.Descriptor(), mode) != 0)
      return Failed(Step::kCreate, errno);
  }
  TEVLightXmlDetail::DescriptorOutput out(file.Descriptor());
  errno = 0;
  if (!write(out))
    return Failed(Step::kWrite, out.Error() != 0 ? out.Error() : errno);
  if (::fsync(file.Descriptor()) != 0 && errno != EINVAL && errno != EROFS)
    return Failed(Step::kWrite, errno);
  if (int error = file.Close())
    return Failed(Step::kWrite, error);
  if (::rename(file.Path().c_str(), target.c_str()) != 0)
    return Failed(Step::kReplace, errno);
  file.Kept();
  return TEVLightXmlReplaceResult();
}
