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

bool changeDir(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != 0; }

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
