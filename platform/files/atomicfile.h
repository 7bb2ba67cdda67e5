#pragma once
// A file written whole or not at all.  The bytes go to a new temporary file
// beside the target, ".<name>.<tag>-XXXXXX" (the tag names what writes it,
// "part" unless said otherwise), created exclusively (never through a link)
// and locked while it is written; commit() syncs it, renames it over the
// target and syncs the directory, so that a reader, or the disk after a
// power cut, sees either the old file or the new one whole.  An AtomicFile
// destroyed without a successful commit() removes its temporary file and
// leaves the target as it was.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/dirfiles.h"

namespace platform {

class AtomicFile {
 public:
  static constexpr std::string_view kPartTag = "part";

  // To replace the file `name` (a single name) in the open directory `dir`,
  // which must stay open until this is done with.
  AtomicFile(const Directory& dir, std::string_view name, std::string_view tag = kPartTag);
  // To replace the file `path`; a link on the way to its directory is
  // followed, one under its own name is replaced, not written through.
  explicit AtomicFile(const std::string& path, std::string_view tag = kPartTag);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // True when the temporary file is there to be written.
  bool isOpen() const { return file_.isOpen(); }
  // The temporary file, to write through (platform/files/dirfiles.h).
  const File& file() const { return file_; }
  // The temporary file's name in its directory.
  const std::string& temporaryName() const { return temp_; }
  // The error of the first step that failed, none while none has.
  const SystemError& error() const { return error_; }

  // Appends all n bytes; false (error() set) when they can't be written.
  bool write(const void* data, size_t n);
  // Gives the file the permission bits `mode` where the system has them
  // (as they are given, the user's mask not applied).
  bool setMode(unsigned mode);
  // Notes a failure found by the caller (a read that failed midway), so
  // that commit() refuses.
  void fail(SystemError error);
  // Syncs, closes and renames the file over the target, then syncs the
  // directory.  False (error() set, the temporary removed, the target
  // untouched) when any step fails.
  bool commit();
  // Removes the temporary file now; the target stays as it was.
  void abandon();

  // True for a name this writer gives its temporary files for `tag`:
  // "." + a name + "." + tag + "-" + six letters or digits.
  static bool isTemporaryName(std::string_view name, std::string_view tag = kPartTag);
  // Removes the temporary files of `name` and `tag` in `dir` that nobody is
  // writing any more: what a writer that died midway left.
  static void removeLeftovers(const Directory& dir, std::string_view name, std::string_view tag);

 private:
  void create(std::string_view name, std::string_view tag);

  Directory owned_;
  const Directory* dir_ = nullptr;
  std::string target_, temp_;
  File file_;
  SystemError error_;
  bool created_ = false;
};

}  // namespace platform
