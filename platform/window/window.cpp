/*
 * Gives the platform's Win32-named window, message, paint, timer, cursor and display calls by
 * forwarding each one to the current WindowSystem: the one installed here, or else whatever
 * createWindowSystem returns. When that system reports no multi-monitor functions, the monitor and
 * display calls and a few metrics are answered by a single emulated primary monitor. That monitor
 * is named "DISPLAY", is sized from SM_CXSCREEN and SM_CYSCREEN, and has the handle
 * PRIMARY_MONITOR_EMULATED. The rectangle helpers are computed here without the window system.
 * Every call reads one unlocked installed pointer, so swapping systems must not race with calls.
 */
#include "platform/window/window.h"

#include <csignal>

#include <algorithm>
#include <cstring>

#include "platform/window/windowcore.h"

namespace platform {

namespace {
WindowSystem* installed = nullptr;

// Asked anew on every call, so installing another window system switches between the real and
// emulated monitor answers.
bool emulated() { return !windowSystem().hasMultiMonitorFunctions(); }

// Only right and bottom are set, from the screen's width and height; a 1024x768 screen gives right
// 1024 and bottom 768.
RECT primaryScreen() {
  RECT r;
  r.right = windowSystem().getSystemMetrics(SM_CXSCREEN);
  r.bottom = windowSystem().getSystemMetrics(SM_CYSCREEN);
  return r;
}

bool intersects(const RECT& a, const RECT& b) {
  RECT out;
  return IntersectRect(&out, &a, &b) != FALSE;
}

// Copies at most room-1 characters and always ends the text with a null; a longer text is cut
// short.
void copyName(char* out, size_t room, const char* text) {
  std::strncpy(out, text, room - 1);
  out[room - 1] = '\0';
}
}  // namespace

// An installed system takes precedence over the default one.
WindowSystem& windowSystem() {
  if (installed) return *installed;
  return createWindowSystem();
}

// Passing nullptr brings calls back to the default system.
void setWindowSystem(WindowSystem* system) { installed = system; }

// Restores the pointer it replaced, so scopes must end in the reverse order of their starts for
// the right system to come back.
ScopedWindowSystem::ScopedWindowSystem(WindowSystem& system) : previous_(installed) { installed = &system; }
ScopedWindowSystem::~ScopedWindowSystem() { installed = previous_; }

// A null class record registers nothing and yields 0.
ATOM RegisterClassA(const WNDCLASSA* wc) { return wc ? windowSystem().registerClass(*wc) : 0; }
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return windowSystem().createWindow(exStyle, className, title, style, x, y, width, height, parent, menu, instance,
                                     param);
}
BOOL DestroyWindow(HWND window) { return windowSystem().destroyWindow(window); }
BOOL ShowWindow(HWND window, int command) { return windowSystem().showWindow(window, command); }
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  return windowSystem().setWindowPos(window, after, x, y, cx, cy, flags);
}
BOOL GetClientRect(HWND window, RECT* rect) { return windowSystem().getClientRect(window, rect); }
BOOL ScreenToClient(HWND window, POINT* point) { return windowSystem().screenToClient(window, point); }
// Leaves the rectangle unchanged, so the window size equals the client size; only a null rectangle
// fails.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return windowSystem().postMessage(window, message, wParam, lParam);
}
BOOL PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  return windowSystem().peekMessage(msg, window, first, last, remove);
}
BOOL GetMessageA(MSG* msg, HWND window, UINT first, UINT last) {
  return windowSystem().getMessage(msg, window, first, last);
}
BOOL TranslateMessage(const MSG* msg) { return windowSystem().translateMessage(msg); }
LRESULT DispatchMessageA(const MSG* msg) { return windowSystem().dispatchMessage(msg); }
void PostQuitMessage(int exitCode) { windowSystem().postQuitMessage(exitCode); }
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return windowSystem().defWindowProc(window, message, wParam, lParam);
}

// The timer procedure argument is dropped; only the window, the id and the interval reach the
// window system.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, void*) {
  return windowSystem().setTimer(window, id, milliseconds);
}
BOOL KillTimer(HWND window, UINT_PTR id) { return windowSystem().killTimer(window, id); }

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  return windowSystem().invalidateRect(window, rect, erase);
}
BOOL UpdateWindow(HWND window) { return windowSystem().updateWindow(window); }
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) { return windowSystem().beginPaint(window, paint); }
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) { return windowSystem().endPaint(window, paint); }
HCURSOR LoadCursorA(HINSTANCE instance, uintptr_t name) { return windowSystem().loadCursor(instance, name); }
HCURSOR SetCursor(HCURSOR cursor) { return windowSystem().setCursor(cursor); }
namespace {
// Counts the boxes open now rather than being a flag, so nested boxes keep modalBoxShown true
// until the last one closes.
volatile std::sig_atomic_t modalBoxes = 0;
}  // namespace

ModalBoxScope::ModalBoxScope() { modalBoxes = modalBoxes + 1; }
ModalBoxScope::~ModalBoxScope() { modalBoxes = modalBoxes - 1; }
bool modalBoxShown() { return modalBoxes > 0; }

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  ModalBoxScope modal;
  // Inside ModalBoxScope, so modalBoxShown is true for as long as the box is open. A null caption
  // becomes "Error" and a null text becomes empty.
  return windowSystem().messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

int GetSystemMetrics(int index) {
  // Emulated example: on a 1024x768 screen, SM_CXVIRTUALSCREEN gives 1024 and SM_CMONITORS gives
  // 1; every other index goes straight to the system.
  if (emulated()) {
    // The virtual screen is the primary screen; one monitor, one format.
    switch (index) {
      case SM_XVIRTUALSCREEN:
      case SM_YVIRTUALSCREEN: return 0;
      case SM_CXVIRTUALSCREEN: return windowSystem().getSystemMetrics(SM_CXSCREEN);
      case SM_CYVIRTUALSCREEN: return windowSystem().getSystemMetrics(SM_CYSCREEN);
      case SM_CMONITORS:
      case SM_SAMEDISPLAYFORMAT: return 1;
      default: break;
    }
  }
  return windowSystem().getSystemMetrics(index);
}

BOOL SystemParametersInfoA(UINT action, UINT param, void* data, UINT winIni) {
  return windowSystem().systemParametersInfo(action, param, data, winIni);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  if (!emulated()) return windowSystem().monitorFromWindow(window, flags);
  // With a default-to-primary or default-to-nearest flag, the answer is the primary monitor
  // without looking at the window. Otherwise the window must overlap the screen: a window spanning
  // x 2000 to 2200 on a 1024-wide screen gets a null monitor.
  if (flags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)) return PRIMARY_MONITOR_EMULATED;
  RECT r;
  if (!windowSystem().getWindowRect(window, &r)) return {};
  return intersects(r, primaryScreen()) ? PRIMARY_MONITOR_EMULATED : HMONITOR{};
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!emulated()) return windowSystem().monitorFromRect(rect, flags);
  if (flags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST)) return PRIMARY_MONITOR_EMULATED;
  return rect && intersects(*rect, primaryScreen()) ? PRIMARY_MONITOR_EMULATED : HMONITOR{};
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  if (!emulated()) return windowSystem().getMonitorInfo(monitor, info);
  // Only the emulated handle is known, and the record must be at least a MONITORINFO.
  if (monitor != PRIMARY_MONITOR_EMULATED || !info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  info->rcMonitor = primaryScreen();
  // Without a work area from the system, the whole screen stands in for it.
  if (!windowSystem().systemParametersInfo(SPI_GETWORKAREA, 0, &info->rcWork, 0)) info->rcWork = info->rcMonitor;
  info->dwFlags = MONITORINFOF_PRIMARY;
  // A larger cbSize marks a MONITORINFOEXA, which also gets the device name.
  if (info->cbSize >= sizeof(MONITORINFOEXA)) {
    copyName(static_cast<MONITORINFOEXA*>(info)->szDevice, CCHDEVICENAME, "DISPLAY");
  }
  return TRUE;
}

BOOL EnumDisplayDevicesA(const char* device, DWORD index, DISPLAY_DEVICEA* info, DWORD flags) {
  if (!emulated()) return windowSystem().enumDisplayDevices(device, index, info, flags);
  // Only index 0 with no parent device exists, so a loop over indexes stops after one device.
  if (device || index != 0 || !info || info->cb < sizeof(DISPLAY_DEVICEA)) return FALSE;
  // Clears everything after cb, leaving DeviceID and DeviceKey empty.
  std::memset(reinterpret_cast<char*>(info) + sizeof(info->cb), 0, sizeof(DISPLAY_DEVICEA) - sizeof(info->cb));
  copyName(info->DeviceName, sizeof(info->DeviceName), "DISPLAY");
  copyName(info->DeviceString, sizeof(info->DeviceString), "DISPLAY");
  info->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;
  return TRUE;
}

BOOL EnumDisplaySettingsA(const char* device, DWORD mode, DEVMODEA* info) {
  // The emulation's one device "DISPLAY" is the primary screen.
  if (emulated() && device && std::strcmp(device, "DISPLAY") == 0) device = nullptr;
  return windowSystem().enumDisplaySettings(device, mode, info);
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Example: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that only touch, such as one whose right edge is 10 and another whose left edge is
  // 10, do not intersect; out is then zeroed.
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = RECT{};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Empty rectangles add nothing to a union, so one empty input gives a copy of the other.
  bool aEmpty = IsRectEmpty(a), bEmpty = IsRectEmpty(b);
  if (aEmpty && bEmpty) {
    *out = RECT{};
    return FALSE;
  }
  if (aEmpty) {
    *out = *b;
    return TRUE;
  }
  if (bEmpty) {
    *out = *a;
    return TRUE;
  }
  *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

// A null rectangle, zero width or height, or inverted edges all count as empty.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->left >= rect->right || rect->top >= rect->bottom; }

}  // namespace platform
