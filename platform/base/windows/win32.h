#pragma once
// What a Windows back-end file includes: the platform's vocabulary first,
// then the system's own headers.  The two share names (RECT, DWORD,
// IDirect3DDevice8, WM_TIMER...): the platform's live in platform::win32, and
// the system's constants are macros, which would break the platform's
// declarations of the same names had they been seen first.  After this
// header a name written bare is the system's; platform::RECT is ours.
// Every header of the platform that declares such names is here, so that a
// back-end file's own includes may come in any order after this one.
#include "platform/base/wintypes.h"
#include "platform/clock/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/dialog/dialog.h"
#include "platform/dialog/dialogcore.h"
#include "platform/registry/registry.h"
#include "platform/render/d3d8.h"
#include "platform/render/d3dx.h"
#include "platform/render/memorytexture.h"
#include "platform/sound/mixer.h"
#include "platform/sound/sound.h"
#include "platform/sound/sound_internal.h"
#include "platform/window/draw2d.h"
#include "platform/window/window.h"
#include "platform/window/windowcore.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <commctrl.h>
#include <d3d8.h>
#include <dsound.h>
// clang-format on
