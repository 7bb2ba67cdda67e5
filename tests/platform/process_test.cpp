// Companion processes: started with the variables given, ended on request,
// and never outliving the process that started them, however it ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files/files.h"
#include "platform/os/process.h"
#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"

namespace {

using namespace std::chrono_literals;

// The lines of `log` once there are `count` of them (5 s at most).
std::vector<std::string> linesOf(const std::string& log, size_t count) {
  std::vector<std::string> lines;
  for (int i = 0; i < 500; ++i) {
    lines.clear();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(10ms);
  }
  return lines;
}

bool endsWithin(uint32_t id, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (platform::processRunning(id)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

class CompanionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = platform::joinPath(testenv::freshDir("companion"), "standin.log");
    testenv::os::setEnv("LM_STANDIN_LOG", log);
  }
  std::string log;
};

TEST_F(CompanionTest, StartsWithTheVariablesGivenAndEndsOnRequest) {
  auto c = platform::startCompanion(LM_STANDIN_PATH, {"/p", "a b"}, {{"LUMENMERE_SETTINGS_FILE", "one.ini"}});
  ASSERT_TRUE(c.has_value());
  const uint32_t id = c->id;
  const std::vector<std::string> lines = linesOf(log, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "/p a b|one.ini");
  EXPECT_TRUE(platform::processRunning(id));
  EXPECT_FALSE(platform::companionEnded(*c));
  platform::endCompanion(*c, 500ms);
  EXPECT_FALSE(*c);
  EXPECT_TRUE(endsWithin(id, 0ms));
}

TEST_F(CompanionTest, AMissingProgramIsReported) {
  errno = 0;
  EXPECT_FALSE(platform::startCompanion(platform::joinPath(testenv::freshDir("none"), "missing"), {}, {}));
  EXPECT_EQ(errno, ENOENT);
}

// The companion goes when the process that started it is ended outright
// (SIGKILL, TerminateProcess), which no handler of its own can answer.
TEST_F(CompanionTest, EndsWhenItsStarterIsKilled) {
  auto parent = platform::startCompanion(LM_STANDIN_PATH, {"--parent-of", LM_STANDIN_PATH}, {});
  ASSERT_TRUE(parent.has_value());
  // The two write in either order.
  std::vector<std::string> lines = linesOf(log, 2);
  ASSERT_EQ(lines.size(), 2u);
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines[0].rfind("child ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "child|");
  const uint32_t child = static_cast<uint32_t>(std::stoul(lines[0].substr(6)));
  ASSERT_TRUE(platform::processRunning(child));
  platform::endCompanion(*parent, 0ms);
  EXPECT_TRUE(endsWithin(child, 5s)) << "the companion outlived the process that started it";
}

}  // namespace
