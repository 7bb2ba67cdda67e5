// File locks with flock.
#include "platform/files/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

Result<File> holdFileLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastSystemError();
  // The lock's outcome isn't checked: the open file is answered whether the lock was had or not.
  flock(fd, LOCK_EX | LOCK_NB);
  return File(fd);
}

void removeIfUnlocked(const std::string& path, bool writable) {
  // O_NOFOLLOW: a link fails to open, so nothing is removed through it.
  const File file(::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC));
  if (file.isOpen() && flock(file.descriptor(), LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
}

Result<File> waitForFileLock(const std::string& path, bool exclusive, bool* created) {
  if (created) *created = false;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    bool made = false;
    File file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    // With `created`, O_EXCL tells whether this call made the file; EEXIST means another caller
    // made it between the two opens, so the loop tries again.
    if (!file.isOpen() && errno == ENOENT && created) {
      file = File(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (!file.isOpen() && errno == EEXIST) continue;  // another holder made it first
      made = file.isOpen();
    } else if (!file.isOpen() && errno == ENOENT) {
      file = File(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    }
    if (!file.isOpen()) return lastSystemError();
    // Where flock fails, the file is answered unlocked, as the header allows.
    if (flock(file.descriptor(), exclusive || made ? LOCK_EX : LOCK_SH) != 0) return file;
    // Its maker may have removed the file while this waited: a lock on it
    // would keep nobody out.
    struct stat held {};
    struct stat named {};
    // The lock counts only if the held file still has a link and is the very file the path names
    // (same device and inode); otherwise the loop opens the path again, up to 1000 times before
    // EAGAIN.
    if (fstat(file.descriptor(), &held) == 0 && held.st_nlink > 0 && stat(path.c_str(), &named) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      if (created) *created = made;
      return file;
    }
  }
  return SystemError(EAGAIN);
}

void releaseFileLock(File file, const std::string& removing) {
  // Unlinking before unlocking makes a waiter that gets the lock next see a link count of 0 and
  // start over.
  if (!removing.empty()) unlink(removing.c_str());
  // Explicitly: a child started meanwhile may share the open file.
  if (file.isOpen()) flock(file.descriptor(), LOCK_UN);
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
  // busy only when another holds the lock; any other failure leaves the run unlocked and not busy.
  busy_ = errno == EWOULDBLOCK;
  ::close(fd);
}

InstallerLock::~InstallerLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool lockCreatedFile(const File& file) {
  struct stat st {};
  // A link count of 0 means a cleaning run removed the file before this lock was had.
  return flock(file.descriptor(), LOCK_EX) == 0 && fstat(file.descriptor(), &st) == 0 && st.st_nlink > 0;
}

}  // namespace platform
