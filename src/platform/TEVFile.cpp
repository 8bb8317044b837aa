#include "platform/TEVFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>

#include <string>

#include "platform/TEVLightXmlConfig.h"

namespace TEVLightXmlInternal {

#if TEVLIGHTXML_WINDOWS
#  include <io.h>
#  include <sys/stat.h>
#else
#  include <unistd.h>
#endif

namespace {

const int32_t kSuccess = 0;
const int32_t kFailure = -1;

// A handle is a descriptor. Values that no descriptor can have, all bits set among them, are
// refused before any system call sees them.
bool ToDescriptor(unsigned int handle, int* descriptor) {
  if (handle > static_cast<unsigned int>(INT_MAX))
    return false;
  *descriptor = static_cast<int>(handle);
  return true;
}

// A UTF-8 path ends at its first zero byte and cannot carry a lone surrogate, so such a path
// would open a different file than it names.
bool CanNameFile(const TEVUnicodeString& path) {
  const UCChar* units = path.ConvertToUCChar();
  const int count = path.GetLengthInChar();
  for (int i = 0; i < count; ++i) {
    const UCChar unit = units[i];
    if (unit == 0)
      return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF)
      return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
        return false;
      ++i;
    }
  }
  return true;
}

#if TEVLIGHTXML_WINDOWS
// Binary mode, or the C runtime would turn CR LF into LF and stop at byte 0x1A; not inherited,
// as O_CLOEXEC keeps a descriptor from an exec elsewhere.
const int kReadFlags = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
const int kWriteFlags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT;
#else
const int kReadFlags = O_RDONLY | O_CLOEXEC;
const int kWriteFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
#endif

bool ModeFlags(const char* mode, int* flags) {
  if (mode == nullptr)
    return false;
  if (strcmp(mode, "rb") == 0) {
    *flags = kReadFlags;
    return true;
  }
  if (strcmp(mode, "wb") == 0) {
    *flags = kWriteFlags;
    return true;
  }
  return false;
}

// Windows names files in UTF-16, which the path already is; elsewhere the system takes UTF-8.
int OpenPath(const TEVUnicodeString& path, int flags) {
#if TEVLIGHTXML_WINDOWS
  static_assert(sizeof(wchar_t) == sizeof(UCChar), "Windows paths are UTF-16");
  std::wstring systemPath(static_cast<size_t>(path.GetLengthInChar()), L'\0');
  memcpy(&systemPath[0], path.ConvertToUCChar(), systemPath.size() * sizeof(UCChar));
  return _wopen(systemPath.c_str(), flags, _S_IREAD | _S_IWRITE);
#else
  const std::string systemPath = path.ToUtf8();
  return open(systemPath.c_str(), flags, 0666);
#endif
}

bool ValidTransfer(const unsigned char* buffer, int length, const int32_t* count) {
  return count != nullptr && length >= 0 && (buffer != nullptr || length == 0);
}

}  // namespace

int32_t TEVFOpen(const TEVUnicodeString& path, const char* mode, unsigned int* handle) {
  int flags = 0;
  if (handle == nullptr || !ModeFlags(mode, &flags) || !CanNameFile(path))
    return kFailure;
  int descriptor;
  do {
    descriptor = OpenPath(path, flags);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0)
    return kFailure;
  *handle = static_cast<unsigned int>(descriptor);
  return kSuccess;
}

int32_t TEVFSeek(unsigned int handle, int32_t offset, int32_t origin) {
  int descriptor;
  if (!ToDescriptor(handle, &descriptor))
    return kFailure;
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      return kFailure;
  }
  return lseek(descriptor, offset, whence) < 0 ? kFailure : kSuccess;
}

int32_t TEVFRead(unsigned int handle, unsigned char* buffer, int length, int32_t* count) {
  int descriptor;
  if (!ToDescriptor(handle, &descriptor) || !ValidTransfer(buffer, length, count)) {
    return kFailure;
  }
  int done = 0;
  while (done < length) {
    const ssize_t n = read(descriptor, buffer + done, static_cast<size_t>(length - done));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // Reporting the bytes read so far would pass the error off as the end of the file.
      return kFailure;
    }
    if (n == 0)
      break;
    done += static_cast<int>(n);
  }
  *count = done;
  return kSuccess;
}

int32_t TEVFWrite(unsigned int handle, unsigned char* buffer, int length, int32_t* count) {
  int descriptor;
  if (!ToDescriptor(handle, &descriptor) || !ValidTransfer(buffer, length, count)) {
    return kFailure;
  }
  int done = 0;
  while (done < length) {
    const ssize_t n = write(descriptor, buffer + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR)
      continue;
    // A write that takes nothing would only take nothing again.
    if (n <= 0)
      return kFailure;
    done += static_cast<int>(n);
  }
  *count = done;
  return kSuccess;
}

int32_t TEVFClose(unsigned int handle) {
  int descriptor;
  if (!ToDescriptor(handle, &descriptor))
    return kFailure;
  // On EINTR the descriptor is already released; closing again could hit a reused one.
  if (close(descriptor) < 0 && errno != EINTR)
    return kFailure;
  return kSuccess;
}
}  // namespace TEVLightXmlInternal
