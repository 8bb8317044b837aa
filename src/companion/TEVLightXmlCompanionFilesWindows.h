#ifndef TEVLIGHTXML_COMPANION_COMPANIONFILESWINDOWS_H
#define TEVLIGHTXML_COMPANION_COMPANIONFILESWINDOWS_H

#include <string>

namespace TEVLightXmlDetail {

// UTF-8 to UTF-16 for the wide calls; false for bytes that are not UTF-8.
bool Utf16FromUtf8(const std::string& utf8, std::wstring* out);

// UTF-16 from the system (a command line, a found name) to UTF-8; a lone surrogate becomes
// U+FFFD.
std::string Utf8FromUtf16(const wchar_t* utf16);

// The errno value closest to a Windows error code, for results that carry errno everywhere.
int ErrnoOf(unsigned long windowsError);

}  // namespace TEVLightXmlDetail

#endif  // TEVLIGHTXML_COMPANION_COMPANIONFILESWINDOWS_H
