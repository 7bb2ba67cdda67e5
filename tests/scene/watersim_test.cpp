/*
 * Checks the watersim tool against WaterSurface itself. A script of build, seed, drop, drag, step,
 * transition and dump commands on standard input must print exactly what the same calls on an
 * in-process surface give, with floats as %.9g and colours as 0x%08x. Bad input must exit with 1
 * and keep the output of earlier lines, --help must exit with 0 and an unknown option with 2. Each
 * sweep build chosen through LM_WATERSURFACE_BUILD must print the same trace byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/crtrand.h"
#include "scene/watersurface.h"
#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"

namespace {

// Runs watersim with the given standard input (stderr discarded).
testenv::CommandRun runWatersim(const std::string& input, const std::vector<std::string>& args = {}) {
  // A fresh directory per run keeps one script's input file from leaking into another; the file is
  // then given to the program as standard input.
  std::string dir = testenv::freshDir("watersim");
  std::string inPath = dir + "/in.txt";
  testenv::writeFile(inPath, input);
  return testenv::runProgram(LM_WATERSIM_PATH, args, inPath);
}

std::string hex(uint32_t v) {
  char b[16];
  // Eight zero-padded hex digits, so a colour such as 0x00ff8040 is printed with its leading
  // zeros, as the tool prints it.
  std::snprintf(b, sizeof b, "0x%08x", v);
  return b;
}

std::string g9(float v) {
  char b[32];
  // Nine significant digits are enough to round-trip any float, so equal text here means equal
  // bits.
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

}  // namespace

TEST(Watersim, TracesTheSameRunAsTheSurface) {
  // The comment and blank lines check that the tool skips them. drop 0 0 0 takes its place and
  // strength from platform::rand, so the seed comes before it, and srand(12345) below repeats it.
  const std::string script =
      "# a short run with every command\n"
      "build 800 600 60 0x00ff8040 1\n"
      "seed 12345\n"
      "drop 400 300 130\n"
      "drop 0 0 0\n"
      "\n"
      "drag 10 20 300 200 10\n"
      "step 0.03\n"
      "step 0.05 3.5 28 -1.25\n"
      "transition\n"
      "dump\n";
  testenv::CommandRun r = runWatersim(script);
  ASSERT_EQ(r.status, 0);

  WaterSurface s;
  ASSERT_EQ(s.build(800, 600, 60, 0x00ff8040, 1), 0);
  platform::srand(12345);
  s.drop(400, 300, 130);
  s.drop(0, 0, 0);
  s.dragLine(10, 20, 300, 200, 10);
  // The eye (0, 30, 0), half the 60-unit width, stands for what the tool uses when step is given
  // only dt.
  s.step(D3DXVECTOR3(0, 30, 0), 0.03f);
  s.step(D3DXVECTOR3(3.5f, 28, -1.25f), 0.05f);
  std::ostringstream expected;
  // The transition command prints startTransition's result. dump then prints a header and one line
  // per node, row by row.
  expected << s.startTransition() << "\n";
  expected << s.cols() << " " << s.rows() << " " << g9(s.widthUnits()) << " " << g9(s.heightUnits()) << " "
           << g9(s.colOffset()) << " " << g9(s.rowOffset()) << " " << s.blendDirection() << " " << s.busyCount()
           << "\n";
  for (int row = 0; row < s.rows(); ++row) {
    for (int col = 0; col < s.cols(); ++col) {
      const int n = row * s.cols() + col;
      const SurfaceVertex& v = s.vertices()[n];
      const BlendNode& b = s.blendNodes()[n];
      expected << row << " " << col << " " << g9(s.height(n)) << " " << g9(s.velocity(n)) << " " << g9(s.restOffsetX(n))
               << " " << g9(s.restOffsetZ(n)) << " " << g9(v.x) << " " << g9(v.y) << " " << g9(v.z) << " " << g9(v.nx)
               << " " << g9(v.ny) << " " << g9(v.nz) << " " << hex(v.diffuse) << " " << hex(b.colour) << " " << b.phase
               << " " << g9(b.blend) << "\n";
    }
  }
  // The fade has only just begun, so no transition starts.
  EXPECT_NE(r.out.substr(0, 2), "0\n");
  // Comparing the whole output makes any single differing field of any node fail the test.
  EXPECT_EQ(r.out, expected.str());
}

TEST(Watersim, RefusesWhatItCannotRead) {
  const char* bad[] = {
      "drop 1 1 130\n",                        // before build
      "build 800 600 60 zz 1\n",               // colour not hex
      "build 800 0 60 0 1\n",                  // build fails
      "build 800 600 60 0 1\nstep\n",          // missing dt
      "build 800 600 60 0 1\nstep 0.1 1 2\n",  // eye needs three numbers
      "build 800 600 60 0 1\ndrop 1 x 3\n",
      "build 800 600 60 0 1\nfly 1\n",
      "seed -1\n",
  };
  // Each bad script must end with status 1: a command before build, an unreadable number, a failed
  // build, too few arguments, an unknown command or a negative seed.
  for (const char* input : bad) EXPECT_EQ(runWatersim(input).status, 1) << input;
  testenv::CommandRun help = runWatersim("", {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("dump"), std::string::npos);
  EXPECT_NE(help.out.find("%.9g"), std::string::npos);
  EXPECT_EQ(runWatersim("", {"--bogus"}).status, 2);
  // Output before the bad line is kept.
  testenv::CommandRun partial = runWatersim("build 800 600 60 0 1\ntransition\nnonsense\n");
  EXPECT_EQ(partial.status, 1);
  // Only the transition line reached the output. Its 1 is what startTransition returns right after
  // a build, before any fade has finished.
  EXPECT_EQ(partial.out, "1\n");
}

// Every build of the surface sweep the processor can run (AVX-512, AVX2,
// the baseline) gives the same trace, byte for byte.
TEST(Watersim, EveryBuildOfTheSweepTracesTheSame) {
  std::string script = "build 1024 768 120 0x00804020 9\nseed 4242\ndrop 512 384 130\ndrop 0 0 0\n";
  script += "drag 3 5 1017 759 12\n";
  // dt cycles through 0.01 to 0.09 (i % 9 + 1), and each step whose i is a multiple of 7 also
  // carries its own eye.
  for (int i = 1; i <= 30; ++i) script += "step 0.0" + std::to_string(i % 9 + 1) + (i % 7 ? "\n" : " 3.25 31 -2.5\n");
  script += "transition\n";
  for (int i = 1; i <= 20; ++i) script += "step 0.04\n";
  script += "dump\n";

  struct Run {
    std::string build, trace;
  };
  std::vector<Run> runs;
  for (const char* build : {"baseline", "v3", "v4"}) {
    testenv::os::setEnv("LM_WATERSURFACE_BUILD", build);
    // --sweep-build reports which build really runs. "single" means only one build exists here,
    // and another name means the processor cannot run the one asked for.
    const testenv::CommandRun which = runWatersim("", {"--sweep-build"});
    ASSERT_EQ(which.status, 0);
    const std::string ran = which.out.substr(0, which.out.find('\n'));
    if (ran == "single") {
      // The variable is reset before skipping so that it does not reach later tests in this
      // process.
      testenv::os::setEnv("LM_WATERSURFACE_BUILD", "");
      GTEST_SKIP() << "one build of the sweep only here";
    }
    if (ran != build) {
      // The processor can't run it: the best it can is taken instead.
      EXPECT_NE(std::string(build), "baseline") << "the baseline always runs";
      // A build the processor lacks is passed over, not failed; only a fallback away from the
      // baseline is an error.
      continue;
    }
    const testenv::CommandRun r = runWatersim(script);
    ASSERT_EQ(r.status, 0) << build;
    runs.push_back({build, r.out});
  }
  testenv::os::setEnv("LM_WATERSURFACE_BUILD", "");
  ASSERT_FALSE(runs.empty());
  // Guards against comparing empty or cut-short traces, whose agreement would prove nothing.
  ASSERT_GT(runs[0].trace.size(), 100000u);
  std::string ran;
  for (const Run& r : runs) {
    ran += r.build + " ";
    // EXPECT_TRUE on == keeps a mismatch from printing two traces of over 100000 bytes each.
    EXPECT_TRUE(r.trace == runs[0].trace) << r.build << " differs from " << runs[0].build;
  }
  std::printf("sweep builds compared: %s\n", ran.c_str());
}
