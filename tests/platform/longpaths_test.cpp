// Paths longer than Windows' MAX_PATH (260), as an install folder deep in a
// tree gives: every file call takes them whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/files/atomicfile.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"

TEST(LongPaths, AFolderDeeperThanMaxPathIsMadeOpenedWrittenAndRemoved) {
  // Five components of 61 characters each (60 plus a separator) below the fresh directory give a
  // path over 260, whatever the base length.
  const std::string part(60, 'd');
  std::string parent = testenv::freshDir("long");
  for (int i = 0; i < 4; ++i) parent = platform::joinPath(parent, part);
  const std::string deep = platform::joinPath(parent, part);
  ASSERT_GT(deep.size(), 260u);
  ASSERT_TRUE(platform::makeDirectories(deep));
  EXPECT_EQ(platform::pathKind(deep), platform::NameKind::directory);
  {
    const platform::Result<platform::Directory> above = platform::Directory::open(parent);
    ASSERT_TRUE(above) << above.error().message();
    // The child is opened by its short name relative to the parent's handle, and the file is then
    // written through that handle rather than through a full path.
    const platform::Result<platform::Directory> here = above->openChild(part.c_str());
    ASSERT_TRUE(here) << here.error().message();
    platform::AtomicFile file(*here, "file.txt");
    ASSERT_TRUE(file.isOpen()) << file.error().message();
    ASSERT_TRUE(file.write("deep", 4));
    ASSERT_TRUE(file.commit()) << file.error().message();
  }
  const std::string path = platform::joinPath(deep, "file.txt");
  uint64_t size = 0;
  // pathKind fills size through its pointer, and 4 is the length of what was written.
  EXPECT_EQ(platform::pathKind(path, &size), platform::NameKind::file);
  EXPECT_EQ(size, 4u);
  // The file is removed first so that deep is empty when removeDirectory is called.
  EXPECT_TRUE(platform::removeFile(path)) << path;
  EXPECT_TRUE(platform::removeDirectory(deep)) << deep;
  EXPECT_EQ(platform::pathKind(deep), platform::NameKind::missing);
}
