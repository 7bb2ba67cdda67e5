#pragma once
// The work of the installer's modes, apart from any page: the install
// worker, the uninstaller it writes, the uninstall worker that replays the
// log backwards, and the two packing modes.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file.h"
#include "setup/installlog.h"
#include "setup/installparams.h"
#include "setup/places.h"
#include "setup/progress.h"
#include "setup/shortcuts.h"

class Pack;

// What a worker could not do.  The pages pass over failures and go on, as
// the installer always has; the unattended mode reports them and fails.
struct WorkReport {
  std::vector<std::string> problems;
  // The job as a whole failed (an install that could not put its tree in
  // place, undone); the problems say why.
  bool failed = false;
  // Directories of the log that still held something at the end of a
  // replay, outer ones last.
  std::vector<std::string> directoriesLeft;
  // The uninstaller's own file, when the replay was told it may still be
  // running (the first stage waits for the second) and it could not go:
  // it is left to be removed once that program has ended.
  std::string uninstallerLeft;
  bool ok() const { return problems.empty(); }
};

// The install directory for a chosen one: made absolute and plain (no "."
// or ".." left, no separator at the end, the system's separators; a
// drive's letter kept), then, when its last component differs from the
// title without regard to case, the title is appended.
std::string installDirectoryFor(std::string_view chosen, std::string_view title);

// The target page's first proposal: the "installdir" value of the product's
// registry key (up to 256 bytes), else <install base>/<title>.
std::string proposedInstallDirectory(std::string_view title, const Places& places);

// Creates `dir` walking its components from the root: from the first that
// isn't an existing directory on, each is created and logged "Makedir:".
// Stops at the first creation that fails, with its error.
// `fromReserve`: the lines may use the room the log keeps for its last ones.
platform::Result<void> createDirectoryWalk(const std::string& dir, InstallLog* log, bool fromReserve = false);

// The uninstaller: the bytes of `ownPath` before its container (`ownPack`,
// when open), then a container with the one member "install.log" whose
// header's total length is the whole file's.  Written whole or not at all,
// executable.
platform::Result<void> writeUninstaller(const std::string& ownPath, const Pack& ownPack, const std::string& target,
                                        std::string_view logText);

// How recording an installation in the registry went: "" when every key
// and value was written, else the first that was not and why.
struct RegistryRecord {
  std::string problem;
  bool ok() const { return problem.empty(); }
};

// The registry: the product's key "Software\Tessolar\<title>" (installdir,
// version) and its uninstall key.  Goes on past a failure, so that as much
// as can be is recorded.
RegistryRecord writeInstallRegistry(std::string_view title, std::string_view caption, uint32_t version,
                                    const std::string& installDir);
void removeInstallRegistry(std::string_view title);

// The uninstall command the registry records.
std::string uninstallCommand(const std::string& installDir);

// "requirements:" asks for a 3D runtime: when the platform's 3D library
// can't be loaded, the warning to show.  `canLoad` loads a library by name.
std::optional<std::string> requirementsWarning(std::string_view requirement,
                                               const std::function<bool(const char*)>& canLoad);
bool canLoadLibrary(const char* name);

struct InstallJob {
  const InstallParams* params = nullptr;
  const Pack* pack = nullptr;  // the program's own container
  Places places;
  std::string ownPath;  // the running program's file, copied into the uninstaller
};

// The install worker, in its order: log and hooks, install directory,
// registry, the tree, the screen saver file, shortcuts, the uninstaller,
// the default screen saver, kJobFinished, the initial command.  `installDir`
// receives the directory installed to.  Paths that could not stay one line
// of the log, and an install folder that is a symbolic link, are refused
// before anything is written; when the tree or the uninstaller cannot be
// written, what the run did is taken back and the report says `failed`.
WorkReport installWorker(const InstallJob& job, ProgressValue& progress, std::string* installDir = nullptr);

// Replays a log backwards (files first, inner directories before outer
// ones); only what the log names, a directory only when empty.  A removed
// screen-saver file is also taken back as the default screen saver (and
// `earlier` chosen again).  The uninstaller's own file goes after the
// others, so that an interrupted run can be run again.
WorkReport replayLog(std::string_view logText, const Places& places, ProgressValue* progress = nullptr,
                     const LockerChoice* earlier = nullptr);

// The uninstall worker: the replay, the registry keys, the uninstaller,
// the install folder's empty directories, then 1.1.  When the registry
// names another folder as the installation, only this folder is removed.
// `uninstallerRunning`: the uninstaller's own file may still be running
// (an unattended first stage waits for this one), so a failure to remove it
// is no problem: the report's uninstallerLeft names it.
WorkReport uninstallWorker(const InstallParams& params, const Places& places, ProgressValue& progress,
                           bool uninstallerRunning = false);

// Tries once more to remove the directories a replay left (empty now that
// the second stage's own folder beside them is gone, say).
void removeDirectoriesLeft(const WorkReport& report);

// Pack mode: the only sub-directory of `programDir` into "test.pck", then
// "test.exe" = this program (without any container of its own) + that
// container; "test.pck" is removed.
WorkReport packProgram(const std::string& ownPath, const Pack& ownPack, const std::string& programDir);
// Pack-data mode: the directory "pack" of the current directory into
// "pack.dat".
WorkReport packData();

// Holds the program at `step` when LUMENMERE_SETUP_PAUSE_AT names it (for
// tests that interrupt it there).
void pauseForTest(const char* step);

// Starts `program` with `arguments` (split at blanks, double quotes group)
// in `workingDir`, detached.  None when it could not be started (it was
// not run at all); with `wait` the exit status is returned.
std::optional<int> startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingDir, bool wait);
