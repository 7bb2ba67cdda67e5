// Descriptors and errors on Win32: the C runtime's descriptors over the
// system's handles, and the errors of GetLastError() (errno is not set by
// the Win32 calls).
#include "platform/files/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <optional>

#include "platform/base/windows/errors.h"
#include "platform/base/windows/utf16.h"
#include "platform/files/windows/filehandle.h"

namespace platform {

SystemError lastSystemError() {
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) return SystemError(EIO);
  const int code = win::errnoOf(error);
  if (code != EIO) return SystemError(code);
  // No errno says it: the system's own words.
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                 sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(error);
  return SystemError(code, std::move(message));
}

namespace win {

Result<File> fileOfHandle(HANDLE h, int flags) {
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    const int error = errno;
    CloseHandle(h);
    return SystemError(error ? error : EMFILE);
  }
  return File(fd);
}

std::optional<std::wstring> fullPathName(const std::wstring& path) {
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::nullopt;
  std::wstring out(n, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  if (got == 0 || got >= n) return std::nullopt;
  out.resize(got);
  return out;
}

std::wstring filePath(const std::string& path) {
  std::wstring w = wide(path);
  // Below this every call takes the name as it stands (CreateDirectoryW's
  // limit is MAX_PATH less a file name of 8.3).
  if (w.size() < MAX_PATH - 12 || w.rfind(L"\\\\?\\", 0) == 0) return w;
  const bool drive = w.size() > 2 && w[1] == L':' && (w[2] == L'\\' || w[2] == L'/');
  const bool share = w.size() > 2 && (w[0] == L'\\' || w[0] == L'/') && (w[1] == L'\\' || w[1] == L'/');
  if (!drive && !share) return w;
  const std::optional<std::wstring> full = fullPathName(w);
  if (!full) return w;
  const std::wstring& plain = *full;
  if (plain.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + plain.substr(2);
  return L"\\\\?\\" + plain;
}

HANDLE handleOf(const File& file) {
  const intptr_t osf = file.isOpen() ? _get_osfhandle(file.descriptor()) : -1;
  return osf == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(osf);
}

}  // namespace win

bool isNoRoomError(const SystemError& error) { return error.code() == ENOSPC || error.code() == EFBIG; }

File::~File() {
  if (fd_ >= 0) _close(fd_);
}

Result<void> File::close() {
  const int fd = release();
  if (fd < 0) return SystemError(EBADF);
  // _close sets errno itself.
  if (_close(fd) == 0) return {};
  return SystemError(errno ? errno : EIO);
}

}  // namespace platform
