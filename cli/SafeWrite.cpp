/*
 * Replaces a file by writing the new content to a temporary file and renaming that over it, so a
 * failure before the rename leaves the old content in place. Symbolic links are followed first, so
 * a link survives and its target is replaced. The temporary file sits in the target's directory
 * because rename cannot cross file systems. Owner and mode are set before the callback writes, and
 * the data is synced before the rename.
 */
#include "SafeWrite.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path finally names, following symbolic links (dangling ones too, since writing
// creates their target). Gives up after as many links as the system follows.
bool ResolveLinks(const std::string& path, std::string& target, std::string& why) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    // A failed lstat ends the walk with success, since a path that does not exist yet is a valid
    // target.
    if (lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return true;
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = readlink(target.c_str(), link.data(), PATH_MAX);
    if (n < 0) {
      why = strerror(errno);
      return false;
    }
    const std::string to(link.data(), static_cast<size_t>(n));
    // A relative link counts from the link's own directory: /a/b pointing to c gives /a/c.
    target = to[0] == '/' ? to : DirectoryOf(target) + "/" + to;
  }
  why = strerror(ELOOP);
  return false;
}

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (m_fd >= 0)
      close(m_fd);
    if (!m_path.empty())
      unlink(m_path.c_str());
  }

  bool Create(const std::string& directory) {
    std::string name = directory + "/.tevlightxml-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    m_fd = mkstemp(buffer.data());
    if (m_fd < 0)
      return false;
    m_path = buffer.data();
    return true;
  }
  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_path; }
  bool Close() {
    const int fd = m_fd;
    // Cleared first so that the destructor does not close the descriptor a second time, even when
    // close fails.
    m_fd = -1;
    return close(fd) == 0;
  }
  void Kept() { m_path.clear(); }

 private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace

bool SafeWriteFile(const std::string& path, const std::function<bool(int fd)>& write,
                   std::string& why) {
  std::string target;
  if (!ResolveLinks(path, target, why))
    return false;
  struct stat info;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    why = strerror(EISDIR);
    return false;
  }
  TemporaryFile temporary;
  if (!temporary.Create(DirectoryOf(target))) {
    why = strerror(errno);
    return false;
  }
  mode_t mode;
  if (exists) {
    mode = info.st_mode & 07777;
    // Only the owner's own files keep their owner without privileges; others get ours.
    if (fchown(temporary.Fd(), info.st_uid, info.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
  } else {
    // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  // Must follow fchown, which may clear the set-ID bits.
  if (fchmod(temporary.Fd(), mode) != 0) {
    why = strerror(errno);
    return false;
  }
  // Lets a callback that fails without setting errno report "write failed" instead of a stale
  // error.
  errno = 0;
  if (!write(temporary.Fd())) {
    why = errno != 0 ? strerror(errno) : "write failed";
    return false;
  }
  // EINVAL and EROFS mean the descriptor does not support syncing, so they do not stop the
  // replacement.
  if (fsync(temporary.Fd()) != 0 && errno != EINVAL && errno != EROFS) {
    why = strerror(errno);
    return false;
  }
  if (!temporary.Close()) {
    why = strerror(errno);
    return false;
  }
  if (rename(temporary.Path().c_str(), target.c_str()) != 0) {
    why = strerror(errno);
    return false;
  }
  temporary.Kept();
  return true;
}
