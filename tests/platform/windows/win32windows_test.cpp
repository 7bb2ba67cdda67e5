// The Win32 window system, under the real user32 (wine on the build
// machine): the platform's procedures hear the system's messages with the
// platform's types, the queue, timers and painting are the system's, the
// monitors come from the multi-monitor functions, and what is painted shows
// in the desktop snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/dialog/dialog.h"
#include "platform/window/draw2d.h"
#include "platform/window/window.h"
#include "tests/common/testenv.h"

using namespace platform;

namespace {

// Holds only the WM_APP + 7 and WM_TIMER messages that proc records; it is global because proc is
// a plain function with no per-window state, and SetUp and the tests clear it between phases.
std::vector<MSG> received;
// What WM_CREATE carried.
std::string createdClass, createdTitle;
void* createdParam = nullptr;
int createdWidth = 0, createdHeight = 0;
HWND createdHandle{};
// The colour the WM_PAINT branch fills the client area with; the painting test sets it before
// showing the window and compares screen pixels against it.
COLORREF paintColour = RGB(0, 0, 0);
// Counts only WM_PAINT messages for which BeginPaint returned a usable DC.
int paints = 0;

// The procedure registered for "Win32TestWindow": it copies what WM_CREATE carried into the
// globals, fills the client area on WM_PAINT, records the app and timer messages, and passes those
// two and every other message to DefWindowProcA.
LRESULT proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) {
    // The window is made with CreateWindowExA, so WM_CREATE's lParam points to a CREATESTRUCTA; a
    // null class or title is stored as an empty string.
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lp);
    createdClass = create->lpszClass ? create->lpszClass : "";
    createdTitle = create->lpszName ? create->lpszName : "";
    createdParam = create->lpCreateParams;
    createdWidth = create->cx;
    createdHeight = create->cy;
    createdHandle = w;
    // Returning 0 lets creation go on; the fields above are set before CreateWindowExA returns,
    // which is why SetUp's window is already recorded when a test starts.
    return 0;
  }
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    // BeginPaint validates the update region, and EndPaint runs even when the DC is null, so the
    // pair is always closed.
    HDC dc = BeginPaint(w, &ps);
    if (!isNull(dc)) {
      RECT client;
      GetClientRect(w, &client);
      HBRUSH brush = CreateSolidBrush(paintColour);
      FillRect(dc, &client, brush);
      // The brush is deleted after each fill so repeated paints do not pile up GDI objects.
      DeleteObject(static_cast<HGDIOBJ>(handleValue(brush)));
      ++paints;
    }
    EndPaint(w, &ps);
    return 0;
  }
  // These two are recorded and still fall through to DefWindowProcA.
  if (m == WM_APP + 7 || m == WM_TIMER) {
    MSG msg;
    msg.hwnd = w;
    msg.message = m;
    msg.wParam = wp;
    msg.lParam = lp;
    received.push_back(msg);
  }
  return DefWindowProcA(w, m, wp, lp);
}

class Win32WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registering the same class name twice fails, so the class is registered once per process; if
    // the assert fails, SetUp returns early and the flag stays false.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc;
      wc.lpfnWndProc = proc;
      wc.hCursor = LoadCursorA({}, IDC_ARROW);
      wc.lpszClassName = "Win32TestWindow";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    received.clear();
    window =
        CreateWindowExA(WS_EX_TOPMOST, "Win32TestWindow", "Rillglass", WS_POPUP, 40, 30, 200, 120, {}, {}, {}, &marker);
    ASSERT_FALSE(isNull(window));
  }
  void TearDown() override {
    // Each test gets its own window, so timers and paints from one test do not reach the next.
    if (!isNull(window)) DestroyWindow(window);
  }
  // Dispatches what waits, for up to `ms` milliseconds or until `done`.
  template <typename Done>
  void pump(int ms, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
      MSG msg;
      // Every waiting message is drained before `done` is checked again; the 5 ms sleep keeps the
      // loop from spinning while the queue is empty.
      while (PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Only its address matters, as the creation parameter; its value is never read.
  int marker = 0;
  HWND window{};
};

TEST_F(Win32WindowsTest, CreationReachesTheProcedureWithThePlatformsRecord) {
  EXPECT_EQ(createdHandle, window);
  EXPECT_EQ(createdClass, "Win32TestWindow");
  EXPECT_EQ(createdTitle, "Rillglass");
  EXPECT_EQ(createdParam, &marker);
  EXPECT_EQ(createdWidth, 200);
  EXPECT_EQ(createdHeight, 120);
  RECT client;
  ASSERT_TRUE(GetClientRect(window, &client));
  EXPECT_EQ(client.right - client.left, 200);
  EXPECT_EQ(client.bottom - client.top, 120);
  // Screen (50,40) minus the window origin (40,30) gives client (10,10).
  POINT p{50, 40};
  ASSERT_TRUE(ScreenToClient(window, &p));
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);
}

TEST_F(Win32WindowsTest, PostedMessagesTimersAndQuitGoThroughTheSystemQueue) {
  // lParam -5 checks that a negative value comes back with its sign.
  ASSERT_TRUE(PostMessageA(window, WM_APP + 7, 0x1234, -5));
  pump(2000, [] { return !received.empty(); });
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].hwnd, window);
  EXPECT_EQ(received[0].wParam, 0x1234u);
  EXPECT_EQ(received[0].lParam, -5);

  received.clear();
  ASSERT_NE(SetTimer(window, 9, 20), 0u);
  pump(3000, [] { return received.size() >= 2; });
  ASSERT_GE(received.size(), 2u);
  for (const MSG& m : received) {
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(m.wParam, 9u);
  }
  ASSERT_TRUE(KillTimer(window, 9));
  // The 100 ms pump drains ticks queued before the kill, so the cleared list that follows only
  // sees ticks that arrive after KillTimer.
  pump(100, [] { return false; });
  received.clear();
  pump(200, [] { return false; });
  EXPECT_TRUE(received.empty()) << "a killed timer still ticks";

  // GetMessage answers 0 for the quit message, with its code.
  PostQuitMessage(3);
  MSG msg;
  BOOL got;
  while ((got = GetMessageA(&msg, {}, 0, 0)) > 0) DispatchMessageA(&msg);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Win32WindowsTest, MonitorsComeFromTheMultiMonitorFunctions) {
  ASSERT_TRUE(windowSystem().hasMultiMonitorFunctions());
  HMONITOR m = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  ASSERT_FALSE(isNull(m));
  // A handle other than PRIMARY_MONITOR_EMULATED shows the monitor came from the system's
  // functions.
  EXPECT_NE(m, PRIMARY_MONITOR_EMULATED);
  MONITORINFOEXA info;
  ASSERT_TRUE(GetMonitorInfoA(m, &info));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(info.rcMonitor.bottom - info.rcMonitor.top, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_NE(info.szDevice[0], '\0');
  // MONITOR_DEFAULTTONULL gives a null handle when the rectangle meets no monitor, so getting m
  // back shows the monitor's own rectangle maps to it.
  EXPECT_EQ(MonitorFromRect(&info.rcMonitor, MONITOR_DEFAULTTONULL), m);

  DEVMODEA dm;
  ASSERT_TRUE(EnumDisplaySettingsA(info.szDevice, ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(static_cast<int>(dm.dmPelsWidth), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(static_cast<int>(dm.dmPelsHeight), GetSystemMetrics(SM_CYSCREEN));
  DISPLAY_DEVICEA dd;
  ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &dd, 0));
  EXPECT_NE(dd.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE, 0u);
}

TEST_F(Win32WindowsTest, PaintingShowsOnTheScreenAndInTheDesktopSnapshot) {
  paints = 0;
  paintColour = RGB(200, 40, 90);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  InvalidateRect(window, nullptr, FALSE);
  pump(2000, [] { return paints > 0; });
  ASSERT_GT(paints, 0) << "no WM_PAINT";
  // The X server may take a moment to show what GDI drew.
  std::optional<DesktopPicture> shot;
  const auto at = [&](int x, int y) {
    // The snapshot packs 3 bytes a pixel, row after row; on a screen 1024 wide, (140,90) starts at
    // byte (90 * 1024 + 140) * 3 = 276900.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(shot->width) + static_cast<size_t>(x)) * 3;
    return RGB(shot->rgb[i], shot->rgb[i + 1], shot->rgb[i + 2]);
  };
  // Up to 40 snapshots, 50 ms apart, until the window's centre shows the painted colour.
  for (int tries = 0; tries < 40; ++tries) {
    shot = captureDesktop();
    ASSERT_TRUE(shot) << "no desktop snapshot";
    if (at(140, 90) == paintColour) break;
    pump(50, [] { return false; });
  }
  EXPECT_EQ(shot->width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(shot->height, GetSystemMetrics(SM_CYSCREEN));
  // The size is checked before the reads below index into rgb.
  ASSERT_EQ(shot->rgb.size(), static_cast<size_t>(shot->width) * static_cast<size_t>(shot->height) * 3);
  // Inside the window (40,30)-(240,150) and just outside it.
  EXPECT_EQ(at(140, 90), paintColour);
  EXPECT_EQ(at(41, 31), paintColour);
  EXPECT_NE(at(245, 90), paintColour);
}

}  // namespace
