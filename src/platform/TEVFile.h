#ifndef TEVLIGHTXML_PLATFORM_TEVFILE_H
#define TEVLIGHTXML_PLATFORM_TEVFILE_H

#include <stdint.h>

#include "TEVUnicodeString.h"

namespace TEVLightXmlInternal {

// The platform's file functions, over the system's file descriptors. Every status is 0 on
// success and negative on failure. A handle is 32 bits wide; the handle with all bits set names
// no file, and every function given it fails without touching any file.

static_assert(sizeof(unsigned int) == 4, "file handles are 32 bits wide");
const unsigned int kTEVFNoHandle = 0xFFFFFFFFu;

// Opens the file that path names: its UTF-16 goes to the wide call on Windows and is turned into
// the system's UTF-8 elsewhere. Mode "rb" opens an
// existing file read-only; "wb" creates or empties one write-only, with permissions 0666 before
// the umask. Neither survives an exec. On success stores the handle through handle; on failure
// leaves it alone. Fails for any other mode and for a path holding U+0000 or an unpaired
// surrogate, which cannot name a file.
int32_t TEVFOpen(const TEVUnicodeString& path, const char* mode, unsigned int* handle);

// Moves to offset bytes from the start (origin 0), from the current position (1) or from the
// end (2) of the file.
int32_t TEVFSeek(unsigned int handle, int32_t offset, int32_t origin);

// Reads up to length bytes into buffer and stores their number through count: fewer than
// length only at the end of the file, since short and interrupted reads are retried. Fails for
// a negative length, or a null buffer with a length above 0; count is then left alone.
int32_t TEVFRead(unsigned int handle, unsigned char* buffer, int length, int32_t* count);

// Writes all length bytes from buffer, retrying partial and interrupted writes, and stores
// their number through count. Fails as TEVFRead does, and whenever the system stops taking
// bytes; count is then left alone.
int32_t TEVFWrite(unsigned int handle, unsigned char* buffer, int length, int32_t* count);

// Closes the file. The handle is released even when the status is negative.
int32_t TEVFClose(unsigned int handle);

}  // namespace TEVLightXmlInternal

#endif  // TEVLIGHTXML_PLATFORM_TEVFILE_H
