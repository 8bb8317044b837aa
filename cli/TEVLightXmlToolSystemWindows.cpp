/*
 * Answers the same calls through Win32, turning UTF-8 paths into UTF-16, the UTF-16 command line
 * into UTF-8 and Win32 errors into errno values.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <memory>

#include "TEVLightXmlToolSystem.h"
#include "companion/TEVLightXmlCompanionFilesWindows.h"

int TEVLightXmlTool::StatPath(const std::string& utf8Path, PathInfo* info) {
  std::wstring wide;
  // A path that cannot be converted counts as missing, so Load gives kExitMissing for it.
  if (!TEVLightXmlDetail::Utf16FromUtf8(utf8Path, &wide))
    return ENOENT;
  WIN32_FILE_ATTRIBUTE_DATA found;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &found))
    return TEVLightXmlDetail::ErrnoOf(GetLastError());
  info->directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->regular = !info->directory && (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
  // The cast comes first because shifting a 32-bit value by 32 is undefined: high 1 and low 5 give
  // 4294967301.
  info->size = static_cast<unsigned long long>(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
  return 0;
}

// Plain reads: a mapped view would keep the file from being replaced while it is open.
const void* TEVLightXmlTool::MapFile(int, size_t) { return nullptr; }
void TEVLightXmlTool::UnmapFile(const void*, size_t) {}

std::vector<std::string> TEVLightXmlTool::StartProgram(int argc, char** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // CommandLineToArgvW returns one block holding the pointers and their strings, so a single
  // LocalFree frees it all, after the copies are made.
  struct Freed {
    void operator()(wchar_t** p) const { LocalFree(p); }
  };
  int count = 0;
  const std::unique_ptr<wchar_t*, Freed> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  // Only when the split fails is argv used, whose bytes need not be UTF-8.
  if (wide == nullptr)
    return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(TEVLightXmlDetail::Utf8FromUtf16(wide.get()[i]));
  return arguments;
}

const char* TEVLightXmlTool::EncodingsHint() { return "the README lists those Windows converts"; }
