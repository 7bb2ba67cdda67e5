// The Win32 window system: every call forwards to user32.  The platform's
// window procedures are plain functions of the platform's types; one
// __stdcall procedure, registered for every class made here, finds the
// class's procedure by its atom and hands it the message.  A platform handle
// holds the system handle's value, so Direct3D and DirectSound take the same
// windows without a table.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// The platform's vocabulary before the system's headers.
#include "platform/base/windows/win32.h"

#include "platform/base/windows/callbackbarrier.h"
#include "platform/base/windows/utf16.h"

namespace platform {

namespace {

template <typename H>
H ours(const void* handle) {
  return handleOf<H>(reinterpret_cast<std::uintptr_t>(handle));
}
::HWND sys(platform::HWND window) { return reinterpret_cast<::HWND>(handleValue(window)); }

::HINSTANCE module() { return ::GetModuleHandleA(nullptr); }

// The platform's procedure of each class registered here, by atom.  Classes
// are registered from the thread that runs the windows, but a window's
// first messages may come while another thread registers: the table is
// locked.
std::mutex procsLock;
std::map<::ATOM, platform::WNDPROC>& procs() {
  static std::map<::ATOM, platform::WNDPROC> table;
  return table;
}

platform::WNDPROC procOf(::HWND window) {
  const auto atom = static_cast<::ATOM>(::GetClassWord(window, GCW_ATOM));
  std::lock_guard<std::mutex> lock(procsLock);
  auto it = procs().find(atom);
  return it == procs().end() ? nullptr : it->second;
}

::LRESULT windowProcedure(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  platform::WNDPROC proc = procOf(window);
  if (!proc) return ::DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_NCCREATE || message == WM_CREATE) {
    // The record has the system's layout (checked at compile time); copied
    // all the same, so that the procedure sees the platform's handle types.
    const auto* in = reinterpret_cast<const ::CREATESTRUCTA*>(lParam);
    platform::CREATESTRUCTA create;
    create.lpCreateParams = in->lpCreateParams;
    create.hInstance = ours<platform::HINSTANCE>(in->hInstance);
    create.hMenu = ours<platform::HMENU>(in->hMenu);
    create.hwndParent = ours<platform::HWND>(in->hwndParent);
    create.cy = in->cy;
    create.cx = in->cx;
    create.y = in->y;
    create.x = in->x;
    create.style = in->style;
    create.lpszName = in->lpszName;
    create.lpszClass = in->lpszClass;
    create.dwExStyle = in->dwExStyle;
    return proc(ours<platform::HWND>(window), message, wParam, reinterpret_cast<platform::LPARAM>(&create));
  }
  return proc(ours<platform::HWND>(window), message, wParam, lParam);
}

// The barrier of callbackbarrier.h: the procedure's exception is kept for
// the program's side of the call that led here.
::LRESULT CALLBACK windowThunk(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  try {
    return windowProcedure(window, message, wParam, lParam);
  } catch (...) {
    win::keepCallbackException(std::current_exception());
    return 0;
  }
}

// Returns `result` after throwing what a procedure threw during the call.
template <typename T>
T checked(T result) {
  win::rethrowCallbackException();
  return result;
}

// The multi-monitor functions, looked up at run time: user32 of Windows 95
// and NT 4 has none of them.
struct MultiMonitor {
  using MonitorFromWindowFn = ::HMONITOR(WINAPI*)(::HWND, ::DWORD);
  using MonitorFromRectFn = ::HMONITOR(WINAPI*)(const ::RECT*, ::DWORD);
  using MonitorFromPointFn = ::HMONITOR(WINAPI*)(::POINT, ::DWORD);
  using GetMonitorInfoFn = ::BOOL(WINAPI*)(::HMONITOR, ::MONITORINFO*);
  using EnumDisplayMonitorsFn = ::BOOL(WINAPI*)(::HDC, const ::RECT*, ::MONITORENUMPROC, ::LPARAM);
  using EnumDisplayDevicesFn = ::BOOL(WINAPI*)(const wchar_t*, ::DWORD, ::DISPLAY_DEVICEW*, ::DWORD);
  MonitorFromWindowFn fromWindow = nullptr;
  MonitorFromRectFn fromRect = nullptr;
  MonitorFromPointFn fromPoint = nullptr;
  GetMonitorInfoFn info = nullptr;
  EnumDisplayMonitorsFn enumerate = nullptr;
  EnumDisplayDevicesFn devices = nullptr;

  template <typename F>
  static void find(::HMODULE user32, const char* name, F& out) {
    // A function pointer from GetProcAddress's generic one, through void*.
    out = reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
  }
  MultiMonitor() {
    ::HMODULE user32 = ::GetModuleHandleA("user32.dll");
    if (!user32) return;
    find(user32, "MonitorFromWindow", fromWindow);
    find(user32, "MonitorFromRect", fromRect);
    find(user32, "MonitorFromPoint", fromPoint);
    find(user32, "GetMonitorInfoA", info);
    find(user32, "EnumDisplayMonitors", enumerate);
    // The wide call: the "A" one answers in the system's code page, which
    // the platform's UTF-8 text would show garbled.
    find(user32, "EnumDisplayDevicesW", devices);
  }
  bool complete() const { return fromWindow && fromRect && fromPoint && info && enumerate; }
};

const MultiMonitor& multiMonitor() {
  static const MultiMonitor functions;
  return functions;
}

class Win32WindowSystem final : public WindowSystem {
 public:
  platform::ATOM registerClass(const platform::WNDCLASSA& wc) override {
    if (!wc.lpszClassName || !wc.lpfnWndProc) return 0;
    ::WNDCLASSA c{};
    c.style = wc.style;
    c.lpfnWndProc = windowThunk;
    c.cbClsExtra = wc.cbClsExtra;
    c.cbWndExtra = wc.cbWndExtra;
    // Every window of this program belongs to its own module, whatever
    // instance value the caller carries.
    c.hInstance = module();
    c.hIcon = reinterpret_cast<::HICON>(handleValue(wc.hIcon));
    c.hCursor = reinterpret_cast<::HCURSOR>(handleValue(wc.hCursor));
    c.hbrBackground = reinterpret_cast<::HBRUSH>(handleValue(wc.hbrBackground));
    c.lpszMenuName = wc.lpszMenuName;
    c.lpszClassName = wc.lpszClassName;
    std::lock_guard<std::mutex> lock(procsLock);
    const ::ATOM atom = ::RegisterClassA(&c);
    if (atom) procs()[atom] = wc.lpfnWndProc;
    return atom;
  }

  platform::HWND createWindow(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                              int width, int height, platform::HWND parent, platform::HMENU menu, platform::HINSTANCE,
                              void* param) override {
    ::HWND w = ::CreateWindowExA(exStyle, className, title ? title : "", style, x, y, width, height, sys(parent),
                                 reinterpret_cast<::HMENU>(handleValue(menu)), module(), param);
    return checked(ours<platform::HWND>(w));
  }
  BOOL destroyWindow(platform::HWND window) override { return checked(::DestroyWindow(sys(window))); }
  BOOL showWindow(platform::HWND window, int command) override { return checked(::ShowWindow(sys(window), command)); }
  BOOL setWindowPos(platform::HWND window, platform::HWND after, int x, int y, int cx, int cy, UINT flags) override {
    return checked(::SetWindowPos(sys(window), sys(after), x, y, cx, cy, flags));
  }
  BOOL getClientRect(platform::HWND window, platform::RECT* rect) override {
    return ::GetClientRect(sys(window), reinterpret_cast<::RECT*>(rect));
  }
  BOOL getWindowRect(platform::HWND window, platform::RECT* rect) override {
    return ::GetWindowRect(sys(window), reinterpret_cast<::RECT*>(rect));
  }
  BOOL screenToClient(platform::HWND window, platform::POINT* point) override {
    return ::ScreenToClient(sys(window), reinterpret_cast<::POINT*>(point));
  }

  BOOL postMessage(platform::HWND window, UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
    return ::PostMessageA(sys(window), message, wParam, lParam);
  }
  // MSG has the system's layout (checked at compile time).
  BOOL peekMessage(platform::MSG* msg, platform::HWND window, UINT first, UINT last, UINT remove) override {
    return checked(::PeekMessageA(reinterpret_cast<::MSG*>(msg), sys(window), first, last, remove));
  }
  BOOL getMessage(platform::MSG* msg, platform::HWND window, UINT first, UINT last) override {
    return checked(::GetMessageA(reinterpret_cast<::MSG*>(msg), sys(window), first, last));
  }
  BOOL translateMessage(const platform::MSG* msg) override {
    return ::TranslateMessage(reinterpret_cast<const ::MSG*>(msg));
  }
  platform::LRESULT dispatchMessage(const platform::MSG* msg) override {
    return checked(::DispatchMessageA(reinterpret_cast<const ::MSG*>(msg)));
  }
  void postQuitMessage(int exitCode) override { ::PostQuitMessage(exitCode); }
  platform::LRESULT defWindowProc(platform::HWND window, UINT message, platform::WPARAM wParam,
                                  platform::LPARAM lParam) override {
    return ::DefWindowProcA(sys(window), message, wParam, lParam);
  }

  platform::UINT_PTR setTimer(platform::HWND window, platform::UINT_PTR id, UINT milliseconds) override {
    return ::SetTimer(sys(window), id, milliseconds, nullptr);
  }
  BOOL killTimer(platform::HWND window, platform::UINT_PTR id) override { return ::KillTimer(sys(window), id); }

  BOOL invalidateRect(platform::HWND window, const platform::RECT* rect, BOOL erase) override {
    return ::InvalidateRect(sys(window), reinterpret_cast<const ::RECT*>(rect), erase);
  }
  BOOL updateWindow(platform::HWND window) override { return checked(::UpdateWindow(sys(window))); }
  platform::HDC beginPaint(platform::HWND window, platform::PAINTSTRUCT* paint) override {
    if (!paint) return {};
    ::PAINTSTRUCT system{};
    ::HDC dc = ::BeginPaint(sys(window), &system);
    if (!dc) return {};
    // The platform's record is shorter: the system's waits here for EndPaint.
    {
      std::lock_guard<std::mutex> lock(paintsLock_);
      paints_[sys(window)] = system;
    }
    paint->hdc = ours<platform::HDC>(dc);
    paint->fErase = system.fErase;
    paint->rcPaint =
        platform::RECT{system.rcPaint.left, system.rcPaint.top, system.rcPaint.right, system.rcPaint.bottom};
    return paint->hdc;
  }
  BOOL endPaint(platform::HWND window, const platform::PAINTSTRUCT*) override {
    ::PAINTSTRUCT system{};
    {
      std::lock_guard<std::mutex> lock(paintsLock_);
      auto it = paints_.find(sys(window));
      if (it == paints_.end()) return FALSE;
      system = it->second;
      paints_.erase(it);
    }
    return ::EndPaint(sys(window), &system);
  }
  // GDI draws into the device context itself (the GDI calls of draw2d.h
  // forward to it): there is no canvas.
  Painter* painter(platform::HDC) override { return nullptr; }

  platform::HCURSOR loadCursor(platform::HINSTANCE instance, std::uintptr_t name) override {
    // Only the system's cursors: the program has no cursor resources.
    (void)instance;
    return ours<platform::HCURSOR>(::LoadCursorA(nullptr, MAKEINTRESOURCEA(name)));
  }
  platform::HCURSOR setCursor(platform::HCURSOR cursor) override {
    return ours<platform::HCURSOR>(::SetCursor(reinterpret_cast<::HCURSOR>(handleValue(cursor))));
  }

  int messageBox(platform::HWND owner, const char* text, const char* caption, UINT type) override {
    return checked(::MessageBoxW(sys(owner), win::wide(text ? text : "").c_str(),
                                 win::wide(caption ? caption : "").c_str(), type));
  }

  int getSystemMetrics(int index) override { return ::GetSystemMetrics(index); }
  BOOL systemParametersInfo(UINT action, UINT param, void* data, UINT winIni) override {
    return ::SystemParametersInfoA(action, param, data, winIni);
  }

  bool hasMultiMonitorFunctions() override { return multiMonitor().complete(); }
  platform::HMONITOR monitorFromWindow(platform::HWND window, DWORD flags) override {
    if (!multiMonitor().fromWindow) return {};
    return ours<platform::HMONITOR>(multiMonitor().fromWindow(sys(window), flags));
  }
  platform::HMONITOR monitorFromRect(const platform::RECT* rect, DWORD flags) override {
    if (!multiMonitor().fromRect || !rect) return {};
    return ours<platform::HMONITOR>(multiMonitor().fromRect(reinterpret_cast<const ::RECT*>(rect), flags));
  }
  // MONITORINFO and MONITORINFOEXA have the system's layouts; cbSize tells
  // which one the caller gave.
  BOOL getMonitorInfo(platform::HMONITOR monitor, platform::MONITORINFO* info) override {
    if (!multiMonitor().info || !info) return FALSE;
    return multiMonitor().info(reinterpret_cast<::HMONITOR>(handleValue(monitor)),
                               reinterpret_cast<::MONITORINFO*>(info));
  }
  BOOL enumDisplayDevices(const char* device, DWORD index, platform::DISPLAY_DEVICEA* info, DWORD flags) override {
    if (!multiMonitor().devices || !info) return FALSE;
    const std::wstring name = device ? win::wide(device) : std::wstring();
    ::DISPLAY_DEVICEW found{};
    found.cb = sizeof found;
    if (!multiMonitor().devices(device ? name.c_str() : nullptr, index, &found, flags)) return FALSE;
    win::copyUtf8(info->DeviceName, sizeof info->DeviceName, found.DeviceName);
    win::copyUtf8(info->DeviceString, sizeof info->DeviceString, found.DeviceString);
    info->StateFlags = found.StateFlags;
    win::copyUtf8(info->DeviceID, sizeof info->DeviceID, found.DeviceID);
    win::copyUtf8(info->DeviceKey, sizeof info->DeviceKey, found.DeviceKey);
    return TRUE;
  }
  BOOL enumDisplaySettings(const char* device, DWORD mode, platform::DEVMODEA* info) override {
    if (!info) return FALSE;
    // The platform's record holds only the fields the system reads.
    ::DEVMODEA system{};
    system.dmSize = sizeof(system);
    if (!::EnumDisplaySettingsA(device, mode, &system)) return FALSE;
    info->dmFields = system.dmFields;
    info->dmPosition = platform::POINT{system.dmPosition.x, system.dmPosition.y};
    info->dmBitsPerPel = system.dmBitsPerPel;
    info->dmPelsWidth = system.dmPelsWidth;
    info->dmPelsHeight = system.dmPelsHeight;
    info->dmDisplayFlags = system.dmDisplayFlags;
    info->dmDisplayFrequency = system.dmDisplayFrequency;
    return TRUE;
  }

 private:
  std::mutex paintsLock_;
  std::map<::HWND, ::PAINTSTRUCT> paints_;
};

}  // namespace

WindowSystem& createWindowSystem() {
  static Win32WindowSystem system;
  return system;
}

}  // namespace platform
