// A standalone copy on a full disk, made with a file size limit (POSIX's
// RLIMIT_FSIZE; Windows has none).
#include <gtest/gtest.h>
#include <sys/resource.h>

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
