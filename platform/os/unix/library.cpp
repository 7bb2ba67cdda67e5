// This desktop has none of the Windows components the system loads by name
// (the Windows 95/98 password check and password-change dialog): every load
// answers absent, and the callers go on without them.
#include "platform/os/library.h"

namespace platform {

HMODULE loadSystemLibrary(const char*) { return {}; }
FARPROC systemLibraryProc(HMODULE, const char*) { return nullptr; }
void freeSystemLibrary(HMODULE) {}
bool isWindows9x() { return false; }

}  // namespace platform
