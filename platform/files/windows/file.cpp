// Descriptors and errors on Win32: the C runtime's descriptors over the
// system's handles, and the errors of GetLastError() (errno is not set by
// the Win32 calls).
#include "platform/files/file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/base/windows/errors.h"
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
