#pragma once
// Files and paths as the system sees them: the program's own file, wildcard
// directory listings matched without regard to case, and the path rules of
// names stored on either system ('/' and '\' both separate).
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file.h"

namespace platform {

// Full path of the running program's file.
std::string programPath();
// The name the program was started under, without its directory: what it
// calls itself in messages.
std::string programName();
// Directory of the running program, without a trailing separator.
std::string programDirectory();

// The program's installed data: <program directory>/../share/lumenmere,
// so that a package (/usr), any install prefix and a moved tree all find
// theirs.  `programDir` is the directory of the program file.
std::string dataDirectoryOf(const std::string& programDir);

std::string currentDirectory();
bool setCurrentDirectory(const std::string& dir);

// How a system writes its paths.  Every path the program stores or shows
// is in its own system's form; the functions below take the style so that
// names stored on the other system can be read, and so that both forms can
// be tested on either system.
//   posix:   '/' separates; a root is "/".
//   windows: '\' separates and '/' is read as one too; a root is "C:\" or
//            "\\server\share\".
enum class PathStyle { posix, windows };
// The style of this system's own paths.
PathStyle nativePathStyle();

// Whether `c` separates a path's parts in `style`.
bool isPathSeparator(char c, PathStyle style = nativePathStyle());
// The separator `style` writes: '\' for windows, '/' for posix.
char pathSeparator(PathStyle style = nativePathStyle());

// The part of a path after its last '/' or '\', whichever system stored it.
std::string_view fileNamePart(std::string_view path);
// The part of a path before its last separator: "." when it has none, the
// root itself ("/", or "C:\" on Windows) for a name in the root.
std::string directoryPart(const std::string& path, PathStyle style = nativePathStyle());
// Where the last separator of `path` is (npos when it has none).
size_t lastSeparator(std::string_view path, PathStyle style = nativePathStyle());
// The one join: a directory and a name (which may hold more parts) with
// one separator between them (none added after a separator), in the
// system's form: with the windows style every '/' becomes '\', so that
// what is stored or shown never mixes them.
std::string joinPath(std::string_view dir, std::string_view name, PathStyle style = nativePathStyle());

// The length of the root that starts an absolute `path`: "/" for posix;
// "C:\" (or "C:/") and "\\server\share\" for windows.  0 for a path
// that is relative to a current directory (for windows "\x" and "C:x" are
// too: they depend on the current drive or its directory).
size_t rootLength(std::string_view path, PathStyle style = nativePathStyle());
bool isAbsolutePath(std::string_view path, PathStyle style = nativePathStyle());
// `path` made absolute against the directory `base` (itself absolute) and
// plain: no "." or ".." component, no empty one, no separator at the end
// but the root's, every separator the style's.  A drive's letter is kept
// as written.
std::string absolutePathFrom(std::string_view path, std::string_view base, PathStyle style = nativePathStyle());
// The same against the current directory.
std::string absolutePath(std::string_view path);

// Windows-style wildcard match ('*' any run, '?' one character) without
// regard to ASCII case.
bool matchWildcard(std::string_view pattern, std::string_view name);

struct DirEntry {
  std::string name;
  bool isDirectory = false;
  // A regular file (or a link to one); FIFOs, devices and sockets are
  // neither this nor a directory.
  bool isRegular = false;
};
// Entries of `dir` whose names match `pattern`, in the order the file system
// reports them ("." and ".." excluded).  Returns false when the directory
// can't be read.
bool listDirectory(const std::string& dir, std::string_view pattern, std::vector<DirEntry>& out);

// Opens a regular file (or a link to one) for reading without ever
// blocking: a FIFO or device of that name fails with EINVAL instead of
// hanging in open().  The file is close-on-exec and blocking again.
Result<File> openRegularFile(const std::string& path);
// A C stream on `path`, opened as fopen opens it with `mode` ("wb",
// "w+b" ...), the name taken whole through the system's wide calls on
// Windows.  The caller closes it with fclose.
Result<std::FILE*> openStream(const std::string& path, const char* mode);
// The whole of a regular file; nothing when it can't be opened as one or
// can't be read whole.
std::optional<std::string> readRegularFile(const std::string& path);

// The user's configuration directory ($XDG_CONFIG_HOME, else ~/.config;
// the roaming application data folder on Windows).
std::string userConfigDirectory();
// The user's data directory ($XDG_DATA_HOME, else ~/.local/share; the local
// application data folder on Windows).
std::string userDataDirectory();
// Where this user keeps files for a while ($XDG_RUNTIME_DIR when it is a
// directory this user can write, else /tmp; the user's temporary folder on
// Windows), without a separator at the end.
std::string temporaryDirectory();

// Creates a directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& dir);

// What tells one state of a file from the next: replacing it by a rename
// gives another identity, writing it another size or times.
struct FileVersion {
  uint64_t device = 0;
  uint64_t identity = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // in the system's own units
  int64_t changed = 0;
  bool operator==(const FileVersion&) const = default;
};
// The version of the open `file` / of the file `path` (links followed);
// false when it can't be told.
bool fileVersion(const File& file, FileVersion& out);
bool fileVersion(const std::string& path, FileVersion& out);

// What the symbolic link `path` names, as written in it; nothing when
// `path` is not a link.
std::optional<std::string> linkTarget(const std::string& path);
// The permission bits of the file `path` (links followed), where the system
// has them.
std::optional<unsigned> permissionBits(const std::string& path);

// No error when this user may create files in the directory `dir`, else
// the one that says why not.
SystemError directoryWriteError(const std::string& dir);

// Writes `size` bytes to `path` through an AtomicFile (platform/files/atomicfile.h,
// temporary files tagged "saving"), so that a reader sees either the old or
// the new file whole.  A `path` that is a symbolic link is written through
// to the file it names; the file keeps its permissions.  Temporary files
// that an earlier writer left when it died are removed first.  On failure
// nothing changed.
Result<void> writeFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace platform
