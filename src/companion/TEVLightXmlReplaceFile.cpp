#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "TEVLightXmlCompanionSave.h"
#include "companion/TEVLightXmlCompanionOutputs.h"
#include "companion/TEVLightXmlReplaceSteps.h"

namespace {

using TEVLightXmlDetail::ReplaceFailed;
using TEVLightXmlDetail::ReplaceRefused;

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

bool InGroup(gid_t group) {
  if (group == ::getegid())
    return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0)
    return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// The write bit of the caller's class; root, whom access() lets write anything, needs one at all.
bool ReadOnly(const struct stat& info) {
  const uid_t user = ::geteuid();
  if (user == 0)
    return (info.st_mode & 0222) == 0;
  if (info.st_uid == user)
    return (info.st_mode & S_IWUSR) == 0;
  if (InGroup(info.st_gid))
    return (info.st_mode & S_IWGRP) == 0;
  return (info.st_mode & S_IWOTH) == 0;
}

// Closes the descriptor on every path.
class Descriptor {
 public:
  explicit Descriptor(int descriptor) noexcept : m_descriptor(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (m_descriptor >= 0)
      ::close(m_descriptor);
  }
  int Get() const noexcept { return m_descriptor; }
  int Close() noexcept {
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return ::close(descriptor) == 0 ? 0 : errno;
  }

 private:
  int m_descriptor;
};

using Writer = TEVLightXmlDetail::FunctionRef<bool(TEVLightXmlOutputStream& out)>;

// A reader of a FIFO that goes away makes a write error (EPIPE) of the signal, which would end
// the caller's process: it is held for this thread and, when the write raised it, taken.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&m_pipe);
    sigaddset(&m_pipe, SIGPIPE);
    sigset_t pending;
    m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    m_held = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
  ~PipeSignalHeld() {
    if (!m_held)
      return;
    const int saved = errno;
    sigset_t pending;
    if (!m_wasPending && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
      const struct timespec now = {0, 0};
      while (sigtimedwait(&m_pipe, nullptr, &now) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    errno = saved;
  }

 private:
  sigset_t m_pipe;
  sigset_t m_old;
  bool m_wasPending = false;
  bool m_held = false;
};

// The target itself, for writing in place; -1 with errno on failure.
int OpenExisting(const std::string& target) {
  int opened;
  do {
    opened = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  return opened;
}

// A character device or FIFO, written as any program writes it.
TEVLightXmlReplaceResult WriteDirectly(const std::string& target, const Writer& write) {
  using Step = TEVLightXmlReplaceStep;
  const int opened = OpenExisting(target);
  if (opened < 0)
    return ReplaceFailed(Step::kCreate, errno);
  Descriptor device(opened);
  const PipeSignalHeld held;
  TEVLightXmlDetail::DescriptorOutput out(device.Get());
  TEVLightXmlReplaceResult result;
  errno = 0;
  if (!write(out))
    result = ReplaceFailed(Step::kWrite, out.Error() != 0 ? out.Error() : errno);
  else if (int error = device.Close())
    result = ReplaceFailed(Step::kWrite, error);
  result.inPlace = true;
  return result;
}

// The whole output made first, then copied over the file, which keeps its inode, links, owner
// and mode.
TEVLightXmlReplaceResult WriteThrough(const std::string& target, const Writer& write) {
  using Step = TEVLightXmlReplaceStep;
  std::string made;
  {
    TEVLightXmlStringOutput memory(made);
    errno = 0;
    if (!write(memory))
      return ReplaceFailed(Step::kWrite, errno);
  }
  const int opened = OpenExisting(target);
  if (opened < 0)
    return ReplaceFailed(Step::kCreate, errno);
  Descriptor file(opened);
  TEVLightXmlReplaceResult result;
  result.inPlace = true;
  TEVLightXmlDetail::DescriptorOutput out(file.Get());
  for (size_t at = 0; at < made.size();) {
    const int piece = static_cast<int>(std::min<size_t>(made.size() - at, 1 << 20));
    if (out.Write(reinterpret_cast<unsigned char*>(&made[at]), piece) != piece) {
      result = ReplaceFailed(Step::kWrite, out.Error());
      result.inPlace = true;
      return result;
    }
    at += static_cast<size_t>(piece);
  }
  int error = 0;
  if (::ftruncate(file.Get(), static_cast<off_t>(made.size())) != 0)
    error = errno;
  else if (::fsync(file.Get()) != 0 && errno != EINVAL && errno != EROFS)
    error = errno;
  const int closed = file.Close();
  if (error == 0)
    error = closed;
  if (error != 0) {
    result = ReplaceFailed(Step::kWrite, error);
    result.inPlace = true;
  }
  return result;
}

}  // namespace

TEVLightXmlReplaceResult TEVLightXmlReplaceFile(const std::string& path, const Writer& write,
                                                const TEVLightXmlReplaceOptions& options) {
  using Step = TEVLightXmlReplaceStep;
  using Why = TEVLightXmlReplaceRefusal;
  std::string target;
  if (int error = ResolveLinks(path, target))
    return ReplaceFailed(Step::kCreate, error);
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // Only a regular file is renamed over; nothing is made or written before the refusals.
  if (exists && !S_ISREG(existing.st_mode) && !S_ISCHR(existing.st_mode) &&
      !S_ISFIFO(existing.st_mode))
    return ReplaceRefused(Why::kNotAFile);
  if (exists && !options.writeReadOnly && ReadOnly(existing))
    return ReplaceRefused(Why::kReadOnly);
  if (exists && !S_ISREG(existing.st_mode))
    return WriteDirectly(target, write);
  if (exists && existing.st_nlink > 1)
    return options.writeThrough ? WriteThrough(target, write) : ReplaceRefused(Why::kHardLinks);
  TEVLightXmlDetail::NewFile file;
  if (int error = file.Create(target)) {
    if (exists && (error == EACCES || error == EPERM))
      return options.writeThrough ? WriteThrough(target, write) : ReplaceRefused(Why::kFolder);
    return ReplaceFailed(Step::kCreate, error);
  }
  if (exists) {
    // The owner and group are given back, or are ours already; otherwise the file would change
    // hands.
    if (::fchown(file.Descriptor(), existing.st_uid, existing.st_gid) != 0) {
      struct stat made;
      if (::fstat(file.Descriptor(), &made) != 0)
        return ReplaceFailed(Step::kCreate, errno);
      if (made.st_uid != existing.st_uid || made.st_gid != existing.st_gid)
        return options.writeThrough ? WriteThrough(target, write) : ReplaceRefused(Why::kOwner);
    }
    if (::fchmod(file.Descriptor(), existing.st_mode & 07777) != 0)
      return ReplaceFailed(Step::kCreate, errno);
  }
  TEVLightXmlDetail::DescriptorOutput out(file.Descriptor());
  errno = 0;
  if (!write(out))
    return ReplaceFailed(Step::kWrite, out.Error() != 0 ? out.Error() : errno);
  if (::fsync(file.Descriptor()) != 0 && errno != EINVAL && errno != EROFS)
    return ReplaceFailed(Step::kWrite, errno);
  if (int error = file.Close())
    return ReplaceFailed(Step::kWrite, error);
  if (::rename(file.Path().c_str(), target.c_str()) != 0)
    return ReplaceFailed(Step::kReplace, errno);
  file.Kept();
  return TEVLightXmlReplaceResult();
}
