#ifndef TEVLIGHTXML_COMPANION_COMPANIONFILES_H
#define TEVLIGHTXML_COMPANION_COMPANIONFILES_H

#include <string>

namespace TEVLightXmlDetail {

// Opens the file a UTF-8 path names for reading, in binary mode and not inherited by child
// processes: a descriptor, or -1 with errno set. On Windows the path goes to the wide call as
// UTF-16 (CMake compiles TEVLightXmlCompanionFilesPosix.cpp or
// TEVLightXmlCompanionFilesWindows.cpp).
int OpenForReading(const std::string& utf8Path);

}  // namespace TEVLightXmlDetail

#endif  // TEVLIGHTXML_COMPANION_COMPANIONFILES_H
