// The installation services as Windows has them: drive letters and UNC
// paths, the shell's folders, .lnk shortcuts with their icon.
#include "tests/platform/installsystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

namespace installtest {

std::vector<PathCase> systemPathCases() {
  return {
      {"C:\\Program Files\\Tessolar", 3, "C:\\Program Files\\Tessolar"},
      {"d:/games/./x/../Lumenmere/", 3, "d:\\games\\Lumenmere"},
      {"D:\\", 3, "D:\\"},
      {"D:\\..\\x", 3, "D:\\x"},
      {"\\\\server\\share\\Games\\\\a", 15, "\\\\server\\share\\Games\\a"},
      {"\\\\server", 0, nullptr},
      {"C:relative", 0, nullptr},
      {"games\\x", 0, nullptr},
  };
}

void expectSystemsKnownFolders(const platform::KnownFolders& f) {
  // The shell's folders, the Windows directory, no screen locker.
  const char* windows = std::getenv("SystemRoot");
  ASSERT_TRUE(windows);
  EXPECT_EQ(fs::path(f.screensavers), fs::path(windows));
  EXPECT_NE(f.programs.find("Program Files"), std::string::npos) << f.programs;
  EXPECT_NE(f.startMenuPrograms.find("Programs"), std::string::npos) << f.startMenuPrograms;
  EXPECT_NE(f.desktop.find("Desktop"), std::string::npos) << f.desktop;
  EXPECT_TRUE(f.lockerConfiguration.empty());
  // The first base is one this user can write in.
  EXPECT_EQ(platform::directoryWriteError(f.temporaryBases[0]).code(), 0);
}

const char* const kShortcutExtension = ".lnk";

void expectSystemsShortcutFields(const platform::ShellLink& read, const platform::ShellLink& link,
                                 const std::string& /*path*/) {
  EXPECT_EQ(read.arguments, " /s");
  EXPECT_EQ(read.iconPath, link.target);
  EXPECT_EQ(read.iconIndex, 0);
}

}  // namespace installtest
