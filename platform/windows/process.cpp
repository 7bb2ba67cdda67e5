// Process facts from Win32: the process id, the token's elevation and
// LoadLibraryEx.
#include "platform/process.h"

#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/windows/utf16.h"

namespace platform {

namespace {

using win::wide;

// One argument quoted as the C runtime's command-line parser reads it back:
// backslashes are literal except before a double quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  // The program name is added first, so it gets no leading space.
  if (!line.empty()) line += L' ';
  // An empty argument is still quoted, so it reaches the program as "" instead of vanishing.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes a\\\"b;
    // before any other character they stay as they are.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

uint32_t processId() { return uint32_t(GetCurrentProcessId()); }

// Reports UAC elevation of this process's token, not group membership; false if the token cannot
// be opened or queried.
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
  // No error box for a library that isn't there.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryExW(wide(name).c_str(), nullptr, 0);
  // The error mode is process-wide, so the old one is put back straight after the load.
  SetErrorMode(oldMode);
  if (!module) return false;
  // The library is only loaded to prove it can be, then freed at once.
  FreeLibrary(module);
  return true;
}

void sleepUntilKilled() {
  for (;;) Sleep(INFINITE);
}

std::optional<int> startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingDir, bool wait) {
  const std::wstring application = wide(program);
  std::wstring line;
  appendQuoted(line, application);
  for (const std::string& a : arguments) appendQuoted(line, wide(a));
  const std::wstring directory = wide(workingDir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is given as the application name, so it is not looked up on the search path; the
  // command-line buffer must be writable, so line.data() is passed.
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    const DWORD error = GetLastError();
    // Missing file, path or directory maps to ENOENT, access denied to EACCES, anything else to
    // ENOEXEC.
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ? ENOENT
            : error == ERROR_ACCESS_DENIED                                                             ? EACCES
                                                                                                       : ENOEXEC;
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  int status = 0;
  if (wait) {
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    // Without waiting, the status stays 0; a crash code such as 0xC0000005 becomes a negative int
    // here.
    status = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  return status;
}

}  // namespace platform
