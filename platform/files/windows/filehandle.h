#pragma once
// Files over Win32 handles, for the Windows back end's files.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/files/file.h"

namespace platform::win {

// The C runtime's descriptor over `h` (INVALID_HANDLE_VALUE: the error of
// the call that just failed), as a File; the handle is closed when no
// descriptor can be had.
Result<File> fileOfHandle(HANDLE h, int flags);
// The Win32 handle behind a File, INVALID_HANDLE_VALUE when not open.
HANDLE handleOf(const File& file);

// `path` made whole and plain by the system's own rules (GetFullPathNameW:
// the current folder for a relative name, no "." or "..", every separator
// '\\', trailing dots and blanks gone); nothing when it can't be.
std::optional<std::wstring> fullPathName(const std::wstring& path);

// The wide name the file calls take for `path`.  An absolute path long
// enough to pass MAX_PATH (as an install folder deep in a tree may) goes
// in the "\\?\" form, which the system takes whole but also literally: it
// is made plain first (every separator '\', no "." or ".." part).
std::wstring filePath(const std::string& path);

}  // namespace platform::win
