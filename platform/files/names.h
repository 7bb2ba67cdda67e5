#pragma once
// Names and paths as the system's file systems read them: which names can
// be one entry of a folder, and when two paths name the same place.
#include <string>
#include <string_view>

namespace platform {

// Why `name` cannot be the name of one file or folder on this system ("" when
// it can).  Windows: a device name (CON, NUL, COM1, aux.txt ...), a letter
// the file system refuses (<>:"/\|?* and control characters), a trailing
// dot or blank (dropped by the system, so the name would become another).
// Linux: only an empty name, "." and "..", and '/'.
std::string unusableNameReason(std::string_view name);

// Two names of entries of one folder that the file system takes for the
// same entry: Windows ignores letter case, Linux compares bytes.
bool sameName(std::string_view a, std::string_view b);

// Two absolute paths that name the same place.  Windows: letter case
// ignored, short (8.3) names of existing entries read as their long ones;
// Linux: byte for byte.
bool samePath(const std::string& a, const std::string& b);

// `path` is `dir` or lies inside it, compared as samePath compares.
bool pathIsUnder(const std::string& path, const std::string& dir);

// Why the path `path`, as a user wrote it, can't be taken for one folder
// ("" when it can).  Windows: a drive letter without a separator after it
// ("C:foo") names a place relative to that drive's current folder.
std::string ambiguousPathReason(std::string_view path);

// The absolute `path` in the form the system itself gives it.  Windows
// drops the dots and blanks that end a component ("C:\Dotted." is
// "C:\Dotted"), so that one folder has one name everywhere; Linux keeps
// it as it is.
std::string systemPathForm(const std::string& path);

}  // namespace platform
