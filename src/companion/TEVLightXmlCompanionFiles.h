#ifndef TEVLIGHTXML_COMPANION_COMPANIONFILES_H
#define TEVLIGHTXML_COMPANION_COMPANIONFILES_H

#include <string>

// The companion's file calls that differ by system, on UTF-8 paths: CMake compiles
// TEVLightXmlCompanionFilesPosix.cpp or TEVLightXmlCompanionFilesWindows.cpp. Descriptors are
// binary and not inherited by child processes; on Windows a path goes to the wide calls as
// UTF-16.
namespace TEVLightXmlDetail {

// A descriptor for reading, or -1 with errno set.
int OpenForReading(const std::string& utf8Path);

// A file made anew for writing (never an existing one), 0666 less the umask where there are
// modes: a descriptor, or -1 with errno set (EEXIST when the name is taken).
int CreateNewFile(const std::string& utf8Path);

// 0 on success, otherwise errno.
int CloseDescriptor(int descriptor);

void RemoveFile(const std::string& utf8Path);

// The folder a path's last name lies in, ending in a separator ("./" for a bare name), so that a
// name appended to it names a file beside the path's.
std::string FolderWithSeparator(const std::string& utf8Path);

unsigned long CurrentProcessId();

}  // namespace TEVLightXmlDetail

#endif  // TEVLIGHTXML_COMPANION_COMPANIONFILES_H
