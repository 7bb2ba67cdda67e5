// The system's sound devices on Windows.  Their Win32 output (waveOut) is
// not written yet: until it is, the system lists no device and the capture
// output (LUMENMERE_SOUND_CAPTURE) is the only one that plays.
#include "platform/sound_internal.h"

namespace platform::soundimpl {

namespace {

class NoDeviceSoundService final : public SoundService {
 public:
  HRESULT enumerate(LPDSENUMCALLBACKA, void*) override { return DS_OK; }
  HRESULT resolveDevice(const GUID*, std::string*, bool*) override { return DSERR_NODRIVER; }
  void release() override {}
  std::unique_ptr<Output> makeOutput(Core*, const char*) override { return nullptr; }
};

}  // namespace

SoundService& openSoundService() {
  static NoDeviceSoundService service;
  return service;
}

}  // namespace platform::soundimpl
