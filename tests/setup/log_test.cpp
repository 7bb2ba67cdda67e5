// The install log, its replay order and the progress value.
#include <gtest/gtest.h>

#include <thread>

#include "platform/files/files.h"
#include "setup/installlog.h"
#include "setup/progress.h"

namespace {

// An absolute path written as on Linux, in this system's form ("C:\a\b"
// on Windows).
std::string A(std::string_view path) {
  std::string out = platform::isPathSeparator('\\') && !path.empty() && path[0] == '/' ? "C:" : "";
  for (char c : path) out += c == '/' ? platform::pathSeparator() : c;
  return out;
}

TEST(InstallLogTest, FormatAndLineEnds) {
  InstallLog log("Lumenmere", "0.1");
  EXPECT_EQ(log.text(), "Title:Lumenmere\r\nversion:0.1\r\n");
  EXPECT_TRUE(log.append("Makedir:" + A("/a")));
  EXPECT_TRUE(log.appendPath("Copyfile:", A("/a/b")));
  EXPECT_EQ(log.text(), "Title:Lumenmere\r\nversion:0.1\r\nMakedir:" + A("/a") + "\r\nCopyfile:" + A("/a/b") + "\r\n");
}

TEST(InstallLogTest, RelativePathsAreLoggedAgainstTheCurrentDirectory) {
  InstallLog log("T", "1");
  log.appendPath("Copyfile:", "x.txt");
  const std::string& t = log.text();
  // The current directory, the system's separator ('\\' on Windows) and
  // the path.
  const std::string cwd = platform::currentDirectory();
  ASSERT_TRUE(platform::isAbsolutePath(cwd)) << cwd;
  EXPECT_NE(t.find("\r\nCopyfile:" + cwd + platform::pathSeparator() + "x.txt\r\n"), std::string::npos) << t;
}

TEST(InstallLogTest, CapacityIs500000Bytes) {
  InstallLog log("T", "1");  // 15 bytes with their line ends
  const size_t start = log.size();
  // Lines that fill the log to exactly capacity - 3: the next line of any
  // length is dropped, since used + length + 3 reaches the capacity.
  const std::string line(997, 'x');  // 999 bytes with CR LF
  while (log.size() + line.size() + 3 < InstallLog::kCapacity) ASSERT_TRUE(log.append(line));
  EXPECT_LT(log.size(), InstallLog::kCapacity);
  const size_t before = log.size();
  // The largest line that still fits leaves the used length at capacity - 2.
  const size_t room = InstallLog::kCapacity - before - 3 - 1;
  EXPECT_FALSE(log.append(std::string(room + 1, 'y')));
  EXPECT_EQ(log.size(), before);
  EXPECT_TRUE(log.append(std::string(room, 'y')));
  EXPECT_EQ(log.size(), InstallLog::kCapacity - 2);
  EXPECT_FALSE(log.append(""));
  EXPECT_GT(log.size(), start);
}

TEST(InstallLogTest, ReplayRunsLastLineFirstAndPassesOverWhatItMustNotTouch) {
  const std::string text = "Makedir:" + A("/never") +
                           "\r\n"  // the first line is never acted on
                           "version:1\r\n"
                           "Makedir:" +
                           A("/inst") + "\r\nCopyfile:" + A("/inst/a") + "\r\nMAKEDIR:" + A("/inst/sub") +
                           "\r\ncopyfile:" + A("/inst/sub/b") + "\r\nCopyfile:" + A("relative/c") +
                           "\r\nCopyfile:" + A("/inst/../etc/passwd") + "\r\nMakedir:" + A("/inst/./x") +
                           "\r\n"
                           "Copyfile:\r\n:" +
                           A("/nokey") + "\r\nOther:" + A("/inst/z") + "\r\nCopyfile:" + A("/inst/Uninstall.exe");
  // (no line end after the last line)
  const std::vector<LogAction> actions = replayActions(text);
  ASSERT_EQ(actions.size(), 5u);
  EXPECT_EQ(actions[0].path, A("/inst/Uninstall.exe"));
  EXPECT_EQ(actions[0].kind, LogAction::removeFile);
  EXPECT_EQ(actions[1].path, A("/inst/sub/b"));
  EXPECT_EQ(actions[2].path, A("/inst/sub"));
  EXPECT_EQ(actions[2].kind, LogAction::removeDirectory);
  EXPECT_EQ(actions[3].path, A("/inst/a"));
  EXPECT_EQ(actions[4].path, A("/inst"));
}

TEST(InstallLogTest, PlainAbsolutePaths) {
  EXPECT_TRUE(plainAbsolutePath(A("/a/b..c/d")));
  EXPECT_TRUE(plainAbsolutePath(A("/")));
  for (const char* bad : {"", "a/b", "/a/../b", "/a/..", "/./a", "../a"})
    EXPECT_FALSE(plainAbsolutePath(A(bad))) << bad;

  // Either system's form, on either system.
  struct Case {
    const char* path;
    platform::PathStyle style;
    bool plain;
  };
  using platform::PathStyle;
  for (const Case& c : {
           Case{"C:\\a\\b", PathStyle::windows, true},
           Case{"C:/a/b", PathStyle::windows, true},
           Case{"\\\\server\\share\\a", PathStyle::windows, true},
           // Without its drive a path depends on the current drive.
           Case{"\\a\\b", PathStyle::windows, false},
           Case{"C:a\\b", PathStyle::windows, false},
           Case{"C:\\a\\..\\b", PathStyle::windows, false},
           Case{"C:\\a/./b", PathStyle::windows, false},
           // On POSIX systems a backslash is a letter of a name.
           Case{"\\a\\b", PathStyle::posix, false},
           Case{"/a\\..\\b", PathStyle::posix, true},
           Case{"C:\\a", PathStyle::posix, false},
       })
    EXPECT_EQ(plainAbsolutePath(c.path, c.style), c.plain)
        << c.path << (c.style == PathStyle::windows ? " (windows)" : "");
}

TEST(ProgressTest, ReporterTruncatesAndThePageShowsAtMost100) {
  ProgressValue v;
  EXPECT_EQ(v.read(), 0);
  const struct {
    double fraction;
    int value, shown;
  } cases[] = {{0.0, 0, 0}, {0.4199, 41, 41}, {0.999, 99, 99}, {1.0, 100, 100}, {1.1, 110, 100}, {-0.5, 0, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(v.report(c.fraction));
    EXPECT_EQ(v.read(), c.value) << c.fraction;
    EXPECT_EQ(shownPercent(v.read()), c.shown) << c.fraction;
  }
  EXPECT_GE(110, kProgressFinished);
  EXPECT_LT(100, kProgressFinished);
  EXPECT_EQ(progressText(shownPercent(110), false), "Install progress 100%");
  EXPECT_EQ(progressText(7, true), "Uninstall progress 7%");
}

TEST(ProgressTest, BothSidesGiveUpAfter50Milliseconds) {
  ProgressValue v;
  ASSERT_TRUE(v.report(0.3));
  std::unique_lock<std::timed_mutex> held(v.mutex());
  int read = 0;
  bool reported = true;
  const auto start = std::chrono::steady_clock::now();
  std::thread other([&] {
    read = v.read();
    reported = v.report(0.9);
  });
  other.join();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(read, -1);
  EXPECT_FALSE(reported);
  EXPECT_GE(waited, std::chrono::milliseconds(95));
  held.unlock();
  EXPECT_EQ(v.read(), 30);  // the dropped report changed nothing
}

}  // namespace
