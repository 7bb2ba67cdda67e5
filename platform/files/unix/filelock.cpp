// File locks with flock.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

int waitForFileLock(const std::string& path, bool exclusive, bool* created) {
  if (created) *created = false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    bool made = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && created) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) continue;  // another holder made it first
      made = fd >= 0;
    } else if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    if (fd < 0) return -1;
    if (flock(fd, exclusive || made ? LOCK_EX : LOCK_SH) != 0) return fd;
    // Its maker may have removed the file while this waited: a lock on it
    // would keep nobody out.
    struct stat held {};
    struct stat named {};
    if (fstat(fd, &held) == 0 && held.st_nlink > 0 && stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      if (created) *created = made;
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

void releaseFileLock(int fd, const std::string& removing) {
  if (fd < 0) return;
  if (!removing.empty()) unlink(removing.c_str());
  // Explicitly: a child started meanwhile may share the open file.
  flock(fd, LOCK_UN);
  ::close(fd);
}

InstallerLock::InstallerLock() {
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return;
  const int fd = ::open(home, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    handle_ = fd;
    return;
  }
  busy_ = errno == EWOULDBLOCK;
  ::close(fd);
}

InstallerLock::~InstallerLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool lockCreatedFile(int fd) {
  struct stat st {};
  return flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0;
}

}  // namespace platform
