#pragma once
// The multimedia mixer, shaped like winmm's: a mixer device opened by
// number, its lines found by component type, a line's controls found by
// control type, and a control's value read and written per channel.  The
// sound output reads and sets the wave-output volume through it.
//
// On Windows it is the system's (winmm).  This desktop's sound devices have
// no such mixer: opening one fails with MMSYSERR_NODRIVER, and every other
// call answers MMSYSERR_INVALHANDLE.
#include <cstdint>

#include "platform/base/wintypes.h"

namespace platform::win32 {

enum class HMIXER : std::uintptr_t {};
using MMRESULT = UINT;

// Results (the published values).
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MIXERR_INVALLINE = 1024;
inline constexpr MMRESULT MIXERR_INVALCONTROL = 1025;

// mixerOpen: notifications go to the window given as the callback.
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;

inline constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x00000004;
inline constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x00001008;
inline constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;

inline constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;
inline constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
inline constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
inline constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;

inline constexpr int MIXER_SHORT_NAME_CHARS = 16;
inline constexpr int MIXER_LONG_NAME_CHARS = 64;
inline constexpr int MAXPNAMELEN = 32;

}  // namespace platform::win32

namespace platform {

// The records have the system's layout (checked where the Windows back end
// forwards them).
struct MIXERLINEA {
  DWORD cbStruct = sizeof(MIXERLINEA);
  DWORD dwDestination = 0;
  DWORD dwSource = 0;
  DWORD dwLineID = 0;
  DWORD fdwLine = 0;
  std::uintptr_t dwUser = 0;
  DWORD dwComponentType = 0;  // in: the type looked for (by component type)
  DWORD cChannels = 0;
  DWORD cConnections = 0;
  DWORD cControls = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  struct {
    DWORD dwType = 0;
    DWORD dwDeviceID = 0;
    WORD wMid = 0;
    WORD wPid = 0;
    UINT vDriverVersion = 0;
    char szPname[MAXPNAMELEN] = {};
  } Target;
};

struct MIXERCONTROLA {
  DWORD cbStruct = sizeof(MIXERCONTROLA);
  DWORD dwControlID = 0;
  DWORD dwControlType = 0;
  DWORD fdwControl = 0;
  DWORD cMultipleItems = 0;
  char szShortName[MIXER_SHORT_NAME_CHARS] = {};
  char szName[MIXER_LONG_NAME_CHARS] = {};
  // The range of an unsigned control (the volume's).
  struct {
    DWORD dwMinimum = 0;
    DWORD dwMaximum = 0;
    DWORD dwReserved[4] = {};
  } Bounds;
  struct {
    DWORD cSteps = 0;
    DWORD dwReserved[5] = {};
  } Metrics;
};

struct MIXERLINECONTROLSA {
  DWORD cbStruct = sizeof(MIXERLINECONTROLSA);
  DWORD dwLineID = 0;
  DWORD dwControlType = 0;  // the system's union of control id and type
  DWORD cControls = 0;
  DWORD cbmxctrl = 0;
  MIXERCONTROLA* pamxctrl = nullptr;
};

struct MIXERCONTROLDETAILS {
  DWORD cbStruct = sizeof(MIXERCONTROLDETAILS);
  DWORD dwControlID = 0;
  DWORD cChannels = 0;
  DWORD cMultipleItems = 0;  // the system's union with an owner window
  DWORD cbDetails = 0;
  void* paDetails = nullptr;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue = 0;
};

MMRESULT mixerOpen(HMIXER* mixer, UINT device, std::uintptr_t callback, std::uintptr_t instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags);

}  // namespace platform
