// The message queue, windows, timers, painting and monitors, through the
// scripted window system (the queue logic is the SDL back end's too).
// (Linux's: the error box's text case scales with GDK_SCALE, Pango's.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "platform/window/draw2d.h"
#include "platform/window/scripted/windowsystem.h"

using namespace platform;

namespace {

// Each kind of handle is a type of its own: a monitor cannot be passed for a
// window, a registry key for either, nor a bare number for any of them.
template <class A, class... Kinds>
constexpr int kindsTakingIt = (0 + ... + static_cast<int>(std::is_convertible_v<A, Kinds>));
// Counts, for each kind, how many kinds in the list it converts to. Only itself is allowed. For
// example, if `HBRUSH` converted to `HGDIOBJ`, its count would be 2 and the assertion would fail.
template <class... Kinds>
constexpr bool distinctKinds = (... && (kindsTakingIt<Kinds, Kinds...> == 1));  // itself only
// `HGDIOBJ` is listed with `HBRUSH`, so even a stock object must be cast to a brush explicitly, as
// `SetUp` does with `GetStockObject`.
static_assert(distinctKinds<HWND, HINSTANCE, HMENU, HMONITOR, HDC, HGDIOBJ, HBRUSH, HICON, HCURSOR, HKEY, HMODULE>);
static_assert(!std::is_convertible_v<HWND, HKEY> && !std::is_convertible_v<HKEY, HWND>);
// Handles neither come from nor turn into integers implicitly.
static_assert(!std::is_convertible_v<int, HWND> && !std::is_convertible_v<std::uintptr_t, HMONITOR>);
static_assert(!std::is_convertible_v<HMODULE, std::uintptr_t> && !std::is_convertible_v<int, HMODULE>);
// `HDC` does not convert to `bool`, so null tests go through `isNull`.
static_assert(!std::is_convertible_v<HWND, std::uintptr_t> && !std::is_convertible_v<HDC, bool>);
// The values stay what they were: 0 is the null handle.
static_assert(isNull(HWND{}) && !isNull(handleOf<HWND>(0x40000010)));
// `handleOf` and `handleValue` round-trip the number unchanged.
static_assert(handleValue(handleOf<HMONITOR>(0x00010001)) == 0x00010001);
// `HWND_TOPMOST` has all bits set, which is -1 as an unsigned pointer-sized integer.
static_assert(handleValue(HWND_TOPMOST) == static_cast<std::uintptr_t>(-1));

// One call of the window procedure, with its arguments, kept in call order.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> seen;
// What `recordingProc` returns for `WM_USER + 1`, so a test can check that a sent message's result
// reaches the sender.
LRESULT answerFor = 0;

void* createParam = nullptr;

// `lp` of `WM_CREATE` points at the `CREATESTRUCTA`, from which the creation parameter is kept.
// `WM_USER + 1` returns `answerFor` without default handling; everything else goes to
// `DefWindowProcA`.
LRESULT recordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  seen.push_back({w, m, wp, lp});
  if (m == WM_CREATE) createParam = reinterpret_cast<const CREATESTRUCTA*>(lp)->lpCreateParams;
  if (m == WM_USER + 1) return answerFor;
  return DefWindowProcA(w, m, wp, lp);
}

// Each test gets its own scripted window system and a manual clock that moves only when the test
// advances it or a wait sleeps on it. The clock is installed in `SetUp` and removed in `TearDown`,
// before the member is destroyed.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen.clear();
    setClock(&clock);
    WNDCLASSA wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = recordingProc;
    wc.hCursor = LoadCursorA({}, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "WaterSaverWndClass";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { setClock(nullptr); }

  // Defaults to a topmost 1024×768 popup at the origin, optionally owned by `owner`.
  HWND popup(int x = 0, int y = 0, int w = 1024, int h = 768, DWORD exStyle = WS_EX_TOPMOST, HWND owner = {}) {
    return CreateWindowExA(exStyle, "WaterSaverWndClass", "Rillglass", WS_POPUP, x, y, w, h, owner, {}, {}, nullptr);
  }

  // The messages that reached `w`, in order.
  std::vector<UINT> messagesTo(HWND w) const {
    std::vector<UINT> out;
    for (const Seen& s : seen)
      if (s.window == w) out.push_back(s.message);
    return out;
  }

  ManualClock clock;
  ScriptedWindowSystem ws;
  // Declared after `ws`, so it is built after the system it installs and destroyed before it.
  ScopedWindowSystem guard{ws};
};

}  // namespace

TEST_F(WindowsTest, PostedMessagesReachTheWindowProcedureWithTheirPackings) {
  int param = 7;
  HWND w =
      CreateWindowExA(WS_EX_TOPMOST, "WaterSaverWndClass", "Rillglass", WS_POPUP, 0, 0, 1024, 768, {}, {}, {}, &param);
  ASSERT_NE(handleValue(w), 0u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].message, WM_CREATE);
  // The last argument of `CreateWindowExA` comes back as `lpCreateParams` in `WM_CREATE`, which is
  // the first message the window receives.
  EXPECT_EQ(createParam, &param);
  seen.clear();

  // Mouse at (-3, 700): signed halves of lParam, the left button in wParam.
  PostMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(static_cast<WORD>(-3), 700));
  // Key-down lParam 1 is a repeat count of one.
  PostMessageA(w, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageA(w, WM_ACTIVATEAPP, 0, 0);
  PostMessageA(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
  // The result is five: the four posted messages plus the `WM_CHAR` that `pump`'s translation made
  // from the key-down.
  EXPECT_EQ(ws.pump(), 5);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(seen[0].wParam, MK_LBUTTON);
  // `MAKELONG(static_cast<WORD>(-3), 700)` stores 0xFFFD in the low word. `GET_X_LPARAM`
  // sign-extends it back to -3.
  EXPECT_EQ(GET_X_LPARAM(seen[0].lParam), -3);
  EXPECT_EQ(GET_Y_LPARAM(seen[0].lParam), 700);
  EXPECT_EQ(seen[1].message, WM_KEYDOWN);
  EXPECT_EQ(seen[1].wParam, 27u);
  // TranslateMessage made a character of the key; it comes after what was
  // already waiting.
  std::vector<UINT> order = messagesTo(w);
  EXPECT_EQ(order, (std::vector<UINT>{WM_MOUSEMOVE, WM_KEYDOWN, WM_ACTIVATEAPP, WM_SYSCOMMAND, WM_CHAR}));
  EXPECT_EQ(ws.deliveriesOf(WM_ACTIVATEAPP).size(), 1u);
  // A posted message is recorded as not sent.
  EXPECT_FALSE(ws.deliveriesOf(WM_ACTIVATEAPP)[0].sent);
  // The result of a sent message comes back to the sender.
  answerFor = 42;
  // `sendMessage` calls the procedure directly and returns its result, 42 here.
  EXPECT_EQ(ws.sendMessage(w, WM_USER + 1, 0, 0), 42);
  EXPECT_TRUE(ws.deliveries.back().sent);
}

TEST_F(WindowsTest, QuitMessageComesAfterPostedMessagesWhateverTheFilter) {
  HWND w = popup();
  PostMessageA(w, WM_USER, 0, 0);
  PostQuitMessage(3);
  MSG msg;
  // Filtered to `w`, the queue still gives the posted `WM_USER` before the quit message.
  ASSERT_TRUE(PeekMessageA(&msg, w, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  // The quit message belongs to no window, yet `GetMessageA` returns it (returning 0) despite the
  // filter. `PostQuitMessage`'s 3 travels in `wParam`.
  EXPECT_EQ(GetMessageA(&msg, w, 0, 0), 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) << "the quit message is taken once";
}

TEST_F(WindowsTest, TimersArriveAsWmTimerWhenDueAndStopWhenKilled) {
  HWND w = popup();
  ASSERT_NE(SetTimer(w, 1, 500), 0u);
  MSG msg;
  // At clock time 0 the 500 ms timer is not due.
  EXPECT_FALSE(PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) << "not yet due";
  // GetMessage waits for the timer by sleeping on the process clock.
  ASSERT_EQ(GetMessageA(&msg, w, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, 1u);
  // The wait advanced the manual clock exactly to the due time: 500 ms.
  EXPECT_EQ(clock.milliseconds(), 500u);
  DispatchMessageA(&msg);
  EXPECT_EQ(messagesTo(w).back(), WM_TIMER);
  EXPECT_TRUE(KillTimer(w, 1));
  // The first kill removes the timer; the second finds nothing.
  EXPECT_FALSE(KillTimer(w, 1));
  // Two seconds later, a killed timer yields nothing.
  clock.advanceMicroseconds(2000000);
  EXPECT_FALSE(PeekMessageA(&msg, {}, 0, 0, PM_REMOVE));
  // With nothing that could ever arrive, GetMessage does not hang.
  EXPECT_EQ(GetMessageA(&msg, {}, 0, 0), 0);
  // `starved` records that `GetMessageA` returned because nothing could ever arrive.
  EXPECT_TRUE(ws.starved);
}

TEST_F(WindowsTest, OnIdleLetsATestFeedAWaitingLoop) {
  HWND w = popup();
  int calls = 0;
  // Called when `GetMessageA` would otherwise wait. The first call posts `WM_USER` with `wParam`
  // 5, which the waiting loop then returns, so it never starves.
  ws.onIdle = [&] {
    if (++calls == 1) PostMessageA(w, WM_USER, 5, 0);
  };
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, {}, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_FALSE(ws.starved);
}

TEST_F(WindowsTest, InvalidVisibleWindowsGetWmPaintUntilPainted) {
  HWND w = popup(0, 0, 300, 200);
  MSG msg;
  // The invalid region is kept while the window is hidden, and `WM_PAINT` comes once it is shown.
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_FALSE(PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) << "hidden windows are not painted";
  ShowWindow(w, SW_SHOW);
  EXPECT_TRUE(ws.isWindowVisible(w));
  ASSERT_TRUE(PeekMessageA(&msg, {}, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, w);
  seen.clear();
  DispatchMessageA(&msg);  // DefWindowProc paints: erases with the class brush
  // Erase was `TRUE`, so the default painting sends `WM_ERASEBKGND` after the procedure's
  // `WM_PAINT` and validates the window.
  EXPECT_EQ(messagesTo(w), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
  EXPECT_FALSE(PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) << "painted windows are valid";
  // UpdateWindow paints at once, by sending.
  RECT r{10, 10, 20, 20};
  // Erase is `FALSE` this time, and only `WM_PAINT` reaches the procedure.
  InvalidateRect(w, &r, FALSE);
  seen.clear();
  UpdateWindow(w);
  EXPECT_EQ(messagesTo(w), (std::vector<UINT>{WM_PAINT}));
}

TEST_F(WindowsTest, DestroyingAWindowDestroysOwnedWindowsAndClearsItsMessages) {
  HWND main = popup();
  // An owned popup on the monitor to the right, with `main` as owner.
  HWND second = popup(1024, 0, 1024, 768, WS_EX_TOPMOST, main);
  PostMessageA(main, WM_USER, 0, 0);
  SetTimer(main, 1, 10);
  seen.clear();
  EXPECT_TRUE(DestroyWindow(main));
  EXPECT_FALSE(ws.isWindow(main));
  EXPECT_FALSE(ws.isWindow(second));
  // The two records are the owned window's `WM_DESTROY` first, then one for `main`.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].window, second);
  EXPECT_EQ(seen[0].message, WM_DESTROY);
  EXPECT_EQ(seen[1].window, main);
  // 100 ms is well past the 10 ms timer, yet neither it nor the posted `WM_USER` survived the
  // destroy; posting to the dead handle fails.
  clock.advanceMicroseconds(100000);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, {}, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PostMessageA(main, WM_USER, 0, 0));
}

TEST_F(WindowsTest, SystemMenuCloseEndsInDestroyThroughTheDefaultProcedure) {
  HWND w = popup();
  PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  ws.pump();
  // The default procedure turns `SC_CLOSE` into `WM_CLOSE`, and `WM_CLOSE` into destroying the
  // window.
  EXPECT_EQ(messagesTo(w), (std::vector<UINT>{WM_CREATE, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
  EXPECT_FALSE(ws.isWindow(w));
}

TEST_F(WindowsTest, ChildOfAForeignWindowFillsItsGivenRectangle) {
  // Registers a window of another program by its screen rectangle: 100,50 to 252,162.
  ws.foreignWindows[handleOf<HWND>(0x3a00007)] = RECT{100, 50, 252, 162};
  RECT parent;
  ASSERT_TRUE(GetClientRect(handleOf<HWND>(0x3a00007), &parent));
  // Its client area is 252−100 = 152 wide and 162−50 = 112 high.
  EXPECT_EQ(parent.right, 152);
  EXPECT_EQ(parent.bottom, 112);
  HWND child = CreateWindowExA(0, "WaterSaverWndClass", "Rillglass", WS_CHILD | WS_VISIBLE, 0, 0, parent.right,
                               parent.bottom, handleOf<HWND>(0x3a00007), {}, {}, nullptr);
  ASSERT_NE(handleValue(child), 0u);
  RECT client, screen;
  GetClientRect(child, &client);
  windowSystem().getWindowRect(child, &screen);
  EXPECT_EQ(client.right, 152);
  // A child placed at (0,0) of that client area sits at the foreign window's screen origin.
  // `WS_VISIBLE` shows it without `ShowWindow`.
  EXPECT_EQ(screen.left, 100);
  EXPECT_EQ(screen.top, 50);
  EXPECT_TRUE(ws.isWindowVisible(child));
  // An unknown parent cannot take a child.
  EXPECT_EQ(handleValue(CreateWindowExA(0, "WaterSaverWndClass", "", WS_CHILD, 0, 0, 10, 10, handleOf<HWND>(1234), {},
                                        {}, nullptr)),
            0u);
  // An unregistered class name also gives the null handle.
  EXPECT_EQ(handleValue(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, {}, {}, {}, nullptr)), 0u);
}

TEST_F(WindowsTest, PlacingAndCursorAndMessageBoxesAreSeen) {
  HWND w = popup(0, 0, 640, 480, 0);
  seen.clear();
  SetWindowPos(w, HWND_TOPMOST, 10, 20, 800, 600, SWP_NOACTIVATE);
  RECT r;
  windowSystem().getWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  // Bottom = top 20 + height 600 = 620.
  EXPECT_EQ(r.bottom, 620);
  EXPECT_TRUE(ws.record(w)->topmost);
  ASSERT_FALSE(seen.empty());
  // The resize ends with a `WM_SIZE` whose low word is the new width, 800.
  EXPECT_EQ(seen.back().message, WM_SIZE);
  EXPECT_EQ(LOWORD(static_cast<uintptr_t>(seen.back().lParam)), 800);
  POINT p{5, 5};
  ws.clientToScreen(w, &p);
  // The popup has no frame, so client (5,5) is screen (15,25), offset by the window's origin
  // (10,20); `ScreenToClient` brings it back.
  EXPECT_EQ(p.x, 15);
  ScreenToClient(w, &p);
  EXPECT_EQ(p.y, 5);

  // A null cursor hides it; loading the arrow again shows it.
  SetCursor({});
  EXPECT_FALSE(ws.cursorVisible());
  SetCursor(LoadCursorA({}, IDC_ARROW));
  EXPECT_TRUE(ws.cursorVisible());

  // Answers are taken in order from `messageBoxAnswers`. The second box, with none left, gets
  // `IDOK`.
  ws.messageBoxAnswers.push_back(IDCANCEL);
  EXPECT_EQ(MessageBoxA(w, "Could not reset the Direct3D device.", "Rillglass", MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
  EXPECT_EQ(MessageBoxA({}, "Not enough memory.", "Error", MB_ICONEXCLAMATION), IDOK);
  ASSERT_EQ(ws.messageBoxes.size(), 2u);
  EXPECT_EQ(ws.messageBoxes[0].owner, w);
  EXPECT_EQ(ws.messageBoxes[0].caption, "Rillglass");
  EXPECT_EQ(ws.messageBoxes[1].type, MB_ICONEXCLAMATION);

  // The `uiParam` 1 is stored as the screen-saver-running flag.
  SystemParametersInfoA(SPI_SCREENSAVERRUNNING, 1, nullptr, 0);
  EXPECT_EQ(ws.screenSaverRunning, 1);
}

// ---- monitors ---------------------------------------------------------------------

TEST_F(WindowsTest, MonitorsFromRectanglesPointsAndWindows) {
  // Two monitors: 1280×1024 at the origin and 1024×768 to its right, so the virtual screen is 2304
  // wide.
  ws.setMonitors({RECT{0, 0, 1280, 1024}, RECT{1280, 0, 2304, 768}});
  ws.displays[1].work = RECT{1280, 0, 2304, 740};
  // The handles the scripted system gives the first and second monitor.
  HMONITOR first = handleOf<HMONITOR>(0x00010001), second = handleOf<HMONITOR>(0x00010002);
  RECT onSecond{1300, 10, 1400, 100}, mostlyFirst{1000, 0, 1300, 100}, nowhere{-500, -500, -400, -400};
  EXPECT_EQ(MonitorFromRect(&onSecond, MONITOR_DEFAULTTONULL), second);
  // 1000..1300 overlaps the first monitor by 280 pixels and the second by 20, so the larger
  // overlap wins.
  EXPECT_EQ(MonitorFromRect(&mostlyFirst, MONITOR_DEFAULTTONULL), first);
  EXPECT_EQ(handleValue(MonitorFromRect(&nowhere, MONITOR_DEFAULTTONULL)), 0u);
  // Off every monitor, the result is null with `MONITOR_DEFAULTTONULL` and the primary with
  // `MONITOR_DEFAULTTOPRIMARY`.
  EXPECT_EQ(MonitorFromRect(&nowhere, MONITOR_DEFAULTTOPRIMARY), first);
  // x 3000 lies right of both monitors; the second, which ends at 2304, is nearest.
  EXPECT_EQ(ws.monitorFromPoint(POINT{3000, 100}, MONITOR_DEFAULTTONEAREST), second);
  HWND w = popup(1280, 0, 1024, 768);
  EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), second);

  MONITORINFOEXA info;
  ASSERT_TRUE(GetMonitorInfoA(second, &info));
  EXPECT_EQ(info.rcMonitor.left, 1280);
  EXPECT_EQ(info.rcWork.bottom, 740);
  // Only the primary carries `MONITORINFOF_PRIMARY`. Device names count from 1, so the second
  // monitor is `DISPLAY2`.
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY2");
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 2304);

  // A display device that is not on the desktop: listed, no monitor.
  ScriptedWindowSystem::Display off;
  off.deviceName = "\\\\.\\DISPLAY3";
  off.description = "Detached Adapter";
  off.stateFlags = 0;
  // A third display with `stateFlags` 0 is listed as device index 2, but no monitor rectangle
  // covers it.
  ws.displays.push_back(off);
  DISPLAY_DEVICEA dd;
  ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 2, &dd, 0));
  EXPECT_STREQ(dd.DeviceString, "Detached Adapter");
  EXPECT_EQ(dd.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, 0u);
  // Index 3 is past the last device.
  EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 3, &dd, 0));
  DEVMODEA dm;
  ASSERT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPosition.x, 1280);
  EXPECT_EQ(dm.dmPelsWidth, 1024u);
  EXPECT_EQ(dm.dmBitsPerPel, 32u);
}

TEST_F(WindowsTest, WithoutMultiMonitorFunctionsOnePseudoMonitorNamedDisplay) {
  ws.setMonitors({RECT{0, 0, 1280, 1024}, RECT{1280, 0, 2304, 768}});
  ws.displays[0].work = RECT{0, 0, 1280, 994};
  // With the multi-monitor functions off, only the primary exists, under the emulated handle.
  ws.multiMonitorFunctions = false;
  RECT onPrimary{100, 100, 200, 200}, offPrimary{1500, 0, 1600, 100};
  EXPECT_EQ(MonitorFromRect(&onPrimary, MONITOR_DEFAULTTONULL), PRIMARY_MONITOR_EMULATED);
  EXPECT_EQ(handleValue(MonitorFromRect(&offPrimary, MONITOR_DEFAULTTONULL)), 0u);
  // A rectangle on the second monitor has no monitor with `MONITOR_DEFAULTTONULL`, but gets the
  // primary with `MONITOR_DEFAULTTONEAREST`.
  EXPECT_EQ(MonitorFromRect(&offPrimary, MONITOR_DEFAULTTONEAREST), PRIMARY_MONITOR_EMULATED);
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  // The virtual screen shrinks to the primary: 1280 wide, starting at x 0.
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1280);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_SAMEDISPLAYFORMAT), 1);

  MONITORINFOEXA info;
  ASSERT_TRUE(GetMonitorInfoA(PRIMARY_MONITOR_EMULATED, &info));
  EXPECT_EQ(info.rcMonitor.right, 1280);
  EXPECT_EQ(info.rcMonitor.bottom, 1024);
  EXPECT_EQ(info.rcWork.bottom, 994);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_STREQ(info.szDevice, "DISPLAY");
  MONITORINFO plain;
  // The shorter `MONITORINFO` is accepted too; the second monitor's handle is not.
  EXPECT_TRUE(GetMonitorInfoA(PRIMARY_MONITOR_EMULATED, &plain));
  EXPECT_FALSE(GetMonitorInfoA(handleOf<HMONITOR>(0x00010002), &plain));

  DISPLAY_DEVICEA dd;
  ASSERT_TRUE(EnumDisplayDevicesA(nullptr, 0, &dd, 0));
  // A single device, named `DISPLAY`, with nothing at index 1.
  EXPECT_STREQ(dd.DeviceName, "DISPLAY");
  EXPECT_STREQ(dd.DeviceString, "DISPLAY");
  EXPECT_EQ(dd.StateFlags, DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE);
  EXPECT_FALSE(EnumDisplayDevicesA(nullptr, 1, &dd, 0));
  DEVMODEA dm;
  ASSERT_TRUE(EnumDisplaySettingsA("DISPLAY", ENUM_CURRENT_SETTINGS, &dm));
  EXPECT_EQ(dm.dmPelsWidth, 1280u);
}

// ---- the error box's drawing ----------------------------------------------------

TEST_F(WindowsTest, ErrorBoxDrawingFillsFramesWrapsAndExcludes) {
  HWND w = popup(0, 0, 400, 300);
  ShowWindow(w, SW_SHOW);
  PAINTSTRUCT ps;
  // `BeginPaint` hands out the window's canvas, which `ws.record(w)->canvas` reads back after
  // `EndPaint`.
  HDC dc = BeginPaint(w, &ps);
  ASSERT_NE(handleValue(dc), 0u);
  RECT box{50, 75, 350, 225};
  EXPECT_EQ(FillRect(dc, &box, static_cast<HBRUSH>(COLOR_WINDOW + 1)), 1);
  EXPECT_EQ(FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 1);
  const char* text = "There was an unspecified problem with this screen saver.";
  RECT measure = box;
  int height = DrawTextA(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  // The sentence takes more than one line of the box, each line as high as
  // a line of its own.
  const std::vector<std::string> lines = Painter::wrapText(text, 300, DT_WORDBREAK);
  EXPECT_GE(lines.size(), 2u);
  RECT one = box;
  const int lineHeight = DrawTextA(dc, "There", -1, &one, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(lineHeight, 8);
  // For example, two lines of 15 pixels measure 30.
  EXPECT_EQ(height, static_cast<int>(lines.size()) * lineHeight);
  EXPECT_EQ(measure.bottom, box.top + height);
  EXPECT_EQ(measure.right, box.right);
  RECT place = box;
  // Centres the text block vertically: with a height of 30, top = (75 + 225 − 30) / 2 = 135.
  place.top = (box.top + box.bottom - height) / 2;
  DrawTextA(dc, text, -1, &place, DT_WORDBREAK | DT_CENTER);
  // Excluding the box first lets the black fill of the whole window leave the box, its frame and
  // its text untouched.
  ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
  RECT all{0, 0, 400, 300};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(w, &ps);

  const Painter& p = *ws.record(w)->canvas;
  EXPECT_EQ(p.pixel(10, 10), 0x000000u) << "outside the box: black";
  EXPECT_EQ(p.pixel(52, 77), 0xFFFFFFu) << "inside the box: the window colour";
  // Right and bottom are exclusive, so (50,100) is on the left edge and (349,224) is the
  // bottom-right frame pixel.
  EXPECT_EQ(p.pixel(50, 100), 0x000000u) << "the frame";
  EXPECT_EQ(p.pixel(349, 224), 0x000000u) << "the frame";
  // Some text pixels (black, and the greys of anti-aliased edges) within
  // the centred lines, none beyond them.
  int inked = 0, stray = 0;
  // Scans inside the one-pixel frame. A non-white pixel counts as inked within the centred text
  // block and as stray anywhere else.
  for (int y = box.top + 1; y < box.bottom - 1; ++y)
    for (int x = box.left + 1; x < box.right - 1; ++x)
      if (p.pixel(x, y) != 0xFFFFFFu) (y >= place.top && y < place.top + height ? inked : stray)++;
  EXPECT_GT(inked, 100);
  EXPECT_EQ(stray, 0);
  // The canvas log records the fill with its rectangle and its colour as hex.
  EXPECT_NE(std::find(p.log().begin(), p.log().end(), "FillRect 50 75 350 225 #ffffff"), p.log().end());
}

namespace {

// The width DrawTextA measures for one line of text.
int measuredWidth(Painter& p, const std::string& text) {
  // The rectangle is 10000 wide, so one line is never limited; `DT_CALCRECT` only changes `r`.
  RECT r{0, 0, 10000, 100};
  p.drawText(text, r, DT_CALCRECT | DT_SINGLELINE);
  return r.right - r.left;
}

// The bounding box of the pixels of `p` that differ from `background`.
RECT inkBox(const Painter& p, uint32_t background) {
  // Starts inverted so that the first ink pixel sets every edge. With no ink at all, right stays
  // below left, which callers test for.
  RECT ink{p.width(), p.height(), -1, -1};
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (p.pixel(x, y) != background) {
        ink.left = std::min<LONG>(ink.left, x);
        ink.top = std::min<LONG>(ink.top, y);
        ink.right = std::max<LONG>(ink.right, x + 1);
        ink.bottom = std::max<LONG>(ink.bottom, y + 1);
      }
  return ink;
}

// Text drawn black on white in a canvas of its own.
Painter drawn(const std::string& text, int width, int height, UINT format) {
  // White first, so `inkBox` with background 0xFFFFFF finds exactly the text.
  Painter p(width, height);
  p.fill(RECT{0, 0, width, height}, RGB(255, 255, 255));
  RECT r{0, 0, width, height};
  p.drawText(text, r, format);
  return p;
}

}  // namespace

TEST(Draw2dTest, WrappingBreaksLongWordsAndKeepsLineBreaks) {
  EXPECT_EQ(Painter::wrapText("Generic application error. Enable\ndebug output", 600, DT_WORDBREAK),
            (std::vector<std::string>{"Generic application error. Enable", "debug output"}));
  // `DT_SINGLELINE` drops the line break, joining "a b" and "c" into "a bc".
  EXPECT_EQ(Painter::wrapText("a b\nc", 600, DT_SINGLELINE), (std::vector<std::string>{"a bc"}));

  Painter p(10, 10);
  struct Case {
    std::string text;
    int width;
    // A cut word loses nothing; a word break removes one space.
    std::string joiner;  // what the breaks took out
  } cases[] = {
      {"abcdefghij", 24, ""},  // a word longer than the box is cut
      {"There was an unspecified problem with this screen saver.", 300, " "},
      {"Café – ☂ bâteau über Wasser ☂ ☂ ☂ naïve façade", 80, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> lines = Painter::wrapText(c.text, c.width, DT_WORDBREAK);
    EXPECT_GE(lines.size(), 2u);
    std::string joined;
    for (const std::string& line : lines) {
      // Each line must fit the width as the drawing code measures it.
      EXPECT_LE(measuredWidth(p, line), c.width) << line;
      joined += (joined.empty() ? "" : c.joiner) + line;
    }
    EXPECT_EQ(joined, c.text) << "nothing lost or changed at the breaks";
  }
}

TEST(Draw2dTest, TextStaysInItsBoxAndCentredTextIsCentred) {
  const std::string text = "There was an unspecified problem with this screen saver.";
  // A box narrower than the text: wrapped, and no ink outside the box.
  Painter p(400, 200);
  p.fill(RECT{0, 0, 400, 200}, RGB(255, 255, 255));
  RECT box{100, 50, 220, 150};
  RECT measure = box;
  // The returned height of the wrapped text bounds the ink found below.
  const int height = p.drawText(text, measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  EXPECT_LE(measure.right, box.right);
  p.drawText(text, box, DT_WORDBREAK | DT_CENTER);
  const RECT ink = inkBox(p, 0xFFFFFF);
  EXPECT_GE(ink.left, box.left);
  EXPECT_LE(ink.right, box.right);
  EXPECT_GE(ink.top, box.top);
  // Ink ends at the measured height or the box's bottom, whichever comes first.
  EXPECT_LE(ink.bottom, std::min<LONG>(box.top + height, box.bottom));
  EXPECT_GT(ink.bottom - ink.top, height / 2) << "several lines drawn";

  // Centred, right-aligned and vertically centred single lines.
  struct Case {
    UINT format;
    // The sign selects the check: 0 means centred both ways (within 2 and 4 pixels), negative
    // means left-aligned, positive means right-aligned.
    int leftMinusRight;  // free space left of the ink less free space right of it
  };
  for (const Case& c : {Case{DT_CENTER | DT_SINGLELINE | DT_VCENTER, 0}, Case{DT_SINGLELINE, -1}, Case{DT_RIGHT, 1}}) {
    SCOPED_TRACE(c.format);
    const Painter q = drawn("Centre me", 200, 60, c.format);
    const RECT r = inkBox(q, 0xFFFFFF);
    ASSERT_GT(r.right, r.left);
    const int left = r.left, right = 200 - r.right;
    if (c.leftMinusRight == 0) {
      EXPECT_NEAR(left, right, 2);
      EXPECT_NEAR(r.top, 60 - r.bottom, 4) << "DT_VCENTER";
    } else if (c.leftMinusRight < 0) {
      EXPECT_LT(left, 4);
    } else {
      EXPECT_LT(right, 4);
    }
  }
}

TEST(Draw2dTest, FontHeightCountsTheCellOrTheCharacter) {
  // As GDI has it: a positive height is the cell (ascent + descent), a
  // negative one the character (the cell less its internal leading), 0 the
  // default size.  Each line starts at the top of its cell.
  auto inkHeight = [](int height) {
    Painter p(300, 120);
    p.fill(RECT{0, 0, 300, 120}, RGB(255, 255, 255));
    CanvasDC dc(p);
    HFONT font = CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Sans");
    // A fresh canvas DC has no font selected, so the first selection returns null.
    EXPECT_TRUE(isNull(SelectObject(dc.get(), font)));
    EXPECT_TRUE(TextOutA(dc.get(), 10, 10, "Hxg", -1));
    // Selecting the null font back returns the one that was set, leaving nothing selected before
    // the delete.
    EXPECT_EQ(SelectObject(dc.get(), HFONT{}), font);
    EXPECT_TRUE(DeleteObject(font));
    const RECT ink = inkBox(p, 0xFFFFFF);
    EXPECT_GE(ink.top, 10);
    EXPECT_GE(ink.left, 10);
    return ink.bottom - ink.top;
  };
  // "Hxg" spans from cap height to descender. Its ink fits a 40-pixel cell, is taller for a
  // 40-pixel character, and is smaller for the default size.
  const int cell = inkHeight(40), character = inkHeight(-40), standard = inkHeight(0);
  EXPECT_LE(cell, 40);
  EXPECT_GT(cell, 24);
  EXPECT_GT(character, cell);
  EXPECT_LT(standard, cell);
}

TEST(Draw2dTest, TextOutsideAsciiIsDrawnAsItself) {
  // Each of these characters has its own shape: none is drawn as '?' or as
  // another's shape, and a string of them is as wide as its parts.
  const std::vector<std::string> glyphs = {"?", "e", "é", "–", "☂", "ü"};
  std::vector<std::vector<uint32_t>> seen;
  for (const std::string& g : glyphs) {
    SCOPED_TRACE(g);
    const Painter p = drawn(g, 40, 30, DT_SINGLELINE);
    const RECT ink = inkBox(p, 0xFFFFFF);
    EXPECT_GT(ink.right, ink.left) << "something drawn";
    // Each glyph's pixels must differ from every earlier one's, including the first, "?".
    for (const auto& other : seen) EXPECT_NE(p.pixels(), other);
    seen.push_back(p.pixels());
  }
  const Painter p = drawn("Café – ☂", 200, 30, DT_SINGLELINE);
  EXPECT_NE(p.pixels(), drawn("Caf? ? ?", 200, 30, DT_SINGLELINE).pixels());
  // Bytes that are not UTF-8 still draw the rest of the text.
  const RECT bad = inkBox(drawn("Caf\xe9 au lait", 200, 30, DT_SINGLELINE), 0xFFFFFF);
  const RECT good = inkBox(drawn("Caf au lait", 200, 30, DT_SINGLELINE), 0xFFFFFF);
  // A lone byte that is not valid UTF-8 takes width of its own, and the rest of the line is still
  // drawn after it.
  EXPECT_GT(bad.right - bad.left, good.right - good.left);
}

TEST(Draw2dTest, TextGrowsWithTheScreensScale) {
  Painter p(10, 10);
  const int normal = measuredWidth(p, "Rillglass");
  RECT one{0, 0, 1000, 100};
  const int normalHeight = p.drawText("Rillglass", one, DT_CALCRECT | DT_SINGLELINE);
  // The scale is read when text is measured, so the same `Painter` measures larger after the
  // variable is set.
  setenv("GDK_SCALE", "2", 1);
  const int scaled = measuredWidth(p, "Rillglass");
  RECT two{0, 0, 1000, 100};
  const int scaledHeight = p.drawText("Rillglass", two, DT_CALCRECT | DT_SINGLELINE);
  unsetenv("GDK_SCALE");
  // Doubling must hold within a fifth of the unscaled size.
  EXPECT_NEAR(scaled, 2 * normal, normal / 5);
  EXPECT_NEAR(scaledHeight, 2 * normalHeight, normalHeight / 5);
}
