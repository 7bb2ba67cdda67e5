// The window system of the Windows build until its Win32 windows come: no
// window can be made (CreateWindow fails, and so does everything asked of
// a window), message boxes and system metrics are user32's, and the queue
// holds only the quit message.  What needs no window of its own (the
// settings and their dialogs through a dialog host, the tools) works; what
// needs one fails as on a system without windows.
#include "platform/window.h"
#include "platform/windows/nativeui.h"

namespace platform {

namespace {

class WindowlessSystem final : public WindowSystem {
 public:
  ATOM registerClass(const WNDCLASSA&) override { return 0; }
  HWND createWindow(DWORD, const char*, const char*, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE,
                    void*) override {
    return {};
  }
  BOOL destroyWindow(HWND) override { return FALSE; }
  BOOL isWindow(HWND) override { return FALSE; }
  BOOL isWindowVisible(HWND) override { return FALSE; }
  BOOL showWindow(HWND, int) override { return FALSE; }
  BOOL setWindowPos(HWND, HWND, int, int, int, int, UINT) override { return FALSE; }
  BOOL getClientRect(HWND, RECT*) override { return FALSE; }
  BOOL getWindowRect(HWND, RECT*) override { return FALSE; }
  BOOL clientToScreen(HWND, POINT*) override { return FALSE; }
  BOOL screenToClient(HWND, POINT*) override { return FALSE; }
  BOOL setWindowText(HWND, const char*) override { return FALSE; }
  LONG_PTR getWindowLongPtr(HWND, int) override { return 0; }
  LONG_PTR setWindowLongPtr(HWND, int, LONG_PTR) override { return 0; }
  HWND getForegroundWindow() override { return {}; }

  BOOL postMessage(HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
  LRESULT sendMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
  BOOL peekMessage(MSG* msg, HWND, UINT, UINT, UINT remove) override { return takeQuit(msg, remove != 0); }
  // Nothing but the quit message can ever arrive: without it, waiting would
  // last for ever, so the call fails instead.
  BOOL getMessage(MSG* msg, HWND, UINT, UINT) override { return takeQuit(msg, true) ? 0 : -1; }
  BOOL translateMessage(const MSG*) override { return FALSE; }
  LRESULT dispatchMessage(const MSG*) override { return 0; }
  void postQuitMessage(int exitCode) override {
    quitPending_ = true;
    quitCode_ = exitCode;
  }
  LRESULT defWindowProc(HWND, UINT, WPARAM, LPARAM) override { return 0; }

  UINT_PTR setTimer(HWND, UINT_PTR, UINT) override { return 0; }
  BOOL killTimer(HWND, UINT_PTR) override { return FALSE; }
  BOOL invalidateRect(HWND, const RECT*, BOOL) override { return FALSE; }
  BOOL validateRect(HWND, const RECT*) override { return FALSE; }
  BOOL updateWindow(HWND) override { return FALSE; }
  HDC beginPaint(HWND, PAINTSTRUCT*) override { return {}; }
  BOOL endPaint(HWND, const PAINTSTRUCT*) override { return FALSE; }
  HDC getDC(HWND) override { return {}; }
  int releaseDC(HWND, HDC) override { return 0; }
  Painter* painter(HDC) override { return nullptr; }
  HCURSOR loadCursor(HINSTANCE, uintptr_t) override { return {}; }
  HCURSOR setCursor(HCURSOR) override { return {}; }
  int showCursor(BOOL show) override { return cursorCount_ += show ? 1 : -1; }

  int messageBox(HWND, const char* text, const char* caption, UINT type) override {
    return win::nativeMessageBox(text, caption, type);
  }
  int getSystemMetrics(int index) override { return win::nativeSystemMetric(index); }
  BOOL systemParametersInfo(UINT, UINT, void*, UINT) override { return FALSE; }
  // The single-monitor emulation answers for the monitors.
  bool hasMultiMonitorFunctions() override { return false; }
  HMONITOR monitorFromWindow(HWND, DWORD) override { return {}; }
  HMONITOR monitorFromRect(const RECT*, DWORD) override { return {}; }
  HMONITOR monitorFromPoint(POINT, DWORD) override { return {}; }
  BOOL enumDisplayMonitors(HDC, const RECT*, MONITORENUMPROC, LPARAM) override { return FALSE; }
  BOOL getMonitorInfo(HMONITOR, MONITORINFO*) override { return FALSE; }
  BOOL enumDisplayDevices(const char*, DWORD, DISPLAY_DEVICEA*, DWORD) override { return FALSE; }
  BOOL enumDisplaySettings(const char*, DWORD, DEVMODEA*) override { return FALSE; }

 private:
  BOOL takeQuit(MSG* msg, bool remove) {
    if (!quitPending_) return FALSE;
    if (msg) {
      *msg = MSG{};
      msg->message = WM_QUIT;
      msg->wParam = static_cast<WPARAM>(quitCode_);
    }
    if (remove) quitPending_ = false;
    return TRUE;
  }

  bool quitPending_ = false;
  int quitCode_ = 0;
  int cursorCount_ = 0;
};

}  // namespace

WindowSystem& createWindowSystem() {
  static WindowlessSystem system;
  return system;
}

}  // namespace platform
