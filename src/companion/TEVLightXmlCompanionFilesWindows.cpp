#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "companion/TEVLightXmlCompanionFiles.h"

int TEVLightXmlDetail::OpenForReading(const std::string& utf8Path) {
  std::wstring wide;
  if (!utf8Path.empty()) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(),
                                      static_cast<int>(utf8Path.size()), nullptr, 0);
    if (n <= 0) {
      errno = ENOENT;
      return -1;
    }
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Path.data(),
                        static_cast<int>(utf8Path.size()), wide.data(), n);
  }
  return _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}
