// The default screen saver on Windows: the display control panel installs
// it, as the shell's own "Install" command for a .scr file does.
#include "platform/install/defaultsaver.h"

#include <windows.h>

#include "platform/base/windows/utf16.h"
#include "platform/files/files.h"

namespace platform {

namespace {

using win::narrow;
using win::wide;

std::string systemDirectory() {
  wchar_t path[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return narrow(path);
}

}  // namespace

std::string selectDefaultScreenSaver(const std::string& scrPath) {
  const std::string system = systemDirectory();
  if (system.empty()) return "the system folder is unknown";
  // Without the display control panel, RUNDLL32 would start and report
  // its failure in a box nobody reads.
  const std::string panel = joinPath(system, "desk.cpl");
  if (GetFileAttributesW(wide(panel).c_str()) == INVALID_FILE_ATTRIBUTES)
    return "the display control panel (" + panel + ") is not installed";
  const std::string rundll = joinPath(system, "rundll32.exe");
  std::wstring line = wide("RUNDLL32.EXE desk.cpl,InstallScreenSaver " + scrPath);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(wide(rundll).c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return "the display control panel could not be started (error " + std::to_string(GetLastError()) + ")";
  // Not waited for: it opens the control panel for the user.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace platform
