// A running program's file can't be deleted on Windows: a batch script in
// the program's private folder waits for it to end, deletes it, then
// itself and the folder.
#include "platform/install/selfremoval.h"

#include <windows.h>

#include <cerrno>

#include "platform/base/windows/errors.h"
#include "platform/base/windows/utf16.h"
#include "platform/files/files.h"

namespace platform {

namespace {

using win::narrow;
using win::wide;

constexpr const char* kScriptName = "DelUS.bat";

// The command interpreter reads a script in the console's (OEM) code page.
std::string oemText(const std::string& utf8) {
  const std::wstring w = wide(utf8);
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_OEMCP, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_OEMCP, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

bool writeScript(const std::string& path, const std::string& text) {
  const HANDLE h =
      CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = win::errnoOf(GetLastError());
    return false;
  }
  DWORD written = 0;
  const bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(wide(path).c_str());
    errno = win::errnoOf(error);
  }
  return ok;
}

std::string interpreter() {
  wchar_t path[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "cmd.exe";
  return joinPath(narrow(path), "cmd.exe");
}

}  // namespace

bool removeProgramAfterExit(const std::string& program, const std::string& folder,
                            const std::vector<std::string>& alsoFiles,
                            const std::vector<std::string>& alsoDirectories) {
  const std::string script = joinPath(folder, kScriptName);
  if (!writeScript(script, oemText(removalScriptText(program, script, folder, alsoFiles, alsoDirectories))))
    return false;
  // Outer quotes around the whole command: the interpreter takes them off
  // and keeps the script's own.
  std::wstring line = wide("cmd.exe /d /c \"\"" + script + "\"\"");
  // It works from outside the folder it removes.
  const std::wstring directory = wide(directoryPart(folder));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(wide(interpreter()).c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | IDLE_PRIORITY_CLASS | CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup,
                      &process)) {
    errno = win::errnoOf(GetLastError());
    DeleteFileW(wide(script).c_str());
    return false;
  }
  // The script idles while this process hurries to its end.
  SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace platform
