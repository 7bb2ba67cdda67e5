// The device window: one of the platform's windows, a popup that is never
// shown.  Direct3D draws into its back buffer, which is read back, not
// presented.
#include "tools/aqrender/devicewindow.h"

#include "platform/window/window.h"

namespace {
constexpr const char* kClass = "LumenmereFrameWindow";
LRESULT windowProc(platform::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

std::uintptr_t makeDeviceWindow(int width, int height, std::string* error) {
  chooseOffscreenDrawing();
  platform::WNDCLASSA wc;
  wc.lpfnWndProc = windowProc;
  wc.lpszClassName = kClass;
  platform::RegisterClassA(&wc);
  // The client area is the frame: a popup has no border.
  const platform::HWND window =
      platform::CreateWindowExA(0, kClass, "frames", WS_POPUP, 0, 0, width, height, {}, {}, {}, nullptr);
  if (platform::isNull(window) && error) *error = "no window can be made" + offscreenDrawingHint();
  return platform::handleValue(window);
}

void destroyDeviceWindow(std::uintptr_t window) {
  if (window) platform::DestroyWindow(platform::handleOf<platform::HWND>(window));
}
