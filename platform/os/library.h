#pragma once
// Libraries of the system loaded by name at run time, and the version query
// that says whether the system is Windows 95, 98 or Me.  On Windows these are
// the system's own (LoadLibraryA, GetProcAddress, FreeLibrary,
// GetVersionExA); elsewhere there are no such libraries: every load answers
// absent and the system is not Windows 95/98.
#include "platform/base/wintypes.h"

namespace platform::win32 {
// An exported function, to be cast to its own type before the call; that
// type must carry LM_WINAPI when the library's function is WINAPI.
using FARPROC = void(LM_WINAPI*)();
}  // namespace platform::win32

namespace platform {

// The library's handle, HMODULE{} when it cannot be loaded.
HMODULE loadSystemLibrary(const char* name);
// The exported function of that name, nullptr when there is none (or the
// handle is null).
FARPROC systemLibraryProc(HMODULE library, const char* name);
// Gives back what loadSystemLibrary loaded (a null handle is ignored).
void freeSystemLibrary(HMODULE library);
// The platform identifier is VER_PLATFORM_WIN32_WINDOWS (95, 98, Me).
bool isWindows9x();

}  // namespace platform
