// Positional reads through the descriptor's Win32 handle: ReadFile with the
// offset in an OVERLAPPED (which, on a handle opened for synchronous use,
// also moves the file pointer).
#include "platform/files/fileread.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

namespace platform {

namespace {

HANDLE handleOf(int fd) {
  if (fd < 0) return INVALID_HANDLE_VALUE;
  const intptr_t h = _get_osfhandle(fd);
  return h == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(h);
}

}  // namespace

bool fileSize(int fd, uint64_t* size) {
  const HANDLE h = handleOf(fd);
  LARGE_INTEGER s;
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &s) || s.QuadPart < 0)
    return false;
  *size = uint64_t(s.QuadPart);
  return true;
}

int64_t readFileAt(int fd, uint64_t offset, void* dst, size_t n) {
  const HANDLE h = handleOf(fd);
  if (h == INVALID_HANDLE_VALUE) return -1;
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    OVERLAPPED o{};
    o.Offset = DWORD(at & 0xFFFFFFFFu);
    o.OffsetHigh = DWORD(at >> 32);
    // One ReadFile moves at most a DWORD's worth.
    const size_t rest = n - done;
    const DWORD want = rest > 0x40000000u ? DWORD(0x40000000u) : DWORD(rest);
    DWORD got = 0;
    if (!ReadFile(h, static_cast<char*>(dst) + done, want, &got, &o)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return int64_t(done);
}

int seekStream(std::FILE* stream, long offset, int origin) {
  const long before = std::ftell(stream);
  if (std::fseek(stream, offset, origin) == 0) return 0;
  const int error = errno;
  // Back to where it was; the read-ahead is read again from there.
  if (before >= 0) std::fseek(stream, before, SEEK_SET);
  errno = error;
  return -1;
}

}  // namespace platform
