// File locks on Win32: LockFileEx over the whole file, taken without
// waiting.  A file another program has open without sharing delete can't
// be removed anyway, so removal is tried only once the lock is had.
#include "platform/filelock.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/windows/utf16.h"

namespace platform {

namespace {

using win::wide;

bool lockWhole(HANDLE h) {
  OVERLAPPED o{};
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &o) != 0;
}

}  // namespace

int holdFileLock(const std::string& path) {
  const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  lockWhole(h);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

void removeIfUnlocked(const std::string& path, bool writable) {
  const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  const bool link = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!link && lockWhole(h)) DeleteFileW(wide(path).c_str());
  CloseHandle(h);
}

}  // namespace platform
