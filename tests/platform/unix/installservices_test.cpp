// Shortcuts as the Linux desktop keeps them: desktop entries, whose Exec
// line has quoting rules of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/install/shortcut.h"
#include "tests/common/testenv.h"

// Exec arguments need desktop-entry quoting: a target with spaces is quoted, a percent sign in
// Exec is doubled, while Comment keeps its percent and quotes as given and Name comes from the
// file name.
TEST(Shortcuts, DesktopEntryQuotesWhatItMust) {
  const std::string dir = testenv::freshDir("entry");
  platform::ShellLink s;
  s.target = "/opt/My Games/T/bin/my tool.exe";
  s.arguments = " /s \"two words\" 100%";
  s.workingDirectory = "/opt/My Games/T";
  s.description = "50% \"fun\"";
  ASSERT_TRUE(platform::writeShortcut(dir + "/Tool.desktop", s));
  const std::string text = testenv::readFile(dir + "/Tool.desktop");
  EXPECT_NE(text.find("Exec=\"/opt/My Games/T/bin/my tool.exe\" /s \"two words\" 100%%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=/opt/My Games/T\n"), std::string::npos);
  EXPECT_NE(text.find("Comment=50% \"fun\"\n"), std::string::npos);
  EXPECT_NE(text.find("Name=Tool\n"), std::string::npos);
  platform::ShellLink b;
  b.target = "/x/a$b.exe";
  b.workingDirectory = "/x";
  ASSERT_TRUE(platform::writeShortcut(dir + "/B.desktop", b));
  const std::string dollar = testenv::readFile(dir + "/B.desktop");
  // Inside a quoted Exec argument a dollar is escaped with a backslash, which the file's string
  // escaping doubles again, giving two backslashes before the dollar in the text.
  EXPECT_NE(dollar.find("Exec=\"/x/a\\\\$b.exe\"\n"), std::string::npos) << dollar;
  // Read back through the quoting.
  EXPECT_EQ(platform::readShortcut(dir + "/Tool.desktop")->target, s.target);
  // Reading back drops the argument string's leading space and undoes the doubled percent.
  EXPECT_EQ(platform::readShortcut(dir + "/Tool.desktop")->arguments, "/s \"two words\" 100%");
  EXPECT_EQ(platform::readShortcut(dir + "/B.desktop")->target, b.target);
}
