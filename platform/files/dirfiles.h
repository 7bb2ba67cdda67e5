#pragma once
// Files reached through an open directory, and the few whole-path file
// operations the container code needs.  Names given to a Directory are
// single names (no separator); they are taken in that directory and a
// symbolic link (a reparse point on Windows) under such a name is never
// followed, so that a hostile container can't lead a write outside the
// directory it was aimed at.  Files are opened as platform::File, and a
// step that can fail answers its error (platform/files/file.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file.h"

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
  static Result<Directory> open(const std::string& path);
  bool isOpen() const;

  // The sub-directory `name`; not opened when `name` is a link.
  Result<Directory> openChild(const char* name) const;
  // What `name` is, a link counting as `other`.
  NameKind kindOf(const char* name) const;
  // Makes the sub-directory `name` (rwxr-xr-x where modes exist).
  Result<void> makeChild(const char* name) const;
  // Creates `name` for writing (rw-r--r-- where modes exist); fails with
  // EEXIST when anything, a dangling link included, already has that name.
  Result<File> createFile(const char* name) const;
  // Renames `from` over `to`, both in this directory.
  Result<void> rename(const char* from, const char* to) const;
  // Removes the file `name`.
  Result<void> removeFile(const char* name) const;
  // Removes the regular file `name` when nobody holds its lock
  // (platform/files/filelock.h); a link, FIFO or device is left alone, and
  // opening it never blocks.
  void removeIfUnlocked(const char* name) const;
  // Makes the directory's own changes (a rename in it) reach the disk.
  Result<void> sync() const;
  // Removes the empty sub-directory `name`; the error is ENOTEMPTY or
  // EEXIST when something is in it, ENOENT when it is not there.
  Result<void> removeChild(const char* name) const;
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
// Opens `path` for reading; with `noFollow` a link is not opened.
Result<File> openForReading(const std::string& path, bool noFollow);
// Reads up to n bytes from the file's position, going on after
// interruptions; the count, 0 at the end.
Result<size_t> readSome(const File& file, void* dst, size_t n);
// Creates a new file from `pathTemplate`, whose last six characters
// ("XXXXXX") are replaced by ones that make a free name, for writing.
Result<File> createTemporaryFile(std::string& pathTemplate);
// Writes the file's data through to the disk.
Result<void> syncFile(const File& file);
// The permission bits the user's mask takes from new files (0 where there
// are none).
unsigned creationMask();
// Gives the open file the permission bits `mode` where the system has them.
Result<void> setFileMode(const File& file, unsigned mode);
// Renames `from` over `to`, replacing a file already there.
Result<void> replaceFile(const std::string& from, const std::string& to);
// Makes the one directory `path` (rwxr-xr-x where modes exist); the error
// is EEXIST when something has that name.
Result<void> makeOneDirectory(const std::string& path);
// Removes the file `path` / the empty directory `path` (ENOTEMPTY when
// something is in it).
Result<void> removeFile(const std::string& path);
Result<void> removeDirectory(const std::string& path);
// Gives `path` the permission bits `mode` where the system has them (on
// Windows there is nothing to set).
Result<void> setFileMode(const std::string& path, unsigned mode);
// True when `path` itself (not followed) is a directory that belongs to the
// user this process runs as.
bool isOwnDirectory(const std::string& path);
// True when `path` itself is a symbolic link (a reparse point on Windows).
bool isLink(const std::string& path);
// The absolute path of `path` with every link resolved; empty when it
// can't be resolved.
std::string resolvedPath(const std::string& path);

// Makes a new directory named `prefix` followed by six characters no other
// name there has, open to this user only; answers its path.
Result<std::string> makeUniqueDirectory(const std::string& prefix);

// Creates a new file for writing with every permission the user's mask
// grants (so that a program written there runs); fails with EEXIST when
// the name is taken.
Result<File> createNewFile(const std::string& path);
// Writes all n bytes, going on after interruptions.
Result<void> writeAll(const File& file, const void* data, size_t n);

}  // namespace platform
