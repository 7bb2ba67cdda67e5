// The one writer of whole files: what it leaves behind when it succeeds,
// fails or is given up.
#include "platform/files/atomicfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"

namespace {

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(AtomicFile, CommitReplacesTheTargetWholeUnderARecognisableTemporaryName) {
  const std::string dir = testenv::freshDir("atomic");
  const std::string path = dir + "/boat.tga";
  ASSERT_TRUE(testenv::writeFile(path, "old contents"));
  {
    // The scope ends right after commit, so the checks below also see what destroying a committed
    // file leaves behind.
    platform::AtomicFile file(path);
    ASSERT_TRUE(file.isOpen()) << file.error().message();
    EXPECT_TRUE(platform::AtomicFile::isTemporaryName(file.temporaryName())) << file.temporaryName();
    // rfind with position 0 matches only at the start. The temporary is the target's name behind a
    // leading dot, followed by .part- and a suffix.
    EXPECT_EQ(file.temporaryName().rfind(".boat.tga.part-", 0), 0u) << file.temporaryName();
    ASSERT_TRUE(file.write("new ", 4));
    ASSERT_TRUE(file.write("contents", 8));
    ASSERT_TRUE(file.setMode(0640));
    // Until the commit, readers see the old file.
    EXPECT_EQ(testenv::readFile(path), "old contents");
    ASSERT_TRUE(file.commit()) << file.error().message();
  }
  EXPECT_EQ(testenv::readFile(path), "new contents");
  // Once the commit has happened, no temporary is left beside the target.
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"boat.tga"});
}

TEST(AtomicFile, WhatFailsOrIsGivenUpLeavesTheOldFileWholeAndNoTemporary) {
  struct Case {
    const char* what;
    bool (*run)(platform::AtomicFile&);
  };
  // Every run returns false. The first never calls commit, and the other two call it after abandon
  // or fail and expect it to refuse.
  const std::vector<Case> cases = {
      {"abandoned after a write", [](platform::AtomicFile& f) { return f.write("half", 4) && false; }},
      {"abandoned explicitly",
       [](platform::AtomicFile& f) {
         f.write("half", 4);
         f.abandon();
         return f.commit();
       }},
      {"a failure the caller noticed",
       [](platform::AtomicFile& f) {
         f.write("half", 4);
         f.fail(platform::SystemError(EIO));
         return f.commit();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = testenv::freshDir("atomic");
    const std::string path = dir + "/settings.ini";
    ASSERT_TRUE(testenv::writeFile(path, "the old file, whole"));
    {
      platform::AtomicFile file(path);
      ASSERT_TRUE(file.isOpen());
      // The closing brace destroys the file, so the checks after it show what destruction without
      // a successful commit leaves.
      EXPECT_FALSE(c.run(file));
    }
    EXPECT_EQ(testenv::readFile(path), "the old file, whole");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"settings.ini"});
  }
}

TEST(AtomicFile, ARenameThatFailsKeepsTheTargetAndSaysWhy) {
  // A folder with something in it can't be replaced by a file.
  const std::string dir = testenv::freshDir("atomic");
  const std::string path = dir + "/taken";
  // A non-empty directory at the target path makes the final replace fail.
  std::filesystem::create_directory(path);
  ASSERT_TRUE(testenv::writeFile(path + "/inside", "keep"));
  platform::AtomicFile file(path);
  ASSERT_TRUE(file.write("x", 1));
  EXPECT_FALSE(file.commit());
  EXPECT_NE(file.error().code(), 0);
  EXPECT_EQ(testenv::readFile(path + "/inside"), "keep");
  // The temporary is removed even though commit failed.
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, LeftoversOfADeadWriterGoThoseOfALiveOneStay) {
  const std::string dir = testenv::freshDir("atomic");
  ASSERT_TRUE(testenv::writeFile(dir + "/.reg.saving-Ab12Cd", "dead writer's"));
  ASSERT_TRUE(testenv::writeFile(dir + "/.reg.part-Ab12Cd", "another tag"));
  // There are seven characters after the tag, one more than the six in a writer's suffix, so
  // removeLeftovers is expected to keep this file.
  ASSERT_TRUE(testenv::writeFile(dir + "/.reg.saving-toolong", "not ours"));
  std::vector<std::string> expected{".reg.part-Ab12Cd", ".reg.saving-toolong"};
  const platform::Result<platform::Directory> opened = platform::Directory::open(dir);
  ASSERT_TRUE(opened) << opened.error().message();
  const platform::Directory& d = *opened;
  platform::AtomicFile live(d, "reg", "saving");
  ASSERT_TRUE(live.isOpen());
  // Of the three files written above, only the one with the name, the tag and a six-character
  // suffix goes. The live writer's own temporary, made before this call, is expected to stay.
  platform::AtomicFile::removeLeftovers(d, "reg", "saving");
  expected.push_back(live.temporaryName());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir), expected);
}

TEST(AtomicFile, TemporaryNamesAreTold) {
  struct Case {
    const char* name;
    bool temporary;
  };
  // A temporary name needs a leading dot, a non-empty target name, the .part- tag and exactly six
  // letters or digits after it. Each false case breaks one of these.
  for (const Case& c :
       {Case{".boat.tga.part-ab12CD", true}, Case{".x.part-000000", true}, Case{"boat.tga.part-ab12cd", false},
        Case{".boat.tga.part-ab12c", false}, Case{".boat.tga.part-ab12c!", false}, Case{"..part-ab12cd", false},
        Case{".boat.tga.saving-ab12cd", false}})
    EXPECT_EQ(platform::AtomicFile::isTemporaryName(c.name), c.temporary) << c.name;
}
