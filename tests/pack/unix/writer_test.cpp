// Containers and names only POSIX systems make: symbolic links in the
// target (on Windows only administrators make them) and file names with
// control characters (Windows allows none).
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "pack/packwriter.h"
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

// A target that is a symbolic link to another file is replaced, never
// written through.
TEST(PackTree, AMemberExtractedOntoASymbolicLinkReplacesTheLink) {
  const std::string dir = testenv::freshDir("member");
  const std::string bytes = pattern(0x40000 + 3, 4);
  ASSERT_TRUE(testenv::writeFile(dir + "/c.pck", flatContainer({{"Product.exe", bytes}})));
  Pack p;
  ASSERT_EQ(p.open(dir + "/c.pck"), 1);
  ASSERT_TRUE(testenv::writeFile(dir + "/elsewhere", "keep"));
  ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dir + "/soft.scr").c_str()), 0);
  EXPECT_EQ(p.extractMember("product.exe", dir + "/soft.scr"), 1);
  EXPECT_EQ(testenv::readFile(dir + "/soft.scr"), bytes);
  EXPECT_EQ(testenv::readFile(dir + "/elsewhere"), "keep");
}

// A folder's file whose name holds a control character (which Windows
// allows in no name) is refused by the writer and named, escaped, in its
// error, so that it can't forge a line of the install log.
TEST(PackTreeWriter, ANameWithAControlCharacterIsRefusedAndShownEscaped) {
  const std::string base = testenv::freshDir("report");
  ASSERT_TRUE(platform::makeDirectories(base + "/tree/sub"));
  ASSERT_TRUE(testenv::writeFile(base + "/tree/sub/bad\x1b[2Jname", "x"));
  PackTreeWriter tw;
  EXPECT_FALSE(tw.build(base + "/tree"));
  EXPECT_NE(tw.error().find("bad\\x1b[2Jname"), std::string::npos) << tw.error();
}
