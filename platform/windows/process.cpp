// Process facts from Win32: the process id, the token's elevation and
// LoadLibraryEx.
#include "platform/process.h"

#include <windows.h>

#include <string>

namespace platform {

uint32_t processId() { return uint32_t(GetCurrentProcessId()); }

bool runsAsAdministrator() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) && elevation.TokenIsElevated;
  CloseHandle(token);
  return elevated;
}

bool canLoadLibrary(const char* name) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
  if (n <= 0) return false;
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), n);
  // No error box for a library that isn't there.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, 0);
  SetErrorMode(oldMode);
  if (!module) return false;
  FreeLibrary(module);
  return true;
}

}  // namespace platform
