// The multimedia mixer through winmm.  The records have the system's layout
// (checked below), so they are copied across whole, and the arrays they
// point to (controls, channel values) are handed over as they are.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "platform/sound/mixer.h"

// The platform's values, taken before the system's macros of the same names
// exist.
namespace ours {
// Each value is read from the platform's own definition here, before win32.h brings in the
// system's macros of the same names, which would otherwise replace these names wherever they
// appear.
constexpr unsigned our_MMSYSERR_NOERROR = static_cast<unsigned>(platform::MMSYSERR_NOERROR);
constexpr unsigned our_MMSYSERR_ERROR = static_cast<unsigned>(platform::MMSYSERR_ERROR);
constexpr unsigned our_MMSYSERR_BADDEVICEID = static_cast<unsigned>(platform::MMSYSERR_BADDEVICEID);
constexpr unsigned our_MMSYSERR_INVALHANDLE = static_cast<unsigned>(platform::MMSYSERR_INVALHANDLE);
constexpr unsigned our_MMSYSERR_NODRIVER = static_cast<unsigned>(platform::MMSYSERR_NODRIVER);
constexpr unsigned our_MMSYSERR_INVALPARAM = static_cast<unsigned>(platform::MMSYSERR_INVALPARAM);
constexpr unsigned our_MIXERR_INVALLINE = static_cast<unsigned>(platform::MIXERR_INVALLINE);
constexpr unsigned our_MIXERR_INVALCONTROL = static_cast<unsigned>(platform::MIXERR_INVALCONTROL);
constexpr unsigned our_CALLBACK_WINDOW = static_cast<unsigned>(platform::CALLBACK_WINDOW);
constexpr unsigned our_MIXERLINE_COMPONENTTYPE_DST_SPEAKERS =
    static_cast<unsigned>(platform::MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
constexpr unsigned our_MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT =
    static_cast<unsigned>(platform::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
constexpr unsigned our_MIXERCONTROL_CONTROLTYPE_VOLUME =
    static_cast<unsigned>(platform::MIXERCONTROL_CONTROLTYPE_VOLUME);
constexpr unsigned our_MIXER_GETLINEINFOF_COMPONENTTYPE =
    static_cast<unsigned>(platform::MIXER_GETLINEINFOF_COMPONENTTYPE);
constexpr unsigned our_MIXER_GETLINECONTROLSF_ONEBYTYPE =
    static_cast<unsigned>(platform::MIXER_GETLINECONTROLSF_ONEBYTYPE);
constexpr unsigned our_MIXER_GETCONTROLDETAILSF_VALUE = static_cast<unsigned>(platform::MIXER_GETCONTROLDETAILSF_VALUE);
constexpr unsigned our_MIXER_SETCONTROLDETAILSF_VALUE = static_cast<unsigned>(platform::MIXER_SETCONTROLDETAILSF_VALUE);
constexpr unsigned our_MIXER_SHORT_NAME_CHARS = static_cast<unsigned>(platform::MIXER_SHORT_NAME_CHARS);
constexpr unsigned our_MIXER_LONG_NAME_CHARS = static_cast<unsigned>(platform::MIXER_LONG_NAME_CHARS);
constexpr unsigned our_MAXPNAMELEN = static_cast<unsigned>(platform::MAXPNAMELEN);
}  // namespace ours

// The platform's vocabulary before the system's headers.
#include "platform/base/windows/win32.h"

namespace {

// True when two record types take the same number of bytes; used with offsetof below to show that
// each platform record can stand in for the system's.
template <class Ours, class Theirs>
constexpr bool sameSize = sizeof(Ours) == sizeof(Theirs);

// The records are copied byte for byte in through(), so their sizes must match and the fields
// checked here must sit at the same offsets in both definitions; a mismatch stops the build rather
// than corrupting a call.
static_assert(sameSize<platform::MIXERLINEA, ::MIXERLINEA>);
static_assert(offsetof(platform::MIXERLINEA, dwComponentType) == offsetof(::MIXERLINEA, dwComponentType));
static_assert(offsetof(platform::MIXERLINEA, szName) == offsetof(::MIXERLINEA, szName));
static_assert(offsetof(platform::MIXERLINEA, Target) == offsetof(::MIXERLINEA, Target));
static_assert(sameSize<platform::MIXERCONTROLA, ::MIXERCONTROLA>);
static_assert(offsetof(platform::MIXERCONTROLA, szName) == offsetof(::MIXERCONTROLA, szName));
static_assert(offsetof(platform::MIXERCONTROLA, Bounds) == offsetof(::MIXERCONTROLA, Bounds));
static_assert(offsetof(platform::MIXERCONTROLA, Metrics) == offsetof(::MIXERCONTROLA, Metrics));
static_assert(sameSize<platform::MIXERLINECONTROLSA, ::MIXERLINECONTROLSA>);
static_assert(offsetof(platform::MIXERLINECONTROLSA, pamxctrl) == offsetof(::MIXERLINECONTROLSA, pamxctrl));
static_assert(sameSize<platform::MIXERCONTROLDETAILS, ::MIXERCONTROLDETAILS>);
static_assert(offsetof(platform::MIXERCONTROLDETAILS, paDetails) == offsetof(::MIXERCONTROLDETAILS, paDetails));
static_assert(sameSize<platform::MIXERCONTROLDETAILS_UNSIGNED, ::MIXERCONTROLDETAILS_UNSIGNED>);

// Error codes, flags and name lengths cross the boundary unchanged in both directions, so each
// platform value must equal the system's.
static_assert(ours::our_MMSYSERR_NOERROR == MMSYSERR_NOERROR);
static_assert(ours::our_MMSYSERR_ERROR == MMSYSERR_ERROR);
static_assert(ours::our_MMSYSERR_BADDEVICEID == MMSYSERR_BADDEVICEID);
static_assert(ours::our_MMSYSERR_INVALHANDLE == MMSYSERR_INVALHANDLE);
static_assert(ours::our_MMSYSERR_NODRIVER == MMSYSERR_NODRIVER);
static_assert(ours::our_MMSYSERR_INVALPARAM == MMSYSERR_INVALPARAM);
static_assert(ours::our_MIXERR_INVALLINE == MIXERR_INVALLINE);
static_assert(ours::our_MIXERR_INVALCONTROL == MIXERR_INVALCONTROL);
static_assert(ours::our_CALLBACK_WINDOW == CALLBACK_WINDOW);
static_assert(ours::our_MIXERLINE_COMPONENTTYPE_DST_SPEAKERS == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
static_assert(ours::our_MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
static_assert(ours::our_MIXERCONTROL_CONTROLTYPE_VOLUME == MIXERCONTROL_CONTROLTYPE_VOLUME);
static_assert(ours::our_MIXER_GETLINEINFOF_COMPONENTTYPE == MIXER_GETLINEINFOF_COMPONENTTYPE);
static_assert(ours::our_MIXER_GETLINECONTROLSF_ONEBYTYPE == MIXER_GETLINECONTROLSF_ONEBYTYPE);
static_assert(ours::our_MIXER_GETCONTROLDETAILSF_VALUE == MIXER_GETCONTROLDETAILSF_VALUE);
static_assert(ours::our_MIXER_SETCONTROLDETAILSF_VALUE == MIXER_SETCONTROLDETAILSF_VALUE);
static_assert(ours::our_MIXER_SHORT_NAME_CHARS == MIXER_SHORT_NAME_CHARS);
static_assert(ours::our_MIXER_LONG_NAME_CHARS == MIXER_LONG_NAME_CHARS);
static_assert(ours::our_MAXPNAMELEN == MAXPNAMELEN);

::HMIXEROBJ object(platform::HMIXER mixer) { return reinterpret_cast<::HMIXEROBJ>(platform::handleValue(mixer)); }

// Through a copy of the system's type, so that nothing is read through a
// pointer of another type; the copy goes back whatever the answer.
template <class Theirs, class Ours, class Call>
::MMRESULT through(Ours* record, Call call) {
  // A null record is refused before the system is called.
  if (!record) return MMSYSERR_INVALPARAM;
  // The memcpy into a real object of the system type means the system reads and writes that type,
  // and the caller's record is touched only as bytes.
  Theirs copy;
  std::memcpy(&copy, record, sizeof(copy));
  // Pointers inside the record, such as pamxctrl and paDetails, travel as plain values, so the
  // system reads or fills the caller's arrays directly.
  const ::MMRESULT result = call(&copy);
  // Checked per instantiation: the copy back writes sizeof(Theirs) bytes into an Ours, which holds
  // only when the sizes agree and Ours may be filled with memcpy.
  static_assert(std::is_trivially_copyable_v<Ours> && sizeof(Ours) == sizeof(Theirs));
  // Copied back even when the call failed, so the caller sees whatever the system left in the
  // record.
  std::memcpy(static_cast<void*>(record), &copy, sizeof(copy));
  return result;
}

}  // namespace

namespace platform {

// A null out-pointer is refused. On success the system handle is wrapped as the platform's HMIXER;
// on any failure the caller gets an empty handle.
MMRESULT mixerOpen(HMIXER* mixer, UINT device, std::uintptr_t callback, std::uintptr_t instance, DWORD flags) {
  if (!mixer) return MMSYSERR_INVALPARAM;
  ::HMIXER handle = nullptr;
  const ::MMRESULT result = ::mixerOpen(&handle, device, callback, instance, flags);
  *mixer = result == MMSYSERR_NOERROR ? handleOf<HMIXER>(reinterpret_cast<std::uintptr_t>(handle)) : HMIXER{};
  return result;
}

// The platform handle's value is the system handle, so it goes back unconverted.
MMRESULT mixerClose(HMIXER mixer) { return ::mixerClose(reinterpret_cast<::HMIXER>(handleValue(mixer))); }

// MIXER_OBJECTF_HMIXER is always added, so the first argument is taken as an open mixer handle,
// never as a device number, whatever the caller's flags.
MMRESULT mixerGetLineInfoA(HMIXER mixer, MIXERLINEA* line, DWORD flags) {
  return through<::MIXERLINEA>(
      line, [&](::MIXERLINEA* l) { return ::mixerGetLineInfoA(object(mixer), l, flags | MIXER_OBJECTF_HMIXER); });
}

// Only the MIXERLINECONTROLSA header is copied; the control records it points to are filled in
// place by the system.
MMRESULT mixerGetLineControlsA(HMIXER mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
  return through<::MIXERLINECONTROLSA>(controls, [&](::MIXERLINECONTROLSA* c) {
    return ::mixerGetLineControlsA(object(mixer), c, flags | MIXER_OBJECTF_HMIXER);
  });
}

// MIXERCONTROLDETAILS is copied as a header; the channel values behind paDetails are read and
// written where the caller put them.
MMRESULT mixerGetControlDetailsA(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return through<::MIXERCONTROLDETAILS>(details, [&](::MIXERCONTROLDETAILS* d) {
    return ::mixerGetControlDetailsA(object(mixer), d, flags | MIXER_OBJECTF_HMIXER);
  });
}

// Setting goes the same way, and the record is copied back as for the queries.
MMRESULT mixerSetControlDetails(HMIXER mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  return through<::MIXERCONTROLDETAILS>(details, [&](::MIXERCONTROLDETAILS* d) {
    return ::mixerSetControlDetails(object(mixer), d, flags | MIXER_OBJECTF_HMIXER);
  });
}

}  // namespace platform
