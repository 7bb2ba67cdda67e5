// Process facts from Win32: the process id, the token's elevation,
// LoadLibraryEx, console control events and companions held by a job.
#include "platform/os/process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cwctype>
#include <string>

#include "platform/base/windows/utf16.h"

namespace platform {

namespace {

using win::wide;

// One argument quoted as the C runtime's command-line parser reads it back:
// backslashes are literal except before a double quote.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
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
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

int errnoOfStart(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ? ENOENT
         : error == ERROR_ACCESS_DENIED                                                             ? EACCES
         : error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY                           ? ENOMEM
                                                                                                    : ENOEXEC;
}

std::atomic<EndRequestHandler> endHandler{nullptr};

BOOL WINAPI onConsoleEvent(DWORD event) {
  const EndRequestHandler handler = endHandler.load();
  if (!handler) return FALSE;
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  handler(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
  // The system ends the process as soon as this returns from a close,
  // logoff or shutdown (and after about five seconds anyway): give the
  // program's own ending the time it has.  Its ExitProcess ends this wait.
  if (closing) Sleep(4500);
  return TRUE;
}

// The job every companion joins: it kills them when its last handle goes,
// which is when this process ends.  Never closed on purpose.
HANDLE companionJob() {
  static HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (!j) return j;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

// This process's environment with `extra` set, as the sorted block of
// NUL-ended "name=value" strings CreateProcessW takes.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
  auto sameName = [](const std::wstring& entry, const std::wstring& name) {
    if (entry.size() <= name.size() || entry[name.size()] != L'=') return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (std::towupper(entry[i]) != std::towupper(name[i])) return false;
    return true;
  };
  std::vector<std::wstring> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) entries.emplace_back(e);
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : extra) {
    const std::wstring n = wide(name);
    std::erase_if(entries, [&](const std::wstring& e) { return sameName(e, n); });
    entries.push_back(n + L"=" + wide(value));
  }
  // The system expects the block sorted by name, case folded; the entries
  // for drives ("=C:=...") sort first.
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
  });
  std::wstring block;
  for (const std::wstring& e : entries) {
    block += e;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

BOOL CALLBACK closeWindowOf(HWND window, LPARAM id) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == DWORD(id)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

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
  // No error box for a library that isn't there.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const HMODULE module = LoadLibraryExW(wide(name).c_str(), nullptr, 0);
  SetErrorMode(oldMode);
  if (!module) return false;
  FreeLibrary(module);
  return true;
}

std::vector<std::string> direct3DLibraries(int version) { return {"D3D" + std::to_string(version) + ".DLL"}; }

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
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    errno = errnoOfStart(GetLastError());
    return std::nullopt;
  }
  CloseHandle(process.hThread);
  int status = 0;
  if (wait) {
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    status = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  return status;
}

void catchEndRequests(EndRequestHandler handler) {
  endHandler = handler;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void defaultEndRequests() {
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  endHandler = nullptr;
}

// What the system's own handling of Ctrl+C does.
void endAsRequested(int) { ExitProcess(STATUS_CONTROL_C_EXIT); }

int terminateRequest() { return SIGTERM; }

std::optional<Companion> startCompanion(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::vector<std::pair<std::string, std::string>>& environment) {
  const HANDLE job = companionJob();
  if (!job) {
    errno = EAGAIN;
    return std::nullopt;
  }
  const std::wstring application = wide(program);
  std::wstring line;
  appendQuoted(line, application);
  for (const std::string& a : arguments) appendQuoted(line, wide(a));
  std::wstring block = environmentBlock(environment);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes.
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &process)) {
    errno = errnoOfStart(GetLastError());
    return std::nullopt;
  }
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    // Without the job nothing would end it with us: it does not run.
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    errno = EPERM;
    return std::nullopt;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  Companion c;
  c.id = process.dwProcessId;
  c.handle = reinterpret_cast<uintptr_t>(process.hProcess);
  return c;
}

bool companionEnded(Companion& companion) {
  if (!companion) return true;
  const HANDLE process = reinterpret_cast<HANDLE>(companion.handle);
  if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return false;
  CloseHandle(process);
  companion = {};
  return true;
}

void endCompanion(Companion& companion, std::chrono::milliseconds grace) {
  if (!companion) return;
  const HANDLE process = reinterpret_cast<HANDLE>(companion.handle);
  EnumWindows(closeWindowOf, LPARAM(companion.id));
  if (WaitForSingleObject(process, DWORD(grace.count())) == WAIT_TIMEOUT) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
  }
  CloseHandle(process);
  companion = {};
}

bool processRunning(uint32_t id) {
  if (id == 0) return false;
  const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (!process) return false;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

}  // namespace platform
