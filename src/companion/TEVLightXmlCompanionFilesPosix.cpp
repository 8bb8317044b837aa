#include <errno.h>
#include <fcntl.h>

#include "companion/TEVLightXmlCompanionFiles.h"

int TEVLightXmlDetail::OpenForReading(const std::string& utf8Path) {
  int descriptor;
  do {
    descriptor = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}
