#ifndef TEVLIGHTXML_CLI_SAFEWRITE_H
#define TEVLIGHTXML_CLI_SAFEWRITE_H

#include <functional>
#include <string>

// Replaces a file only once its new content is complete: the content goes to a temporary file
// in the target's directory, which is renamed over the target after every write and the close
// succeeded. On any failure the target is untouched and the temporary file is removed. A
// target that exists keeps its permissions (and, where allowed, its owner); a symbolic link is
// written through, so that its target changes and the link stays.
//
// write receives the temporary file's descriptor and returns false on failure, with errno set
// when there is a system error to tell. Returns true on success; otherwise false with a
// message in why.
bool SafeWriteFile(const std::string& path, const std::function<bool(int fd)>& write,
                   std::string& why);

#endif  // TEVLIGHTXML_CLI_SAFEWRITE_H
