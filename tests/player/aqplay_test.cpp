// aqplay as a user runs it: a song it can't play is named.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/testenv.h"

namespace {

// Standard output and standard error together.
testenv::CommandRun runAqplay(const std::vector<std::string>& args) {
  return testenv::runProgram(LM_AQPLAY_PATH, args, "", testenv::Errors::withOutput);
}

}  // namespace

TEST(Aqplay, NamesTheFileItCouldNotPlay) {
  const std::string dir = testenv::freshDir("aqplay");
  const std::string bad = dir + "/not-a-song.mp3";
  testenv::writeFile(bad, std::string(20000, '\x55'));  // no MPEG frames at all
  const testenv::CommandRun r = runAqplay({"--once", "--capture", dir + "/out.wav", bad});
  EXPECT_NE(r.out.find("aqplay: " + bad + ": Tessolar cannot play this file/stream."), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1) << "nothing could be played";
}
