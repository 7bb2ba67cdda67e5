/*
 * Checks the platform's C-runtime-style random numbers, wildcard matching, path joining, splitting
 * and resolving in both path styles, the program and data directories, directory listing,
 * whole-file replacement, error codes and file-descriptor ownership. Most tests compare fixed
 * expected values against platform calls. Tests that touch the disk first write their files into a
 * directory from testenv::freshDir. Where results differ by system, the test asks isPathSeparator
 * or nativePathStyle which answer applies. The Paths test passes the style explicitly, so it
 * checks both styles on any system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/os/crtrand.h"
#include "tests/common/testenv.h"

TEST(Rand, FollowsTheRuntimeGenerator) {
  // Seed 1 is the C runtime's well-known start: 41, 18467, 6334, 26500, 19169.
  platform::srand(1);
  EXPECT_EQ(platform::rand(), 41);
  EXPECT_EQ(platform::rand(), 18467);
  EXPECT_EQ(platform::rand(), 6334);
  EXPECT_EQ(platform::rand(), 26500);
  EXPECT_EQ(platform::rand(), 19169);
  // The state advances as state * 214013 + 2531011 modulo 2^32.
  platform::srand(0xFFFFFFFFu);
  // The largest seed makes state * 214013 overflow; the expected value is computed in unsigned
  // 32-bit arithmetic, so it wraps the same way.
  platform::rand();
  EXPECT_EQ(platform::randState(), 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST(Rand, RandomIndexTruncatesTheScaledValue) {
  for (uint32_t seed : {0u, 7u, 12345u, 0xDEADBEEFu}) {
    platform::srand(seed);
    // Reseeding lets randomIndex draw the same value rand just gave; scaling in 64 bits and
    // truncating, a draw of 41 gives 5*41/32768 = 0.
    int expected = static_cast<int>(5LL * platform::rand() / 32768);
    platform::srand(seed);
    EXPECT_EQ(platform::randomIndex(5), expected);
  }
  // value 32767 with k = 3 is index 2, never 3.
  for (uint32_t s = 0; s < 200000; ++s) {
    platform::srand(s);
    int i = platform::randomIndex(3);
    ASSERT_GE(i, 0);
    ASSERT_LT(i, 3);
  }
}

TEST(Files, WildcardsIgnoreCase) {
  // The cases fix the rules: case is ignored both ways, '*' may match nothing (".jpg"), '?' takes
  // exactly one character, the whole name must match ("x.jpg.bak"), and an empty pattern matches
  // nothing.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.jpg", "IMG_0001.JPG", true},
      {"*.jpg", "a.jpeg", false},
      {"*.jpg", ".jpg", true},
      {"*.jpg", "x.jpg.bak", false},
      {"*.mp3", "song.Mp3", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"*a*b", "xxaYYb", true},
      {"*.bmp", "pic.bmp.bmp", true},
      {"", "x", false},
      {"*.JPG", "p.jpg", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::matchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, PathParts) {
  EXPECT_EQ(platform::fileNamePart("pack\\Boat.TGA"), "Boat.TGA");
  EXPECT_EQ(platform::fileNamePart("/a/b/c.jpg"), "c.jpg");
  // fileNamePart splits at the last '/' or '\' on every system, since these checks do not depend
  // on the system.
  EXPECT_EQ(platform::fileNamePart("C:\\x/y\\z.bmp"), "z.bmp");
  EXPECT_EQ(platform::fileNamePart("plain"), "plain");
  // Joined in the system's own form.
  const bool backslash = platform::nativePathStyle() == platform::PathStyle::windows;
  // A trailing separator on the directory is not doubled.
  EXPECT_EQ(platform::joinPath("/a", "b"), backslash ? "\\a\\b" : "/a/b");
  EXPECT_EQ(platform::joinPath("/a/", "b"), backslash ? "\\a\\b" : "/a/b");
}

// Where a backslash separates (Windows), the system's own paths split at it:
// the program's directory is where its file is, not ".".
TEST(Files, DirectoryPartsFollowTheSystemsSeparators) {
  // True only where backslash separates; '/' separates everywhere.
  const bool backslash = platform::isPathSeparator('\\');
  EXPECT_TRUE(platform::isPathSeparator('/'));
  struct Case {
    const char* path;
    const char* unix;     // where only '/' separates
    const char* windows;  // where '\\' separates too
  };
  const Case cases[] = {
      {"/a/b/c.jpg", "/a/b", "/a/b"},
      {"/c.jpg", "/", "/"},
      {"plain", ".", "."},
      {"C:\\Windows\\aquaveil.scr", ".", "C:\\Windows"},
      {"C:\\aquaveil.scr", ".", "C:\\"},
      {"Z:/tmp/x\\boat.tga", "Z:/tmp", "Z:/tmp/x"},
      {"\\top", ".", "\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::directoryPart(c.path), backslash ? c.windows : c.unix) << c.path;
  // Where only '/' separates, the backslash is part of the name, so a '/' is still added and the
  // result mixes both.
  EXPECT_EQ(platform::joinPath("C:\\Windows\\", "boat.tga"),
            backslash ? "C:\\Windows\\boat.tga" : "C:\\Windows\\/boat.tga");
  // Where only '/' separates, "C:\Lumenmere\bin" is a single name whose directory is ".", so the
  // data directory becomes "./share/lumenmere".
  EXPECT_EQ(platform::dataDirectoryOf("C:\\Lumenmere\\bin"),
            backslash ? "C:\\Lumenmere\\share\\lumenmere" : "./share/lumenmere");
}

// The one join, and the splits, in each system's style, whichever system
// runs the test: a joined path is in its style's form, never mixed.
TEST(Paths, JoinsAndSplitsInEachStyle) {
  using platform::PathStyle;
  struct Join {
    PathStyle style;
    const char* dir;
    const char* name;
    const char* joined;
  };
  // An empty directory yields the name alone; in Windows style every '/' in either part becomes
  // '\'.
  const Join joins[] = {
      {PathStyle::posix, "/a", "b", "/a/b"},
      {PathStyle::posix, "/a/", "b", "/a/b"},
      {PathStyle::posix, "/", "b", "/b"},
      {PathStyle::posix, "", "b", "b"},
      {PathStyle::posix, "/home/ann", ".local/share", "/home/ann/.local/share"},
      {PathStyle::posix, "/x\\y", "z", "/x\\y/z"},  // a backslash is part of a name
      {PathStyle::windows, "C:\\Program Files", "aquaveil.exe", "C:\\Program Files\\aquaveil.exe"},
      {PathStyle::windows, "C:\\", "a", "C:\\a"},
      {PathStyle::windows, "C:/", "a", "C:\\a"},
      {PathStyle::windows, "Z:\\tmp\\program", "pack/boat.tga", "Z:\\tmp\\program\\pack\\boat.tga"},
      {PathStyle::windows, "Z:/tmp/x", "y", "Z:\\tmp\\x\\y"},
      {PathStyle::windows, "\\\\server\\share", "d", "\\\\server\\share\\d"},
      {PathStyle::windows, "", "a/b", "a\\b"},
  };
  for (const Join& j : joins)
    EXPECT_EQ(platform::joinPath(j.dir, j.name, j.style), j.joined) << j.dir << " + " << j.name;

  struct Split {
    PathStyle style;
    const char* path;
    const char* directory;
    // Length of the anchored prefix: "C:\" is 3, and "\\server\share\" is 15 because it runs
    // through the separator after the share; "\top" and "C:relative" count 0.
    size_t root;
  };
  const Split splits[] = {
      {PathStyle::posix, "/a/b/c.jpg", "/a/b", 1},
      {PathStyle::posix, "/c.jpg", "/", 1},
      {PathStyle::posix, "plain", ".", 0},
      {PathStyle::posix, "C:\\Windows\\x.scr", ".", 0},
      {PathStyle::posix, "Z:/tmp/x\\boat.tga", "Z:/tmp", 0},
      {PathStyle::windows, "C:\\Windows\\x.scr", "C:\\Windows", 3},
      {PathStyle::windows, "C:\\x.scr", "C:\\", 3},
      {PathStyle::windows, "C:/x.scr", "C:/", 3},
      {PathStyle::windows, "Z:/tmp/x\\boat.tga", "Z:/tmp/x", 3},
      {PathStyle::windows, "\\\\server\\share\\a", "\\\\server\\share", 15},
      {PathStyle::windows, "\\top", "\\", 0},
      {PathStyle::windows, "C:relative", ".", 0},
  };
  for (const Split& c : splits) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::directoryPart(c.path, c.style), c.directory);
    EXPECT_EQ(platform::rootLength(c.path, c.style), c.root);
  }

  struct Absolute {
    PathStyle style;
    const char* path;
    const char* base;
    const char* absolute;
  };
  // ".." never climbs above the root ("/x/../.." gives "/"), trailing separators go, a path with a
  // drive ignores the base, and "\songs" keeps only the base's drive.
  const Absolute absolutes[] = {
      {PathStyle::posix, "a/./b/../c.mp3", "/home/ann", "/home/ann/a/c.mp3"},
      {PathStyle::posix, "/x/y/", "/home", "/x/y"},
      {PathStyle::posix, "/x/../..", "/home", "/"},
      {PathStyle::posix, "a\\..\\d.mp3", "/m", "/m/a\\..\\d.mp3"},
      {PathStyle::windows, "a\\..\\d.mp3", "C:\\music", "C:\\music\\d.mp3"},
      {PathStyle::windows, "a/./b/../c.mp3", "C:\\music", "C:\\music\\a\\c.mp3"},
      {PathStyle::windows, "C:\\a\\..\\b\\", "D:\\", "C:\\b"},
      {PathStyle::windows, "C:\\", "D:\\", "C:\\"},
      {PathStyle::windows, "\\songs\\x.mp3", "D:\\music", "D:\\songs\\x.mp3"},
      {PathStyle::windows, "Z:/tmp//x/", "C:\\", "Z:\\tmp\\x"},
  };
  for (const Absolute& a : absolutes)
    EXPECT_EQ(platform::absolutePathFrom(a.path, a.base, a.style), a.absolute) << a.path << " from " << a.base;
}

// The data directory lies beside the program's own directory, whatever the
// prefix: a package, an install prefix, a moved tree, a build.
TEST(Files, TheProgramsDirectoryHoldsTheProgram) {
  const std::string directory = platform::programDirectory();
  // "." would mean the program's location was not found.
  EXPECT_NE(directory, ".");
  // Proves the directory is real: the program's own file opens there.
  FILE* program = std::fopen(platform::joinPath(directory, platform::programName()).c_str(), "rb");
  EXPECT_NE(program, nullptr) << directory;
  if (program) std::fclose(program);
}

TEST(Files, DataDirectoryIsFoundFromTheProgramsPlace) {
  // Each data directory is the program directory's parent plus share/lumenmere; a trailing '/' is
  // ignored, and a relative start stays relative.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin", "/usr/share/lumenmere"},
      {"/usr/local/bin", "/usr/local/share/lumenmere"},
      {"/home/ann/moved tree/bin/", "/home/ann/moved tree/share/lumenmere"},
      {"/bin", "/share/lumenmere"},
      {"build/bin", "build/share/lumenmere"},
  };
  // In the system's own form.
  auto native = [](std::string path) {
    // Expected values are written with '/', so they are converted to match joinPath's output on
    // either system.
    std::replace(path.begin(), path.end(), '/', platform::pathSeparator());
    return path;
  };
  for (const auto& [program, data] : cases) EXPECT_EQ(platform::dataDirectoryOf(program), native(data)) << program;
}

TEST(Files, ListingMatchesAndSkipsDots) {
  std::string dir = testenv::freshDir("list");
  // "d.jpgx" must be left out because the pattern has to match the whole name, and "A.JPG" must be
  // kept because case is ignored.
  for (const char* n : {"A.JPG", "b.jpg", "c.bmp", "d.jpgx"}) testenv::writeFile(dir + "/" + n, "x");
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::listDirectory(dir, "*.jpg", entries));
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.name);
  // Sorted first, so the test does not depend on the order the listing returns.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.JPG", "b.jpg"}));
  entries.clear();
  // A directory that does not exist reports failure instead of an empty listing.
  EXPECT_FALSE(platform::listDirectory(dir + "/missing", "*", entries));
}

TEST(Files, AtomicWriteReplacesWhole) {
  std::string path = testenv::freshDir("atomic") + "/f.bin";
  ASSERT_TRUE(platform::writeFileAtomically(path, "first", 5));
  // The second, shorter write must leave no tail of the first: "2nd", not "2ndst".
  ASSERT_TRUE(platform::writeFileAtomically(path, "2nd", 3));
  EXPECT_EQ(testenv::readFile(path), "2nd");
  EXPECT_FALSE(platform::writeFileAtomically("/nonexistent-dir/f.bin", "x", 1));
}

// Every file step that fails answers the system's reason, on Windows from
// the Win32 error rather than a stale errno (which once made an uninstall
// report "could not remove ...: Success").
TEST(Files, FailuresAnswerTheSystemsReason) {
  const std::string dir = testenv::freshDir("failures");
  ASSERT_TRUE(testenv::writeFile(platform::joinPath(dir, "file"), "x"));
  ASSERT_TRUE(platform::makeDirectories(platform::joinPath(dir, "full/inner")));
  const std::string missing = platform::joinPath(dir, "missing");
  const platform::Result<platform::Directory> opened = platform::Directory::open(dir);
  ASSERT_TRUE(opened) << opened.error().message();
  // A reference into opened, which must outlive d.
  const platform::Directory& d = *opened;

  struct Case {
    const char* what;
    platform::SystemError error;
    // One step may be reported by more than one code; a non-empty directory answers ENOTEMPTY or
    // EEXIST.
    std::vector<int> codes;  // any of these
  };
  // Each error is captured as the array is built, in order; "full" still exists afterwards because
  // removing it fails, and later steps rely on that.
  const Case cases[] = {
      {"open a missing directory", platform::Directory::open(missing).error(), {ENOENT}},
      {"open a missing child", d.openChild("missing").error(), {ENOENT}},
      {"remove a missing file", d.removeFile("missing").error(), {ENOENT}},
      {"remove a directory with something in it", d.removeChild("full").error(), {ENOTEMPTY, EEXIST}},
      {"create over a file", d.createFile("file").error(), {EEXIST}},
      {"make an existing directory", platform::makeOneDirectory(platform::joinPath(dir, "full")).error(), {EEXIST}},
      {"read a missing file", platform::openForReading(missing, false).error(), {ENOENT}},
      {"read a directory as a file", platform::openRegularFile(dir).error(), {EINVAL}},
      {"remove a missing path", platform::removeFile(missing).error(), {ENOENT}},
      {"a folder in a missing one", platform::makeUniqueDirectory(platform::joinPath(missing, "x-")).error(), {ENOENT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), c.error.code()), c.codes.end())
        << c.error.code() << " " << c.error.message();
    // The message must say something even when the code matches.
    EXPECT_FALSE(c.error.message().empty());
  }
  // And a step that works answers no error.
  EXPECT_TRUE(d.makeChild("made"));
  EXPECT_TRUE(d.removeChild("made"));
  const platform::Result<platform::File> created = d.createFile("new");
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_TRUE(platform::writeAll(*created, "abc", 3));
}

// A File closes its descriptor when it goes, and hands it on when moved.
TEST(Files, AFileOwnsItsDescriptor) {
  const std::string path = platform::joinPath(testenv::freshDir("owned"), "f");
  ASSERT_TRUE(testenv::writeFile(path, "abc"));
  platform::Result<platform::File> opened = platform::openForReading(path, false);
  ASSERT_TRUE(opened);
  platform::File moved = std::move(opened).value();
  EXPECT_GE(moved.descriptor(), 0);
  EXPECT_FALSE(opened->isOpen()) << "the descriptor went with the move";
  char buf[4] = {};
  // Asked for 4 bytes, the read returns the 3 the file holds.
  const platform::Result<size_t> n = platform::readSome(moved, buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 3u);
  EXPECT_TRUE(moved.close());
  EXPECT_FALSE(moved.isOpen());
  // A second close fails instead of closing a descriptor that may have been reused.
  EXPECT_FALSE(moved.close()) << "closed already";
}
