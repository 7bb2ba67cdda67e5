// Directory-relative file operations on Win32.  A Directory keeps its
// handle open (so that it can't be removed or renamed away meanwhile) and
// its final path (UTF-8), under which child names are reached; every child is
// opened with FILE_FLAG_OPEN_REPARSE_POINT, so that a link or junction in
// the directory is seen as itself and never followed.  Paths are UTF-8 and
// go to the system as UTF-16.
#include "platform/files/dirfiles.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/base/windows/errors.h"
#include "platform/base/windows/utf16.h"
#include "platform/files/windows/filehandle.h"

namespace platform {

namespace {

using win::fileOfHandle;
using win::filePath;
using win::handleOf;
using win::narrow;
using win::wide;

NameKind kindOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return NameKind::other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameKind::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return NameKind::other;
  return NameKind::file;
}

// The final path of an open handle, without the "\\?\" prefix when
// `plain`.
std::wstring finalPath(HANDLE h, bool plain) {
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, out.data(), DWORD(out.size()), FILE_NAME_NORMALIZED);
    if (n == 0) {
      // Wine answers a short buffer with an error, not the size it needs.
      const DWORD error = GetLastError();
      if ((error == ERROR_MORE_DATA || error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_INSUFFICIENT_BUFFER) &&
          out.size() < 32768) {
        out.resize(32768);
        continue;
      }
      return std::wstring();
    }
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n + 1);
  }
  if (plain) {
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0)
      out = L"\\" + out.substr(7);
    else if (out.rfind(L"\\\\?\\", 0) == 0)
      out = out.substr(4);
  }
  return out;
}

// The final path of a handle opened by the name `opened`: that name where
// wine gives none past MAX_PATH (it answers "more data" whatever the
// buffer), which a directory deep in a tree reaches.
std::wstring finalPathOr(HANDLE h, const std::wstring& opened) {
  const std::wstring out = finalPath(h, false);
  if (out.empty() && GetLastError() == ERROR_MORE_DATA && opened.rfind(L"\\\\?\\", 0) == 0) return opened;
  return out;
}

// `name` in the directory `dir` (a root keeps its one separator).
std::wstring under(const std::string& dir, const char* name) {
  return filePath(dir + (!dir.empty() && dir.back() == '\\' ? "" : "\\") + name);
}

// A new file for writing (CREATE_NEW); EEXIST when the name is in use.
Result<File> createForWriting(const std::wstring& path, DWORD flags) {
  return fileOfHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | flags, nullptr),
                      _O_WRONLY);
}

// A step on a directory that is not open.
SystemError notOpen() { return SystemError(EBADF); }

HANDLE openDirectoryHandle(const std::wstring& path, DWORD flags) {
  const HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    CloseHandle(h);
    SetLastError(ERROR_DIRECTORY);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

Directory::~Directory() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Directory::Directory(Directory&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

Result<Directory> Directory::open(const std::string& path) {
  Directory d;
  const std::wstring opened = filePath(path);
  const HANDLE h = openDirectoryHandle(opened, 0);
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  d.path_ = narrow(finalPathOr(h, opened));
  if (d.path_.empty()) {
    const SystemError error = lastSystemError();
    CloseHandle(h);
    return error;
  }
  d.handle_ = reinterpret_cast<intptr_t>(h);
  return d;
}

bool Directory::isOpen() const { return handle_ != -1; }

Result<Directory> Directory::openChild(const char* name) const {
  Directory d;
  if (!isOpen()) return notOpen();
  const std::wstring child = under(path_, name);
  const HANDLE h = openDirectoryHandle(child, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  // Not every file system reports a link on the open handle (wine's view of
  // a Unix symbolic link does not): a directory reached through one has
  // another final path than the name it was opened by.
  const std::wstring reached = finalPathOr(h, child);
  if (reached.empty() || CompareStringOrdinal(reached.c_str(), int(reached.size()), child.c_str(), int(child.size()),
                                              TRUE) != CSTR_EQUAL) {
    CloseHandle(h);
    return SystemError(ELOOP);
  }
  d.path_ = narrow(child);
  d.handle_ = reinterpret_cast<intptr_t>(h);
  return d;
}

NameKind Directory::kindOf(const char* name) const {
  if (!isOpen()) return NameKind::missing;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(under(path_, name).c_str(), GetFileExInfoStandard, &data)) return NameKind::missing;
  return kindOfAttributes(data.dwFileAttributes);
}

Result<void> Directory::makeChild(const char* name) const {
  if (!isOpen()) return notOpen();
  return doneOr(CreateDirectoryW(under(path_, name).c_str(), nullptr));
}

Result<File> Directory::createFile(const char* name) const {
  if (!isOpen()) return notOpen();
  // CREATE_NEW fails on any existing name, a link included, and never
  // creates through one.
  return createForWriting(under(path_, name), FILE_FLAG_OPEN_REPARSE_POINT);
}

Result<void> Directory::rename(const char* from, const char* to) const {
  if (!isOpen()) return notOpen();
  // MoveFileEx renames a link itself, never its target.
  return doneOr(MoveFileExW(under(path_, from).c_str(), under(path_, to).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

Result<void> Directory::removeFile(const char* name) const {
  if (!isOpen()) return notOpen();
  return doneOr(DeleteFileW(under(path_, name).c_str()));
}

void Directory::removeIfUnlocked(const char* name) const {
  if (!isOpen()) return;
  const std::wstring path = under(path_, name);
  // A writer holds its file open without sharing deletion, so the removal
  // fails while it is at work.
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  OVERLAPPED o{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
      LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &o))
    DeleteFileW(path.c_str());
  CloseHandle(h);
}

// MoveFileEx with MOVEFILE_WRITE_THROUGH has put the rename on the disk.
Result<void> Directory::sync() const {
  if (!isOpen()) return notOpen();
  return {};
}

Result<void> Directory::removeChild(const char* name) const {
  if (!isOpen()) return notOpen();
  return doneOr(RemoveDirectoryW(under(path_, name).c_str()));
}

bool Directory::list(std::vector<DirectoryItem>& out) const {
  if (!isOpen()) return false;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(under(path_, "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({narrow(name), kindOfAttributes(found.dwFileAttributes)});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

bool listDirectory(const std::string& dir, std::vector<DirectoryItem>& out) {
  const std::wstring base = filePath(dir.empty() ? std::string(".") : dir);
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((base + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    DirectoryItem item;
    item.name = narrow(found.cFileName);
    item.kind = kindOfAttributes(found.dwFileAttributes);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link counts as the regular file it leads to, nothing else.
      const HANDLE h = CreateFileW((base + L"\\" + found.cFileName).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      BY_HANDLE_FILE_INFORMATION info;
      item.kind = NameKind::other;
      if (h != INVALID_HANDLE_VALUE) {
        if (GetFileInformationByHandle(h, &info) && GetFileType(h) == FILE_TYPE_DISK &&
            kindOfAttributes(info.dwFileAttributes) == NameKind::file)
          item.kind = NameKind::file;
        CloseHandle(h);
      }
    }
    out.push_back(std::move(item));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

NameKind pathKind(const std::string& path, uint64_t* size) {
  if (size) *size = 0;
  const HANDLE h =
      CreateFileW(filePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return NameKind::missing;
  BY_HANDLE_FILE_INFORMATION info;
  NameKind kind = NameKind::missing;
  if (GetFileInformationByHandle(h, &info)) {
    kind = GetFileType(h) == FILE_TYPE_DISK ? kindOfAttributes(info.dwFileAttributes) : NameKind::other;
    if (size && kind == NameKind::file) *size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  CloseHandle(h);
  return kind;
}

NameKind entryKind(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(filePath(path).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? NameKind::missing : kindOfAttributes(attributes);
}

Result<File> openForReading(const std::string& path, bool noFollow) {
  return fileOfHandle(
      CreateFileW(filePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0, nullptr),
      _O_RDONLY);
}

Result<size_t> readSome(const File& file, void* dst, size_t n) {
  const HANDLE h = handleOf(file);
  if (h == INVALID_HANDLE_VALUE) return SystemError(EBADF);
  const DWORD want = n > 0x40000000u ? DWORD(0x40000000u) : DWORD(n);
  DWORD got = 0;
  if (!ReadFile(h, dst, want, &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) return size_t(0);
    return lastSystemError();
  }
  return size_t(got);
}

Result<File> createTemporaryFile(std::string& pathTemplate) {
  if (pathTemplate.size() < 6) return SystemError(EINVAL);
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  uint32_t r = uint32_t(seed.QuadPart) ^ (uint32_t(GetCurrentProcessId()) << 12);
  for (int attempt = 0; attempt < 100; ++attempt) {
    r = r * 1664525u + 1013904223u;
    for (uint32_t i = 0, v = r; i < 6; ++i, v /= 36) pathTemplate[pathTemplate.size() - 6 + i] = letters[v % 36];
    Result<File> file = createNewFile(pathTemplate);
    if (file || file.error().code() != EEXIST) return file;
  }
  return SystemError(EEXIST);
}

Result<void> syncFile(const File& file) {
  const HANDLE h = handleOf(file);
  if (h == INVALID_HANDLE_VALUE) return SystemError(EBADF);
  return doneOr(FlushFileBuffers(h));
}

unsigned creationMask() { return 0; }

Result<void> setFileMode(const File& file, unsigned) {
  if (handleOf(file) == INVALID_HANDLE_VALUE) return SystemError(EBADF);
  return {};
}

Result<void> replaceFile(const std::string& from, const std::string& to) {
  return doneOr(
      MoveFileExW(filePath(from).c_str(), filePath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

Result<void> makeOneDirectory(const std::string& path) {
  return doneOr(CreateDirectoryW(filePath(path).c_str(), nullptr));
}

Result<void> removeFile(const std::string& path) { return doneOr(DeleteFileW(filePath(path).c_str())); }

Result<void> removeDirectory(const std::string& path) { return doneOr(RemoveDirectoryW(filePath(path).c_str())); }

Result<void> setFileMode(const std::string& path, unsigned) {
  return doneOr(GetFileAttributesW(filePath(path).c_str()) != INVALID_FILE_ATTRIBUTES);
}

// The directories asked about are made by this user under the user's own
// folders, whose access lists keep others out; what is checked is that the
// name is a directory and not a link to one.
bool isOwnDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(filePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool isLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(filePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::string resolvedPath(const std::string& path) {
  const HANDLE h =
      CreateFileW(filePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  const std::string out = narrow(finalPath(h, true));
  CloseHandle(h);
  return out;
}

Result<std::string> makeUniqueDirectory(const std::string& prefix) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  uint32_t r = uint32_t(seed.QuadPart) ^ (uint32_t(GetCurrentProcessId()) << 12);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix;
    r = r * 1664525u + 1013904223u;
    for (uint32_t i = 0, v = r; i < 6; ++i, v /= 36) path += letters[v % 36];
    // A new directory inherits its parent's access; under the user's own
    // temporary folder that is the user's alone.
    if (CreateDirectoryW(filePath(path).c_str(), nullptr)) return path;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return lastSystemError();
  }
  return SystemError(EEXIST);
}

Result<File> createNewFile(const std::string& path) { return createForWriting(filePath(path), 0); }

Result<void> writeAll(const File& file, const void* data, size_t n) {
  const HANDLE h = handleOf(file);
  if (h == INVALID_HANDLE_VALUE) return SystemError(EBADF);
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    // One WriteFile moves at most a DWORD's worth.
    const DWORD want = n > 0x40000000u ? DWORD(0x40000000u) : DWORD(n);
    DWORD wrote = 0;
    if (!WriteFile(h, p, want, &wrote, nullptr)) return lastSystemError();
    if (wrote == 0) return SystemError(EIO);
    p += wrote;
    n -= wrote;
  }
  return {};
}

}  // namespace platform
