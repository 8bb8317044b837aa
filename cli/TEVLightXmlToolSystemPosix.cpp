/*
 * Answers the tool's system calls with stat and mmap; paths and arguments pass through byte for
 * byte, with no conversion.
 */
#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include "TEVLightXmlToolSystem.h"

int TEVLightXmlTool::StatPath(const std::string& utf8Path, PathInfo* info) {
  struct stat found;
  if (::stat(utf8Path.c_str(), &found) != 0)
    return errno;
  info->directory = S_ISDIR(found.st_mode);
  info->regular = S_ISREG(found.st_mode);
  // A negative st_size would turn into a huge number in the unsigned cast, so it becomes 0.
  info->size = found.st_size > 0 ? static_cast<unsigned long long>(found.st_size) : 0;
  return 0;
}

const void* TEVLightXmlTool::MapFile(int descriptor, size_t size) {
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  // mmap signals failure with MAP_FAILED, not null. A successful view outlives the descriptor, so
  // Load can close it at once.
  return mapped == MAP_FAILED ? nullptr : mapped;
}

void TEVLightXmlTool::UnmapFile(const void* view, size_t size) {
  ::munmap(const_cast<void*>(view), size);
}

std::vector<std::string> TEVLightXmlTool::StartProgram(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

const char* TEVLightXmlTool::EncodingsHint() { return "iconv -l lists them"; }
