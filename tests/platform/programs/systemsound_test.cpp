// The system's own sound devices (not the capture device): what the saver
// meets on a machine with a sound server, and on one without.  The test
// script runs the first suite beside a private sound server whose silent
// sink it records (tone_check.py checks the tone there), and the second
// with no server to reach.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound/directsound/soundfeeder.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"
#include "tests/platform/soundtesthelpers.h"

using namespace platform;
using namespace soundtest;

namespace {

// The tone tone_check.py listens for (the test's CMake passes the same).
constexpr double kToneHz = 1500.0;

// One second of a sine at kToneHz, 16-bit stereo: a whole number of periods,
// so the looping buffer plays it without a seam.
std::vector<uint8_t> toneSecond(const WAVEFORMATEX& f) {
  std::vector<uint8_t> pcm(f.nAvgBytesPerSec);
  for (DWORD i = 0; i < f.nSamplesPerSec; ++i) {
    const auto s = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * kToneHz * i / f.nSamplesPerSec));
    std::memcpy(&pcm[i * 4], &s, 2);
    std::memcpy(&pcm[i * 4 + 2], &s, 2);
  }
  return pcm;
}

}  // namespace

TEST(SystemSound, ThePrimaryDriverIsListedFirstAndEveryDeviceOpens) {
  HRESULT hr = E_FAIL;
  const auto list = enumerate(&hr);
  EXPECT_EQ(hr, DS_OK);
  ASSERT_FALSE(list.empty()) << "the sound server's sink is not listed";
  EXPECT_FALSE(list[0].hasGuid) << "the first entry is the primary sound driver";
  for (size_t i = 1; i < list.size(); ++i) EXPECT_TRUE(list[i].hasGuid) << list[i].description;
  for (const Listed& d : list) {
    IDirectSound* raw = nullptr;
    ASSERT_EQ(DirectSoundCreate(d.hasGuid ? &d.guid : nullptr, &raw, nullptr), DS_OK) << d.description;
    SoundRef<IDirectSound> ds(raw);
    EXPECT_EQ(ds->SetCooperativeLevel(HWND{}, DSSCL_PRIORITY), DS_OK);
    // A secondary buffer opens the device itself.
    WAVEFORMATEX f = pcmFormat(22050, 1, 16);
    DSBUFFERDESC bd;
    bd.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    bd.dwBufferBytes = f.nAvgBytesPerSec / 10;
    bd.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&bd, &b, nullptr), DS_OK) << d.description;
    if (b) b->Release();
  }
  soundCloseIdleDevices();
}

// A looping buffer of a tone plays for about two seconds: its play cursor
// runs at the device's pace (the test script records the tone meanwhile).
TEST(SystemSound, ThePlayCursorRunsAtTheDevicesPace) {
  Device dev;
  ASSERT_NE(dev.ds, nullptr);
  ASSERT_NE(dev.primary, nullptr);
  const WAVEFORMATEX f = pcmFormat(44100, 2, 16);
  const DWORD bytes = f.nAvgBytesPerSec;
  SoundRef<IDirectSoundBuffer> buffer(dev.secondary(f, bytes));
  ASSERT_NE(buffer, nullptr);

  ASSERT_EQ(writeAt(buffer.get(), 0, toneSecond(f)), DS_OK);

  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD status = 0;
  ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

  // Sums the cursor's steps (the buffer wraps each second) over the wall time.
  const auto start = std::chrono::steady_clock::now();
  DWORD last = 0, write = 0;
  ASSERT_EQ(buffer->GetCurrentPosition(&last, &write), DS_OK);
  uint64_t advanced = 0;
  int writeAhead = 0, samples = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DWORD play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    advanced += (play + bytes - last) % bytes;
    last = play;
    ++samples;
    if (write != play) ++writeAhead;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double played = static_cast<double>(advanced) / f.nAvgBytesPerSec;
  std::printf("play cursor: %.3f s of sound in %.3f s\n", played, seconds);
  // The device pulls the mix in steps and starts a little late; a cursor
  // that stands still or races ahead is the fault this looks for.
  EXPECT_GT(played, seconds * 0.7);
  EXPECT_LT(played, seconds * 1.2);
  EXPECT_GT(writeAhead, samples / 2) << "the write cursor should lead the play cursor while playing";
  EXPECT_EQ(buffer->Stop(), DS_OK);
}

// A feeder held up longer than the mix it wrote ahead: the device must run
// into silence, never play again what it played before.  The buffer holds
// three seconds of the tone rising steadily in loudness, played once; the
// feeder stalls 300 ms after the first second.  tone_check.py --stall finds
// the silent stretch in the recording and checks that the loudness never
// falls back (a replay of older sound would be quieter).
TEST(SystemSound, AStalledFeederLeavesSilenceNeverARepeat) {
  Device dev;
  ASSERT_NE(dev.ds, nullptr);
  const WAVEFORMATEX f = pcmFormat(44100, 2, 16);
  const DWORD bytes = f.nAvgBytesPerSec * 3;
  SoundRef<IDirectSoundBuffer> buffer(dev.secondary(f, bytes));
  ASSERT_NE(buffer, nullptr);
  std::vector<uint8_t> pcm(bytes);
  const DWORD frames = bytes / f.nBlockAlign;
  for (DWORD i = 0; i < frames; ++i) {
    const double loudness = 1500.0 + 18000.0 * i / frames;
    const auto v = static_cast<int16_t>(loudness * std::sin(2 * std::numbers::pi * kToneHz * i / f.nSamplesPerSec));
    std::memcpy(&pcm[i * 4], &v, 2);
    std::memcpy(&pcm[i * 4 + 2], &v, 2);
  }
  ASSERT_EQ(writeAt(buffer.get(), 0, pcm), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  soundimpl::stallSoundFeeders(300);
  // Until the buffer has played out (with the stall's delay), then a little.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  DWORD status = DSBSTATUS_PLAYING;
  while ((status & DSBSTATUS_PLAYING) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
  }
  EXPECT_FALSE(status & DSBSTATUS_PLAYING) << "the buffer never played out";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Without a sound server DirectSound cannot be created: the saver's music
// goes on silent.  Run only where no server can be reached.
TEST(NoSoundServer, DirectSoundCreateFailsAndNothingIsHanded) {
  HRESULT hr = E_FAIL;
  const auto list = enumerate(&hr);
  EXPECT_EQ(hr, DS_OK) << "a machine without sound lists no device and answers DS_OK";
  IDirectSound* raw = reinterpret_cast<IDirectSound*>(0x1);
  const HRESULT created = DirectSoundCreate(nullptr, &raw, nullptr);
  EXPECT_TRUE(FAILED(created)) << "created a device with no sound server (0x" << std::hex << created << ")";
  EXPECT_EQ(raw, nullptr);
  if (raw) raw->Release();
  for (const Listed& d : list) {
    IDirectSound* other = nullptr;
    EXPECT_TRUE(FAILED(DirectSoundCreate(d.hasGuid ? &d.guid : nullptr, &other, nullptr))) << d.description;
    if (other) other->Release();
  }
}

namespace {

// The first control of `type` on the line of component type `component`.
bool findControl(HMIXER mixer, DWORD component, DWORD type, MIXERCONTROLA* control, MIXERLINEA* line) {
  line->dwComponentType = component;
  if (mixerGetLineInfoA(mixer, line, MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR) return false;
  MIXERLINECONTROLSA controls;
  controls.dwLineID = line->dwLineID;
  controls.dwControlType = type;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof(*control);
  controls.pamxctrl = control;
  return mixerGetLineControlsA(mixer, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) == MMSYSERR_NOERROR;
}

}  // namespace

// The system's mixer beside the sound server: the wave-output line has a
// volume control, and a volume written through the mixer reads back (on
// the speakers' line: wine 8.0 takes a value for the wave-output line's
// control but always reads it as 0).  wine keeps the level as a fraction,
// so the value read may be one step below the one written.
TEST(SystemMixer, TheWaveOutputVolumeIsFoundAndAVolumeSetReadsBack) {
  HMIXER mixer{};
  ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  ASSERT_FALSE(isNull(mixer));
  MIXERLINEA line;
  MIXERCONTROLA control;
  ASSERT_TRUE(
      findControl(mixer, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, MIXERCONTROL_CONTROLTYPE_VOLUME, &control, &line));
  std::printf("wave output: line \"%s\", control \"%s\" %u..%u\n", line.szName, control.szName,
              control.Bounds.dwMinimum, control.Bounds.dwMaximum);
  EXPECT_EQ(control.dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_LT(control.Bounds.dwMinimum, control.Bounds.dwMaximum);

  ASSERT_TRUE(
      findControl(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERCONTROL_CONTROLTYPE_VOLUME, &control, &line));
  for (DWORD level : {30000u, 0u, 65535u, 12345u}) {
    MIXERCONTROLDETAILS_UNSIGNED values[2] = {{level}, {level}};
    MIXERCONTROLDETAILS details;
    details.dwControlID = control.dwControlID;
    details.cChannels = 2;
    details.cbDetails = sizeof(values[0]);
    details.paDetails = values;
    ASSERT_EQ(mixerSetControlDetails(mixer, &details, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    // Read as the sound output reads it: one channel.
    MIXERCONTROLDETAILS_UNSIGNED read{99999};
    details.cChannels = 1;
    details.paDetails = &read;
    ASSERT_EQ(mixerGetControlDetailsA(mixer, &details, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    EXPECT_LE(read.dwValue, level);
    EXPECT_GE(read.dwValue + 1, level);
  }
  EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
}

// Without a sound server wine lists no mixer device.
TEST(NoSoundServer, ThereIsNoMixer) {
  HMIXER mixer = handleOf<HMIXER>(1);
  EXPECT_NE(mixerOpen(&mixer, 0, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  EXPECT_TRUE(isNull(mixer));
}
