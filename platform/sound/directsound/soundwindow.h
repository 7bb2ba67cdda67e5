#pragma once
// The window DirectSound ties a device's cooperative level to.  It must be a
// top-level window of this process: the foreground window may be another
// program's, and in a preview the saver's own window is a child of the
// control panel's.
#include "platform/base/windows/win32.h"

namespace platform::win {

// `given` when it is a top-level window of this process; the top-level
// window it sits in when that one is this process's; else (no window, or
// one inside another process's window) the sound service's own hidden
// top-level window.
::HWND soundLevelWindow(::HWND given);

// The sound service's hidden top-level window, made on first use on a
// thread of its own that answers its messages (a window nobody reads would
// hold up every program that broadcasts a message and waits).
::HWND ownSoundWindow();

}  // namespace platform::win
