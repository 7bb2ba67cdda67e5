// The installation's folders on Linux: the XDG base and user directories,
// the places system-wide packages use, xscreensaver's settings file.
#include "platform/install/knownfolders.h"

#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/files/files.h"
#include "platform/os/process.h"

namespace platform {

namespace {

// The user's home, "" when HOME names none (unset, empty or relative): the
// places below it are then not guessed.
std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? home : "";
}

std::string noHomeProblem() {
  const char* home = std::getenv("HOME");
  if (!home) return "no home folder is known: HOME is not set";
  if (!*home) return "no home folder is known: HOME is empty";
  return std::string("no home folder is known: HOME is not an absolute path (") + home + ")";
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop".  Only the
// forms xdg-user-dirs writes are understood: "$HOME/..." or an absolute path.
std::string userDirsValue(const std::string& line) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return {};
  std::string v = line.substr(eq + 1);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  if (v.rfind("$HOME", 0) == 0) v = homeDirectory() + v.substr(5);
  if (v.empty() || v[0] != '/') return {};
  return v;
}

// The user's desktop directory as xdg-user-dirs records it.
std::string desktopDirectory() {
  std::ifstream in(joinPath(userConfigDirectory(), "user-dirs.dirs"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("XDG_DESKTOP_DIR=", 0) == 0) {
      std::string v = userDirsValue(line);
      while (v.size() > 1 && v.back() == '/') v.pop_back();
      if (!v.empty()) return v;
    }
  }
  return joinPath(homeDirectory(), "Desktop");
}

}  // namespace

KnownFolders knownFolders() {
  KnownFolders f;
  f.systemWide = runsAsAdministrator();
  // Overrides for tests and packagers: the scope ("user" or "system"), and
  // a directory the system-wide places are put under.
  if (const char* scope = std::getenv("LUMENMERE_INSTALL_SCOPE")) {
    if (std::string_view(scope) == "user") f.systemWide = false;
    if (std::string_view(scope) == "system") f.systemWide = true;
  }
  const char* rootEnv = std::getenv("LUMENMERE_SYSTEM_ROOT");
  const std::string root = rootEnv && *rootEnv == '/' ? rootEnv : "";
  const char* tmp = std::getenv("TMPDIR");
  f.temporaryBases.emplace_back(tmp && *tmp == '/' ? tmp : "/tmp");
  // The first may be mounted so that nothing there can be run.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') f.temporaryBases.emplace_back(runtime);
  const std::string home = homeDirectory();
  if (home.empty()) {
    // Nothing under "/" or the shared temporary folder: the caller says
    // why there is nowhere to go.
    f.problem = noHomeProblem();
    return f;
  }
  if (f.systemWide) {
    f.programs = root + "/opt";
    f.screensavers = root + "/usr/local/lib/screensavers";
    f.startMenuPrograms = root + "/usr/local/share/applications";
  } else {
    f.programs = userDataDirectory();
    f.screensavers = joinPath(home, ".local/lib/screensavers");
    f.startMenuPrograms = joinPath(userDataDirectory(), "applications");
  }
  f.desktop = desktopDirectory();
  f.lockerConfiguration = joinPath(home, ".xscreensaver");
  return f;
}

}  // namespace platform
