// user32 for the interim window system.
#include "platform/window/win32/nativeui.h"

#include <windows.h>

#include <string>

#include "platform/base/windows/utf16.h"

namespace platform::win {

// A null text or caption is shown as an empty string; each is converted to UTF-16 by wide(), and
// the box has no owner window.
int nativeMessageBox(const char* text, const char* caption, unsigned type) {
  return MessageBoxW(nullptr, wide(text ? text : "").c_str(), wide(caption ? caption : "").c_str(), type);
}

int nativeSystemMetric(int index) { return GetSystemMetrics(index); }

}  // namespace platform::win
