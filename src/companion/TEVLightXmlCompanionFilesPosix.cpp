/*
 * Wraps the POSIX open, close, unlink and getpid calls for the companion's file work. Failures
 * come back as -1 with errno set or as the errno value itself, except in RemoveFile, which drops
 * them.
 */
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "companion/TEVLightXmlCompanionFiles.h"

int TEVLightXmlDetail::OpenForReading(const std::string& utf8Path) {
  int descriptor;
  // A signal can interrupt open before it has opened anything; the same call is then made again,
  // so EINTR does not reach the caller.
  do {
    descriptor = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// 0666, so that a new file gets the umask's mode without the umask being touched (which would
// race with other threads).
int TEVLightXmlDetail::CreateNewFile(const std::string& utf8Path) {
  int descriptor;
  do {
    descriptor = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int TEVLightXmlDetail::CloseDescriptor(int descriptor) {
  // Not retried on EINTR: Linux has released the descriptor by then, and its number may already
  // belong to another thread's file.
  return ::close(descriptor) == 0 ? 0 : errno;
}

void TEVLightXmlDetail::RemoveFile(const std::string& utf8Path) { ::unlink(utf8Path.c_str()); }

std::string TEVLightXmlDetail::FolderWithSeparator(const std::string& utf8Path) {
  const size_t slash = utf8Path.rfind('/');
  // "/a/b.xml" gives "/a/" and "b.xml" gives "./".
  return slash == std::string::npos ? "./" : utf8Path.substr(0, slash + 1);
}

unsigned long TEVLightXmlDetail::CurrentProcessId() {
  return static_cast<unsigned long>(::getpid());
}
