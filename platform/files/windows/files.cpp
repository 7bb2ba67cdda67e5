// The program's file, directory listings, the user's folders and file
// versions from Win32: GetModuleFileNameW, FindFirstFileW,
// SHGetFolderPathW and the handle's file information.  Paths are UTF-8 and
// go to the system as UTF-16.
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <windows.h>

#include <cerrno>

#include "platform/base/windows/utf16.h"
#include "platform/files/files.h"
#include "platform/files/windows/filehandle.h"

namespace platform {

namespace {

using win::filePath;
using win::narrow;
using win::wide;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string folder(int csidl) {
  wchar_t path[MAX_PATH];
  if (SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
  return narrow(path);
}

// The attributes of what `path` leads to, links followed; false when it
// can't be opened.
bool followedInfo(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, DWORD* type = nullptr) {
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  if (type) *type = GetFileType(h);
  CloseHandle(h);
  return ok;
}

FileVersion versionOf(HANDLE h) {
  FileVersion v;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return v;
  v.device = info.dwVolumeSerialNumber;
  v.identity = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  v.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  v.modified = int64_t((uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) v.changed = basic.ChangeTime.QuadPart;
  return v;
}

}  // namespace

std::string programPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      return narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

std::string programName() { return std::string(fileNamePart(programPath())); }

PathStyle nativePathStyle() { return PathStyle::windows; }

std::string currentDirectory() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return std::string();
  std::wstring path(n, L'\0');
  const DWORD got = GetCurrentDirectoryW(n, path.data());
  if (got == 0 || got >= n) return std::string();
  path.resize(got);
  return narrow(path);
}

bool setCurrentDirectory(const std::string& dir) { return SetCurrentDirectoryW(filePath(dir).c_str()) != 0; }

bool listDirectory(const std::string& dir, std::string_view pattern, std::vector<DirEntry>& out) {
  const std::wstring base = filePath(dir.empty() ? std::string(".") : dir);
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((base + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = narrow(found.cFileName);
    if (name == "." || name == ".." || !matchWildcard(pattern, name)) continue;
    DirEntry entry;
    entry.name = name;
    DWORD attributes = found.dwFileAttributes;
    bool disk = true;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link counts as what it leads to.
      BY_HANDLE_FILE_INFORMATION info;
      DWORD type = FILE_TYPE_UNKNOWN;
      if (followedInfo(base + L"\\" + found.cFileName, info, &type)) {
        attributes = info.dwFileAttributes;
        disk = type == FILE_TYPE_DISK;
      } else {
        attributes = 0;
        disk = false;
      }
    }
    entry.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isRegular = disk && !entry.isDirectory && !(attributes & FILE_ATTRIBUTE_DEVICE);
    out.push_back(std::move(entry));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

Result<std::FILE*> openStream(const std::string& path, const char* mode) {
  // The C runtime's own wide open: its errno is the answer (one it did
  // not set counts as EIO).
  errno = 0;
  std::FILE* stream = _wfopen(filePath(path).c_str(), wide(mode).c_str());
  if (!stream) return SystemError(errno);
  return stream;
}

Result<File> openRegularFile(const std::string& path) {
  const HANDLE h = CreateFileW(filePath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  // Pipes, consoles and devices are not files; nor is a folder.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return SystemError(EINVAL);
  }
  return win::fileOfHandle(h, _O_RDONLY);
}

std::string userConfigDirectory() { return folder(CSIDL_APPDATA); }
std::string userDataDirectory() { return folder(CSIDL_LOCAL_APPDATA); }

std::string temporaryDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return userDataDirectory();
  std::string dir = narrow(std::wstring(buffer, n));
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

bool makeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  const DWORD attributes = GetFileAttributesW(filePath(dir).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const size_t slash = dir.find_last_of("/\\");
  // "C:" and "\\server\share" are there or not; they are never made.
  if (slash != std::string::npos && slash > 0 && dir[slash - 1] != ':') makeDirectories(dir.substr(0, slash));
  return CreateDirectoryW(filePath(dir).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool fileVersion(const File& file, FileVersion& out) {
  const intptr_t h = file.isOpen() ? _get_osfhandle(file.descriptor()) : -1;
  if (h == -1) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(h), &info)) return false;
  out = versionOf(reinterpret_cast<HANDLE>(h));
  return true;
}

bool fileVersion(const std::string& path, FileVersion& out) {
  const HANDLE h = CreateFileW(filePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  out = versionOf(h);
  CloseHandle(h);
  return true;
}

// Windows has no access() that answers for a folder's access list; the
// folder must be there and be a folder, the rest shows when a file is made.
SystemError directoryWriteError(const std::string& dir) {
  const DWORD attributes = GetFileAttributesW(filePath(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return lastSystemError();
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return SystemError(ENOTDIR);
  // The attributes say nothing of the access list (a folder under Program
  // Files is read-only to its users): a file made there and gone at once
  // answers.
  const std::wstring probe = filePath(joinPath(
      dir, ".lumenmere-probe-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount())));
  const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  CloseHandle(h);
  return SystemError();
}

// Links are replaced, not written through, on Windows: a reparse point's
// target is not a plain path.
std::optional<std::string> linkTarget(const std::string&) { return std::nullopt; }

std::optional<unsigned> permissionBits(const std::string& path) {
  if (GetFileAttributesW(filePath(path).c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return 0644u;
}

}  // namespace platform
