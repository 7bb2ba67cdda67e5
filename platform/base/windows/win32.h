#pragma once
// What a Windows back-end file includes: the platform's vocabulary first,
// then the system's own headers.  The two share names (RECT, DWORD,
// IDirect3DDevice8, WM_TIMER...): the platform's live in platform::win32, and
// the system's constants are macros, which would break the platform's
// declarations of the same names had they been seen first.  After this
// header a name written bare is the system's; platform::RECT is ours.
#include "platform/base/wintypes.h"
#include "platform/clock/clock.h"
#include "platform/dialog/dialog.h"
#include "platform/registry/registry.h"
#include "platform/render/d3d8.h"
#include "platform/render/d3dx.h"
#include "platform/sound/sound.h"
#include "platform/window/draw2d.h"
#include "platform/window/window.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <commctrl.h>
#include <d3d8.h>
#include <dsound.h>
// clang-format on
