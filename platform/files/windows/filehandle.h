#pragma once
// Files over Win32 handles, for the Windows back end's files.
#include <windows.h>

#include "platform/files/file.h"

namespace platform::win {

// The C runtime's descriptor over `h` (INVALID_HANDLE_VALUE: the error of
// the call that just failed), as a File; the handle is closed when no
// descriptor can be had.
Result<File> fileOfHandle(HANDLE h, int flags);
// The Win32 handle behind a File, INVALID_HANDLE_VALUE when not open.
HANDLE handleOf(const File& file);

}  // namespace platform::win
