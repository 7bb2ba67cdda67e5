// File locks with flock.
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

// Returns the descriptor, which keeps any lock until closed, or -1; a lock held elsewhere is not
// waited for or reported.
int holdFileLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

void removeIfUnlocked(const std::string& path, bool writable) {
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Only when no one else holds the lock is the file removed.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
  ::close(fd);
}

}  // namespace platform
