// What a standalone copy is on POSIX systems: a file the owner may run (on
// Windows a file runs by its name, not by a mode bit), and what a full disk
// leaves, made with a file size limit (RLIMIT_FSIZE; Windows has none).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "pack/standalone.h"
#include "tests/common/testenv.h"
#include "tests/pack/standalonebuild.h"

using packtest::StandaloneBuildTest;

TEST_F(StandaloneBuildTest, NoRoomForTheFileLeavesNoHalfCopy) {
  // Files may grow to 1 MB here: the container (1.2 MB of pictures) can't.
  testenv::writeFile(dir + "/copy.exe", "an older copy");
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1000000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const StandaloneResult r = buildStandaloneReporting(dir + "/copy.exe", contents);
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(r.failure, StandaloneFailure::diskFull);
  EXPECT_EQ(r.error, EFBIG);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_EQ(testenv::readFile(dir + "/copy.exe"), "an older copy");  // untouched
  EXPECT_EQ(leftovers(), std::vector<std::string>{"copy.exe"});
}

TEST_F(StandaloneBuildTest, TheCopyIsAProgramItsOwnerMayRun) {
  const std::string out = dir + "/copy";
  ASSERT_GT(buildStandalone(out, contents), 0u);
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}
