#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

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
  platform::rand();
  EXPECT_EQ(platform::randState(), 0xFFFFFFFFu * 214013u + 2531011u);
}

TEST(Rand, RandomIndexTruncatesTheScaledValue) {
  for (uint32_t seed : {0u, 7u, 12345u, 0xDEADBEEFu}) {
    platform::srand(seed);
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
  EXPECT_EQ(platform::fileNamePart("C:\\x/y\\z.bmp"), "z.bmp");
  EXPECT_EQ(platform::fileNamePart("plain"), "plain");
  EXPECT_EQ(platform::joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(platform::joinPath("/a/", "b"), "/a/b");
}

// Where a backslash separates (Windows), the system's own paths split at it:
// the program's directory is where its file is, not ".".
TEST(Files, DirectoryPartsFollowTheSystemsSeparators) {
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
  EXPECT_EQ(platform::joinPath("C:\\Windows\\", "boat.tga"),
            backslash ? "C:\\Windows\\boat.tga" : "C:\\Windows\\/boat.tga");
  EXPECT_EQ(platform::dataDirectoryOf("C:\\Lumenmere\\bin"),
            backslash ? "C:\\Lumenmere/share/lumenmere" : "./share/lumenmere");
}

// The data directory lies beside the program's own directory, whatever the
// prefix: a package, an install prefix, a moved tree, a build.
TEST(Files, TheProgramsDirectoryHoldsTheProgram) {
  const std::string directory = platform::programDirectory();
  EXPECT_NE(directory, ".");
  FILE* program = std::fopen(platform::joinPath(directory, platform::programName()).c_str(), "rb");
  EXPECT_NE(program, nullptr) << directory;
  if (program) std::fclose(program);
}

TEST(Files, DataDirectoryIsFoundFromTheProgramsPlace) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin", "/usr/share/lumenmere"},
      {"/usr/local/bin", "/usr/local/share/lumenmere"},
      {"/home/ann/moved tree/bin/", "/home/ann/moved tree/share/lumenmere"},
      {"/bin", "/share/lumenmere"},
      {"build/bin", "build/share/lumenmere"},
  };
  for (const auto& [program, data] : cases) EXPECT_EQ(platform::dataDirectoryOf(program), data) << program;
}

TEST(Files, ListingMatchesAndSkipsDots) {
  std::string dir = testenv::freshDir("list");
  for (const char* n : {"A.JPG", "b.jpg", "c.bmp", "d.jpgx"}) testenv::writeFile(dir + "/" + n, "x");
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::listDirectory(dir, "*.jpg", entries));
  std::vector<std::string> names;
  for (auto& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.JPG", "b.jpg"}));
  entries.clear();
  EXPECT_FALSE(platform::listDirectory(dir + "/missing", "*", entries));
}

TEST(Files, AtomicWriteReplacesWhole) {
  std::string path = testenv::freshDir("atomic") + "/f.bin";
  ASSERT_TRUE(platform::writeFileAtomically(path, "first", 5));
  ASSERT_TRUE(platform::writeFileAtomically(path, "2nd", 3));
  EXPECT_EQ(testenv::readFile(path), "2nd");
  EXPECT_FALSE(platform::writeFileAtomically("/nonexistent-dir/f.bin", "x", 1));
}
