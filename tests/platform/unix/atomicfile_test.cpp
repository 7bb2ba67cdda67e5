// The one writer of whole files where a symbolic link stands under the
// target's name (links are POSIX's; on Windows only administrators make them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/files/atomicfile.h"
#include "platform/files/dirfiles.h"
#include "tests/common/testenv.h"

TEST(AtomicFile, ALinkUnderTheTargetsNameIsReplacedNotWrittenThrough) {
  const std::string dir = testenv::freshDir("atomic");
  const std::string elsewhere = testenv::freshDir("elsewhere") + "/victim";
  ASSERT_TRUE(testenv::writeFile(elsewhere, "keep"));
  ASSERT_EQ(symlink(elsewhere.c_str(), (dir + "/out").c_str()), 0);
  const platform::Result<platform::Directory> opened = platform::Directory::open(dir);
  ASSERT_TRUE(opened) << opened.error().message();
  const platform::Directory& d = *opened;
  platform::AtomicFile file(d, "out");
  ASSERT_TRUE(file.write("new", 3));
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(testenv::readFile(dir + "/out"), "new");
  EXPECT_EQ(testenv::readFile(elsewhere), "keep");
  EXPECT_FALSE(platform::AtomicFile(d, "a/b").isOpen()) << "a name with a separator leads elsewhere";
}
