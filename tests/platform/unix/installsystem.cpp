// The installation services as the Linux desktop has them: one root, the
// XDG places and xdg-user-dirs, desktop entries that must be executable.
#include "tests/platform/installsystem.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"

namespace installtest {

std::vector<PathCase> systemPathCases() {
  return {
      {"/opt/Tessolar", 1, "/opt/Tessolar"},
      {"/opt//./x/../Tessolar/", 1, "/opt/Tessolar"},
      {"/", 1, "/"},
      {"/../x", 1, "/x"},
      {"games/x", 0, nullptr},
      {"C:\\Games", 0, nullptr},
  };
}

// The XDG places of the test's own home, asked for again in each scope.
void expectSystemsKnownFolders(const platform::KnownFolders& /*f*/) {
  const std::string home = std::getenv("HOME");
  const std::string data = std::getenv("XDG_DATA_HOME");
  setenv("LUMENMERE_INSTALL_SCOPE", "user", 1);
  const platform::KnownFolders user = platform::knownFolders();
  EXPECT_EQ(user.programs, data);
  EXPECT_EQ(user.screensavers, home + "/.local/lib/screensavers");
  EXPECT_EQ(user.startMenuPrograms, data + "/applications");
  EXPECT_EQ(user.desktop, home + "/Desktop");
  EXPECT_EQ(user.lockerConfiguration, home + "/.xscreensaver");
  setenv("LUMENMERE_INSTALL_SCOPE", "system", 1);
  setenv("LUMENMERE_SYSTEM_ROOT", "/srv/root", 1);
  const platform::KnownFolders system = platform::knownFolders();
  unsetenv("LUMENMERE_INSTALL_SCOPE");
  unsetenv("LUMENMERE_SYSTEM_ROOT");
  EXPECT_TRUE(system.systemWide);
  EXPECT_EQ(system.programs, "/srv/root/opt");
  EXPECT_EQ(system.screensavers, "/srv/root/usr/local/lib/screensavers");
  EXPECT_EQ(system.startMenuPrograms, "/srv/root/usr/local/share/applications");
  // xdg-user-dirs names the desktop.
  testenv::writeFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs",
                     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n");
  EXPECT_EQ(platform::knownFolders().desktop, home + "/Schreibtisch");
}

const char* const kShortcutExtension = ".desktop";

void expectSystemsShortcutFields(const platform::ShellLink& read, const platform::ShellLink& /*link*/,
                                 const std::string& path) {
  EXPECT_EQ(read.arguments, "/s");
  EXPECT_EQ(read.name, "Try Lumenmere");
  EXPECT_EQ(platform::permissionBits(path).value_or(0) & 0100, 0100u) << "desktops run only executable entries";
}

}  // namespace installtest
