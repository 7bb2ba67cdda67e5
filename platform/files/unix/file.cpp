// Descriptors and errors of the POSIX calls.
#include "platform/files/file.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

// An errno of 0 would make a no-failure SystemError, so EIO is answered then.
SystemError lastSystemError() { return SystemError(errno ? errno : EIO); }

bool isNoRoomError(const SystemError& error) {
  return error.code() == ENOSPC || error.code() == EDQUOT || error.code() == EFBIG;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> File::close() {
  const int fd = release();
  // Closing a File that holds nothing answers EBADF.
  if (fd < 0) return SystemError(EBADF);
  return doneOr(::close(fd) == 0);
}

}  // namespace platform
