#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"

namespace testenv::os {

std::string makeTempRoot() {
  char base[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) return "";
  // Backslashes throughout: the tests join paths with '/', which Windows
  // takes as well.
  std::string dir(base, n);
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = dir + "lumenmere-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount() + attempt);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) return candidate;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

void makeDir(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

bool exists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES;
}

void setEnv(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
// An empty value removes the variable.
void unsetEnv(const char* name) { _putenv_s(name, ""); }

bool changeDir(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != 0; }

namespace {
// Where this process's user registry lives (under the real
// HKEY_CURRENT_USER), and the key the root leads to meanwhile.
std::wstring g_registryBase;
HKEY g_user = nullptr;
}  // namespace

// Test programs run side by side in one wine prefix, which has one registry:
// each gets a user registry of its own, as each gets its own registry file
// elsewhere.  The machine's keys stay the system's: the system's own
// components read them in the process (Direct3D finds the displays there),
// and no test writes them.
void isolateRegistry() {
  const char* keep = std::getenv("LM_TEST_SYSTEM_REGISTRY");
  if (keep && *keep == '1') return;
  g_registryBase = L"Software\\Lumenmere test registries\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(GetTickCount());
  const std::wstring user = g_registryBase + L"\\user";
  if (RegCreateKeyExW(HKEY_CURRENT_USER, user.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &g_user, nullptr) !=
          ERROR_SUCCESS ||
      RegOverridePredefKey(HKEY_CURRENT_USER, g_user) != ERROR_SUCCESS) {
    std::fprintf(stderr, "could not give the test a registry of its own\n");
    std::exit(2);
  }
}

void releaseRegistry() {
  if (g_registryBase.empty()) return;
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegCloseKey(g_user);
  if (!std::getenv("LM_KEEP_TEST_DIR")) RegDeleteTreeW(HKEY_CURRENT_USER, g_registryBase.c_str());
  g_registryBase.clear();
}

bool removeTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  return !ec;
}

int lockFile(const char* path) {
  const int fd = _open(path, _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT, 0644);
  if (fd < 0) return -1;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED o{};
  LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &o);
  return fd;
}

void unlockFile(int lock) {
  if (lock >= 0) _close(lock);
}

namespace {
// One word as the C runtime splits a command line: in double quotes, with
// the backslashes before a quote (or before the closing quote) doubled and
// each quote inside escaped.
std::string runtimeWord(const std::string& s) {
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : s) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, '\\');
  return q + "\"";
}
}  // namespace

// cmd.exe /c drops the first and the last quote of a line that starts with
// one, so the whole line goes in one more pair.  (Arguments with cmd's own
// special characters, such as % or ^, are not used by the tests.)
std::string programCommand(const std::string& program, const std::vector<std::string>& args,
                           const std::string& inputPath, bool errorsWithOutput) {
  std::string line = runtimeWord(program);
  for (const std::string& a : args) line += " " + runtimeWord(a);
  line += " < " + (inputPath.empty() ? std::string("NUL") : runtimeWord(inputPath));
  return "\"" + line + (errorsWithOutput ? " 2>&1\"" : " 2>NUL\"");
}

// Binary, so that the bytes arrive as written; not inherited by the
// programs the tests start.
bool makePipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY | _O_NOINHERIT) == 0; }
int dupFd(int fd) { return _dup(fd); }
bool dup2Fd(int from, int to) { return _dup2(from, to) == 0; }
void setStartupInputMode() { _setmode(0, _O_TEXT); }
const char* const kLineEnd = "\r\n";
long writeFd(int fd, const char* bytes, size_t n) { return _write(fd, bytes, static_cast<unsigned>(n)); }
void closeFd(int fd) { _close(fd); }

}  // namespace testenv::os

namespace testenv {

// The command interpreter's exit code is _pclose's answer as it stands.
CommandRun runCommand(const std::string& command) {
  CommandRun r;
  std::FILE* p = _popen(command.c_str(), "rb");
  if (!p) return r;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  r.status = _pclose(p);
  return r;
}

}  // namespace testenv
