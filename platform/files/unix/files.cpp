// The program's file, directory listings, the user's folders and file
// versions from the POSIX calls.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files/files.h"

namespace platform {

// readlink does not add a NUL, so the string takes the returned length. Failure gives an empty
// string.
std::string programPath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

// glibc sets this to the name the program was run by, without its directories.
std::string programName() { return program_invocation_short_name; }

PathStyle nativePathStyle() { return PathStyle::posix; }

// Returns an empty string when getcwd fails, as it does for a path longer than the buffer.
std::string currentDirectory() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return std::string();
  return buf;
}

bool setCurrentDirectory(const std::string& dir) { return chdir(dir.c_str()) == 0; }

// An empty `dir` lists the current directory. Entries are appended to `out`, which is not cleared
// first. The caller's pattern filters names, and "." and ".." are always skipped.
bool listDirectory(const std::string& dir, std::string_view pattern, std::vector<DirEntry>& out) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!matchWildcard(pattern, name)) continue;
    DirEntry entry;
    entry.name = std::string(name);
    if (e->d_type == DT_DIR) {
      entry.isDirectory = true;
    } else if (e->d_type == DT_REG) {
      entry.isRegular = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      if (stat(joinPath(dir, name).c_str(), &st) == 0) {
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.isRegular = S_ISREG(st.st_mode);
      }
    }
    out.push_back(std::move(entry));
  }
  closedir(d);
  return true;
}

Result<std::FILE*> openStream(const std::string& path, const char* mode) {
  std::FILE* stream = std::fopen(path.c_str(), mode);
  if (!stream) return SystemError(errno);
  return stream;
}

// O_NONBLOCK keeps the open from waiting on a fifo with no writer. The stat check then rejects
// anything but a regular file with EINVAL.
Result<File> openRegularFile(const std::string& path) {
  File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.isOpen()) return lastSystemError();
  struct stat st {};
  if (fstat(file.descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return SystemError(EINVAL);
  const int flags = fcntl(file.descriptor(), F_GETFL);
  // Clears O_NONBLOCK so later reads block as usual. A failing F_GETFL leaves the flag set.
  if (flags >= 0) fcntl(file.descriptor(), F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

// The variable counts only when it holds an absolute path. Otherwise the fallback goes under HOME,
// or under /tmp when HOME is unset or empty. For example, XDG_CONFIG_HOME="cfg" with HOME=/home/u
// gives /home/u/.config.
static std::string xdgDirectory(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && *v == '/') return v;
  const char* home = std::getenv("HOME");
  return joinPath(home && *home ? home : "/tmp", fallback);
}

std::string userConfigDirectory() { return xdgDirectory("XDG_CONFIG_HOME", ".config"); }
std::string userDataDirectory() { return xdgDirectory("XDG_DATA_HOME", ".local/share"); }

// An existing path succeeds only if it is a directory. The parent is made first and its result is
// ignored. EEXIST counts as success, covering a directory made by someone else meanwhile. For
// "/a/b", the recursion stops at "/a" because its only slash is at index 0.
bool makeDirectories(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) makeDirectories(dir.substr(0, slash));
  return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

static FileVersion versionOf(const struct stat& st) {
  // Seconds and nanoseconds are folded into one nanosecond count since the epoch.
  auto nanoseconds = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return FileVersion{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size), nanoseconds(st.st_mtim),
                     nanoseconds(st.st_ctim)};
}

bool fileVersion(const File& file, FileVersion& out) {
  struct stat st {};
  if (fstat(file.descriptor(), &st) != 0) return false;
  out = versionOf(st);
  return true;
}

// stat follows links, so this describes the target. The overload above describes the open file
// itself.
bool fileVersion(const std::string& path, FileVersion& out) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  out = versionOf(st);
  return true;
}

// A default SystemError means the directory can be written and searched. Otherwise this is
// access's errno.
SystemError directoryWriteError(const std::string& dir) {
  return access(dir.c_str(), W_OK | X_OK) == 0 ? SystemError() : lastSystemError();
}

// Falls back to /tmp when XDG_RUNTIME_DIR is unset, empty or not writable.
std::string temporaryDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && !directoryWriteError(runtime)) return runtime;
  return "/tmp";
}

std::optional<std::string> linkTarget(const std::string& path) {
  struct stat st {};
  // Nothing when lstat fails or the path is not a link. An empty string when the link cannot be
  // read.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  char buf[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

std::optional<unsigned> permissionBits(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type. stat
  // follows links.
  return unsigned(st.st_mode & 07777);
}

}  // namespace platform
