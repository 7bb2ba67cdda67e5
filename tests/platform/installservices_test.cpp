// The services an installation uses: the system's special folders, shell
// links written and read back, the self-removal of a running program, and
// the path forms of the system.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/install/knownfolders.h"
#include "platform/install/selfremoval.h"
#include "platform/install/shortcut.h"
#include "platform/os/process.h"
#include "tests/common/testenv.h"
#include "tests/platform/installsystem.h"

namespace fs = std::filesystem;

namespace {

bool isDirectory(const std::string& path) { return platform::pathKind(path) == platform::NameKind::directory; }

std::string native(std::string path) {
  for (char& c : path)
    if (c == '/') c = platform::pathSeparator();
  return path;
}

TEST(Paths, RootsAndPlainAbsolutePathsInTheSystemsForm) {
  using installtest::PathCase;
  const std::vector<PathCase> cases = installtest::systemPathCases();
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::rootLength(c.path), c.root);
    EXPECT_EQ(platform::isAbsolutePath(c.path), c.root > 0);
    if (c.absolute) {
      EXPECT_EQ(platform::absolutePath(c.path), c.absolute);
    }
  }
  EXPECT_EQ(platform::absolutePath("games/x/.."), platform::joinPath(platform::currentDirectory(), "games"));
  EXPECT_EQ(platform::joinPath("a", "b"), native("a/b"));
}

TEST(KnownFolders, EveryPlaceIsAnAbsolutePath) {
  const platform::KnownFolders f = platform::knownFolders();
  for (const std::string* place : {&f.programs, &f.screensavers, &f.startMenuPrograms, &f.desktop}) {
    EXPECT_TRUE(platform::isAbsolutePath(*place)) << *place;
    EXPECT_FALSE(platform::isPathSeparator(place->back())) << *place;
  }
  ASSERT_FALSE(f.temporaryBases.empty());
  for (const std::string& base : f.temporaryBases) EXPECT_TRUE(isDirectory(base)) << base;
  installtest::expectSystemsKnownFolders(f);
}

// A shortcut to a program in a folder with blanks, as "C:\Program
// Files\..." is, read back as the system's shell reads it.
TEST(Shortcuts, AShortcutWrittenReadsBack) {
  const std::string dir = native(testenv::freshDir("shortcut") + "/Program Files/Tessolar/Lumenmere");
  fs::create_directories(dir);
  platform::ShellLink link;
  link.target = platform::joinPath(dir, "Lumenmere.exe");
  testenv::writeFile(link.target, "MZ");
  link.arguments = " /s";
  link.workingDirectory = dir;
  link.description = "Start Lumenmere";
  const std::string path = platform::joinPath(dir, platform::shortcutFileName("Try Lumenmere"));
  EXPECT_EQ(platform::shortcutFileName("Try Lumenmere"),
            std::string("Try Lumenmere") + installtest::kShortcutExtension);
  ASSERT_TRUE(platform::writeShortcut(path, link));
  const std::optional<platform::ShellLink> read = platform::readShortcut(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->target, link.target);
  EXPECT_EQ(read->workingDirectory, dir);
  EXPECT_EQ(read->description, "Start Lumenmere");
  installtest::expectSystemsShortcutFields(*read, link, path);
  // Written again over itself; nothing else is left in the folder.
  link.description = "Again";
  ASSERT_TRUE(platform::writeShortcut(path, link));
  EXPECT_EQ(platform::readShortcut(path)->description, "Again");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u);
  // What is no shortcut reads as none.
  EXPECT_FALSE(platform::readShortcut(link.target));
  EXPECT_FALSE(platform::writeShortcut(native(dir + "/no such folder/x"), link));
}

TEST(SelfRemoval, TheScriptWaitsForTheProgramThenTakesTheFolderAndItself) {
  const std::string text = platform::removalScriptText("stage-1", "un.exe", "stage-1.cmd");
  EXPECT_EQ(text,
            "@echo off\r\n:Repeat\r\ndel \"stage-1\\un.exe\" 2>nul\r\nif exist \"stage-1\\un.exe\" goto Repeat\r\n"
            "set tries=0\r\n:Folder\r\nrmdir \"stage-1\" 2>nul\r\nif not exist \"stage-1\" goto Gone\r\n"
            "set /a tries=tries+1\r\nif %tries% geq 10 goto Gone\r\nping -n 2 127.0.0.1 >nul\r\ngoto Folder\r\n"
            ":Gone\r\ndel \"stage-1.cmd\" & exit\r\n");
}

// The interpreter never reads a name it could take for more than a name:
// letters it expands or splits at, and letters a code page could turn
// into a quote or lose.
TEST(SelfRemoval, TheScriptNamesNothingButPlainNames) {
  for (const std::string& name :
       {std::string("G\xef\xbc\x82&mkdir PWNED&\xef\xbc\x82x"), std::string("P 100%"), std::string("%PATH%"),
        std::string("A&B^C"), std::string("T!PATH!x"), std::string("\xd0\x9f\xd1\x83\xd1\x82\xd1\x8c"),
        std::string("a\"b"), std::string("x\\y"), std::string(".."), std::string()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::removalScriptText(name, "un.exe", "s.cmd"), "");
    EXPECT_EQ(platform::removalScriptText("stage-1", name, "s.cmd"), "");
    EXPECT_EQ(platform::removalScriptText("stage-1", "un.exe", name), "");
  }
}

// A copy of a small program in a private folder (with a blank in its path)
// arranges its own removal and ends; a few seconds later neither its file
// nor its folder is there.
TEST(SelfRemoval, ARunningCopyRemovesItsFileAndFolderOnceEnded) {
  const std::string base = native(testenv::freshDir("selfremoval") + "/with blank");
  const std::string stage = platform::joinPath(base, "stage-1");
  fs::create_directories(stage);
  const std::string copy = platform::joinPath(stage, "uninstallsecond.exe");
  fs::copy_file(LM_SELFREMOVER_PATH, copy);
  const std::optional<int> status = platform::startProgram(copy, {}, base, true);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (platform::pathKind(stage) != platform::NameKind::missing && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(platform::pathKind(copy), platform::NameKind::missing);
  EXPECT_EQ(platform::pathKind(stage), platform::NameKind::missing);
  EXPECT_TRUE(isDirectory(base)) << "the folder around it stays";
}

// A folder that holds something else stays, with what it holds.
TEST(SelfRemoval, AFolderWithOtherFilesStays) {
  const std::string stage = native(testenv::freshDir("selfremoval-kept") + "/stage");
  fs::create_directories(stage);
  const std::string copy = platform::joinPath(stage, "uninstallsecond.exe");
  fs::copy_file(LM_SELFREMOVER_PATH, copy);
  testenv::writeFile(platform::joinPath(stage, "mine.txt"), "mine");
  ASSERT_EQ(platform::startProgram(copy, {}, platform::directoryPart(stage), true), 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (platform::pathKind(copy) != platform::NameKind::missing && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(platform::pathKind(copy), platform::NameKind::missing);
  EXPECT_EQ(testenv::readFile(platform::joinPath(stage, "mine.txt")), "mine");
}

}  // namespace
