// File locks with flock.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

Result<File> holdFileLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastSystemError();
  flock(fd, LOCK_EX | LOCK_NB);
  return File(fd);
}

void removeIfUnlocked(const std::string& path, bool writable) {
  const File file(::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC));
  if (file.isOpen() && flock(file.descriptor(), LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
}

Result<File> waitForFileLock(const std::string& path, bool exclusive) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return lastSystemError();
  flock(fd, exclusive ? LOCK_EX : LOCK_SH);
  return File(fd);
}

void releaseFileLock(File file) {
  // Explicitly: a child started meanwhile may share the open file.
  if (file.isOpen()) flock(file.descriptor(), LOCK_UN);
}

bool lockCreatedFile(const File& file) {
  struct stat st {};
  return flock(file.descriptor(), LOCK_EX) == 0 && fstat(file.descriptor(), &st) == 0 && st.st_nlink > 0;
}

}  // namespace platform
