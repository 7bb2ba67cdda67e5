#pragma once
// Whole-file locks that say a file is in use by a running program: a
// program holds one on a file while it needs it, and another run removes
// the file only when it can take the lock itself.  Advisory on Linux
// (flock); on Windows the file is opened without sharing.
#include <string>

namespace platform {

// Takes the lock on `path` without waiting; answers a descriptor that holds
// it until closeFile() (platform/files/dirfiles.h), or -1.  A lock held elsewhere
// still answers the open descriptor, holding nothing.
int holdFileLock(const std::string& path);

// Removes the file `path` (not followed when it is a link) when nobody
// holds its lock; `writable` opens it for writing, as the lock's holder
// does.
void removeIfUnlocked(const std::string& path, bool writable);

// Opens `path` (creating it, rw-r--r-- where modes exist) and waits for
// its lock, shared or exclusive.  Answers a descriptor for
// releaseFileLock(), or -1 when the file can't be opened.  Where locks are
// advisory, a lock that can't be taken still answers the descriptor.
int waitForFileLock(const std::string& path, bool exclusive);
// Lets go of the lock of waitForFileLock() and closes its descriptor.
void releaseFileLock(int fd);

// Takes the exclusive lock of a file this process has just created and
// holds open for writing, waiting for it; false when it can't be had or
// when the file was removed meanwhile (another run cleaning up took it
// for a leftover).
bool lockCreatedFile(int fd);

}  // namespace platform
