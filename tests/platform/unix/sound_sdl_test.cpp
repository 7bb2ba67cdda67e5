// The SDL back end of the system's sound devices, through SDL's disk driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/sound.h"
#include "tests/common/testenv.h"
#include "tests/platform/soundtesthelpers.h"

using namespace platform;
using namespace soundtest;

// The SDL back end through SDL's disk driver, which writes what the device
// would play to a file at the device's pace.
TEST(SoundSdl, CallbackDrainsTheBufferIntoTheDevice) {
  std::string dir = testenv::freshDir("sdl");
  std::string raw = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);  // ms between callbacks: run fast
  soundUseSystemDevices();
  HRESULT hr;
  auto list = enumerate(&hr);
  ASSERT_EQ(hr, DS_OK);
  if (list.empty()) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "SDL has no audio here");
  EXPECT_FALSE(list[0].hasGuid);
  {
    Device dev;
    ASSERT_NE(dev.ds, nullptr);
    const int frames = 4096;
    IDirectSoundBuffer* b = dev.secondary(pcmFormat(44100, 2, 16), frames * 4);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(writeAt(b, 0, rampStereo(frames)), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    for (int i = 0; i < 1000 && (status & DSBSTATUS_PLAYING); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(b->GetStatus(&status), DS_OK);
    }
    EXPECT_EQ(status, 0u) << "the callback never finished the buffer";
    b->Release();
  }
  soundCloseIdleDevices();  // the device stays open between objects: close it, so its file is complete
  unsetenv("SDL_AUDIODRIVER");
  std::string out = testenv::readFile(raw);
  std::vector<uint8_t> bytes(out.begin(), out.end());
  auto s = samples(bytes);
  // Leading silence, then the ramp in order.
  size_t at = 0;
  while (at < s.size() && s[at] == 0) ++at;
  ASSERT_LE(at + 4096 * 2, s.size());
  for (int i = 0; i < 4096; ++i) {
    ASSERT_EQ(s[at + 2 * i], i + 1) << i;
    ASSERT_EQ(s[at + 2 * i + 1], -(i + 1)) << i;
  }
}

// One song after another: the device stays open from one DirectSound object
// to the next, so the sound goes on instead of the device closing and
// opening again (a gap and a click on real hardware; the disk driver starts
// its file afresh).
TEST(SoundSdl, TheDeviceStaysOpenFromOneObjectToTheNext) {
  std::string dir = testenv::freshDir("sdlkeep");
  std::string raw = dir + "/out.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  soundUseSystemDevices();
  if (enumerate().empty()) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "SDL has no audio here");
  const int frames = 4096;
  auto playRamp = [&](int start) {
    Device dev;
    ASSERT_NE(dev.ds, nullptr);
    IDirectSoundBuffer* b = dev.secondary(pcmFormat(44100, 2, 16), frames * 4);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(writeAt(b, 0, rampStereo(frames, start)), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = DSBSTATUS_PLAYING;
    for (int i = 0; i < 1000 && (status & DSBSTATUS_PLAYING); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_EQ(b->GetStatus(&status), DS_OK);
    }
    EXPECT_EQ(status, 0u);
    b->Release();
  };
  playRamp(1);
  EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the audio subsystem was shut down between two objects";
  playRamp(frames + 1);
  soundCloseIdleDevices();  // the device closes: its file is complete
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  unsetenv("SDL_AUDIODRIVER");

  std::string out = testenv::readFile(raw);
  std::vector<uint8_t> bytes(out.begin(), out.end());
  auto s = samples(bytes);
  // Both ramps, the first one before the second, in one stream.
  size_t at = 0;
  for (int ramp = 0; ramp < 2; ++ramp) {
    const int first = ramp * frames + 1;
    while (at < s.size() && s[at] != first) ++at;
    ASSERT_LE(at + frames * 2, s.size()) << "ramp " << ramp << " is missing";
    for (int i = 0; i < frames; ++i) {
      ASSERT_EQ(s[at + 2 * i], first + i) << ramp << " " << i;
    }
    at += frames * 2;
  }
}
