// The installation's folders on Windows: the shell's special folders, the
// Windows directory (where the display control panel finds screen savers)
// and the temporary folders.
#include "platform/install/knownfolders.h"

#include <shlobj.h>
#include <windows.h>

#include "platform/base/windows/utf16.h"
#include "platform/files/files.h"
#include "platform/files/names.h"
#include "platform/os/process.h"

namespace platform {

namespace {

using win::narrow;

std::string shellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
  return narrow(path);
}

std::string withoutTrailingSeparator(std::string path) {
  while (path.size() > rootLength(path) && !path.empty() && isPathSeparator(path.back())) path.pop_back();
  return path;
}

std::string windowsDirectory() {
  wchar_t path[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return withoutTrailingSeparator(narrow(path));
}

std::string userTemporaryFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, path);
  if (n == 0 || n > MAX_PATH) return {};
  return withoutTrailingSeparator(narrow(path));
}

}  // namespace

KnownFolders knownFolders() {
  KnownFolders f;
  f.systemWide = runsAsAdministrator();
  f.programs = shellFolder(CSIDL_PROGRAM_FILES);
  f.screensavers = windowsDirectory();
  f.startMenuPrograms = shellFolder(CSIDL_PROGRAMS);
  f.desktop = shellFolder(CSIDL_DESKTOPDIRECTORY);
  // The user's own temporary folder first: it is the user's alone.  Then
  // <Windows>\temp, where a second stage ran on every Windows (shared and
  // often closed to users; the stage's folder gets an access list of its
  // own there).
  const std::string own = userTemporaryFolder();
  if (!own.empty()) f.temporaryBases.push_back(own);
  const std::string windowsTemp = f.screensavers.empty() ? std::string() : joinPath(f.screensavers, "temp");
  if (!windowsTemp.empty() && (own.empty() || !samePath(windowsTemp, own)) && !directoryWriteError(windowsTemp))
    f.temporaryBases.push_back(windowsTemp);
  return f;
}

}  // namespace platform
