// A standalone copy is written whole or not at all, says what stopped it,
// reports its progress, and stops when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "pack/standalone.h"
#include "platform/files/files.h"
#include "tests/common/testenv.h"
#include "tests/pack/standalonebuild.h"

using packtest::StandaloneBuildTest;

namespace {

TEST_F(StandaloneBuildTest, ReportsGrowingProgressUpToTheWholeAndWritesTheCopy) {
  std::vector<double> fractions;
  const StandaloneResult r = buildStandaloneReporting(dir + "/copy.exe", contents, [&](double f) {
    fractions.push_back(f);
    return true;
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.bytes, testenv::readFile(dir + "/copy.exe").size());
  ASSERT_GT(fractions.size(), 6u);  // the members one by one and the copy block by block
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
  EXPECT_GT(fractions.front(), 0.0);
  Pack copy;
  ASSERT_EQ(copy.open(dir + "/copy.exe"), 5);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"copy.exe"});
}

TEST_F(StandaloneBuildTest, StoppingLeavesNothingBehind) {
  for (double stopAt : {0.05, 0.5, 0.9}) {
    const StandaloneResult r =
        buildStandaloneReporting(dir + "/copy.exe", contents, [&](double f) { return f < stopAt; });
    EXPECT_EQ(r.failure, StandaloneFailure::stopped) << stopAt;
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_TRUE(leftovers().empty()) << stopAt << ": " << leftovers().front();
  }
}

TEST_F(StandaloneBuildTest, SaysWhatCouldNotBeWritten) {
  // An output in a folder that does not exist.
  StandaloneResult r = buildStandaloneReporting(dir + "/missing/copy.exe", contents);
  EXPECT_EQ(r.failure, StandaloneFailure::outputNotCreated);
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_EQ(r.path, dir + "/missing/copy.exe");
  EXPECT_TRUE(leftovers().empty());

  // Temporary files in a folder that does not exist.
  contents.workDirectory = dir + "/no-work-here";
  r = buildStandaloneReporting(dir + "/copy.exe", contents);
  EXPECT_EQ(r.failure, StandaloneFailure::temporaryFile);
  EXPECT_EQ(r.path, platform::joinPath(dir, "no-work-here/newpacktemp!"));
  contents.workDirectory.clear();

  // A program file that is gone.
  contents.programFile = dir + "/gone";
  r = buildStandaloneReporting(dir + "/copy.exe", contents);
  EXPECT_EQ(r.failure, StandaloneFailure::programUnreadable);
  EXPECT_EQ(r.path, dir + "/gone");
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
