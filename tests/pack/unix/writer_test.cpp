// Extraction where symbolic links stand in the target: POSIX's (on Windows
// only administrators make them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"
#include "tests/pack/packbytes.h"

using namespace packtest;

// Symbolic links on Windows need a privilege a user rarely holds: there is
// nothing of theirs to follow.
TEST(PackTree, ExtractionNeverFollowsSymbolicLinks) {
  const std::string base = testenv::freshDir("links");
  const std::string target = base + "/target";
  const std::string outside = base + "/outside";
  ASSERT_TRUE(platform::makeDirectories(target + "/root"));
  ASSERT_TRUE(platform::makeDirectories(outside));
  ASSERT_TRUE(testenv::writeFile(outside + "/victim", "untouched"));
  ASSERT_EQ(symlink((outside + "/victim").c_str(), (target + "/root/file").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (target + "/root/dir").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (target + "/other").c_str()), 0);

  for (const char* rootName : {"root", "other"}) {
    const std::vector<RawEntry> entries = {fileEntry(rootName, 0, 0, 0, 0), fileEntry("file", 0, 2, 0, 3),
                                           dirEntry("dir", 0, 4, 3), fileEntry("victim", 2, 0, 0, 3),
                                           fileEntry("fine", 0, 0, 3, 2)};
    ASSERT_TRUE(testenv::writeFile(base + "/c.pck", container(entries, "EVIL!")));
    Pack p;
    ASSERT_EQ(p.open(base + "/c.pck"), 5);
    p.extractTree(target);
  }
  EXPECT_EQ(testenv::readFile(outside + "/victim"), "untouched");
  EXPECT_EQ(snapshot(outside), (std::map<std::string, std::string>{{"victim", "untouched"}}));
  EXPECT_EQ(testenv::readFile(target + "/root/fine"), "L!");
}
