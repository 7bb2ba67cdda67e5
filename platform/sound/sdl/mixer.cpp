// This desktop's sound devices (SDL's) have no multimedia mixer: opening one
// fails as on a machine without a mixer driver, and the other calls refuse
// the handle they are given.
#include "platform/sound/mixer.h"

namespace platform {

MMRESULT mixerOpen(HMIXER* mixer, UINT, std::uintptr_t, std::uintptr_t, DWORD) {
  if (mixer) *mixer = {};
  return MMSYSERR_NODRIVER;
}
MMRESULT mixerClose(HMIXER) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerGetLineInfoA(HMIXER, MIXERLINEA*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerGetLineControlsA(HMIXER, MIXERLINECONTROLSA*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerGetControlDetailsA(HMIXER, MIXERCONTROLDETAILS*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT mixerSetControlDetails(HMIXER, MIXERCONTROLDETAILS*, DWORD) { return MMSYSERR_INVALHANDLE; }

}  // namespace platform
