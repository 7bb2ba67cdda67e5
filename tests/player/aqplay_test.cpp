// aqplay as a user runs it: a song it can't play is named, and keys typed
// on its input steer it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/common/testenv.h"

namespace {

// Standard output and standard error together.
testenv::CommandRun runAqplay(const std::vector<std::string>& args, const std::string& input = "") {
  return testenv::runProgram(LM_AQPLAY_PATH, args, input, testenv::Errors::withOutput);
}

// The seconds of sound a run says it wrote; -1 when it says none.
double secondsWritten(const std::string& out) {
  const size_t at = out.find("aqplay: wrote ");
  return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 14);
}

}  // namespace

TEST(Aqplay, NamesTheFileItCouldNotPlay) {
  const std::string dir = testenv::freshDir("aqplay");
  const std::string bad = dir + "/not-a-song.mp3";
  testenv::writeFile(bad, std::string(20000, '\x55'));  // no MPEG frames at all
  const testenv::CommandRun r = runAqplay({"--once", "--capture", dir + "/out.wav", bad});
  // Named in the system's form.
  const std::string named = platform::joinPath(dir, "not-a-song.mp3");
  EXPECT_NE(r.out.find("aqplay: " + named + ": Tessolar cannot play this file/stream."), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1) << "nothing could be played";
}

// q on standard input (a file here, as from a pipe or a console) ends the
// playing at once; input that ends with no key leaves the list to play out.
TEST(Aqplay, QuitsOnQAndPlaysOnWhenTheInputEnds) {
  const std::string dir = testenv::freshDir("aqplay-keys");
  const std::string song = testenv::dataDir() + "/player/hecommon.mp3";
  // Twelve times a song of about 0.8 s: some 9 s of sound, made at 4 times
  // the speed.
  std::vector<std::string> args = {"--once", "--capture", dir + "/out.wav"};
  for (int i = 0; i < 12; ++i) args.push_back(song);

  ASSERT_TRUE(testenv::writeFile(dir + "/q.txt", "q"));
  const testenv::CommandRun quit = runAqplay(args, dir + "/q.txt");
  EXPECT_EQ(quit.status, 0) << quit.out;
  const double quitSeconds = secondsWritten(quit.out);
  EXPECT_GE(quitSeconds, 0) << quit.out;
  EXPECT_LT(quitSeconds, 3) << "q did not end the playing\n" << quit.out;

  const testenv::CommandRun whole = runAqplay(args);
  EXPECT_EQ(whole.status, 0) << whole.out;
  EXPECT_GT(secondsWritten(whole.out), 8) << whole.out;
}
