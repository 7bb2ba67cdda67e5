#pragma once
// The record of what an installation created, and its replay by the
// uninstaller.  The text is CR LF separated lines: "Title:<title>",
// "version:<version>", then one "Makedir:<absolute path>" per directory
// made and one "Copyfile:<absolute path>" per file or shortcut written, in
// the order the work was done.  It travels as the member "install.log" of
// the uninstaller.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

class InstallLog {
 public:
  // 500,000 bytes, not 512 KiB.
  static constexpr size_t kCapacity = 500000;

  InstallLog(std::string_view title, std::string_view version);

  // Appends `line` and CR LF.  A line is dropped (false) when the used
  // length + its length + 3 would reach the capacity, less the room kept
  // for the last lines unless `fromReserve`.
  bool append(std::string_view line, bool fromReserve = false);
  // "Makedir:" or "Copyfile:" with a path; a relative path is made absolute
  // against the current directory first.  A path that could not stay one
  // line (it holds a control character) is refused (false).
  bool appendPath(std::string_view prefix, std::string_view path, bool fromReserve = false);
  // Keeps `bytes` of the capacity for the lines that must be there whatever
  // the tree held: the screen saver, the shortcuts and the uninstaller.
  void reserve(size_t bytes) { reserved_ = bytes; }

  const std::string& text() const { return text_; }
  size_t size() const { return text_.size(); }

 private:
  std::string text_;
  size_t reserved_ = 0;
};

// One step of the replay.
struct LogAction {
  enum Kind { removeDirectory, removeFile } kind;
  std::string path;
};

// The steps a log asks for, last line first: lines keyed "Makedir:" and
// "Copyfile:" (any case).  The first line is never acted on; lines with an
// empty key or value, and paths that are relative or hold a ".." component,
// are passed over.
std::vector<LogAction> replayActions(std::string_view logText);

// True when `path` holds no control character, so that written into the
// log it stays one line and can't forge another.
bool loggablePath(std::string_view path);

// True when `path` is absolute and has no "." or ".." component, so that it
// names exactly the place it was logged for (in the system's own form
// unless another is asked for).
bool plainAbsolutePath(std::string_view path, platform::PathStyle style = platform::nativePathStyle());
