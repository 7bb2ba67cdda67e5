// The install worker, the uninstaller it writes and the replay, run in
// process on containers made for each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "pack/pack.h"
#include "pack/packwriter.h"
#include "platform/base/bytes.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/install/shortcut.h"
#include "platform/os/process.h"
#include "platform/registry/registry.h"
#include "setup/installer.h"
#include "setup/shortcuts.h"
#include "tests/common/testenv.h"
#include "tests/pack/packbytes.h"

namespace fs = std::filesystem;

namespace {

// The product's title: one of this test program's own, as the system's
// uninstall key is shared by every test program running at the same time
// (on Windows).
const std::string& title() {
  static const std::string t = "Lumenmere" + std::to_string(platform::processId());
  return t;
}
std::string params() {
  return "Title:" + title() +
         "\r\nversion:1.0\r\nscreensaver:1\r\nsetscreensaver:1\r\n"
         "workshortcut:$%appexe%$Try %Title%$Show it$ /t$\r\n"
         "startmenu:$%appexe%$%Title% settings$Settings$ /c$\r\n"
         "desktopicon:$%appexe%$%app%$Start %Title%$ /s$\r\n";
}
const std::string kProductKey = "Software\\Tessolar\\";
std::string productKey() { return kProductKey + title(); }
std::string uninstallKey() { return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + title(); }
// A path written with '/' in the system's own form.
std::string native(std::string path) {
  std::replace(path.begin(), path.end(), '/', platform::pathSeparator());
  return path;
}
std::string link(const std::string& name) { return platform::shortcutFileName(name); }
constexpr const char* kProgram = "#!/bin/sh\nexit 0\n";
constexpr const char* kFakeSetup = "this stands for the setup program's own bytes\n";

std::string readRegistryString(platform::HKEY root, const std::string& key, const char* name) {
  platform::HKEY k{};
  if (platform::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buf[1024] = {};
  DWORD size = sizeof buf - 1, type = 0;
  const LONG r = platform::RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  platform::RegCloseKey(k);
  return r == ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

bool keyExists(platform::HKEY root, const std::string& key) {
  platform::HKEY k{};
  if (platform::RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  platform::RegCloseKey(k);
  return true;
}

bool exists(const std::string& p) { return platform::pathKind(p) != platform::NameKind::missing; }

#ifndef _WIN32
bool executable(const std::string& p) { return access(p.c_str(), X_OK) == 0; }
#endif

// What a tree holds, as paths relative to it with '/' between their names.
std::vector<std::string> listTree(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(e.path().lexically_relative(dir).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// A product tree, packed behind some program bytes as an installer would be.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = native(testenv::freshDir("install"));
    const std::string product = in("src/" + title());
    fs::create_directories(product + native("/docs/empty"));
    testenv::writeFile(product + native("/" + title() + ".exe"), kProgram);
    testenv::writeFile(product + native("/boat.tga"), std::string(300000, 'b'));
    testenv::writeFile(product + native("/installparam.txt"), params());
    testenv::writeFile(product + native("/license.txt"), "the licence");
    testenv::writeFile(product + native("/docs/readme.txt"), "read me");
    makeInstaller(product);

    places_.installBase = in("programs");
    places_.screensaverDirectory = in("home/.local/lib/screensavers");
    places_.startMenuPrograms = in("home/.local/share/applications");
    places_.desktopDirectory = in("home/Desktop");
    places_.temporaryBases = {in("tmp")};
#ifndef _WIN32
    places_.lockerConfiguration = in("home/.xscreensaver");
#endif
    fs::create_directories(places_.desktopDirectory);
  }

  void TearDown() override { removeInstallRegistry(title()); }

  // `rel` (with '/') under this test's folder.
  std::string in(const std::string& rel) const { return native(base_ + "/" + rel); }

  void makeInstaller(const std::string& product) {
    PackTreeWriter writer;
    ASSERT_TRUE(writer.build(product)) << writer.error();
    ASSERT_TRUE(writer.write(in("payload.pck")));
    installer_ = in("setup-with-payload");
    ASSERT_TRUE(testenv::writeFile(installer_, kFakeSetup + testenv::readFile(in("payload.pck"))));
    ASSERT_GT(pack_.open(installer_), 0);
    params_ = InstallParams();
    params_.load(pack_);
#ifdef _WIN32
    // The display control panel would open for the user: only the test of
    // the default screen saver asks for it, where the system has none.
    params_.makeDefault = false;
#endif
  }

  WorkReport install(const std::string& target, std::string* dir = nullptr) {
    params_.installDir = target;
    InstallJob job;
    job.params = &params_;
    job.pack = &pack_;
    job.places = places_;
    job.ownPath = installer_;
    ProgressValue progress;
    WorkReport r = installWorker(job, progress, dir);
    lastProgress_ = progress.read();
    return r;
  }

  std::string base_, installer_;
  Pack pack_;
  InstallParams params_;
  Places places_;
  int lastProgress_ = 0;
};

TEST_F(InstallTest, InstallDirectoryRule) {
  const struct {
    const char* chosen;
    const char* dir;
  } cases[] = {
#ifdef _WIN32
      {"D:\\Games", "D:\\Games\\Lumenmere"},
      {"D:\\Games\\", "D:\\Games\\Lumenmere"},
      {"D:\\Games\\Lumenmere", "D:\\Games\\Lumenmere"},
      {"D:\\Games\\LUMENMERE", "D:\\Games\\LUMENMERE"},
      {"d:/games/lumenmere/", "d:\\games\\lumenmere"},
      {"D:\\Games\\x\\..\\.\\Lumenmere", "D:\\Games\\Lumenmere"},
      {"C:\\Program Files\\Tessolar", "C:\\Program Files\\Tessolar\\Lumenmere"},
      {"D:\\", "D:\\Lumenmere"},
      {"\\\\server\\share\\Games", "\\\\server\\share\\Games\\Lumenmere"},
#else
      {"/games", "/games/Lumenmere"},
      {"/games/", "/games/Lumenmere"},
      {"/games/Lumenmere", "/games/Lumenmere"},
      {"/games/LUMENMERE", "/games/LUMENMERE"},
      {"/games/lumenmere/", "/games/lumenmere"},
      {"/games/x/../Lumenmere", "/games/Lumenmere"},
      {"/", "/Lumenmere"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(installDirectoryFor(c.chosen, "Lumenmere"), c.dir) << c.chosen;
  // A relative choice is taken from the current directory and made plain,
  // so that the log never holds a path the uninstaller would pass over.
  const std::string rel = installDirectoryFor("../games", "Lumenmere");
  EXPECT_TRUE(plainAbsolutePath(rel)) << rel;
  EXPECT_EQ(rel, platform::joinPath(platform::joinPath(platform::directoryPart(platform::currentDirectory()), "games"),
                                    "Lumenmere"));
}

TEST_F(InstallTest, ProposedDirectoryComesFromTheRegistryElseTheInstallBase) {
  EXPECT_EQ(proposedInstallDirectory(title(), places_), platform::joinPath(places_.installBase, title()));
  writeInstallRegistry(title(), title() + " 1.0", 10, in("somewhere/" + title()));
  EXPECT_EQ(proposedInstallDirectory(title(), places_), in("somewhere/" + title()));
}

#ifndef _WIN32
// The registry is a file here (a folder in its way refuses every change).
TEST_F(InstallTest, ARegistryThatCantBeWrittenIsReportedWithItsReason) {
  // A folder where the registry file should be: every change is refused.
  const char* before = std::getenv("LUMENMERE_REGISTRY");
  const std::string saved = before ? before : "";
  const std::string folder = in("registry-is-a-folder");
  fs::create_directories(folder);
  setenv("LUMENMERE_REGISTRY", folder.c_str(), 1);

  const RegistryRecord record = writeInstallRegistry(title(), title() + " 1.0", 10, "/somewhere/Lumenmere");
  EXPECT_FALSE(record.ok());
  EXPECT_NE(record.problem.find(productKey()), std::string::npos) << record.problem;
  EXPECT_NE(record.problem.find(folder + " cannot be read (not a regular file)"), std::string::npos) << record.problem;

  // The installer says so, so that the run does not pass for a success.
  std::string dir;
  const WorkReport r = install(in("games"), &dir);
  EXPECT_NE(std::find(r.problems.begin(), r.problems.end(), record.problem), r.problems.end())
      << (r.problems.empty() ? "no problem reported" : r.problems[0]);
  EXPECT_TRUE(exists(dir + "/boat.tga")) << "the files are installed all the same";

  if (before)
    setenv("LUMENMERE_REGISTRY", saved.c_str(), 1);
  else
    unsetenv("LUMENMERE_REGISTRY");
  EXPECT_TRUE(writeInstallRegistry(title(), title() + " 1.0", 10, "/somewhere/Lumenmere").ok());
}
#endif

TEST_F(InstallTest, InstallsTheTreeShortcutsRegistryAndUninstaller) {
  std::string dir;
  const WorkReport r = install(in("games"), &dir);
  EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems[0]);
  EXPECT_EQ(lastProgress_, 110);
  EXPECT_EQ(dir, in("games/" + title()));

  EXPECT_EQ(listTree(dir), sorted({title() + ".exe", link("Try " + title()), "Uninstall.exe", "boat.tga", "docs",
                                   "docs/empty", "docs/readme.txt", "installparam.txt", "license.txt"}));
  EXPECT_EQ(testenv::readFile(platform::joinPath(dir, "boat.tga")), std::string(300000, 'b'));
  const std::string program = platform::joinPath(dir, title() + ".exe");
  const std::string scr = platform::joinPath(places_.screensaverDirectory, title() + ".scr");
  EXPECT_EQ(testenv::readFile(scr), kProgram);
#ifndef _WIN32
  // Programs are executable; other files are not.
  EXPECT_TRUE(executable(program));
  EXPECT_FALSE(executable(platform::joinPath(dir, "license.txt")));
  EXPECT_TRUE(executable(scr));
#endif
  // The shortcuts, as the system's shell reads them back.
  struct Expected {
    std::string path, description, argument;
  };
  const Expected shortcuts[] = {
      {platform::joinPath(dir, link("Try " + title())), "Show it", "/t"},
      {platform::joinPath(platform::joinPath(places_.startMenuPrograms, title()), link(title() + " settings")),
       "Settings", "/c"},
      {platform::joinPath(places_.desktopDirectory, link(title())), "Start " + title(), "/s"},
  };
  for (const Expected& e : shortcuts) {
    SCOPED_TRACE(e.path);
    const std::optional<platform::ShellLink> made = platform::readShortcut(e.path);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->target, program);
    EXPECT_EQ(platform::splitArguments(made->arguments), std::vector<std::string>{e.argument}) << made->arguments;
    EXPECT_EQ(made->workingDirectory, dir);
    EXPECT_EQ(made->description, e.description);
#ifdef _WIN32
    EXPECT_EQ(made->iconPath, program);
    EXPECT_EQ(made->iconIndex, 0);
#endif
  }

  EXPECT_EQ(readRegistryString(HKEY_CURRENT_USER, productKey(), "installdir"), dir);
  platform::HKEY k{};
  ASSERT_EQ(platform::RegOpenKeyExA(HKEY_CURRENT_USER, productKey().c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  uint8_t version[8] = {};
  DWORD size = sizeof version, type = 0;
  EXPECT_EQ(platform::RegQueryValueExA(k, "version", nullptr, &type, version, &size), ERROR_SUCCESS);
  platform::RegCloseKey(k);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(platform::readLe32(version), 10u);
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, uninstallKey(), "DisplayName"), title() + " 1.0");
  // The file's name as it is written, in the system's path form.
  EXPECT_EQ(readRegistryString(HKEY_LOCAL_MACHINE, uninstallKey(), "UninstallString"),
            "\"" + dir + native("/Uninstall.exe") + "\" /uninstall");
#ifndef _WIN32
  // The default screen saver.
  EXPECT_EQ(readRegistryString(HKEY_CURRENT_USER, kDesktopKey, kScreenSaverValue), scr);
#endif
}

// Where the system has no display control panel (wine has none), making the
// default screen saver fails, and that is said, not passed over.
TEST_F(InstallTest, ADefaultScreenSaverThatCantBeMadeIsReported) {
#ifdef _WIN32
  const char* windows = std::getenv("SystemRoot");
  ASSERT_TRUE(windows);
  if (fs::exists(fs::path(windows) / "system32" / "desk.cpl"))
    GTEST_SKIP() << "this system has the display control panel";
  params_.makeDefault = true;
  std::string dir;
  const WorkReport r = install(in("games"), &dir);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].find("could not make " + title() + " the default screen saver: the display control panel"),
            std::string::npos)
      << r.problems[0];
  EXPECT_NE(r.problems[0].find("desk.cpl"), std::string::npos) << r.problems[0];
  EXPECT_FALSE(r.failed) << "the installation itself stands";
  EXPECT_TRUE(exists(platform::joinPath(dir, "Uninstall.exe")));
#else
  // No registry to set it in (a folder in the registry file's way) and no
  // xscreensaver settings.
  const std::string folder = in("registry-is-a-folder");
  fs::create_directories(folder);
  std::string dir;
  const char* before = std::getenv("LUMENMERE_REGISTRY");
  const std::string saved = before ? before : "";
  setenv("LUMENMERE_REGISTRY", folder.c_str(), 1);
  const WorkReport r = install(in("games"), &dir);
  setenv("LUMENMERE_REGISTRY", saved.c_str(), 1);
  const std::string expected = "could not make " + title() + " the default screen saver: the registry's screen-saver";
  EXPECT_TRUE(std::any_of(r.problems.begin(), r.problems.end(), [&](const std::string& p) {
    return p.find(expected) != std::string::npos;
  })) << (r.problems.empty() ? "no problem reported" : r.problems.back());
#endif
}

TEST_F(InstallTest, UninstallerLayout) {
  std::string dir;
  ASSERT_TRUE(install(in("games"), &dir).ok());
  const std::string uninstaller = platform::joinPath(dir, "Uninstall.exe");
  const std::string bytes = testenv::readFile(uninstaller);
  // The program bytes, not the installer's payload.
  ASSERT_EQ(bytes.compare(0, std::strlen(kFakeSetup), kFakeSetup), 0);
  EXPECT_EQ(bytes.substr(std::strlen(kFakeSetup), 24), packtest::signature());
#ifndef _WIN32
  EXPECT_TRUE(executable(uninstaller));
#endif

  Pack p;
  ASSERT_EQ(p.open(uninstaller), 1);
  EXPECT_EQ(p.signatureOffset(), std::strlen(kFakeSetup));
  EXPECT_EQ(p.totalLength(), bytes.size());  // the whole file
  EXPECT_EQ(p.reserved40(), 1u);
  EXPECT_EQ(p.entries()[0].checksum, 0u);
  EXPECT_EQ(p.entries()[0].offset, 0u);
  ASSERT_GE(p.findMember("install.log"), 0);
  std::string log;
  ASSERT_EQ(p.load("install.log", log), kPackLoadFromPack);
  EXPECT_EQ(bytes.size(), std::strlen(kFakeSetup) + 44 + 96 + log.size());
  EXPECT_EQ(log.rfind("Title:" + title() + "\r\nversion:1.0\r\n", 0), 0u) << log;
  // Its last line names the uninstaller itself.
  const std::string last = "Copyfile:" + uninstaller + "\r\n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
  // Directories before what they hold; every made directory is logged, in
  // the system's path form.
  EXPECT_NE(log.find("Makedir:" + in("games") + "\r\n"), std::string::npos) << log;
  EXPECT_LT(log.find("Makedir:" + in("games") + "\r\n"), log.find("Makedir:" + dir + "\r\n"));
  EXPECT_NE(log.find("Copyfile:" + dir + native("/docs/readme.txt") + "\r\n"), std::string::npos) << log;
  EXPECT_LT(log.find("Makedir:" + dir + native("/docs") + "\r\n"),
            log.find("Copyfile:" + dir + native("/docs/readme.txt") + "\r\n"));
  EXPECT_NE(log.find("Makedir:" + dir + native("/docs/empty") + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("Copyfile:" + platform::joinPath(places_.screensaverDirectory, title() + ".scr") + "\r\n"),
            std::string::npos);
  // The uninstaller counts as one: its parameters come from the log.
  InstallParams up;
  ASSERT_TRUE(up.load(p));
  EXPECT_TRUE(up.uninstaller);
  EXPECT_EQ(up.title, title());
  EXPECT_EQ(up.caption(), title() + " 1.0");
}

TEST_F(InstallTest, UninstallRemovesExactlyWhatWasInstalled) {
#ifndef _WIN32
  const std::string xscreensaver =
      "mode:\t\trandom\nselected:\t1\nprograms:\t\\\n  maze -root \\n\\\n  rocks -root \\n\\\n\n";
  testenv::writeFile(places_.lockerConfiguration, xscreensaver);
#endif
  fs::create_directories(in("games"));  // was there before
  std::string dir;
  ASSERT_TRUE(install(in("games"), &dir).ok());
#ifndef _WIN32
  EXPECT_NE(testenv::readFile(places_.lockerConfiguration).find(title() + ".scr /s"), std::string::npos);
#endif
  // The user adds a file to a directory the installation made.
  testenv::writeFile(dir + native("/docs/mine.txt"), "mine");
  // The screen saver made its own settings key below the product's.
  platform::HKEY k{};
  ASSERT_EQ(platform::RegCreateKeyExA(HKEY_CURRENT_USER, (productKey() + "\\Screen 1\\Deeper").c_str(), &k),
            ERROR_SUCCESS);
  platform::RegCloseKey(k);

  InstallParams up;
  {
    // Closed before the replay: Windows removes an open file only once it
    // is closed.
    Pack p;
    ASSERT_EQ(p.open(platform::joinPath(dir, "Uninstall.exe")), 1);
    ASSERT_TRUE(up.load(p));
  }
  ProgressValue progress;
  const WorkReport r = uninstallWorker(up, places_, progress);
  EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems[0]);
  EXPECT_EQ(progress.read(), 110);

  // The filled directory stays with the user's file, and so do the
  // directories above it; everything else is gone.
  EXPECT_EQ(listTree(in("games")), (std::vector<std::string>{title(), title() + "/docs", title() + "/docs/mine.txt"}));
#ifndef _WIN32
  EXPECT_EQ(listTree(in("home")), (std::vector<std::string>{".xscreensaver", "Desktop"}));
  EXPECT_EQ(testenv::readFile(places_.lockerConfiguration).find(title()), std::string::npos);
  // Ours was selected: the locker goes back to picking at random.
  EXPECT_NE(testenv::readFile(places_.lockerConfiguration).find("mode:\t\trandom\n"), std::string::npos);
  EXPECT_NE(testenv::readFile(places_.lockerConfiguration).find("maze -root"), std::string::npos);
#else
  EXPECT_EQ(listTree(in("home")), (std::vector<std::string>{"Desktop"}));
#endif
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, productKey()));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\Tessolar"));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey()));
#ifndef _WIN32
  EXPECT_EQ(readRegistryString(HKEY_CURRENT_USER, kDesktopKey, kScreenSaverValue), "<no value>");
#else
  EXPECT_EQ(readRegistryString(HKEY_CURRENT_USER, kDesktopKey, kScreenSaverValue).find(title()), std::string::npos);
#endif
}

TEST_F(InstallTest, ALogOfOnlyTitleAndVersionRemovesNothingButTheRegistryKeys) {
  writeInstallRegistry(title(), title() + " 1.0", 10, in("games/" + title()));
  fs::create_directories(in("games/" + title()));
  testenv::writeFile(in("games/" + title() + "/file"), "x");
  InstallParams up;
  up.parse("Title:" + title() + "\r\nversion:1.0\r\n");
  up.uninstaller = true;
  ProgressValue progress;
  EXPECT_TRUE(uninstallWorker(up, places_, progress).ok());
  EXPECT_TRUE(exists(in("games/" + title() + "/file")));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, productKey()));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey()));
}

#ifndef _WIN32
// Symbolic links are the users' own on Linux (Windows makes them only for
// administrators).
TEST_F(InstallTest, ReplayNeverFollowsALinkAPathNowHolds) {
  // After installing, a directory of the log was swapped for a link to
  // somewhere else: the replay must not delete through it.
  const std::string outside = testenv::freshDir("outside");
  testenv::writeFile(outside + "/a", "keep");
  fs::create_directories(in("inst"));
  fs::create_directory_symlink(outside, in("inst/sub"));
  const std::string log = "Title:T\r\nversion:1\r\nCopyfile:" + in("inst/sub/a") + "\r\n";
  const WorkReport r = replayLog(log, places_);
  EXPECT_EQ(testenv::readFile(outside + "/a"), "keep");
  EXPECT_FALSE(r.ok());  // said, not silently passed
}
#endif

TEST_F(InstallTest, ReinstallingOverAnInstallationTakesOverTheDirectoriesTheFirstMade) {
  std::string dir;
  ASSERT_TRUE(install(in("games"), &dir).ok());
  ASSERT_TRUE(install(in("games"), &dir).ok());
  std::string log;
  InstallParams up;
  {
    Pack p;
    ASSERT_EQ(p.open(platform::joinPath(dir, "Uninstall.exe")), 1);
    p.load("install.log", log);
    ASSERT_TRUE(up.load(p));
  }
  // The second run made nothing, yet its uninstaller must remove what the
  // first made: the first log's directories come over, first in the log.
  EXPECT_EQ(log.rfind("Title:" + title() + "\r\nversion:1.0\r\nMakedir:" + in("games") + "\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("Makedir:" + dir + native("/docs/empty") + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Copyfile:" + dir + native("/boat.tga")), std::string::npos);
  // One uninstaller line, the last.
  EXPECT_EQ(log.find(native("/Uninstall.exe")), log.rfind(native("/Uninstall.exe"))) << log;

  ProgressValue progress;
  const WorkReport r = uninstallWorker(up, places_, progress);
  EXPECT_TRUE(r.ok()) << (r.problems.empty() ? "" : r.problems[0]);
  EXPECT_FALSE(exists(in("games")));
  EXPECT_EQ(listTree(in("home")), (std::vector<std::string>{"Desktop"}));
}

TEST_F(InstallTest, OnlyAFolderEndingInTheTitleIsClearedAndOnlyOfWhatItsLogNames) {
  struct Case {
    std::string folder;
    bool ours;        // ends in the title: the uninstaller's own folder
    bool userThings;  // the user made a folder and a part-like file there
  };
  for (const Case& c : std::vector<Case>{{"games/" + title(), true, true},
                                         {"alone/" + title(), true, false},
                                         {"home-of-someone", false, true},
                                         {"home-of-another", false, false}}) {
    SCOPED_TRACE(c.folder);
    const std::string dir = in(c.folder);
    fs::create_directories(dir);
    // What a cut-short extraction of the logged file left.
    testenv::writeFile(dir + native("/.Uninstall.exe.part-ab12cd"), "half");
    if (c.userThings) {
      fs::create_directories(dir + native("/empty/deeper"));
      testenv::writeFile(dir + native("/.boat.tga.part-ab12cd"), "the user's");
    }
    testenv::writeFile(dir + native("/Uninstall.exe"), "me");
    InstallParams up;
    up.parse("Title:" + title() + "\r\nversion:1.0\r\nCopyfile:" + dir + native("/Uninstall.exe") + "\r\n");
    up.uninstaller = true;
    ProgressValue progress;
    EXPECT_TRUE(uninstallWorker(up, places_, progress).ok());
    EXPECT_FALSE(exists(dir + native("/Uninstall.exe")));
    EXPECT_EQ(exists(dir + native("/.Uninstall.exe.part-ab12cd")), !c.ours);
    // Nothing the log does not name: the user's folders, even empty, and a
    // file that only looks like a part of one.
    if (c.userThings) {
      EXPECT_TRUE(exists(dir + native("/empty/deeper")));
      EXPECT_TRUE(exists(dir + native("/.boat.tga.part-ab12cd")));
    }
    EXPECT_EQ(exists(dir), c.userThings || !c.ours);
  }
}

TEST_F(InstallTest, AFullLogStillNamesTheUninstallerTheScreenSaverAndTheShortcuts) {
  // A tree whose log lines alone pass the log's 500,000 bytes.  On Windows
  // every path stays within MAX_PATH (260), which the installed tree's
  // deepest file would pass with the longer names.
#ifdef _WIN32
  constexpr size_t kPart = 40, kLeaf = 38;
#else
  constexpr size_t kPart = 60, kLeaf = 58;
#endif
  const std::string product = in("big/" + title());
  const std::string deep =
      product + native("/" + std::string(kPart, 'd') + "/" + std::string(kPart, 'e') + "/" + std::string(kPart, 'f'));
  fs::create_directories(deep);
  testenv::writeFile(platform::joinPath(product, title() + ".exe"), kProgram);
  testenv::writeFile(platform::joinPath(product, "installparam.txt"), params());
  for (int i = 0; i < 2600; ++i)
    testenv::writeFile(platform::joinPath(deep, std::string(kLeaf, 'g') + std::to_string(i)), "x");
  makeInstaller(product);
  std::string dir;
  const WorkReport r = install(in("games"), &dir);
  EXPECT_FALSE(r.ok());  // the files it could not record are said
  std::string said;
  for (size_t i = 0; i < r.problems.size() && i < 5; ++i) said += r.problems[i] + "\n";
  Pack p;
  ASSERT_EQ(p.open(platform::joinPath(dir, "Uninstall.exe")), 1) << (r.failed ? "failed:\n" : "") << said;
  std::string log;
  p.load("install.log", log);
  EXPECT_LT(log.size(), InstallLog::kCapacity);
  EXPECT_GT(log.size(), InstallLog::kCapacity - 20000);
  const std::string menu = platform::joinPath(places_.startMenuPrograms, title());
  for (const std::string& line :
       {"Copyfile:" + platform::joinPath(dir, "Uninstall.exe") + "\r\n",
        "Copyfile:" + platform::joinPath(places_.screensaverDirectory, title() + ".scr") + "\r\n",
        "Copyfile:" + platform::joinPath(places_.desktopDirectory, link(title())) + "\r\n",
        "Copyfile:" + platform::joinPath(menu, link(title() + " settings")) + "\r\n", "Makedir:" + menu + "\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(InstallTest, UncheckedBoxesMakeNoDesktopIconAndNoStartMenuGroup) {
  params_.desktopIcon = false;
  params_.startMenu = false;
  params_.makeDefault = false;
  std::string dir;
  ASSERT_TRUE(install(in("games"), &dir).ok());
  EXPECT_TRUE(exists(platform::joinPath(dir, link("Try " + title()))));
  EXPECT_FALSE(exists(platform::joinPath(places_.desktopDirectory, link(title()))));
  EXPECT_FALSE(exists(places_.startMenuPrograms));
  EXPECT_EQ(readRegistryString(HKEY_CURRENT_USER, kDesktopKey, kScreenSaverValue).find(title()), std::string::npos);
}

TEST_F(InstallTest, AChosenLeafInAnotherLetterCaseIsWhereTheFilesGo) {
  std::string upper = title();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
  std::string dir;
  ASSERT_TRUE(install(in("games/" + upper), &dir).ok());
  EXPECT_EQ(dir, in("games/" + upper));
  EXPECT_TRUE(exists(platform::joinPath(dir, "boat.tga")));
  EXPECT_TRUE(exists(platform::joinPath(dir, "Uninstall.exe")));
  // One folder, named as chosen.
  EXPECT_EQ(listTree(in("games")).front(), upper);
}

TEST_F(InstallTest, ParametersComeOnlyFromTheProgramsOwnContainer) {
  // A log lying in the current directory must not make a plain program an
  // uninstaller of whatever it names.
  const std::string cwd = platform::currentDirectory();
  const std::string dir = testenv::freshDir("stray");
  ASSERT_TRUE(platform::setCurrentDirectory(dir));
  testenv::writeFile("install.log", "Title:Lumenmere\r\nversion:1\r\nCopyfile:/precious\r\n");
  testenv::writeFile("installparam.txt", "Title:Stray\r\n");
  Pack none;
  InstallParams p;
  EXPECT_FALSE(p.load(none));
  EXPECT_FALSE(p.uninstaller);
  EXPECT_FALSE(p.title.has_value());
  ASSERT_TRUE(platform::setCurrentDirectory(cwd));
}

TEST_F(InstallTest, AnUnusableTitleNeverRemovesTheMakersKey) {
  const std::string other = "Other" + title();
  writeInstallRegistry(other, other + " 1", 1, in("x/Other"));
  for (const char* bad : {"", "..", "a\\b"}) removeInstallRegistry(bad);
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, kProductKey + other));
  removeInstallRegistry(other);
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kProductKey + other));
}

#ifndef _WIN32
// Links in the target and names with '/' are Linux's (the container's
// hostile names are the pack tests' on both systems).
TEST_F(InstallTest, HostileContainerInstallsNothingOutsideTheTarget) {
  using packtest::RawEntry;
  // Root (1 file, 1 directory) holding "..", "/abs", "a/b", "evil" (which
  // the target holds as a link) and a directory ".." with a file in it.
  std::vector<RawEntry> e(8);
  e[0].name = title();
  e[0].offset = 5;
  e[0].length = 1;
  auto file = [&](int i, const char* name, uint32_t offset, uint32_t next, uint32_t prev, uint32_t parent) {
    e[i].name = name;
    e[i].offset = offset;
    e[i].length = 4;
    e[i].next = next;
    e[i].previous = prev;
    e[i].parent = parent;
  };
  file(1, "..", 0, 2, 0, 0);
  file(2, "/abs", 4, 3, 1, 0);
  file(3, "a/b", 8, 4, 2, 0);
  file(4, "evil", 12, 5, 3, 0);
  file(5, "good", 16, 6, 4, 0);
  e[6].name = "..";
  e[6].kind = 1;
  e[6].offset = 0;
  e[6].length = 1;
  e[6].previous = 5;
  e[6].firstChild = 7;
  file(7, "escaped", 20, 0, 0, 6);
  const std::string data = "DOTSABS!SLASEVILGOODESC!";
  installer_ = in("hostile-setup");
  ASSERT_TRUE(testenv::writeFile(installer_, kFakeSetup + packtest::container(e, data)));
  ASSERT_GT(pack_.open(installer_), 0);
  params_.parse("Title:" + title() + "\r\nversion:1\r\n");

  const std::string target = in("deep/games");
  fs::create_directories(target + "/" + title());
  const std::string outside = testenv::freshDir("victim");
  testenv::writeFile(outside + "/evil", "untouched");
  fs::create_symlink(outside + "/evil", target + "/" + title() + "/evil");

  std::string dir;
  const WorkReport r = install(target, &dir);
  EXPECT_FALSE(r.ok());  // files were refused, and that is said
  EXPECT_EQ(testenv::readFile(outside + "/evil"), "untouched");
  EXPECT_EQ(listTree(outside), std::vector<std::string>{"evil"});
  EXPECT_EQ(listTree(target),
            (std::vector<std::string>{title(), title() + "/Uninstall.exe", title() + "/evil", title() + "/good"}));
  EXPECT_FALSE(exists(in("deep/escaped")));
  EXPECT_FALSE(exists("/abs"));
  EXPECT_EQ(testenv::readFile(target + "/" + title() + "/good"), "GOOD");
}
#endif

TEST_F(InstallTest, PackModeMakesAnInstallerFromTheOnlySubDirectory) {
  const std::string dir = native(testenv::freshDir("packmode"));
  // This "program" already carries a container: the new one must be the
  // one found, not the old.
  const std::string program = platform::joinPath(dir, "setup");
  ASSERT_TRUE(testenv::writeFile(program, testenv::readFile(installer_)));
  Pack own;
  ASSERT_GT(own.open(program), 0);
  fs::create_directories(dir + native("/Product/sub"));
  testenv::writeFile(dir + native("/Product/installparam.txt"), "Title:Product\r\nversion:2\r\n");
  testenv::writeFile(dir + native("/Product/sub/f"), "f");
  fs::create_directories(dir + native("/.hidden"));

  const WorkReport r = packProgram(program, own, dir);
  ASSERT_TRUE(r.ok()) << r.problems[0];
  const std::string made = platform::joinPath(dir, "test.exe");
  EXPECT_FALSE(exists(platform::joinPath(dir, "test.pck")));
  const std::string bytes = testenv::readFile(made);
  EXPECT_EQ(bytes.compare(0, std::strlen(kFakeSetup), kFakeSetup), 0);
#ifndef _WIN32
  EXPECT_TRUE(executable(made));
#endif
  Pack p;
  ASSERT_EQ(p.open(made), 4);
  EXPECT_STREQ(p.entries()[0].name, "Product");
  EXPECT_EQ(p.signatureOffset(), std::strlen(kFakeSetup));
  InstallParams np;
  ASSERT_TRUE(np.load(p));
  EXPECT_EQ(np.title, "Product");

  fs::create_directories(dir + native("/Second"));
  EXPECT_FALSE(packProgram(program, own, dir).ok());
}

TEST_F(InstallTest, PackDataModePacksThePackDirectory) {
  const std::string dir = native(testenv::freshDir("packdat"));
  const std::string cwd = platform::currentDirectory();
  ASSERT_TRUE(platform::setCurrentDirectory(dir));
  EXPECT_FALSE(packData().ok());  // no "pack" here
  fs::create_directories("pack/pictures");
  testenv::writeFile(native("pack/boat.tga"), "boat");
  testenv::writeFile(native("pack/pictures/a.jpg"), "jpeg");
  EXPECT_TRUE(packData().ok());
  Pack p;
  EXPECT_EQ(p.open(platform::joinPath(dir, "pack.dat")), 4);
  std::string boat;
  EXPECT_EQ(p.load("boat.tga", boat), kPackLoadFromPack);
  EXPECT_EQ(boat, "boat");
  ASSERT_TRUE(platform::setCurrentDirectory(cwd));
}

TEST(ShortcutTest, LinkNamesAreOneName) {
  for (const char* bad : {"", ".", "..", "a/b", "../x"}) EXPECT_FALSE(usableLinkName(bad)) << bad;
  EXPECT_TRUE(usableLinkName("Read me%"));
}

TEST(ShortcutTest, LockerConfigurationGainsAndLosesTheSaver) {
  const std::string config =
      "timeout:\t0:10:00\nmode:\t\trandom\nselected:\t2\n"
      "programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t  maze -root\t\t\t\t    \\n\\\n"
      "  GL: \t\t  superquadrics -root\t\t\t    \\n\\\n"
      "- \t\t  rocks -root\t\t\t    \\n\\\n\n\n"
      "pointerPollTime:    0:00:05\n";
  const std::string with = lockerConfigWithSaver(config, "Lumenmere", "/home/u/.local/lib/screensavers/Lumenmere.scr");
  EXPECT_NE(with.find("mode:\t\tone\n"), std::string::npos) << with;
  EXPECT_NE(with.find("selected:\t\t0\n"), std::string::npos) << with;
  EXPECT_NE(with.find("\"Lumenmere\"  /home/u/.local/lib/screensavers/Lumenmere.scr /s"), std::string::npos) << with;
  EXPECT_LT(with.find("Lumenmere.scr"), with.find("maze -root"));
  EXPECT_NE(with.find("GL: \t\t  superquadrics -root"), std::string::npos);
  EXPECT_NE(with.find("pointerPollTime:    0:00:05\n"), std::string::npos);
  EXPECT_NE(with.find("timeout:\t0:10:00\n"), std::string::npos);
  // Once more (a reinstall): still one entry.
  const std::string twice = lockerConfigWithSaver(with, "Lumenmere", "/home/u/.local/lib/screensavers/Lumenmere.scr");
  EXPECT_EQ(twice.find("Lumenmere.scr"), twice.rfind("Lumenmere.scr"));

  const std::string without = lockerConfigWithoutSaver(with, "/home/u/.local/lib/screensavers/Lumenmere.scr");
  EXPECT_EQ(without.find("Lumenmere"), std::string::npos);
  EXPECT_NE(without.find("mode:\t\trandom\n"), std::string::npos) << without;
  EXPECT_NE(without.find("maze -root"), std::string::npos);
  EXPECT_NE(without.find("rocks -root"), std::string::npos);
  // A selection elsewhere follows its entry.
  std::string other = with;
  other.replace(other.find("selected:\t\t0"), 12, "selected:\t\t3");
  const std::string kept = lockerConfigWithoutSaver(other, "/home/u/.local/lib/screensavers/Lumenmere.scr");
  EXPECT_NE(kept.find("selected:\t\t2\n"), std::string::npos) << kept;
  EXPECT_NE(kept.find("mode:\t\tone\n"), std::string::npos);
  // Nothing of ours: unchanged, byte for byte.
  EXPECT_EQ(lockerConfigWithoutSaver(config, "/x/Lumenmere.scr"), config);
}

TEST(ShortcutTest, LockerConfigurationGetsTheUsersChoiceBackAndKeepsTheirLines) {
  const std::string scr = "/home/u/.local/lib/screensavers/Lumenmere.scr";
  const std::string config =
      "mode:\t\tone\nselected:\t3\n"
      "programs:\t\t\t\t\t\t\t\t      \\\n"
      "\t\t  maze -root\t\t\t\t    \\n\\\n"
      "- \t\t  rocks -root\t\t\t    \\n\\\n"
      "  GL: \t\t  superquadrics -root\t\t\t    \\n\\\n"
      "\t\t  xmatrix -root\t\t\t    \\n\n\n";
  const LockerChoice before = lockerChoice(config);
  EXPECT_EQ(before.mode, "mode:\t\tone");
  EXPECT_EQ(before.selected, "selected:\t3");
  const std::string with = lockerConfigWithSaver(config, "Lumenmere", scr);
  struct Case {
    const char* what;
    std::string config;
    const LockerChoice* earlier;
    std::string expected;
  };
  std::string movedAway = with;
  movedAway.replace(movedAway.find("selected:\t\t0"), 12, "selected:\t\t2");
  std::string expectedMoved = config;
  expectedMoved.replace(expectedMoved.find("selected:\t3"), 11, "selected:\t\t1");
  const std::vector<Case> cases = {
      {"ours still selected: the user's lines come back", with, &before, config},
      {"the user chose another since: that choice stays", movedAway, &before, expectedMoved},
  };
  for (const Case& c : cases) EXPECT_EQ(lockerConfigWithoutSaver(c.config, scr, c.earlier), c.expected) << c.what;
  // A name with a double quote can't end the quoted name early.
  const std::string quoted = lockerConfigWithSaver(config, "Lumen\"mere\\", scr);
  EXPECT_NE(quoted.find("  \"Lumenmere\"  " + scr + " /s"), std::string::npos) << quoted;
}

TEST(RequirementsTest, OnlyWarnsWhenThe3DLibraryIsMissing) {
  auto none = [](const char*) { return false; };
  auto all = [](const char*) { return true; };
  EXPECT_EQ(requirementsWarning("dx8", none),
            "At least DirectX 8 is required to run this program,please install the latest DirectX,you can get it "
            "free from most download sites");
  EXPECT_EQ(requirementsWarning("DX10", none)->substr(0, 19), "At least DirectX 10");
  EXPECT_EQ(requirementsWarning("dx9", all), std::nullopt);
  EXPECT_EQ(requirementsWarning("dx11", none), std::nullopt);
  EXPECT_EQ(requirementsWarning(" dx8", none), std::nullopt);
}

}  // namespace
