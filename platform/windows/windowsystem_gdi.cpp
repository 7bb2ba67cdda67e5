// The GDI calls of the error box on Windows: the system's own, on the
// device contexts the Win32 window system hands out.  Text comes as UTF-8
// and is drawn through the wide call.
// The platform's vocabulary before the system's headers.
#include "platform/draw2d.h"
#include "platform/windows/win32.h"

#include "platform/windows/utf16.h"

namespace platform {

namespace {
::HDC sys(platform::HDC dc) { return reinterpret_cast<::HDC>(handleValue(dc)); }
::HBRUSH sys(platform::HBRUSH brush) { return reinterpret_cast<::HBRUSH>(handleValue(brush)); }
template <typename H>
H ours(const void* handle) {
  return handleOf<H>(reinterpret_cast<std::uintptr_t>(handle));
}
}  // namespace

platform::HGDIOBJ GetStockObject(int object) { return ours<platform::HGDIOBJ>(::GetStockObject(object)); }
platform::HBRUSH GetSysColorBrush(int index) { return ours<platform::HBRUSH>(::GetSysColorBrush(index)); }
platform::COLORREF GetSysColor(int index) { return ::GetSysColor(index); }
platform::HBRUSH CreateSolidBrush(platform::COLORREF colour) {
  return ours<platform::HBRUSH>(::CreateSolidBrush(colour));
}
BOOL DeleteObject(platform::HGDIOBJ object) { return ::DeleteObject(reinterpret_cast<::HGDIOBJ>(handleValue(object))); }

bool brushColour(platform::HBRUSH brush, platform::COLORREF* colour) {
  const std::uintptr_t value = handleValue(brush);
  // A class brush may be a system colour index + 1, as the system allows.
  if (value >= 1 && value <= 31) {
    if (colour) *colour = ::GetSysColor(static_cast<int>(value) - 1);
    return true;
  }
  ::LOGBRUSH info{};
  if (::GetObjectA(sys(brush), sizeof(info), &info) != sizeof(info) || info.lbStyle != BS_SOLID) return false;
  if (colour) *colour = info.lbColor;
  return true;
}

int FillRect(platform::HDC dc, const platform::RECT* rect, platform::HBRUSH brush) {
  if (!rect) return 0;
  return ::FillRect(sys(dc), reinterpret_cast<const ::RECT*>(rect), sys(brush));
}
int FrameRect(platform::HDC dc, const platform::RECT* rect, platform::HBRUSH brush) {
  if (!rect) return 0;
  return ::FrameRect(sys(dc), reinterpret_cast<const ::RECT*>(rect), sys(brush));
}
int DrawTextA(platform::HDC dc, const char* text, int count, platform::RECT* rect, UINT format) {
  if (!text || !rect) return 0;
  std::wstring wide = win::wide(count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count)));
  return ::DrawTextW(sys(dc), wide.c_str(), static_cast<int>(wide.size()), reinterpret_cast<::RECT*>(rect), format);
}
int ExcludeClipRect(platform::HDC dc, int left, int top, int right, int bottom) {
  return ::ExcludeClipRect(sys(dc), left, top, right, bottom);
}
platform::COLORREF SetTextColor(platform::HDC dc, platform::COLORREF colour) { return ::SetTextColor(sys(dc), colour); }
platform::COLORREF SetBkColor(platform::HDC dc, platform::COLORREF colour) { return ::SetBkColor(sys(dc), colour); }
int SetBkMode(platform::HDC dc, int mode) { return ::SetBkMode(sys(dc), mode); }

}  // namespace platform
