#pragma once
// Shared by the sound tests: the device list, a DirectSound object set up as
// a player sets it up, and PCM written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/sound.h"

namespace soundtest {

using namespace platform;

struct Listed {
  bool hasGuid;
  std::string description;
  GUID guid;
};

inline BOOL collect(GUID* guid, const char* description, const char*, void* context) {
  static_cast<std::vector<Listed>*>(context)->push_back({guid != nullptr, description, guid ? *guid : GUID{}});
  return TRUE;
}

inline std::vector<Listed> enumerate(HRESULT* hr = nullptr) {
  std::vector<Listed> out;
  HRESULT r = DirectSoundEnumerateA(&collect, &out);
  if (hr) *hr = r;
  return out;
}

// A DirectSound object with its primary format set, as a player sets it up.
struct Device {
  IDirectSound* ds = nullptr;
  IDirectSoundBuffer* primary = nullptr;

  Device() {
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    if (!ds) return;
    EXPECT_EQ(ds->SetCooperativeLevel({}, DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    WAVEFORMATEX f = pcmFormat(44100, 2, 16);
    if (primary) {
      EXPECT_EQ(primary->SetFormat(&f), DS_OK);
    }
  }
  ~Device() {
    if (primary) primary->Release();
    if (ds) ds->Release();
  }
  IDirectSoundBuffer* secondary(const WAVEFORMATEX& f, DWORD bytes) {
    WAVEFORMATEX copy = f;
    DSBUFFERDESC d;
    d.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &copy;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    return b;
  }
};

// Writes bytes at offset through Lock/Unlock.
inline HRESULT writeAt(IDirectSoundBuffer* b, DWORD offset, const std::vector<uint8_t>& bytes) {
  void *p1, *p2;
  DWORD n1, n2;
  HRESULT hr = b->Lock(offset, static_cast<DWORD>(bytes.size()), &p1, &n1, &p2, &n2, 0);
  if (FAILED(hr)) return hr;
  std::memcpy(p1, bytes.data(), n1);
  if (n2) std::memcpy(p2, bytes.data() + n1, n2);
  return b->Unlock(p1, n1, p2, n2);
}

// 16-bit stereo frames whose left value is its index and right value -index.
inline std::vector<uint8_t> rampStereo(int frames, int start = 1) {
  std::vector<uint8_t> out(frames * 4);
  for (int i = 0; i < frames; ++i) {
    int16_t l = static_cast<int16_t>(start + i), r = static_cast<int16_t>(-(start + i));
    std::memcpy(&out[i * 4], &l, 2);
    std::memcpy(&out[i * 4 + 2], &r, 2);
  }
  return out;
}

inline std::vector<int16_t> samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

}  // namespace soundtest
