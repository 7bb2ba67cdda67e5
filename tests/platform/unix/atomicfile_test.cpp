// The one writer of whole files where POSIX has more to say: a symbolic
// link under the target's name (on Windows only administrators make them),
// mode bits (Windows files have none), a full disk made with a file size
// limit (which Windows lacks) and FIFOs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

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

namespace {

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Holds the process's file size limit at `bytes` while it lives, so that a
// write past it fails (EFBIG) as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = nullptr;
  bool ok_ = false;
};

}  // namespace

TEST(AtomicFile, TheCommittedFileHasTheModeAskedFor) {
  const std::string path = testenv::freshDir("atomic") + "/boat.tga";
  ASSERT_TRUE(testenv::writeFile(path, "old contents"));
  platform::AtomicFile file(path);
  ASSERT_TRUE(file.write("new", 3));
  ASSERT_TRUE(file.setMode(0640));
  ASSERT_TRUE(file.commit()) << file.error().message();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(AtomicFile, AWritePastAFullDiskLeavesTheOldFileWholeAndNoTemporary) {
  const std::string dir = testenv::freshDir("atomic");
  const std::string path = dir + "/settings.ini";
  ASSERT_TRUE(testenv::writeFile(path, "the old file, whole"));
  {
    platform::AtomicFile file(path);
    ASSERT_TRUE(file.isOpen());
    FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    const std::string block(8192, 'x');
    EXPECT_FALSE(file.write(block.data(), block.size()));
    EXPECT_EQ(file.error().code(), EFBIG);
    EXPECT_FALSE(file.commit());
  }
  EXPECT_EQ(testenv::readFile(path), "the old file, whole");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{"settings.ini"});
}

// A FIFO under a writer's temporary name is not a file a writer left: it
// is never opened (an open would wait for a writer) and stays.
TEST(AtomicFile, AFifoUnderATemporaryNameIsLeftAloneNeverOpened) {
  const std::string dir = testenv::freshDir("atomic");
  ASSERT_EQ(mkfifo((dir + "/.reg.saving-Fifo00").c_str(), 0600), 0);
  const platform::Result<platform::Directory> opened = platform::Directory::open(dir);
  ASSERT_TRUE(opened) << opened.error().message();
  platform::AtomicFile::removeLeftovers(*opened, "reg", "saving");
  EXPECT_EQ(namesIn(dir), std::vector<std::string>{".reg.saving-Fifo00"});
}
