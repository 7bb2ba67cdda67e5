// The water dialog's preview processes, with a stand-in program that notes
// how it was started: a change starts a fresh preview on its own copy of the
// settings once they have stood a moment, the one replaced ends after the
// overlap, and stop ends everything and removes the copies.
#include "source/waterpreview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/os/process.h"
#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"

namespace {

using Clock = WaterPreview::Clock;

bool alive(uint32_t id) { return platform::processRunning(id); }
bool exists(const std::string& path) { return platform::entryKind(path) != platform::NameKind::missing; }

class WaterPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::freshDir("preview");
    log = platform::joinPath(dir, "started.log");
    testenv::os::setEnv("LM_STANDIN_LOG", log);
    WaterPreview::program() = LM_STANDIN_PATH;
  }
  void TearDown() override { WaterPreview::program().clear(); }

  // The lines the stand-in wrote, once there are `count` of them.
  std::vector<std::string> started(size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
      lines.clear();
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }

  std::string dir, log;
};

TEST_F(WaterPreviewTest, EachChangeStartsAFreshPreviewAndTheReplacedOneEndsAfterTheOverlap) {
  WaterPreview preview(0x2a00007);
  ASSERT_EQ(preview.problem(), "");
  preview.show({1, 2, 3});
  const Clock::time_point t0 = Clock::now();
  preview.tick(t0);
  EXPECT_EQ(preview.current(), 0u) << "started before the settings stood";
  preview.tick(t0 + WaterPreview::kSettle + std::chrono::milliseconds(1));
  const uint32_t first = preview.current();
  ASSERT_GT(first, 0u) << preview.problem();
  std::vector<std::string> lines = started(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "/p 44040199 --max-fps 30|" + preview.settingsFile());
  EXPECT_EQ(testenv::readFile(preview.settingsFile()), std::string("\x01\x02\x03", 3));
  const std::string firstFile = preview.settingsFile();

  preview.show({4, 5});
  const Clock::time_point t1 = Clock::now() + WaterPreview::kSettle + std::chrono::milliseconds(1);
  preview.tick(t1);
  const uint32_t second = preview.current();
  ASSERT_GT(second, 0u);
  EXPECT_NE(second, first);
  ASSERT_EQ(started(2).size(), 2u);
  EXPECT_EQ(testenv::readFile(preview.settingsFile()), std::string("\x04\x05", 2));
  EXPECT_NE(preview.settingsFile(), firstFile);
  EXPECT_EQ(testenv::readFile(firstFile), std::string("\x01\x02\x03", 3)) << "the drawing one's copy changed";
  EXPECT_TRUE(alive(first)) << "the old preview ended before the new one could draw";
  preview.tick(t1 + WaterPreview::kOverlap);
  EXPECT_FALSE(alive(first));
  EXPECT_TRUE(alive(second));
  EXPECT_FALSE(exists(firstFile)) << "the replaced copy was kept";

  // Nothing changed: no new preview.
  preview.tick(t1 + WaterPreview::kOverlap * 2);
  EXPECT_EQ(preview.current(), second);

  const std::string folder = platform::directoryPart(preview.settingsFile());
  ASSERT_TRUE(exists(folder));
  preview.stop();
  EXPECT_FALSE(alive(second));
  EXPECT_EQ(preview.current(), 0u);
  EXPECT_FALSE(exists(folder)) << "the private folder stayed";
}

TEST_F(WaterPreviewTest, TheDestructorEndsThePreview) {
  uint32_t pid = 0;
  {
    WaterPreview preview(7);
    preview.show({9});
    preview.tick(Clock::now() + WaterPreview::kSettle * 2);
    pid = preview.current();
    ASSERT_GT(pid, 0u);
    ASSERT_EQ(started(1).size(), 1u);
  }
  EXPECT_FALSE(alive(pid));
}

// A program that can't be started is reported, not taken for a preview.
TEST_F(WaterPreviewTest, AProgramThatCannotStartIsReported) {
  WaterPreview::program() = platform::joinPath(dir, "no-such-saver");
  WaterPreview preview(7);
  preview.show({9});
  preview.tick(Clock::now() + WaterPreview::kSettle * 2);
  EXPECT_EQ(preview.current(), 0u);
  EXPECT_NE(preview.problem().find("could not be started"), std::string::npos) << preview.problem();
}

}  // namespace
