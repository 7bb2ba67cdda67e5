// On Windows the device window is a plain Win32 window that is never shown:
// Direct3D draws into its back buffer, which is read back, not presented.
#include <windows.h>

#include "tools/aqrender/devicewindow.h"

namespace {
constexpr const char* kClass = "LumenmereFrameWindow";
}  // namespace

std::uintptr_t makeDeviceWindow(int width, int height, std::string* error) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);
  // The client area is the frame: a popup has no border.
  HWND window = CreateWindowExA(0, kClass, "frames", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window && error) *error = "no window can be made (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<std::uintptr_t>(window);
}

void destroyDeviceWindow(std::uintptr_t window) {
  if (window) DestroyWindow(reinterpret_cast<HWND>(window));
}
