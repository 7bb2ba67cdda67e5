// MusicController: starting the music, what it learns as a user interface,
// a second start in the same process, commands and the quit on destruction.
#include "player/musiccontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pack/fileops.h"
#include "platform/sound/sound.h"
#include "player/playerevents.h"
#include "player/playlistmanager.h"
#include "tests/common/testenv.h"
#include "tests/player/soundtesthelpers.h"

using namespace soundtest;

namespace {

std::string songList(const std::vector<std::string>& paths) {
  std::string list;
  for (auto& p : paths) list.append(p).push_back('\0');
  list.push_back('\0');
  return list;
}

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { useCapture(4); }
  void TearDown() override {
    EXPECT_EQ(Player::current(), nullptr);
    platform::soundUseSystemDevices();
  }
  std::unique_ptr<MusicController> start(const std::string& list) {
    return MusicController::startMusic(list.c_str(), 1, argv_);
  }
  char prog_[12] = "test_player";
  char* argv_[2] = {prog_, nullptr};
};

}  // namespace

TEST_F(ControllerTest, NoSongListStartsNoMusic) {
  EXPECT_EQ(MusicController::startMusic(nullptr, 1, argv_), nullptr);
  EXPECT_EQ(MusicController::startMusic(nullptr), nullptr);
  EXPECT_EQ(Player::current(), nullptr);
}

TEST_F(ControllerTest, PlaysTheListAndKeepsItsStatus) {
  // Long enough for the position to move past the buffered start.
  const std::string song = longSong(testenv::freshDir("status"), 4);
  std::unique_ptr<MusicController> c = start(songList({song}));
  ASSERT_NE(c, nullptr);
  MusicStatus s;
  ASSERT_TRUE(waitUntil([&] {
    c->copyStatus(&s);
    return s.positionSeconds > 0.1f;
  }));
  EXPECT_STREQ(s.url, song.c_str());
  EXPECT_EQ(s.playlistIndex, 1);
  EXPECT_EQ(s.playlistLength, 1);
  EXPECT_EQ(s.totalFrames, 120);
  EXPECT_NEAR(s.secondsPerFrame, 1152.0 / 44100.0, 1e-4);
  EXPECT_EQ(s.totalSeconds, 3);

  // The same song: only the play position is copied.
  s.totalFrames = -5;
  s.positionSeconds = -1;
  c->copyStatus(&s);
  EXPECT_EQ(s.totalFrames, -5);
  EXPECT_GE(s.positionSeconds, 0);
  // Another song (another place in the list, or another URL): everything.
  s.playlistIndex = 7;
  c->copyStatus(&s);
  EXPECT_EQ(s.totalFrames, 120);
  std::strcpy(s.url, "other.mp3");
  s.totalFrames = -5;
  c->copyStatus(&s);
  EXPECT_STREQ(s.url, song.c_str());
  EXPECT_EQ(s.totalFrames, 120);

  c->pause();
  ASSERT_TRUE(waitUntil([&] { return c->player()->state() == Player::kPaused; }));
  c->play();
  ASSERT_TRUE(waitUntil([&] { return c->player()->state() == Player::kPlaying; }));
  c->stop();
  ASSERT_TRUE(waitUntil([&] { return c->player()->state() == Player::kStopped; }));

  std::atomic<bool> quitSeen{false};
  c->setListener([&](const Event& e) {
    if (e.type() == INFO_QuitRequest) quitSeen = true;
  });
  c.reset();  // quits the Player through the request and its answer
  EXPECT_TRUE(quitSeen);
}

// A listener given with the start hears what the first song says at once,
// while that song is still the playlist's current one (set afterwards, it
// could come too late for a song that fails straight away).
TEST_F(ControllerTest, AListenerGivenAtTheStartHearsTheFirstSongsError) {
  const std::string bad = testenv::freshDir("unplayable") + "/noise.mp3";
  ASSERT_TRUE(testenv::writeFile(bad, std::string(20000, '\x55')));
  std::mutex m;
  std::vector<std::string> errorsFor;
  auto c = MusicController::startMusic(songList({bad}).c_str(), 1, argv_, [&](const Event& e) {
    if (e.type() != INFO_ErrorMessage) return;
    const PlaylistItem* item = Player::current()->playlist()->currentItem();
    std::lock_guard<std::mutex> lock(m);
    errorsFor.push_back(item ? item->url() : std::string());
  });
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return !errorsFor.empty();
  }));
  c.reset();
  std::lock_guard<std::mutex> lock(m);
  EXPECT_NE(errorsFor.front().find("noise.mp3"), std::string::npos) << errorsFor.front();
}

TEST_F(ControllerTest, ASecondStartReusesThePlayerAndReplacesItsList) {
  std::string dir = testenv::freshDir("second");
  std::string other = longSong(dir, 6);
  std::unique_ptr<MusicController> first = start(songList({songPath(), songPath()}));
  ASSERT_NE(first, nullptr);
  Player* player = Player::current();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(waitUntil([&] { return player->state() == Player::kPlaying; }));

  std::unique_ptr<MusicController> second = start(songList({other}));
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(Player::current(), player);
  EXPECT_EQ(second->player(), player);
  EXPECT_EQ(second->context(), first->context());
  MusicStatus s;
  ASSERT_TRUE(waitUntil([&] {
    second->copyStatus(&s);
    return std::strcmp(s.url, other.c_str()) == 0;
  })) << "the new list did not start";
  EXPECT_EQ(player->playlist()->count(), 1);

  // The first controller goes; the music plays on for the second.
  first.reset();
  EXPECT_TRUE(player->eventThreadRunning());
  EXPECT_EQ(Player::current(), player);
  s.positionSeconds = 0;
  ASSERT_TRUE(waitUntil([&] {
    second->copyStatus(&s);
    return s.positionSeconds > 0.2f;
  }));
  // Files opened through the controller replace the list and play.
  second->openFiles({songPath()});
  ASSERT_TRUE(waitUntil([&] {
    second->copyStatus(&s);
    return std::strcmp(s.url, songPath().c_str()) == 0;
  }));
  second.reset();
}

namespace {

// A song read through a table whose reads, once `stall` is set, each take
// five seconds: a drive that has stopped answering.
std::atomic<bool> g_stall{false};
std::atomic<int> g_stalledReads{0};

size_t stallingRead(void* buffer, size_t itemSize, size_t itemCount, void* handle) {
  if (g_stall.load()) {
    ++g_stalledReads;
    std::this_thread::sleep_for(std::chrono::seconds(5));
  }
  return cLibraryFileOps().read(buffer, itemSize, itemCount, handle);
}

}  // namespace

TEST_F(ControllerTest, DroppingTheControllerNeverWaitsForABlockedRead) {
  const std::string song = longSong(testenv::freshDir("blocked"), 8);
  const FileOps saved = engineFileOps();
  FileOps stalling = cLibraryFileOps();
  stalling.read = stallingRead;
  engineFileOps() = stalling;
  g_stall = false;
  g_stalledReads = 0;

  std::unique_ptr<MusicController> c = start(songList({song}));
  ASSERT_NE(c, nullptr);
  Player* player = Player::current();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(waitUntil([&] { return player->state() == Player::kPlaying; }));
  g_stall = true;
  ASSERT_TRUE(waitUntil([] { return g_stalledReads.load() > 0; })) << "the input never read again";

  // The saver drops its controller inside its window procedure when it
  // ends: that must not wait out the read.
  const auto before = std::chrono::steady_clock::now();
  c.reset();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, std::chrono::seconds(1))
      << "dropping the controller took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
      << " ms";

  // The Player still ends, and is freed, once the read returns.
  g_stall = false;
  EXPECT_TRUE(waitUntil([] { return Player::current() == nullptr; }, std::chrono::seconds(30)))
      << "the Player never ended after the read returned";
  engineFileOps() = saved;
  // A new start after that gets the music again.
  std::unique_ptr<MusicController> again = start(songList({songPath()}));
  EXPECT_NE(again, nullptr);
  again.reset();
}
