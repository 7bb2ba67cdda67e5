#pragma once
// What a Windows back-end file includes: the platform's vocabulary first,
// then the system's own headers.  The two share names (RECT, DWORD,
// IDirect3DDevice8, WM_TIMER...): the platform's live in platform::win32, and
// the system's constants are macros, which would break the platform's
// declarations of the same names had they been seen first.  After this
// header a name written bare is the system's; platform::RECT is ours.
#include "platform/clock.h"
#include "platform/d3d8.h"
#include "platform/d3dx.h"
#include "platform/dialog.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "platform/wintypes.h"

// clang-format off
#include <windows.h>
#include <mmsystem.h>
#include <commctrl.h>
#include <d3d8.h>
#include <dsound.h>
// clang-format on
