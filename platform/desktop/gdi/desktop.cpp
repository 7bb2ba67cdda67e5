// The desktop snapshot on Windows: the primary monitor (at the origin of
// the virtual screen, SM_CXSCREEN x SM_CYSCREEN in physical pixels) copied
// from the screen's device context into a top-down 32-bit DIB section, then
// to RGB rows.
#include <cstdint>
#include <cstring>

#include "platform/desktop/desktop.h"

// The platform's vocabulary before the system's headers.
#include "platform/base/windows/win32.h"

namespace platform {

namespace {
DesktopSource& source() {
  static DesktopSource s;
  return s;
}

// The calling thread made per-monitor DPI aware for the snapshot's
// duration.  To a DPI-unaware thread on a scaled display (the manifest
// overridden by the user's compatibility settings, say) the screen metrics
// and the screen's device context are scaled: at 150 % it would copy the
// top-left two thirds of the desktop.  Windows before 10 (1607) has no
// such call and no per-thread scaling: nothing to do there.
class PhysicalPixels {
 public:
  PhysicalPixels() {
    if (::HMODULE user32 = ::GetModuleHandleA("user32.dll")) {
      set_ = reinterpret_cast<SetContext>(
          reinterpret_cast<void*>(::GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    }
    if (set_) previous_ = set_(kPerMonitorAwareV2);
    if (set_ && !previous_) previous_ = set_(kPerMonitorAware);
  }
  ~PhysicalPixels() {
    if (set_ && previous_) set_(previous_);
  }
  PhysicalPixels(const PhysicalPixels&) = delete;
  PhysicalPixels& operator=(const PhysicalPixels&) = delete;

 private:
  using Context = ::HANDLE;
  using SetContext = Context(WINAPI*)(Context);
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 and _PER_MONITOR_AWARE.
  static inline const Context kPerMonitorAwareV2 = reinterpret_cast<Context>(static_cast<intptr_t>(-4));
  static inline const Context kPerMonitorAware = reinterpret_cast<Context>(static_cast<intptr_t>(-3));
  SetContext set_ = nullptr;
  Context previous_ = nullptr;
};

std::optional<DesktopPicture> captureScreen() {
  const PhysicalPixels physical;
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  if (width <= 0 || height <= 0) return std::nullopt;
  ::HDC screen = ::GetDC(nullptr);
  if (!screen) return std::nullopt;
  std::optional<DesktopPicture> picture;
  ::HDC memory = ::CreateCompatibleDC(screen);
  ::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ::HBITMAP bitmap = memory ? ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (bitmap && bits) {
    ::HGDIOBJ previous = ::SelectObject(memory, bitmap);
    if (::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY)) {
      ::GdiFlush();
      DesktopPicture p;
      p.width = width;
      p.height = height;
      p.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
      const auto* in = static_cast<const uint8_t*>(bits);  // blue, green, red, unused
      uint8_t* out = p.rgb.data();
      for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        in += 4;
        out += 3;
      }
      picture = std::move(p);
    }
    ::SelectObject(memory, previous);
  }
  if (bitmap) ::DeleteObject(bitmap);
  if (memory) ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return picture;
}
}  // namespace

std::optional<DesktopPicture> captureDesktop() {
  if (source()) return source()();
  return captureScreen();
}

DesktopSource setDesktopSource(DesktopSource s) {
  DesktopSource previous = std::move(source());
  source() = std::move(s);
  return previous;
}

// There is no drawing on the desktop itself on Windows (the saver's -root
// mode is the X11 one): no such window.
unsigned long desktopWindow() { return 0; }

}  // namespace platform
