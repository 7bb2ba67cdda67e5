// Positional reads with pread.
#include "platform/files/fileread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Fails when fstat fails or reports a negative size, and then leaves `*size` untouched.
bool fileSize(int fd, uint64_t* size) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size < 0) return false;
  *size = uint64_t(st.st_size);
  return true;
}

// Loops because pread may return fewer bytes than asked. It retries on EINTR and stops early at
// end of file, so asking for 100 bytes where 60 remain returns 60. Any other error returns -1,
// even after a partial read.
int64_t readFileAt(int fd, uint64_t offset, void* dst, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd, static_cast<char*>(dst) + done, n - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += size_t(got);
  }
  return int64_t(done);
}

int seekStream(std::FILE* stream, long offset, int origin) { return std::fseek(stream, offset, origin); }

}  // namespace platform
