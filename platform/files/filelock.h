#pragma once
// Whole-file locks that say a file is in use by a running program: a
// program holds one on a file while it needs it, and another run removes
// the file only when it can take the lock itself.  Advisory on Linux
// (flock); on Windows the file is opened without sharing.
#include <cstdint>
#include <string>

#include "platform/files/file.h"

namespace platform {

// Takes the lock on `path` without waiting; answers the open file, which
// holds it until it is closed.  A lock held elsewhere still answers the
// open file, holding nothing.
Result<File> holdFileLock(const std::string& path);

// Removes the file `path` (not followed when it is a link) when nobody
// holds its lock; `writable` opens it for writing, as the lock's holder
// does.
void removeIfUnlocked(const std::string& path, bool writable);

// Opens `path` (creating it, rw-r--r-- where modes exist) and waits for
// its lock, shared or exclusive.  Answers the open file for
// releaseFileLock().  Where locks are advisory, a lock that can't be taken
// still answers the file.
// With `created`, a file this call had to make is the caller's to remove:
// *created says so, the lock is then exclusive whatever was asked, and
// releaseFileLock(file, path) removes it before letting go, so that no lock
// file outlives its use.  A lock had on a file its maker removed meanwhile
// is given up and taken again on the file the path names now.
Result<File> waitForFileLock(const std::string& path, bool exclusive, bool* created = nullptr);
// Lets go of the lock of waitForFileLock() and closes its file;
// `removing` (the lock file this holder made) is removed first.
void releaseFileLock(File file, const std::string& removing = {});

// One run at a time of the installer and uninstaller changing this user's
// installations: taken without waiting, held while this lives.  On Linux
// the lock of the user's home folder (which holds or names every place an
// installation uses), so nothing is ever created for it and a run that is
// killed leaves nothing; on Windows a named mutex of the session.
class InstallerLock {
 public:
  InstallerLock();
  ~InstallerLock();
  InstallerLock(const InstallerLock&) = delete;
  InstallerLock& operator=(const InstallerLock&) = delete;
  // Another run holds it.  (Where it can't be had at all, as on a file
  // system without locks, the run goes on as it did without.)
  bool busy() const { return busy_; }

 private:
  intptr_t handle_ = -1;
  bool busy_ = false;
};

// Takes the exclusive lock of a file this process has just created and
// holds open for writing, waiting for it; false when it can't be had or
// when the file was removed meanwhile (another run cleaning up took it
// for a leftover).
bool lockCreatedFile(const File& file);

}  // namespace platform
