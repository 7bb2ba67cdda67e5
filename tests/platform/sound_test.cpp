/*
 * Tests the DirectSound layer against its capture backend, where the test steps the clock itself
 * (speed 0) or lets it run on its own (speed 20), and soundCaptureTake returns the mixed output
 * heard since the last take, in the primary format Device sets (44100 Hz, stereo, 16-bit, 4 bytes
 * a frame). Each fixture test starts from a manual capture and goes back to the system devices
 * afterwards; a test that needs other options calls soundUseCapture again. Secondary buffers come
 * from Device and are filled through Lock/Unlock by writeAt, so any sample read back names the
 * source frame it came from.
 */
#include "platform/sound/sound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/testenv.h"
#include "tests/platform/soundtesthelpers.h"

using namespace platform;
using namespace soundtest;

namespace {

// With speed 0 the clock never runs by itself, so only soundCaptureAdvance moves it and every
// frame count in the tests is exact.
SoundCaptureOptions manualCapture() {
  SoundCaptureOptions o;
  o.speed = 0;  // stepped by the test
  return o;
}

class SoundCapture : public ::testing::Test {
 protected:
  void SetUp() override { soundUseCapture(manualCapture()); }
  void TearDown() override { soundUseSystemDevices(); }
};

}  // namespace

// With three devices the first entry is the primary driver, listed with a null GUID (hasGuid
// false); the other two carry GUIDs.
TEST_F(SoundCapture, EnumerationListsThePrimaryDriverFirst) {
  SoundCaptureOptions o = manualCapture();
  o.devices = 3;
  soundUseCapture(o);
  HRESULT hr;
  auto list = enumerate(&hr);
  EXPECT_EQ(hr, DS_OK);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_FALSE(list[0].hasGuid);
  EXPECT_EQ(list[0].description, "Primary Sound Driver");
  EXPECT_TRUE(list[1].hasGuid);
  EXPECT_TRUE(list[2].hasGuid);

  o.devices = 0;  // a machine without sound lists nothing and can't create
  soundUseCapture(o);
  EXPECT_TRUE(enumerate(&hr).empty());
  EXPECT_EQ(hr, DS_OK);
  IDirectSound* ds = nullptr;
  // Creation fails with DSERR_NODRIVER and leaves the out pointer null.
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);

  o.devices = 1;
  // A failing enumeration shows only through hr; its list isn't checked.
  o.failEnumeration = true;
  soundUseCapture(o);
  enumerate(&hr);
  EXPECT_TRUE(FAILED(hr));
}

// SetFormat on the primary buffer needs DSSCL_PRIORITY first. A block alignment of 3 doesn't match
// 2 channels × 2 bytes = 4, so that format is refused as DSERR_BADFORMAT.
TEST_F(SoundCapture, PrimaryFormatNeedsPriorityAndAValidFormat) {
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  DSBUFFERDESC d;
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
  WAVEFORMATEX f = pcmFormat(44100, 2, 16);
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(ds->SetCooperativeLevel({}, DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX bad = f;
  bad.nBlockAlign = 3;
  EXPECT_EQ(primary->SetFormat(&bad), DSERR_BADFORMAT);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  WAVEFORMATEX got;
  EXPECT_EQ(primary->GetFormat(&got, sizeof got, nullptr), DS_OK);
  EXPECT_EQ(got.nSamplesPerSec, 44100u);
  EXPECT_EQ(got.wBitsPerSample, 16);
  // The primary buffer isn't written directly at this level.
  void *p1, *p2;
  DWORD n1, n2;
  EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DSERR_PRIOLEVELNEEDED);
  primary->Release();
  ds->Release();
}

// The buffer holds 1000 bytes: locking 200 at 900 gives 100 bytes at the end plus 100 from the
// start. A lock starting at 1000, or longer than the buffer, is invalid.
TEST_F(SoundCapture, LockSplitsAtTheWrapAndDataCountsFromUnlock) {
  Device dev;
  IDirectSoundBuffer* b = dev.secondary(pcmFormat(44100, 2, 16), 1000);
  ASSERT_NE(b, nullptr);
  void *p1, *p2;
  DWORD n1, n2;
  ASSERT_EQ(b->Lock(900, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  EXPECT_NE(p2, nullptr);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  ASSERT_EQ(b->Lock(0, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  // DSBLOCK_ENTIREBUFFER ignores the requested length of 0 and locks all 1000 bytes.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 1000u);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  EXPECT_EQ(b->Lock(1000, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 1004, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);

  // Bytes written into a lock but not unlocked are never heard.
  ASSERT_EQ(b->Lock(0, 400, &p1, &n1, &p2, &n2, 0), DS_OK);
  std::memset(p1, 0x55, n1);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  soundCaptureAdvance(2);  // 88 frames = 352 bytes
  auto heard = soundCaptureTake();
  // Every byte heard is 0 rather than the 0x55 written, because that lock is still open.
  ASSERT_EQ(heard.size(), 88u * 4);
  for (uint8_t v : heard) ASSERT_EQ(v, 0);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
  b->Release();
}

// The buffer holds 1000 frames of 4 bytes; rampStereo writes left 1..1000 and right -1..-1000, so
// each captured sample names its source frame.
TEST_F(SoundCapture, LoopingBufferPlaysInOrderAndTheCursorFollows) {
  Device dev;
  IDirectSoundBuffer* b = dev.secondary(pcmFormat(44100, 2, 16), 1000 * 4);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(writeAt(b, 0, rampStereo(1000)), DS_OK);
  DWORD play = 99, write = 99, status = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);

  // Nothing playing: the clock runs, nothing is recorded.
  soundCaptureAdvance(10);
  EXPECT_TRUE(soundCaptureTake().empty());

  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  soundCaptureAdvance(10);  // 441 frames
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  // The play cursor counts bytes: 441 frames × 4.
  EXPECT_EQ(play, 441u * 4);
  // While playing, the write cursor stays ahead of the play cursor.
  EXPECT_GT(write, play);
  soundCaptureAdvance(20);  // 882 more: wraps past frame 1000
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  // 441 + 882 = 1323 frames, which is frame 323 on the second pass through the 1000-frame loop.
  EXPECT_EQ(play, (1323u - 1000u) * 4);
  auto s = samples(soundCaptureTake());
  ASSERT_EQ(s.size(), 1323u * 2);
  for (int i = 0; i < 1323; ++i) {
    // Frame i plays source frame i mod 1000, whose left value is that index plus one.
    int expect = i % 1000 + 1;
    ASSERT_EQ(s[2 * i], expect) << i;
    ASSERT_EQ(s[2 * i + 1], -expect) << i;
  }

  // Stop keeps the cursor; SetCurrentPosition moves it.
  ASSERT_EQ(b->Stop(), DS_OK);
  soundCaptureAdvance(10);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  // Stopped, the cursor stays at frame 323 and nothing more is recorded.
  EXPECT_EQ(play, 323u * 4);
  EXPECT_TRUE(soundCaptureTake().empty());
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);

  // Without looping the buffer stops at its end.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // 30 ms is 1323 frames, more than the buffer's 1000; without looping, play ends at frame 1000
  // and the status drops to 0.
  soundCaptureAdvance(30);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  s = samples(soundCaptureTake());
  // The take still spans all 1323 frames; everything after frame 1000 is silence.
  ASSERT_EQ(s.size(), 1323u * 2);
  EXPECT_EQ(s[2 * 999], 1000);
  EXPECT_EQ(s[2 * 1000], 0);  // the rest of that step is silence
  b->Release();
}

TEST_F(SoundCapture, BuffersAreConvertedToTheDeviceFormatAndMixed) {
  Device dev;
  // 22050 Hz mono 16-bit: each source frame lasts two device frames; the
  // frame between two sources is their midpoint.
  IDirectSoundBuffer* mono = dev.secondary(pcmFormat(22050, 1, 16), 200 * 2);
  std::vector<uint8_t> m(400);
  for (int i = 0; i < 200; ++i) {
    int16_t v = static_cast<int16_t>(i * 100);
    std::memcpy(&m[i * 2], &v, 2);
  }
  ASSERT_EQ(writeAt(mono, 0, m), DS_OK);
  // 44100 Hz stereo 8-bit: unsigned samples around 128.
  IDirectSoundBuffer* eight = dev.secondary(pcmFormat(44100, 2, 8), 400 * 2);
  std::vector<uint8_t> e(800);
  for (int i = 0; i < 400; ++i) {
    e[2 * i] = 129;      // +256
    e[2 * i + 1] = 127;  // -256
  }
  ASSERT_EQ(writeAt(eight, 0, e), DS_OK);
  ASSERT_EQ(mono->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(eight->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  soundCaptureAdvance(5);  // 220 device frames = 110 mono frames
  auto s = samples(soundCaptureTake());
  ASSERT_EQ(s.size(), 220u * 2);
  for (int f = 0; f < 220; ++f) {
    int src = f / 2;
    // Even device frames carry source frame src exactly and odd ones the midpoint with the next,
    // which for a ramp stepping by 100 is +50. The 8-bit buffer then adds +256 on the left and
    // -256 on the right.
    int v = f % 2 == 0 ? src * 100 : src * 100 + 50;
    ASSERT_EQ(s[2 * f], v + 256) << f;
    ASSERT_EQ(s[2 * f + 1], v - 256) << f;
  }
  DWORD play = 0;
  ASSERT_EQ(mono->GetCurrentPosition(&play, nullptr), DS_OK);
  // 110 mono frames of 2 bytes each have been played.
  EXPECT_EQ(play, 110u * 2);
  mono->Release();
  eight->Release();
}

// Once lost, the status is only DSBSTATUS_BUFFERLOST with the playing flag cleared; locking
// through writeAt and Play fail with DSERR_BUFFERLOST until Restore.
TEST_F(SoundCapture, LostBuffersRefuseUntilRestored) {
  Device dev;
  IDirectSoundBuffer* b = dev.secondary(pcmFormat(44100, 2, 16), 4000);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  soundCaptureLoseBuffers();
  DWORD status = 0;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(writeAt(b, 0, rampStereo(10)), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DS_OK);
  EXPECT_EQ(writeAt(b, 0, rampStereo(10)), DS_OK);
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  b->Release();
}

// At speed 20 the clock runs by itself at twenty times real time, so the one-second buffer ends in
// about 50 ms; the loop polls at most 500 times, 10 ms apart.
TEST_F(SoundCapture, TheClockRunsByItselfFasterThanRealTime) {
  SoundCaptureOptions o;
  o.speed = 20;
  soundUseCapture(o);
  Device dev;
  IDirectSoundBuffer* b = dev.secondary(pcmFormat(44100, 2, 16), 44100 * 4);
  ASSERT_EQ(writeAt(b, 0, rampStereo(1000)), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // One second of sound passes in about 50 ms.
  DWORD status = DSBSTATUS_PLAYING;
  for (int i = 0; i < 500 && (status & DSBSTATUS_PLAYING); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(b->GetStatus(&status), DS_OK);
  }
  EXPECT_EQ(status, 0u);
  auto s = samples(soundCaptureTake());
  // At least the 1000 ramp frames are captured, and any frames after them are not checked.
  ASSERT_GE(s.size(), 1000u * 2);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(s[2 * i], i + 1);
  // At least 44100 frames, one second, passed, as ending a one-second buffer requires.
  EXPECT_GE(soundCaptureFramesElapsed(), 44100u);
  b->Release();
}

// The 44-byte header is followed by the 8 data bytes, 52 in all; the rate sits at byte 24, bytes
// per second (22050 × 2 bytes) at 28 and the data size at 40.
TEST(SoundWave, WaveFileHasTheCanonicalHeader) {
  std::string path = testenv::freshDir("wav") + "/out.wav";
  std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(writeWaveFile(path, pcmFormat(22050, 1, 16), data.data(), data.size()));
  std::string f = testenv::readFile(path);
  ASSERT_EQ(f.size(), 52u);
  EXPECT_EQ(f.substr(0, 4), "RIFF");
  EXPECT_EQ(f.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(f.substr(36, 4), "data");
  uint32_t rate, avg, size;
  std::memcpy(&rate, &f[24], 4);
  std::memcpy(&avg, &f[28], 4);
  std::memcpy(&size, &f[40], 4);
  EXPECT_EQ(rate, 22050u);
  EXPECT_EQ(avg, 44100u);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(f.substr(44), std::string("\1\2\3\4\5\6\7\10", 8));
}
