#include <string.h>

#include <string>

#include "TEVLightXmlCompanionSave.h"

// The same words on every system, whichever file makes the replacement.
std::string TEVLightXmlReplaceResult::Reason() const {
  using Why = TEVLightXmlReplaceRefusal;
  if (failed == TEVLightXmlReplaceStep::kNone)
    return std::string();
  switch (refused) {
    case Why::kNotAFile:
      return "not a regular file, character device or FIFO";
    case Why::kHardLinks:
      return "it has other hard links, which a new file would part from it";
    case Why::kOwner:
      return "it belongs to another user or group, which a new file cannot be given";
    case Why::kFolder:
      return "its folder cannot be written, so no new file can be made beside it";
    case Why::kReadOnly:
      return "it is read-only";
    case Why::kNone:
      break;
  }
  return error != 0 ? strerror(error) : "write failed";
}
