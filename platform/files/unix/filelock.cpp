// File locks with flock.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int holdFileLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

void removeIfUnlocked(const std::string& path, bool writable) {
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
  ::close(fd);
}

int waitForFileLock(const std::string& path, bool exclusive) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) flock(fd, exclusive ? LOCK_EX : LOCK_SH);
  return fd;
}

void releaseFileLock(int fd) {
  if (fd < 0) return;
  // Explicitly: a child started meanwhile may share the open file.
  flock(fd, LOCK_UN);
  ::close(fd);
}

bool lockCreatedFile(int fd) {
  struct stat st {};
  return flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0;
}

}  // namespace platform
