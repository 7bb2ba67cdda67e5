// Compile-time check that the platform's vocabulary agrees with the
// system's: every constant the platform declares under a Win32 name has the
// system's value, and the records the back end hands across have the
// system's sizes.  The names come from platform/base/vocabulary.def.  Built
// into the Windows platform library, so a wrong value stops the build.
#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/clock/clock.h"
#include "platform/dialog/dialog.h"
#include "platform/registry/registry.h"
#include "platform/render/d3d8.h"
#include "platform/sound/sound.h"
#include "platform/window/draw2d.h"
#include "platform/window/window.h"

namespace {

template <class T>
constexpr std::uint32_t bits(T value) {
  return static_cast<std::uint32_t>(value);
}

// The platform's values, taken before the system's macros of the same names
// exist (under other names, which no macro replaces).
namespace ours {
#define LM_WIN32_CONSTANT(name) constexpr std::uint32_t our_##name = bits(platform::name);
#define LM_D3D_CONSTANT(name) constexpr std::uint32_t our_##name = bits(platform::name);
#define LM_D3D_ENUMERATOR(name) constexpr std::uint32_t our_##name = bits(platform::name);
#define LM_D3D_PUBLISHED(name, value) constexpr std::uint32_t our_##name = bits(platform::name);
#define LM_RECORD(type)
#include "platform/base/vocabulary.def"
#undef LM_WIN32_CONSTANT
#undef LM_D3D_CONSTANT
#undef LM_D3D_ENUMERATOR
#undef LM_D3D_PUBLISHED
#undef LM_RECORD
}  // namespace ours

}  // namespace

#include "platform/base/windows/win32.h"
// A resource script's names (IDC_STATIC).
#include <winres.h>

// (Each entry spells its check out: an entry handing its name on to another
// would have it replaced by the system's value before it is pasted.)
// A macro's name is replaced by the system's value where it is compared;
// an enumerator is looked up in the global namespace, where the system's
// enums put it.  Records the back end may hand across as they are: the
// others (DEVMODEA, PAINTSTRUCT, D3DADAPTER_IDENTIFIER8, WAVEFORMATEX,
// DSBUFFERDESC, CHOOSECOLORA, OPENFILENAMEA) hold only the fields the system
// uses, or differ in packing, and are copied field by field.
#define LM_WIN32_CONSTANT(name) static_assert(ours::our_##name == bits(name), #name);
#define LM_D3D_CONSTANT(name) static_assert(ours::our_##name == bits(name), #name);
#define LM_D3D_ENUMERATOR(name) static_assert(ours::our_##name == bits(::name), #name);
#define LM_D3D_PUBLISHED(name, value) static_assert(ours::our_##name == bits(value), #name);
#define LM_RECORD(type) static_assert(sizeof(platform::type) == sizeof(::type), #type);
#include "platform/base/vocabulary.def"
#undef LM_WIN32_CONSTANT
#undef LM_D3D_CONSTANT
#undef LM_D3D_ENUMERATOR
#undef LM_D3D_PUBLISHED
#undef LM_RECORD
