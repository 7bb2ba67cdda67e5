// Directory-relative file operations with the *at() calls, O_NOFOLLOW and
// O_DIRECTORY.
#include "platform/files/dirfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Only the file type is looked at: regular is file, directory is directory, and links, FIFOs,
// devices and sockets are all other.
NameKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return NameKind::file;
  if (S_ISDIR(mode)) return NameKind::directory;
  return NameKind::other;
}

}  // namespace

Directory::~Directory() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Directory::Directory(Directory&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }

// The descriptor held before is closed first; a move onto itself changes nothing.
Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

// O_DIRECTORY makes a path that is not a directory fail (ENOTDIR); a link at `path` is followed,
// unlike in openChild.
Result<Directory> Directory::open(const std::string& path) {
  Directory d;
  d.handle_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.handle_ < 0) return lastSystemError();
  return d;
}

bool Directory::isOpen() const { return handle_ >= 0; }

Result<Directory> Directory::openChild(const char* name) const {
  Directory d;
  // O_NOFOLLOW makes a child that is a symbolic link fail instead of being followed, so a walk
  // through openChild stays inside the tree it started in.
  d.handle_ = openat(static_cast<int>(handle_), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (d.handle_ < 0) return lastSystemError();
  return d;
}

NameKind Directory::kindOf(const char* name) const {
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW reports a link itself (other); any stat failure, not just absence, counts
  // as missing.
  if (fstatat(static_cast<int>(handle_), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return NameKind::missing;
  return kindOfMode(st.st_mode);
}

Result<void> Directory::makeChild(const char* name) const {
  return doneOr(mkdirat(static_cast<int>(handle_), name, 0755) == 0);
}

Result<File> Directory::createFile(const char* name) const {
  // O_EXCL with O_NOFOLLOW fails with EEXIST on any existing name, link or not, so an existing
  // file is never opened here; the mode is 0644 less the umask.
  const int fd = openat(static_cast<int>(handle_), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return lastSystemError();
  return File(fd);
}

Result<void> Directory::rename(const char* from, const char* to) const {
  // Both names are in this directory; rename replaces an existing `to` in one step.
  return doneOr(renameat(static_cast<int>(handle_), from, static_cast<int>(handle_), to) == 0);
}

Result<void> Directory::removeFile(const char* name) const {
  return doneOr(unlinkat(static_cast<int>(handle_), name, 0) == 0);
}

void Directory::removeIfUnlocked(const char* name) const {
  const int dfd = static_cast<int>(handle_);
  // Opened read-only and non-blocking, so a FIFO of that name can't hang the open. The name is
  // removed only when it is a regular file and the exclusive lock is had without waiting, that is
  // when no holder has it locked; the lock goes when `file` closes at the end of this call.
  const File file(openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.isOpen()) return;
  struct stat st {};
  if (fstat(file.descriptor(), &st) == 0 && S_ISREG(st.st_mode) && flock(file.descriptor(), LOCK_EX | LOCK_NB) == 0)
    unlinkat(dfd, name, 0);
}

Result<void> Directory::sync() const { return doneOr(fsync(static_cast<int>(handle_)) == 0); }

// AT_REMOVEDIR removes only an empty directory.
Result<void> Directory::removeChild(const char* name) const {
  return doneOr(unlinkat(static_cast<int>(handle_), name, AT_REMOVEDIR) == 0);
}

bool Directory::list(std::vector<DirectoryItem>& out) const {
  // readdir takes its descriptor over, so it gets its own.
  const int listFd = dup(static_cast<int>(handle_));
  if (listFd < 0) return false;
  DIR* d = fdopendir(listFd);
  if (!d) {
    ::close(listFd);
    return false;
  }
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st {};
    // An entry that can't be stat'ed (removed while listing) is left out; links are listed as
    // other.
    if (fstatat(static_cast<int>(handle_), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.push_back({name, kindOfMode(st.st_mode)});
  }
  closedir(d);
  return true;
}

bool listDirectory(const std::string& dir, std::vector<DirectoryItem>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  const int fd = dirfd(d);
  while (dirent* de = readdir(d)) {
    struct stat st {};
    if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    NameKind kind = kindOfMode(st.st_mode);
    if (S_ISLNK(st.st_mode))
      kind = fstatat(fd, de->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) ? NameKind::file : NameKind::other;
    out.push_back({de->d_name, kind});
  }
  closedir(d);
  return true;
}

// stat follows links. `size` may be null; it gets the size of a regular file and 0 for anything
// else, and stays untouched when the path is missing.
NameKind pathKind(const std::string& path, uint64_t* size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return NameKind::missing;
  if (size) *size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  return kindOfMode(st.st_mode);
}

NameKind entryKind(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return NameKind::missing;
  return kindOfMode(st.st_mode);
}

Result<File> openForReading(const std::string& path, bool noFollow) {
  // With noFollow a final component that is a link fails (ELOOP) instead of being opened.
  const int fd = ::open(path.c_str(), O_RDONLY | (noFollow ? O_NOFOLLOW : 0) | O_CLOEXEC);
  if (fd < 0) return lastSystemError();
  return File(fd);
}

Result<size_t> readSome(const File& file, void* dst, size_t n) {
  for (;;) {
    const ssize_t got = ::read(file.descriptor(), dst, n);
    // An interrupted read is retried; 0 means the end of the file, and fewer than n bytes may come
    // back.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return lastSystemError();
    return size_t(got);
  }
}

Result<File> createTemporaryFile(std::string& pathTemplate) {
  // mkstemp replaces the six trailing X's of the template in place, so the caller learns the name
  // made; a template without them fails.
  const int fd = mkstemp(pathTemplate.data());
  if (fd < 0) return lastSystemError();
  return File(fd);
}

Result<void> syncFile(const File& file) { return doneOr(fsync(file.descriptor()) == 0); }

unsigned creationMask() {
  // The mask can only be read by setting it, so it is set to 0 and then put back.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

Result<void> setFileMode(const File& file, unsigned mode) {
  return doneOr(fchmod(file.descriptor(), static_cast<mode_t>(mode)) == 0);
}

Result<void> replaceFile(const std::string& from, const std::string& to) {
  return doneOr(rename(from.c_str(), to.c_str()) == 0);
}

Result<void> makeOneDirectory(const std::string& path) { return doneOr(mkdir(path.c_str(), 0755) == 0); }

Result<void> removeFile(const std::string& path) { return doneOr(unlink(path.c_str()) == 0); }

Result<void> removeDirectory(const std::string& path) { return doneOr(rmdir(path.c_str()) == 0); }

Result<void> setFileMode(const std::string& path, unsigned mode) {
  return doneOr(chmod(path.c_str(), static_cast<mode_t>(mode)) == 0);
}

bool isOwnDirectory(const std::string& path) {
  struct stat st {};
  // lstat: a link to a directory is not counted, and the directory must belong to the effective
  // user.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool isLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string resolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  // Empty on any failure, a missing path included.
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

Result<std::string> makeUniqueDirectory(const std::string& prefix) {
  std::string path = prefix + "XXXXXX";
  // mkdtemp fills the six X's and creates the directory with mode 0700.
  if (!mkdtemp(path.data())) return lastSystemError();
  return path;
}

Result<File> createNewFile(const std::string& path) {
  // O_EXCL fails on an existing name; the mode is 0777 less the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
  if (fd < 0) return lastSystemError();
  return File(fd);
}

Result<void> writeAll(const File& file, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const ssize_t w = ::write(file.descriptor(), p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return lastSystemError();
    }
    // A short write moves on past what was written and writes the rest.
    p += w;
    n -= static_cast<size_t>(w);
  }
  return {};
}

}  // namespace platform
