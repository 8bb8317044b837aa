/*
 * Carries the companion's file calls out on Windows, turning UTF-8 paths into UTF-16 for the wide
 * calls and Windows failures into errno values. Both ways of opening a file go through OpenWide,
 * which adds the binary and no-inherit flags; the text conversions and the error mapping also
 * serve other Windows code of the companion.
 */
#include "companion/TEVLightXmlCompanionFilesWindows.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "companion/TEVLightXmlCompanionFiles.h"

bool TEVLightXmlDetail::Utf16FromUtf8(const std::string& utf8, std::wstring* out) {
  out->clear();
  // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before it
  // is asked.
  if (utf8.empty())
    return true;
  // The first call only measures. MB_ERR_INVALID_CHARS makes it fail on malformed bytes, where it
  // would otherwise put in replacement characters and so name a different file.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0)
    return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                             static_cast<int>(utf8.size()), out->data(), n) == n;
}

std::string TEVLightXmlDetail::Utf8FromUtf16(const wchar_t* utf16) {
  // A length of -1 reads up to the terminator and counts it too: n is 1 for empty text and 0 on
  // failure, and both give an empty string.
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1)
    return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16, -1, out.data(), n, nullptr, nullptr);
  // The terminator was converted as well; "ab" gives n = 3 and is cut back to 2.
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

int TEVLightXmlDetail::ErrnoOf(unsigned long windowsError) {
  switch (windowsError) {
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

namespace {

// A path that is not UTF-8 names no file.
int OpenWide(const std::string& utf8Path, int flags, int mode) {
  std::wstring wide;
  if (!TEVLightXmlDetail::Utf16FromUtf8(utf8Path, &wide)) {
    // No system call has run here, so errno must be set by hand.
    errno = ENOENT;
    return -1;
  }
  return _wopen(wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}

}  // namespace

// Windows opens no folder; it says so as EISDIR, not as the EACCES it gives.
int TEVLightXmlDetail::OpenForReading(const std::string& utf8Path) {
  const int descriptor = OpenWide(utf8Path, _O_RDONLY, 0);
  std::wstring wide;
  if (descriptor < 0 && errno == EACCES && Utf16FromUtf8(utf8Path, &wide)) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // If the attributes cannot be read either, the EACCES of the open stands.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      errno = EISDIR;
  }
  return descriptor;
}

int TEVLightXmlDetail::CreateNewFile(const std::string& utf8Path) {
  return OpenWide(utf8Path, _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
}

int TEVLightXmlDetail::CloseDescriptor(int descriptor) {
  return _close(descriptor) == 0 ? 0 : errno;
}

void TEVLightXmlDetail::RemoveFile(const std::string& utf8Path) {
  std::wstring wide;
  if (Utf16FromUtf8(utf8Path, &wide))
    _wunlink(wide.c_str());
}

// Both separators count; a drive's root keeps its separator ("C:\x" lies in "C:\", not in
// the drive's current folder "C:").
std::string TEVLightXmlDetail::FolderWithSeparator(const std::string& utf8Path) {
  const size_t slash = utf8Path.find_last_of("/\\");
  if (slash != std::string::npos)
    return utf8Path.substr(0, slash + 1);
  // "C:x.xml" gives "C:", so a name appended to it is still taken from the drive's current folder,
  // as the path itself is.
  if (utf8Path.size() >= 2 && utf8Path[1] == ':')
    return utf8Path.substr(0, 2);
  return ".\\";
}

unsigned long TEVLightXmlDetail::CurrentProcessId() { return GetCurrentProcessId(); }
