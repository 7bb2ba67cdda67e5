// File locks on Win32: LockFileEx over the whole file, taken without
// waiting.  A file another program has open without sharing delete can't
// be removed anyway, so removal is tried only once the lock is had.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/base/windows/utf16.h"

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

int waitForFileLock(const std::string& path, bool exclusive) {
  const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED o{};
  LockFileEx(h, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD, &o);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

void releaseFileLock(int fd) {
  if (fd < 0) return;
  const intptr_t h = _get_osfhandle(fd);
  if (h != -1) {
    OVERLAPPED o{};
    UnlockFileEx(reinterpret_cast<HANDLE>(h), 0, MAXDWORD, MAXDWORD, &o);
  }
  _close(fd);
}

// The file was created without sharing deletion: no one can have removed
// it.  Its lock keeps LockFileEx users away while it is written.
bool lockCreatedFile(int fd) {
  const intptr_t h = _get_osfhandle(fd);
  if (h == -1) return false;
  OVERLAPPED o{};
  return LockFileEx(reinterpret_cast<HANDLE>(h), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &o) != 0;
}

}  // namespace platform
