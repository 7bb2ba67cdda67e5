// The installer the build makes, run as a user would in a fresh home:
// install unattended, start the installed screen saver on the X display,
// uninstall, and look at what is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "pack/pack.h"
#include "tests/common/testenv.h"
#include "tests/setup/setuprun.h"

namespace fs = std::filesystem;

namespace {

using namespace setuprun;

// Why the pages can't be driven here ("" when they can): they need the X
// display and the accessibility tools.
std::string pagesCannotRun() {
  if (!std::getenv("DISPLAY")) return "no X display (run under xvfb-run)";
  if (access("/usr/bin/dbus-run-session", X_OK) != 0 ||
      std::system("/usr/bin/python3 -c 'import pyatspi' 2>/dev/null") != 0)
    return "no AT-SPI tools (dbus-run-session, python3-pyatspi)";
  return "";
}

TEST(SetupEndToEndTest, InstallRunUninstallInAFreshHome) {
  const std::string root = testenv::freshDir("e2e");
  const std::string home = root + "/home";
  fs::create_directories(home + "/Desktop");
  fs::create_directories(root + "/tmp");
  fs::create_directories(root + "/cache");
  const Env env = {{"HOME", home},
                   {"XDG_CONFIG_HOME", home + "/.config"},
                   {"XDG_DATA_HOME", home + "/.local/share"},
                   {"XDG_CACHE_HOME", root + "/cache"},
                   {"LUMENMERE_REGISTRY", root + "/registry.reg"},
                   {"LUMENMERE_INSTALL_SCOPE", "user"},
                   {"LUMENMERE_SYSTEM_ROOT", root + "/system"},
                   {"TMPDIR", root + "/tmp"}};
  const std::string games = root + "/games";
  const std::string dir = games + "/Lumenmere";

  // Install.
  {
    Child setup({LM_INSTALLER_PATH, "--unattended", "--target", games}, env, root, testenv::freshDir("setup-run"));
    ASSERT_TRUE(setup.wait(120));
    ASSERT_EQ(setup.exitCode(), 0) << setup.err();
    expectProgressLines(setup.out(), "Install");
  }
  Pack installer;
  ASSERT_GT(installer.open(LM_INSTALLER_PATH), 0);
  const bool carriesBoat = installer.findMember("boat.tga") >= 0;
  std::vector<std::string> expected = {"Lumenmere.exe", "Try Lumenmere.desktop", "Uninstall.exe", "installparam.txt",
                                       "license.txt"};
  if (carriesBoat) expected.push_back("boat.tga");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listTree(dir), expected);
  EXPECT_EQ(testenv::readFile(dir + "/license.txt"), testenv::readFile(LM_SOURCE_DIR "/LICENSE"));
  const std::string scr = home + "/.local/lib/screensavers/Lumenmere.scr";
  EXPECT_EQ(access(scr.c_str(), X_OK), 0);
  const std::string menuEntry = home + "/.local/share/applications/Lumenmere/Lumenmere settings.desktop";
  const std::string desktopEntry = home + "/Desktop/Lumenmere.desktop";
  EXPECT_TRUE(fileHolds(menuEntry, "Exec=" + dir + "/Lumenmere.exe /c\n"));
  EXPECT_TRUE(fileHolds(desktopEntry, "Exec=" + dir + "/Lumenmere.exe /s\n"));
  EXPECT_TRUE(fileHolds(dir + "/Try Lumenmere.desktop", "Exec=" + dir + "/Lumenmere.exe /t\n"));
  if (access("/usr/bin/desktop-file-validate", X_OK) == 0) {
    const std::string cmd =
        "/usr/bin/desktop-file-validate '" + menuEntry + "' '" + desktopEntry + "' '" + dir + "/Try Lumenmere.desktop'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  const std::string registry = testenv::readFile(root + "/registry.reg");
  EXPECT_NE(registry.find("[HKEY_CURRENT_USER\\Software\\Tessolar\\Lumenmere]\n\"installdir\"=\"" + dir + "\""),
            std::string::npos)
      << registry;
  EXPECT_NE(registry.find("\"version\"=hex:"), std::string::npos);
  EXPECT_NE(registry.find("\"UninstallString\"=\"\\\"" + dir + "/Uninstall.exe\\\" /uninstall\""), std::string::npos)
      << registry;
  EXPECT_NE(registry.find("\"SCRNSAVE.EXE\"=\"" + scr + "\""), std::string::npos);

  // The installed screen saver starts on the display, in its install
  // directory, where its boat picture is.
  const bool saverRuns = std::getenv("DISPLAY") != nullptr;
  if (!saverRuns) {
    if (testenv::required(testenv::Need::display))
      ADD_FAILURE() << "no X display (required here)";
    else
      std::fprintf(stderr, "no X display: the installed saver is not started\n");
  } else {
    DisplayLock lock;
    Env saverEnv = env;
    saverEnv.push_back({"SDL_VIDEODRIVER", "x11"});
    saverEnv.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
    saverEnv.push_back({"LUMENMERE_FRAME_REPORT", "1"});
    // The leak check stops the process's threads the way a tracer does,
    // which it can't do under strace; the saver's own tests check leaks.
    saverEnv.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
    const std::string trace = root + "/saver-files.txt";
    // The boat sails (and its picture is read) only with its settings bit on.
    ASSERT_EQ(
        std::system((std::string(LM_AQSETTINGS_PATH) + " set '" + dir + "/Lumenmere.ini' water.waterFlags=3").c_str()),
        0);
    std::vector<std::string> argv = {dir + "/Lumenmere.exe", "/t"};
    if (access("/usr/bin/strace", X_OK) == 0)
      argv.insert(argv.begin(), {"/usr/bin/strace", "-f", "-qq", "-e", "trace=openat,chdir", "-o", trace});
    Child saver(argv, saverEnv, root, testenv::freshDir("saver-run"));
    // Under strace the saver is strace's child.
    const bool traced = argv[0] != dir + "/Lumenmere.exe";
    const bool boatExpected = traced && carriesBoat && fileHolds(dir + "/Lumenmere.exe", "boat.tga");
    pid_t pid = traced ? 0 : saver.pid();
    const auto workingFolder = [&] {
      char cwd[4096] = {};
      const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
      return std::string(cwd, n > 0 ? static_cast<size_t>(n) : 0);
    };
    // Running once it has settled in its folder and, when it draws the boat,
    // has read the boat's picture (or once it has ended, which the test
    // reports next).
    testenv::waitUntil(
        [&] {
          if (!saver.running()) return true;
          if (pid == 0) {
            // strace's child once it runs the saver (strace starts a probe
            // child of its own first, which ends at once).
            std::istringstream children(testenv::readFile("/proc/" + std::to_string(saver.pid()) + "/task/" +
                                                          std::to_string(saver.pid()) + "/children"));
            for (pid_t child; children >> child;) {
              const std::string cmdline = testenv::readFile("/proc/" + std::to_string(child) + "/cmdline");
              if (cmdline == dir + "/Lumenmere.exe" + '\0' + "/t" + '\0') pid = child;
            }
            if (pid == 0) return false;
          }
          return workingFolder() == dir &&
                 (!boatExpected || testenv::readFile(trace).find("boat.tga") != std::string::npos);
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    ASSERT_TRUE(saver.running()) << saver.err();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(workingFolder(), dir);
    kill(pid, SIGTERM);
    ASSERT_TRUE(saver.wait(20)) << saver.err();
    EXPECT_EQ(saver.exitCode(), 0) << saver.err();
    EXPECT_NE(saver.err().find("frames rendered"), std::string::npos) << saver.err();
    const std::string opened = testenv::readFile(trace);
    if (!opened.empty()) {
      // It settles in the install directory (the registry's installdir).
      EXPECT_NE(opened.find("chdir(\"" + dir + "\") = 0"), std::string::npos) << opened;
      // Once the water scene draws the boat, the saver reads boat.tga; it
      // must find it there, never fail to.
      if (boatExpected) {
        bool openedBoat = false, missedBoat = false;
        std::istringstream lines(opened);
        for (std::string line; std::getline(lines, line);) {
          if (line.find("boat.tga\", O_RDONLY") == std::string::npos) continue;
          (line.find(" = -1") != std::string::npos ? missedBoat : openedBoat) = true;
        }
        EXPECT_TRUE(openedBoat) << "the saver never opened boat.tga";
        EXPECT_FALSE(missedBoat) << "boat.tga not found where it was looked for first";
      }
    }
  }

  // The user keeps a file of their own in the install directory.
  ASSERT_TRUE(testenv::writeFile(dir + "/my notes.txt", "mine"));

  // Uninstall.
  {
    Child uninstall({dir + "/Uninstall.exe", "--unattended", "/uninstall"}, env, root,
                    testenv::freshDir("uninstall-run"));
    ASSERT_TRUE(uninstall.wait(120));
    ASSERT_EQ(uninstall.exitCode(), 0) << uninstall.err();
    expectProgressLines(uninstall.out(), "Uninstall");
  }
  // What the user put there stays: their notes and the settings written for the run.
  if (saverRuns)
    EXPECT_EQ(listTree(games),
              (std::vector<std::string>{"Lumenmere", "Lumenmere/Lumenmere.ini", "Lumenmere/my notes.txt"}));
  else
    EXPECT_EQ(listTree(games), (std::vector<std::string>{"Lumenmere", "Lumenmere/my notes.txt"}));
  EXPECT_EQ(listTree(home), (std::vector<std::string>{"Desktop"}));
  EXPECT_EQ(listTree(root + "/tmp"), std::vector<std::string>{});  // the second stage removed itself
  EXPECT_EQ(listTree(root + "/system"), std::vector<std::string>{});
  const std::string after = testenv::readFile(root + "/registry.reg");
  EXPECT_EQ(after.find("Lumenmere"), std::string::npos) << after;
}

TEST(SetupEndToEndTest, UninstallerWithoutItsKeywordDoesNothing) {
  const std::string root = testenv::freshDir("plain-uninstaller");
  const Env env = {{"HOME", root},
                   {"LUMENMERE_REGISTRY", root + "/registry.reg"},
                   {"LUMENMERE_INSTALL_SCOPE", "user"},
                   {"TMPDIR", root}};
  Child setup({LM_INSTALLER_PATH, "--unattended", "--no-default", "--target", root + "/games"}, env, root,
              testenv::freshDir("run"));
  ASSERT_TRUE(setup.wait(120));
  ASSERT_EQ(setup.exitCode(), 0) << setup.err();
  // --no-default: installed, but not made the default screen saver.
  EXPECT_NE(testenv::readFile(root + "/registry.reg").find("\"installdir\""), std::string::npos);
  EXPECT_EQ(testenv::readFile(root + "/registry.reg").find("SCRNSAVE.EXE"), std::string::npos);
  const auto before = listTree(root);
  Child plain({root + "/games/Lumenmere/Uninstall.exe", "--unattended"}, env, root, testenv::freshDir("run"));
  ASSERT_TRUE(plain.wait(30));
  EXPECT_NE(plain.exitCode(), 0);
  EXPECT_NE(plain.err().find("/uninstall"), std::string::npos) << plain.err();
  EXPECT_EQ(listTree(root), before);
  // The plain program without a product carries nothing to install.
  Child bare({LM_SETUP_PATH, "--unattended"}, env, root, testenv::freshDir("run"));
  ASSERT_TRUE(bare.wait(30));
  EXPECT_NE(bare.exitCode(), 0);
  EXPECT_NE(bare.err().find("no product"), std::string::npos) << bare.err();
}

}  // namespace

namespace {

using namespace setuprun;

// The pages on the X display, driven through the accessibility interface
// as a user would: licence -> I agree -> Next -> the folder -> Install ->
// Finish.  Pictures of each page land in build/screenshots/setup.
TEST(SetupPagesTest, InstallThroughThePagesByAccessibility) {
  if (const std::string missing = pagesCannotRun(); !missing.empty())
    LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, missing);
  DisplayLock lock;
  const std::string root = testenv::freshDir("pages");
  const std::string home = root + "/home";
  fs::create_directories(home + "/Desktop");
  const std::string shots = std::string(LM_SCREENSHOT_DIR) + "/setup";
  fs::create_directories(shots);
  const Env env = {{"HOME", home},
                   {"XDG_CONFIG_HOME", home + "/.config"},
                   {"XDG_DATA_HOME", home + "/.local/share"},
                   {"XDG_CACHE_HOME", root + "/cache"},
                   {"LUMENMERE_REGISTRY", root + "/registry.reg"},
                   {"LUMENMERE_INSTALL_SCOPE", "user"},
                   {"LUMENMERE_SYSTEM_ROOT", root + "/system"},
                   {"LUMENMERE_SETUP_SCREENSHOTS", shots},
                   {"TMPDIR", root + "/tmp"}};
  fs::create_directories(root + "/tmp");
  Child driver({"/usr/bin/dbus-run-session", "--", "/usr/bin/python3", LM_PAGES_SCRIPT, LM_INSTALLER_PATH,
                root + "/games", shots},
               env, root, testenv::freshDir("driver"));
  ASSERT_TRUE(driver.wait(180)) << driver.out();
  ASSERT_EQ(driver.exitCode(), 0) << driver.out() << driver.err();
  EXPECT_NE(driver.out().find("drive_pages: done"), std::string::npos) << driver.out();

  // Installed as the pages said: the folder typed, the desktop icon, the
  // default screen saver.
  const std::string dir = root + "/games/Lumenmere";
  EXPECT_EQ(access((dir + "/Uninstall.exe").c_str(), X_OK), 0);
  EXPECT_EQ(access((dir + "/Lumenmere.exe").c_str(), X_OK), 0);
  EXPECT_TRUE(fs::exists(home + "/Desktop/Lumenmere.desktop"));
  EXPECT_NE(testenv::readFile(root + "/registry.reg").find("SCRNSAVE.EXE"), std::string::npos);
  for (const char* page : {"page-102.png", "page-103.png", "page-104.png"})
    EXPECT_TRUE(fs::exists(shots + "/" + page)) << page;

  Child uninstall({dir + "/Uninstall.exe", "--unattended", "/uninstall"}, env, root, testenv::freshDir("run"));
  ASSERT_TRUE(uninstall.wait(60));
  EXPECT_EQ(uninstall.exitCode(), 0) << uninstall.err();
  EXPECT_FALSE(fs::exists(dir));
}

// A failed install, as a new user meets it: where the install folder would
// go, the folder picked holds a file of that name.  The progress page says the
// installation failed, a box titled "Lumenmere" gives the reasons, and
// nothing of the product is left on the desktop.
TEST(SetupPagesTest, AFailedInstallEndsOnAPageThatSaysSo) {
  if (const std::string missing = pagesCannotRun(); !missing.empty())
    LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, missing);
  DisplayLock lock;
  const std::string root = testenv::freshDir("pages-failed");
  const std::string home = root + "/home";
  fs::create_directories(home + "/Desktop");
  fs::create_directories(root + "/games");
  ASSERT_TRUE(testenv::writeFile(root + "/games/Lumenmere", "a file of the user's"));
  fs::create_directories(root + "/tmp");
  const std::string shots = std::string(LM_SCREENSHOT_DIR) + "/setup-failed";
  fs::create_directories(shots);
  const Env env = {{"HOME", home},
                   {"XDG_CONFIG_HOME", home + "/.config"},
                   {"XDG_DATA_HOME", home + "/.local/share"},
                   {"XDG_CACHE_HOME", root + "/cache"},
                   {"LUMENMERE_REGISTRY", root + "/registry.reg"},
                   {"LUMENMERE_INSTALL_SCOPE", "user"},
                   {"LUMENMERE_SYSTEM_ROOT", root + "/system"},
                   {"LUMENMERE_SETUP_SCREENSHOTS", shots},
                   {"TMPDIR", root + "/tmp"}};
  Child driver({"/usr/bin/dbus-run-session", "--", "/usr/bin/python3", LM_PAGES_SCRIPT, LM_INSTALLER_PATH,
                root + "/games", shots, "fail"},
               env, root, testenv::freshDir("driver"));
  ASSERT_TRUE(driver.wait(180)) << driver.out();
  ASSERT_EQ(driver.exitCode(), 0) << driver.out() << driver.err();
  EXPECT_NE(driver.out().find("Could not create the install folder " + root + "/games/Lumenmere"), std::string::npos)
      << driver.out();
  EXPECT_EQ(listTree(home), (std::vector<std::string>{"Desktop"}));
  EXPECT_EQ(listTree(root + "/games"), (std::vector<std::string>{"Lumenmere"}));
  EXPECT_EQ(testenv::readFile(root + "/games/Lumenmere"), "a file of the user's");
  EXPECT_EQ(testenv::readFile(root + "/registry.reg").find("Lumenmere"), std::string::npos);
  for (const char* shot : {"3-progress.png", "4-failed.png"}) EXPECT_TRUE(fs::exists(shots + "/" + shot)) << shot;
}

// Cancel on the first page: the run ends leaving nothing, not even the
// registry's lock file it made while it read the proposed folder.
TEST(SetupPagesTest, CancelOnTheLicencePageLeavesNothing) {
  if (const std::string missing = pagesCannotRun(); !missing.empty())
    LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, missing);
  DisplayLock lock;
  const std::string root = testenv::freshDir("pages-cancel");
  const std::string home = root + "/home";
  fs::create_directories(home + "/Desktop");
  fs::create_directories(root + "/tmp");
  const std::string shots = std::string(LM_SCREENSHOT_DIR) + "/setup-cancel";
  fs::create_directories(shots);
  const Env env = {{"HOME", home},
                   {"XDG_CONFIG_HOME", home + "/.config"},
                   {"XDG_DATA_HOME", home + "/.local/share"},
                   // The accessibility bus keeps its cache: not in the root looked at.
                   {"XDG_CACHE_HOME", testenv::freshDir("cache")},
                   {"LUMENMERE_REGISTRY", root + "/registry.reg"},
                   {"LUMENMERE_INSTALL_SCOPE", "user"},
                   {"LUMENMERE_SYSTEM_ROOT", root + "/system"},
                   {"TMPDIR", root + "/tmp"}};
  Child driver({"/usr/bin/dbus-run-session", "--", "/usr/bin/python3", LM_PAGES_SCRIPT, LM_INSTALLER_PATH,
                root + "/games", shots, "cancel"},
               env, root, testenv::freshDir("driver"));
  ASSERT_TRUE(driver.wait(120)) << driver.out();
  ASSERT_EQ(driver.exitCode(), 0) << driver.out() << driver.err();
  EXPECT_EQ(listTree(root), (std::vector<std::string>{"home", "home/Desktop", "tmp"}));
}

}  // namespace
