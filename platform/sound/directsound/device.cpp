// The system's sound devices on Windows, through dsound.dll.  Each device
// core gets one real DirectSound object with a looping secondary buffer in
// the primary format; a feeder thread keeps the region behind the device's
// play cursor filled with the core's mix (Lock, mix, Unlock), so that every
// platform buffer's play cursor runs at the device's pace as on Linux.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/windows/win32.h"
#include "platform/sound/directsound/soundfeeder.h"
#include "platform/sound/directsound/soundwindow.h"
#include "platform/sound/sound_internal.h"

namespace platform::soundimpl {

namespace {

// How much sound one Lock/Unlock hands the device, how far ahead of the play
// cursor the feeder keeps the mix (the latency: 120 ms, plenty for a feeder
// that wakes every few milliseconds), and the ring: one second, so that a
// feeder that wakes late finds the device still in silence it can see
// rather than a lap further on, replaying old sound.
constexpr DWORD kStepMs = 20;
constexpr DWORD kLeadSteps = 6;
constexpr DWORD kRingSteps = 50;

// A stall of the feeder asked for by a test (see soundfeeder.h), in
// milliseconds; taken once by the next feeder that looks.
std::atomic<unsigned> g_stallRequest{0};

::GUID systemGuid(const platform::GUID& g) {
  ::GUID out;
  out.Data1 = g.Data1;
  out.Data2 = g.Data2;
  out.Data3 = g.Data3;
  for (int i = 0; i < 8; ++i) out.Data4[i] = g.Data4[i];
  return out;
}

platform::GUID ourGuid(const ::GUID& g) {
  platform::GUID out;
  out.Data1 = g.Data1;
  out.Data2 = g.Data2;
  out.Data3 = g.Data3;
  for (int i = 0; i < 8; ++i) out.Data4[i] = g.Data4[i];
  return out;
}

// A device's name as the open-device table keys it: its GUID as text.
std::string guidText(const platform::GUID& g) {
  char s[40];
  std::snprintf(s, sizeof s, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned long>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return s;
}

bool parseGuidText(const std::string& s, platform::GUID* g) {
  unsigned long d1 = 0;
  unsigned d2 = 0, d3 = 0, b[8] = {};
  if (std::sscanf(s.c_str(), "%8lX-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &b[6], &b[7]) != 11)
    return false;
  g->Data1 = static_cast<DWORD>(d1);
  g->Data2 = static_cast<WORD>(d2);
  g->Data3 = static_cast<WORD>(d3);
  for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<BYTE>(b[i]);
  return true;
}

::WAVEFORMATEX systemFormat(const platform::WAVEFORMATEX& f) {
  ::WAVEFORMATEX w{};
  w.wFormatTag = f.wFormatTag;
  w.nChannels = f.nChannels;
  w.nSamplesPerSec = f.nSamplesPerSec;
  w.nAvgBytesPerSec = f.nAvgBytesPerSec;
  w.nBlockAlign = f.nBlockAlign;
  w.wBitsPerSample = f.wBitsPerSample;
  w.cbSize = 0;
  return w;
}

class DirectSoundOutput final : public Output {
 public:
  DirectSoundOutput(Core* core, const char* name) : core_(core) {
    if (name) hasGuid_ = parseGuidText(name, &guid_);
  }
  ~DirectSoundOutput() override { close(); }

  bool open(const platform::WAVEFORMATEX& primary) override {
    CheckedLock life(openMutex_);
    if (open_.load()) return true;
    const ::GUID g = systemGuid(guid_);
    ::IDirectSound* ds = nullptr;
    if (FAILED(::DirectSoundCreate(hasGuid_ ? &g : nullptr, &ds, nullptr)) || !ds) return false;
    // Priority lets the primary buffer take our format, so the device does
    // no second conversion; a refusal only costs that.
    // The level belongs to the window the caller named (see
    // soundwindow.h); with a global-focus buffer it only decides who may
    // set the primary format.
    const ::HWND window = win::soundLevelWindow(reinterpret_cast<::HWND>(handleValue(core_->levelWindow.load())));
    if (FAILED(ds->SetCooperativeLevel(window, DSSCL_PRIORITY))) ds->SetCooperativeLevel(window, DSSCL_NORMAL);
    ::WAVEFORMATEX wf = systemFormat(primary);
    {
      ::DSBUFFERDESC pd{};
      pd.dwSize = sizeof pd;
      pd.dwFlags = DSBCAPS_PRIMARYBUFFER;
      ::IDirectSoundBuffer* pb = nullptr;
      if (SUCCEEDED(ds->CreateSoundBuffer(&pd, &pb, nullptr)) && pb) {
        pb->SetFormat(&wf);
        pb->Release();
      }
    }
    const DWORD stepFrames = std::max<DWORD>(1, primary.nSamplesPerSec * kStepMs / 1000);
    const DWORD stepBytes = stepFrames * primary.nBlockAlign;
    ::DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = stepBytes * kRingSteps;
    d.lpwfxFormat = &wf;
    ::IDirectSoundBuffer* sb = nullptr;
    if (FAILED(ds->CreateSoundBuffer(&d, &sb, nullptr)) || !sb) {
      ds->Release();
      return false;
    }
    {
      CheckedLock lock(m_);
      fmt_ = primary;
      period_ = stepFrames;
    }
    ds_ = ds;
    buffer_ = sb;
    ringBytes_ = d.dwBufferBytes;
    stepBytes_ = stepBytes;
    silence(0, ringBytes_, primary.wBitsPerSample == 8 ? 0x80 : 0);
    written_ = 0;
    lateWakes_ = 0;
    lost_ = false;
    if (FAILED(sb->Play(0, 0, DSBPLAY_LOOPING))) {
      release();
      return false;
    }
    stop_ = false;
    feeder_ = std::thread([this] { feed(); });
    open_ = true;
    return true;
  }

  void close() override {
    CheckedLock life(openMutex_);
    if (!open_.exchange(false)) return;
    stop_ = true;
    if (feeder_.joinable()) feeder_.join();
    buffer_->Stop();
    release();
  }

  bool isOpen() const override { return open_.load(); }

  platform::WAVEFORMATEX format() const override {
    CheckedLock lock(m_);
    return fmt_;
  }

  DWORD periodFrames() const override {
    CheckedLock lock(m_);
    return period_;
  }

  bool deviceLost() override { return lost_.load(); }

 private:
  void release() {
    if (buffer_) buffer_->Release();
    if (ds_) ds_->Release();
    buffer_ = nullptr;
    ds_ = nullptr;
  }

  // Writes silence over [offset, offset+bytes) of the ring.
  void silence(DWORD offset, DWORD bytes, int fill) {
    void *p1 = nullptr, *p2 = nullptr;
    ::DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer_->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0))) return;
    if (p1) std::memset(p1, fill, n1);
    if (p2) std::memset(p2, fill, n2);
    buffer_->Unlock(p1, n1, p2, n2);
  }

  // The feeder: keeps the mix kLeadSteps ahead of the play cursor, one step
  // at a time, and everything else in the ring silent: what the device has
  // played is silenced at the next look, so that when the feeder wakes late
  // (a busy machine) the device runs out of mix into silence, never into
  // sound it played before.  `written_` is where the next step goes.
  void feed() {
    // As urgent as the engine's output, whose sound it carries.
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    const platform::WAVEFORMATEX f = format();
    const DWORD stepFrames = stepBytes_ / f.nBlockAlign;
    const DWORD leadBytes = stepBytes_ * kLeadSteps;
    const int fill = f.wBitsPerSample == 8 ? 0x80 : 0;
    std::vector<int32_t> acc(static_cast<size_t>(stepFrames) * f.nChannels);
    std::vector<uint8_t> out(stepBytes_);
    auto distance = [this](DWORD from, DWORD to) { return (to + ringBytes_ - from) % ringBytes_; };
    ::DWORD play = 0, write = 0;
    if (FAILED(buffer_->GetCurrentPosition(&play, &write))) {
      lost_ = true;
      return;
    }
    // The ring starts silent; the mix starts at the write cursor.
    written_ = write - write % f.nBlockAlign;
    DWORD lastPlay = play;
    auto lastLook = std::chrono::steady_clock::now();
    // A lap of the ring less the lead: a wake later than that may find the
    // cursor anywhere, whatever the positions say.
    const auto lapLimit = std::chrono::milliseconds(kStepMs * (kRingSteps - kLeadSteps));
    while (!stop_.load()) {
      if (const unsigned stall = g_stallRequest.exchange(0))
        std::this_thread::sleep_for(std::chrono::milliseconds(stall));
      HRESULT hr = buffer_->GetCurrentPosition(&play, &write);
      if (FAILED(hr)) {
        // Lost, or the device failed: the next DirectSound object opens it
        // afresh.
        lost_ = true;
        break;
      }
      const auto now = std::chrono::steady_clock::now();
      // Late: the cursor went past the end of the mix since the last look.
      const bool late = distance(lastPlay, play) > distance(lastPlay, written_) || now - lastLook >= lapLimit;
      if (late) {
        // It has been playing silence: all of the ring is made silent again
        // (what was ahead has been heard), and the mix goes on from the
        // write cursor, the first place the device has not taken yet.
        silence(0, ringBytes_, fill);
        written_ = write - write % f.nBlockAlign;
        ++lateWakes_;
      } else if (play != lastPlay) {
        silence(lastPlay, distance(lastPlay, play), fill);
      }
      lastPlay = play;
      lastLook = now;
      bool failed = false;
      while (distance(play, written_) + stepBytes_ <= leadBytes) {
        std::fill(acc.begin(), acc.end(), 0);
        core_->mixInto(acc.data(), stepFrames, f);
        storeMix(acc.data(), stepFrames, f, out.data());
        void *p1 = nullptr, *p2 = nullptr;
        ::DWORD n1 = 0, n2 = 0;
        if (FAILED(buffer_->Lock(written_, stepBytes_, &p1, &n1, &p2, &n2, 0))) {
          failed = true;
          break;
        }
        if (p1) std::memcpy(p1, out.data(), n1);
        if (p2) std::memcpy(p2, out.data() + n1, n2);
        buffer_->Unlock(p1, n1, p2, n2);
        written_ = (written_ + stepBytes_) % ringBytes_;
      }
      if (failed) {
        lost_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }

  Core* core_;
  platform::GUID guid_;
  bool hasGuid_ = false;
  CheckedMutex openMutex_;  // serialises open and close
  mutable CheckedMutex m_;
  platform::WAVEFORMATEX fmt_ LM_GUARDED_BY(m_);
  DWORD period_ LM_GUARDED_BY(m_) = 1024;
  // Set while open, used by the feeder between open and close only.
  ::IDirectSound* ds_ = nullptr;
  ::IDirectSoundBuffer* buffer_ = nullptr;
  DWORD ringBytes_ = 0;
  DWORD stepBytes_ = 0;
  DWORD written_ = 0;
  unsigned lateWakes_ = 0;  // for a debugger: how often the device ran dry
  std::thread feeder_;
  std::atomic<bool> open_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
};

struct ListedDevice {
  bool hasGuid = false;
  ::GUID guid{};
  std::string description, module;
};

BOOL CALLBACK collectDevice(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context) {
  auto* list = static_cast<std::vector<ListedDevice>*>(context);
  ListedDevice d;
  d.hasGuid = guid != nullptr;
  if (guid) d.guid = *guid;
  d.description = description ? description : "";
  d.module = module ? module : "";
  list->push_back(std::move(d));
  return TRUE;
}

class DirectSoundService final : public SoundService {
 public:
  // The list is taken whole first: the caller's callback may create devices,
  // which DirectSound does not promise to allow inside its own enumeration.
  HRESULT enumerate(LPDSENUMCALLBACKA callback, void* context) override {
    std::vector<ListedDevice> list;
    if (FAILED(::DirectSoundEnumerateA(&collectDevice, &list))) return DS_OK;  // no sound: nothing listed
    for (ListedDevice& d : list) {
      platform::GUID g = ourGuid(d.guid);
      if (!callback(d.hasGuid ? &g : nullptr, d.description.c_str(), d.module.c_str(), context)) break;
    }
    return DS_OK;
  }

  // A device is there when DirectSound can make an object for it; without
  // a sound server (or driver) that fails, and the caller goes on silent.
  HRESULT resolveDevice(const platform::GUID* guid, std::string* name, bool* isDefault) override {
    ::GUID g{};
    if (guid) g = systemGuid(*guid);
    ::IDirectSound* ds = nullptr;
    HRESULT hr = ::DirectSoundCreate(guid ? &g : nullptr, &ds, nullptr);
    if (FAILED(hr) || !ds) return FAILED(hr) ? hr : DSERR_NODRIVER;
    ds->Release();
    *isDefault = guid == nullptr;
    if (guid) *name = guidText(*guid);
    return DS_OK;
  }

  void release() override {}

  std::unique_ptr<Output> makeOutput(Core* core, const char* deviceName) override {
    return std::make_unique<DirectSoundOutput>(core, deviceName);
  }
};

}  // namespace

void stallSoundFeeders(unsigned milliseconds) { g_stallRequest.store(milliseconds); }

SoundService& openSoundService() {
  static DirectSoundService service;
  return service;
}

}  // namespace platform::soundimpl
