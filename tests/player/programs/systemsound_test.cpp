// A song through the whole output chain into the system's sound device (not
// the capture device), and the same without a sound server.  The test script
// runs these beside a private sound server whose silent sink tone_check.py
// records (the song is a 1 kHz tone), and the second with no server to reach.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/sound/sound.h"
#include "player/localfileinput.h"
#include "player/mpegdecoder.h"
#include "player/playercontext.h"
#include "player/playerevents.h"
#include "player/preferences.h"
#include "player/soundcardoutput.h"
#include "tests/common/testenv.h"
#include "tests/player/testprops.h"
#include "tests/player/testsink.h"

namespace {

// MPEG-1 Layer III, 44.1 kHz stereo: a 1 kHz sine for 2 s.
std::string toneSong() { return testenv::dataDir() + "/player/tone1k.mp3"; }

class SystemOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::soundUseSystemDevices();
    prefs_ = std::make_unique<Preferences>();
    ctx_.prefs = prefs_.get();
    ctx_.target = &queue_;
  }
  void TearDown() override { platform::soundCloseIdleDevices(); }

  // Input, output and decoder wired as the Player wires them.
  std::unique_ptr<SoundCardOutput> chain() {
    auto input = std::make_unique<LocalFileInput>(&ctx_);
    auto output = std::make_unique<SoundCardOutput>(&ctx_);
    auto decoder = std::make_unique<MpegDecoder>(&ctx_);
    decoder->setInput(input.get());
    decoder->setOutput(output.get());
    output->setInput(std::move(input));
    output->setDecoder(std::move(decoder));
    return output;
  }

  std::unique_ptr<Preferences> prefs_;
  RecordingQueue queue_;
  PlayerContext ctx_;
};

}  // namespace

// The song plays to its end at the device's pace (tone_check.py hears it).
TEST_F(SystemOutput, ASongPlaysToItsEndOnTheSystemsDevice) {
  std::unique_ptr<SoundCardOutput> out = chain();
  ASSERT_GE(out->deviceCount(), 1u) << "the sound server's sink is not listed";
  ASSERT_EQ(out->setTo(toneSong().c_str()), kError_NoErr);
  const auto start = std::chrono::steady_clock::now();
  out->resume();
  ASSERT_TRUE(queue_.waitFor(INFO_SongFinished, std::chrono::seconds(20))) << "the song never finished";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("the 2 s song took %.2f s\n", seconds);
  // Played, not dropped: a device that took the sound faster than real time
  // would end it early.
  EXPECT_GT(seconds, 1.8);
  EXPECT_TRUE(out->isInitialised());
}

// No sound server: no device opens, the decoder still starts and nothing
// ends the song early; the saver runs on silent.
TEST_F(SystemOutput, WithoutASoundServerTheSongGoesOnSilent) {
  std::unique_ptr<SoundCardOutput> out = chain();
  ASSERT_EQ(out->setTo(toneSong().c_str()), kError_NoErr);
  out->resume();
  ASSERT_TRUE(queue_.waitFor(INFO_MediaInfo));  // the decoder did start
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(out->isInitialised());
  for (int32_t t : queue_.types()) EXPECT_NE(t, INFO_SongFinished);
  out.reset();
}

// The system's mixer beside the sound server: the output finds the
// wave-output line's volume control and the mixer takes the values it
// writes, percentages outside 0..100 included (as their nearer ends).  What
// it reads back is the mixer's: wine 8.0 reads this control as 0 whatever
// was written (the platform's mixer test reads a volume back on the
// speakers' line).
TEST_F(SystemOutput, TheWaveVolumeControlIsFoundAndTakesWhatIsSet) {
  TestProperties props;
  props.values["MainWindow"] = "";
  ctx_.props = &props;
  std::unique_ptr<SoundCardOutput> out = chain();
  ASSERT_TRUE(out->hasVolumeControl()) << "no wave-output volume control";
  std::printf("wave volume: line \"%s\", control \"%s\"\n", out->volumeLineName().c_str(),
              out->volumeControlName().c_str());
  EXPECT_FALSE(out->volumeControlName().empty());
  for (int32_t percent : {40, 0, 100, 250, -5}) EXPECT_EQ(out->setVolume(percent), 0) << percent;
  out.reset();
  ctx_.props = nullptr;
}

// No sound server: the system has no mixer device, so the volume reads 0 and
// setting it fails, and the output goes on without it.
TEST_F(SystemOutput, WithoutASoundServerThereIsNoMixer) {
  TestProperties props;
  props.values["MainWindow"] = "";
  ctx_.props = &props;
  std::unique_ptr<SoundCardOutput> out = chain();
  EXPECT_FALSE(out->hasVolumeControl());
  EXPECT_EQ(out->getVolume(), 0);
  EXPECT_EQ(out->setVolume(60), SoundCardOutput::kMixerInvalidHandle);
  out.reset();
  ctx_.props = nullptr;
}
