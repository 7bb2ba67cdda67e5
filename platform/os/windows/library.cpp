// Libraries loaded by name through kernel32, and the Windows 95/98 test.
#include "platform/os/library.h"

// The platform's vocabulary before the system's headers.
#include "platform/base/windows/win32.h"

namespace platform {

HMODULE loadSystemLibrary(const char* name) {
  if (!name) return {};
  return handleOf<HMODULE>(reinterpret_cast<std::uintptr_t>(::LoadLibraryA(name)));
}

FARPROC systemLibraryProc(HMODULE library, const char* name) {
  if (isNull(library) || !name) return nullptr;
  const ::FARPROC proc = ::GetProcAddress(reinterpret_cast<::HMODULE>(handleValue(library)), name);
  // One function-pointer type to another: the caller casts it to the
  // function's own type (with its convention) before calling.
  return reinterpret_cast<FARPROC>(proc);
}

void freeSystemLibrary(HMODULE library) {
  if (!isNull(library)) ::FreeLibrary(reinterpret_cast<::HMODULE>(handleValue(library)));
}

bool isWindows9x() {
  ::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  return ::GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

}  // namespace platform
