#pragma once
// Files reached through an open directory, and the few whole-path file
// operations the container code needs.  Names given to a Directory are
// single names (no separator); they are taken in that directory and a
// symbolic link (a reparse point on Windows) under such a name is never
// followed, so that a hostile container can't lead a write outside the
// directory it was aimed at.  File descriptors are the C runtime's, as in
// platform/files/fileread.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a name stands for.
enum class NameKind { missing, file, directory, other };

struct DirectoryItem;

class Directory {
 public:
  Directory() = default;
  ~Directory();
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Opens the directory at `path`; links on the way are followed.
  static Directory open(const std::string& path);
  bool isOpen() const;

  // The sub-directory `name`; not opened when `name` is a link.
  Directory openChild(const char* name) const;
  // What `name` is, a link counting as `other`.
  NameKind kindOf(const char* name) const;
  // Makes the sub-directory `name` (rwxr-xr-x where modes exist).
  bool makeChild(const char* name) const;
  // Creates `name` for writing (rw-r--r-- where modes exist); fails when
  // anything, a dangling link included, already has that name, and then
  // sets *taken.  Answers a descriptor or -1.
  int createFile(const char* name, bool* taken) const;
  // Renames `from` over `to`, both in this directory.
  bool rename(const char* from, const char* to) const;
  // Removes the file `name` (errno says why not).
  bool removeFile(const char* name) const;
  // Removes the regular file `name` when nobody holds its lock
  // (platform/files/filelock.h); a link, FIFO or device is left alone, and
  // opening it never blocks.
  void removeIfUnlocked(const char* name) const;
  // Makes the directory's own changes (a rename in it) reach the disk.
  bool sync() const;
  // Removes the empty sub-directory `name`; errno says why not (ENOTEMPTY
  // or EEXIST when something is in it, ENOENT when it is not there).
  bool removeChild(const char* name) const;
  // The names in this directory ("." and ".." left out), each with what it
  // is, links not followed.
  bool list(std::vector<DirectoryItem>& out) const;

 private:
  intptr_t handle_ = -1;
  // The directory's own final path, where the system reaches a child only
  // by its full name (Windows); empty where it is reached by the handle.
  std::string path_;
};

struct DirectoryItem {
  std::string name;
  // A link to a regular file counts as `file`; a link to anything else, a
  // FIFO or a device as `other`.
  NameKind kind = NameKind::other;
};
// The names of `dir` in the order the file system lists them ("." and ".."
// included where it lists them); false when it can't be read.
bool listDirectory(const std::string& dir, std::vector<DirectoryItem>& out);

// What `path` stands for, links followed; a regular file's size in *size.
NameKind pathKind(const std::string& path, uint64_t* size = nullptr);
// What `path` itself is, a link not followed (a link counts as `other`).
NameKind entryKind(const std::string& path);
// Opens `path` for reading; with `noFollow` a link is not opened.  Answers
// a descriptor or -1 (errno set).
int openForReading(const std::string& path, bool noFollow);
// Reads up to n bytes from the descriptor's position, going on after
// interruptions; the count (0 at the end) or -1.
int64_t readSome(int fd, void* dst, size_t n);
// Creates a new file from `pathTemplate`, whose last six characters
// ("XXXXXX") are replaced by ones that make a free name; answers a
// descriptor for writing or -1.
int createTemporaryFile(std::string& pathTemplate);
// Writes the file's data through to the disk.
bool syncFile(int fd);
// The permission bits the user's mask takes from new files (0 where there
// are none).
unsigned creationMask();
// Gives the open file the permission bits `mode` where the system has them.
bool setDescriptorMode(int fd, unsigned mode);
// Renames `from` over `to`, replacing a file already there.
bool replaceFile(const std::string& from, const std::string& to);
// Makes the one directory `path` (rwxr-xr-x where modes exist); errno is
// EEXIST when something has that name.
bool makeOneDirectory(const std::string& path);
// Removes the file `path` / the empty directory `path`; errno says why not.
bool removeFile(const std::string& path);
bool removeDirectory(const std::string& path);
// Gives `path` the permission bits `mode` where the system has them (on
// Windows there is nothing to set).
bool setFileMode(const std::string& path, unsigned mode);
// True when `path` itself (not followed) is a directory that belongs to the
// user this process runs as.
bool isOwnDirectory(const std::string& path);
// True when `path` itself is a symbolic link (a reparse point on Windows).
bool isLink(const std::string& path);
// The absolute path of `path` with every link resolved; empty when it
// can't be resolved.
std::string resolvedPath(const std::string& path);

// Makes a new directory named `prefix` followed by six characters no other
// name there has, open to this user only; answers its path, or empty (errno
// set) when none can be made.
std::string makeUniqueDirectory(const std::string& prefix);

// Creates a new file for writing with every permission the user's mask
// grants (so that a program written there runs); fails when the name is
// taken and then sets *taken.  Answers a descriptor or -1 (errno set).
int createNewFile(const std::string& path, bool* taken);
// Writes all n bytes, going on after interruptions; on failure *error
// receives the errno.
bool writeAll(int fd, const void* data, size_t n, int* error);
// Closes a descriptor; false (errno set) when the close reports an error,
// such as a full disk seen only now.
bool closeFile(int fd);

// True for the errno values that mean the disk (or the user's quota, or
// the largest file) is full.
bool isNoRoomError(int error);

}  // namespace platform
