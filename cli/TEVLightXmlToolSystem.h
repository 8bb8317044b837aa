#ifndef TEVLIGHTXML_CLI_TOOLSYSTEM_H
#define TEVLIGHTXML_CLI_TOOLSYSTEM_H

// What the tool asks of the system, on UTF-8 paths and arguments: CMake compiles
// TEVLightXmlToolSystemPosix.cpp or TEVLightXmlToolSystemWindows.cpp. Files are opened with the
// companion's calls (companion/TEVLightXmlCompanionFiles.h), which the tool compiles in too.

#include <stddef.h>

#include <string>
#include <vector>

namespace TEVLightXmlTool {

struct PathInfo {
  bool directory = false;
  bool regular = false;
  unsigned long long size = 0;
};

// 0 with info filled in, otherwise errno (ENOENT or ENOTDIR: the name does not exist).
int StatPath(const std::string& utf8Path, PathInfo* info);

// A read-only view of the first size bytes of an open file, or null where it cannot be mapped
// (the caller then reads it).
const void* MapFile(int descriptor, size_t size);
void UnmapFile(const void* view, size_t size);

// The program's arguments as UTF-8, after standard input, output and error are put in binary
// mode (on Windows the command line is UTF-16, and text mode would change CR LF and 0x1A).
std::vector<std::string> StartProgram(int argc, char** argv);

// Where the encodings the system converts are listed, for the message about one it does not.
const char* EncodingsHint();

}  // namespace TEVLightXmlTool

#endif  // TEVLIGHTXML_CLI_TOOLSYSTEM_H
