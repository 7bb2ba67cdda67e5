#pragma once
// Whole-file locks that say a file is in use by a running program: a
// program holds one on a file while it needs it, and another run removes
// the file only when it can take the lock itself.  Advisory on Linux
// (flock); on Windows the file is opened without sharing.
#include <string>

namespace platform {

// Takes the lock on `path` without waiting; answers a descriptor that holds
// it until closeFile() (platform/dirfiles.h), or -1.  A lock held elsewhere
// still answers the open descriptor, holding nothing.
int holdFileLock(const std::string& path);

// Removes the file `path` (not followed when it is a link) when nobody
// holds its lock; `writable` opens it for writing, as the lock's holder
// does.
void removeIfUnlocked(const std::string& path, bool writable);

}  // namespace platform
