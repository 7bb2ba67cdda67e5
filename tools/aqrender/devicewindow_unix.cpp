// On Linux the device window is one of the platform's windows on SDL's
// offscreen video driver (unless the caller chose another), drawn by Mesa's
// software rasteriser: nothing appears on a screen, and the frames are the
// same on every machine.
#include <cstdlib>

#include "platform/window.h"
#include "tools/aqrender/devicewindow.h"

namespace {
constexpr const char* kClass = "LumenmereFrameWindow";
LRESULT windowProc(platform::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

std::uintptr_t makeDeviceWindow(int width, int height, std::string* error) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  platform::WNDCLASSA wc;
  wc.lpfnWndProc = windowProc;
  wc.lpszClassName = kClass;
  platform::RegisterClassA(&wc);
  const platform::HWND window =
      platform::CreateWindowExA(0, kClass, "frames", WS_POPUP, 0, 0, width, height, {}, {}, {}, nullptr);
  if (platform::isNull(window) && error) *error = "no window can be made (SDL's offscreen video driver is missing)";
  return platform::handleValue(window);
}

void destroyDeviceWindow(std::uintptr_t window) {
  if (window) platform::DestroyWindow(platform::handleOf<platform::HWND>(window));
}
