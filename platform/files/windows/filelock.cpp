// File locks on Win32: LockFileEx over the whole file, taken without
// waiting.  A file another program has open without sharing delete can't
// be removed anyway, so removal is tried only once the lock is had.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/base/product.h"
#include "platform/base/windows/utf16.h"
#include "platform/files/windows/filehandle.h"

namespace platform {

namespace {

using win::fileOfHandle;
using win::filePath;
using win::wide;

bool lockWhole(HANDLE h) {
  OVERLAPPED o{};
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &o) != 0;
}

}  // namespace

Result<File> holdFileLock(const std::string& path) {
  const HANDLE h =
      CreateFileW(filePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  lockWhole(h);
  return fileOfHandle(h, _O_RDONLY);
}

void removeIfUnlocked(const std::string& path, bool writable) {
  const HANDLE h = CreateFileW(filePath(path).c_str(), GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  const bool link = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  if (!link && lockWhole(h)) DeleteFileW(filePath(path).c_str());
  CloseHandle(h);
}

Result<File> waitForFileLock(const std::string& path, bool exclusive, bool* created) {
  if (created) *created = false;
  const HANDLE h = CreateFileW(filePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  // OPEN_ALWAYS says whether the file was there.  A file removed while
  // open stays until its last handle goes and can't be opened meanwhile:
  // the one the path names is always the one locked.
  const bool made = created && GetLastError() != ERROR_ALREADY_EXISTS;
  OVERLAPPED o{};
  LockFileEx(h, exclusive || made ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, MAXDWORD, MAXDWORD, &o);
  Result<File> file = fileOfHandle(h, _O_RDWR);
  if (file && created) *created = made;
  return file;
}

void releaseFileLock(File file, const std::string& removing) {
  if (!removing.empty()) DeleteFileW(filePath(removing).c_str());
  const intptr_t h = file.isOpen() ? _get_osfhandle(file.descriptor()) : -1;
  if (h != -1) {
    OVERLAPPED o{};
    UnlockFileEx(reinterpret_cast<HANDLE>(h), 0, MAXDWORD, MAXDWORD, &o);
  }
}

InstallerLock::InstallerLock() {
  const std::string name = std::string("Local\\") + product::kMaker + "-setup";
  const HANDLE h = CreateMutexW(nullptr, FALSE, wide(name).c_str());
  if (!h) return;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    busy_ = true;
    CloseHandle(h);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

InstallerLock::~InstallerLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// The file was created without sharing deletion: no one can have removed
// it.  Its lock keeps LockFileEx users away while it is written.
bool lockCreatedFile(const File& file) {
  const intptr_t h = file.isOpen() ? _get_osfhandle(file.descriptor()) : -1;
  if (h == -1) return false;
  OVERLAPPED o{};
  return LockFileEx(reinterpret_cast<HANDLE>(h), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &o) != 0;
}

}  // namespace platform
