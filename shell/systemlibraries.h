#pragma once
// The system components the shell loads by name at run time: the Windows
// 95/98 password check ("PASSWORD.CPL", "VerifyScreenSavePwd") and the
// password-change dialog ("MPR.DLL", "PwdChangePasswordA"), with the
// platform's version query.  By default they are the platform's own (on
// Windows the system's libraries, absent on current versions; elsewhere
// always absent); tests install libraries of their own.
#include "platform/base/wintypes.h"
#include "platform/os/library.h"

// Both are WINAPI functions: called through a pointer without LM_WINAPI,
// 32-bit Windows would leave their arguments on the stack twice over.
// BOOL VerifyScreenSavePwd(HWND owner): non-zero when the password was right.
using VerifyScreenSavePwdProc = BOOL(LM_WINAPI*)(platform::HWND owner);
// DWORD PwdChangePasswordA(const char* provider, HWND owner, DWORD reserved, void* reserved2).
using PwdChangePasswordProc = DWORD(LM_WINAPI*)(const char* provider, platform::HWND owner, DWORD reserved,
                                                void* reserved2);

class SystemLibraries {
 public:
  virtual ~SystemLibraries() = default;
  // The platform identifier is 1 (Windows 95, 98, Me).
  virtual bool isWin9x() { return platform::isWindows9x(); }
  // A handle of the loaded library, HMODULE{} when it is absent.
  virtual platform::HMODULE loadLibrary(const char* name) { return platform::loadSystemLibrary(name); }
  virtual FARPROC getProcAddress(platform::HMODULE library, const char* name) {
    return platform::systemLibraryProc(library, name);
  }
  virtual void freeLibrary(platform::HMODULE library) { platform::freeSystemLibrary(library); }
};

// The process-wide one; a test installs its own (nullptr restores the
// default, the platform's).  The caller keeps ownership.
SystemLibraries& systemLibraries();
void setSystemLibraries(SystemLibraries* libraries);
