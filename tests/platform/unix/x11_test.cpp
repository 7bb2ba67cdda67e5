// What needs a real X display: preview windows inside a foreign X11 window
// and the desktop snapshot.  Skipped without a display (run under xvfb-run).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/desktop/desktop.h"
#include "platform/render/d3d8.h"
#include "platform/window/draw2d.h"
#include "platform/window/sdl/backend.h"
#include "platform/window/window.h"
#include "tests/common/testenv.h"

using platform::handleOf;
using platform::handleValue;
using platform::HBRUSH;
using platform::HDC;
using platform::HWND;
using platform::isNull;

namespace {

LRESULT plainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return platform::DefWindowProcA(w, m, wp, lp); }

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test that waits on the X server for ever must not stall the whole
    // run: past a generous limit the program ends with a message.
    watchdog = std::thread([this] {
      std::unique_lock<std::mutex> lock(watchMutex);
      if (!watchDone.wait_for(lock, std::chrono::seconds(60), [this] { return finished; })) {
        std::fprintf(stderr, "X11 test still waiting after 60 s: giving up\n");
        std::abort();
      }
    });
    if (!getenv("DISPLAY")) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "no X display");
    display = XOpenDisplay(nullptr);
    if (!display) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "the X display cannot be opened");
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
    {
      std::lock_guard<std::mutex> lock(watchMutex);
      finished = true;
    }
    watchDone.notify_all();
    watchdog.join();
  }

  // A mapped top-level X window of one colour, as another program's.
  Window foreignWindow(int x, int y, int w, int h, unsigned long pixel) {
    XSetWindowAttributes a;
    a.background_pixel = pixel;
    a.override_redirect = True;  // placed exactly, without a window manager's say
    Window win = XCreateWindow(display, DefaultRootWindow(display), x, y, w, h, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
    XSelectInput(display, win, ExposureMask);
    XMapWindow(display, win);
    XEvent e;
    do XNextEvent(display, &e);
    while (e.type != Expose);
    XSync(display, False);
    return win;
  }

  // A windowed device on the desktop's format in one of our windows.
  static void createWindowedDevice(HWND window, Direct3D8** d3d, Direct3DDevice8** device) {
    *d3d = platform::Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(*d3d, nullptr);
    D3DDISPLAYMODE desktop;
    (*d3d)->GetAdapterDisplayMode(0, &desktop);
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferFormat = desktop.Format;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window;
    ASSERT_EQ((*d3d)->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, device), D3D_OK);
  }

  Display* display = nullptr;
  std::thread watchdog;
  std::mutex watchMutex;
  std::condition_variable watchDone;
  bool finished = false;
};

// Tests of our windows inside or over X windows: SDL must run on X11.  The
// video driver is chosen once per process.
class X11SdlTest : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!platform::ensureSdlVideo()) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "SDL video is not available");
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
      LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "SDL runs on another driver here");
  }
};

// Tests that compare pixels read from the screen need a true-colour visual.
template <class Base>
class TrueColour : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    visual = DefaultVisual(this->display, DefaultScreen(this->display));
    if (visual->c_class != TrueColor) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "the screen is not true colour");
  }
  Visual* visual = nullptr;
};
using X11TrueColourTest = TrueColour<X11Test>;
using X11SdlTrueColourTest = TrueColour<X11SdlTest>;

}  // namespace

TEST_F(X11SdlTest, PreviewWindowLivesInsideTheForeignWindow) {
  int sw = DisplayWidth(display, DefaultScreen(display)), sh = DisplayHeight(display, DefaultScreen(display));
  Window parent = foreignWindow(sw - 200, sh - 200, 152, 112, BlackPixel(display, DefaultScreen(display)));
  HWND parentHandle = static_cast<HWND>(parent);
  RECT client;
  ASSERT_TRUE(platform::GetClientRect(parentHandle, &client));
  EXPECT_EQ(client.right, 152);
  EXPECT_EQ(client.bottom, 112);

  WNDCLASSA wc;
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "X11PreviewTest";
  platform::RegisterClassA(&wc);
  HWND child = platform::CreateWindowExA(0, "X11PreviewTest", "Rillglass", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                         client.bottom, parentHandle, {}, {}, nullptr);
  ASSERT_NE(handleValue(child), 0u);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(platform::sdlWindowOf(child), &info));
  Window root, reportedParent;
  Window* children = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(info.info.x11.display, info.info.x11.window, &root, &reportedParent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(reportedParent, parent);
  RECT screen;
  platform::windowSystem().getWindowRect(child, &screen);
  EXPECT_EQ(screen.left, sw - 200);
  EXPECT_EQ(screen.top, sh - 200);
  platform::DestroyWindow(child);

  // A window id that names no window: no preview window, and no X error
  // ends the program.
  EXPECT_EQ(handleValue(platform::CreateWindowExA(0, "X11PreviewTest", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                                  handleOf<HWND>(0x1FFFFFF0), {}, {}, nullptr)),
            0u);
  XDestroyWindow(display, parent);
}

TEST_F(X11TrueColourTest, DesktopSnapshotIsTheRootWindowAsTopDownRgbRows) {
  // A window of (0xC0, 0x40, 0x20) near the top-left, one of (0x10, 0x80,
  // 0xF0) near the bottom: their pixels must come back in place and order.
  auto pixelOf = [&](unsigned r, unsigned g, unsigned b) {
    XColor c;
    c.red = static_cast<unsigned short>(r * 257);
    c.green = static_cast<unsigned short>(g * 257);
    c.blue = static_cast<unsigned short>(b * 257);
    XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &c);
    return c.pixel;
  };
  // Windows near the right edge, away from where other test programs'
  // dialogs appear on the shared screen, raised just before the snapshot.
  int height = DisplayHeight(display, DefaultScreen(display));
  int width = DisplayWidth(display, DefaultScreen(display));
  Window top = foreignWindow(width - 50, 250, 40, 20, pixelOf(0xC0, 0x40, 0x20));
  Window bottom = foreignWindow(width - 50, height - 30, 40, 20, pixelOf(0x10, 0x80, 0xF0));
  XRaiseWindow(display, top);
  XRaiseWindow(display, bottom);
  XSync(display, False);
  auto picture = platform::captureX11Desktop();
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, DisplayWidth(display, DefaultScreen(display)));
  EXPECT_EQ(picture->height, height);
  ASSERT_EQ(picture->rgb.size(), static_cast<size_t>(picture->width) * picture->height * 3);
  auto at = [&](int x, int y) { return &picture->rgb[(static_cast<size_t>(y) * picture->width + x) * 3]; };
  EXPECT_EQ(at(width - 40, 260)[0], 0xC0);
  EXPECT_EQ(at(width - 40, 260)[1], 0x40);
  EXPECT_EQ(at(width - 40, 260)[2], 0x20);
  EXPECT_EQ(at(width - 40, height - 20)[0], 0x10);
  EXPECT_EQ(at(width - 40, height - 20)[1], 0x80);
  EXPECT_EQ(at(width - 40, height - 20)[2], 0xF0);
  XDestroyWindow(display, top);
  XDestroyWindow(display, bottom);
}

// An area of the root window comes back cut to the root, and the snapshot
// the saver takes is the primary monitor's area: with several monitors the
// root spans them all, and the primary one need not start at the origin.
TEST_F(X11TrueColourTest, DesktopSnapshotOfAnAreaAndOfThePrimaryMonitor) {
  XColor c;
  c.red = 0x30 * 257;
  c.green = 0xA0 * 257;
  c.blue = 0x50 * 257;
  XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &c);
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  Window marker = foreignWindow(width - 90, 300, 30, 20, c.pixel);
  XRaiseWindow(display, marker);
  XSync(display, False);
  auto isMarker = [](const platform::DesktopPicture& p, int x, int y) {
    const uint8_t* q = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
    return q[0] == 0x30 && q[1] == 0xA0 && q[2] == 0x50;
  };

  struct Case {
    const char* name;
    platform::DesktopArea area;
    int expectWidth, expectHeight;  // 0: no picture
    int markerX, markerY;           // where the marker's middle lands, -1: not inside
  };
  const Case cases[] = {
      {"inside", {width - 100, 290, 60, 50}, 60, 50, 25, 20},
      {"over the right and bottom edges", {width - 100, height - 40, 300, 300}, 100, 40, -1, -1},
      {"over the left and top edges", {-50, -50, 100, 80}, 50, 30, -1, -1},
      {"beyond the root", {width + 10, 0, 100, 100}, 0, 0, -1, -1},
      {"empty", {10, 10, 0, 20}, 0, 0, -1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto picture = platform::captureX11DesktopArea(k.area);
    if (k.expectWidth == 0) {
      EXPECT_FALSE(picture.has_value());
      continue;
    }
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, k.expectWidth);
    EXPECT_EQ(picture->height, k.expectHeight);
    ASSERT_EQ(picture->rgb.size(), static_cast<size_t>(picture->width) * picture->height * 3);
    if (k.markerX >= 0) {
      EXPECT_TRUE(isMarker(*picture, k.markerX, k.markerY));
    }
  }

  // This display's own monitors: the snapshot is the primary one's area.
  const auto primary = platform::primaryMonitorArea();
  auto whole = platform::captureX11Desktop();
  ASSERT_TRUE(whole.has_value());
  if (primary) {
    EXPECT_EQ(whole->width, std::min(primary->width, width - primary->x));
    EXPECT_EQ(whole->height, std::min(primary->height, height - primary->y));
  }
  XDestroyWindow(display, marker);
}

// With several monitors the root window spans them all: the snapshot takes
// the primary one's area, which need not start at the origin.
TEST(DesktopMonitors, ThePrimaryMonitorsAreaIsTheSnapshots) {
  using platform::DesktopArea;
  using platform::DesktopMonitor;
  struct Case {
    const char* name;
    std::vector<DesktopMonitor> monitors;
    std::optional<DesktopArea> chosen;
  };
  const Case cases[] = {
      {"one", {{{0, 0, 1920, 1080}, false}}, DesktopArea{0, 0, 1920, 1080}},
      {"the primary on the right",
       {{{0, 0, 1920, 1080}, false}, {{1920, 0, 2560, 1440}, true}},
       DesktopArea{1920, 0, 2560, 1440}},
      {"none primary: the one at the origin",
       {{{1920, 0, 1280, 1024}, false}, {{0, 0, 1920, 1080}, false}},
       DesktopArea{0, 0, 1920, 1080}},
      {"none primary, none at the origin: the first",
       {{{100, 0, 800, 600}, false}, {{900, 0, 800, 600}, false}},
       DesktopArea{100, 0, 800, 600}},
      {"a primary of no size is passed over",
       {{{0, 0, 0, 0}, true}, {{0, 0, 640, 480}, false}},
       DesktopArea{0, 0, 640, 480}},
      {"none", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = platform::choosePrimaryArea(c.monitors);
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (!chosen) continue;
    EXPECT_EQ(chosen->x, c.chosen->x);
    EXPECT_EQ(chosen->y, c.chosen->y);
    EXPECT_EQ(chosen->width, c.chosen->width);
    EXPECT_EQ(chosen->height, c.chosen->height);
  }
}

TEST_F(X11SdlTrueColourTest, PresentShowsTheBackBufferUprightInTheWindow) {
  // It reads the screen back: no other test's window may cover it meanwhile.
  testenv::DisplayLock displayLock;
  WNDCLASSA wc;
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "X11PresentTest";
  platform::RegisterClassA(&wc);
  // Each test keeps to its own part of the shared screen (tests run side by
  // side on one X server), near the right edge where dialogs do not open.
  int right = DisplayWidth(display, DefaultScreen(display));
  HWND w = platform::CreateWindowExA(WS_EX_TOPMOST, "X11PresentTest", "Rillglass", WS_POPUP, right - 80, 10, 64, 64, {},
                                     {}, {}, nullptr);
  ASSERT_NE(handleValue(w), 0u);
  platform::ShowWindow(w, SW_SHOW);
  Direct3D8* d3d = nullptr;
  Direct3DDevice8* dev = nullptr;
  ASSERT_NO_FATAL_FAILURE(createWindowedDevice(w, &d3d, &dev));
  // Top half red, bottom half blue, presented a few times while the window
  // is mapped.
  RECT top{0, 0, 64, 32}, bottom{0, 32, 64, 64};
  for (int i = 0; i < 10; ++i) {
    MSG msg;
    while (platform::PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) platform::DispatchMessageA(&msg);
    dev->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    dev->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, {}, nullptr), D3D_OK);
    platform::Sleep(20);
  }
  SDL_RaiseWindow(platform::sdlWindowOf(w));
  dev->Present(nullptr, nullptr, {}, nullptr);
  XSync(display, False);
  auto picture = platform::captureX11Desktop();
  ASSERT_TRUE(picture.has_value());
  auto at = [&](int x, int y) { return &picture->rgb[(static_cast<size_t>(y) * picture->width + x) * 3]; };
  EXPECT_EQ(at(right - 70, 15)[0], 0xFF);
  EXPECT_EQ(at(right - 70, 15)[2], 0x00);
  EXPECT_EQ(at(right - 70, 68)[0], 0x00);
  EXPECT_EQ(at(right - 70, 68)[2], 0xFF);
  dev->Release();
  d3d->Release();
  platform::DestroyWindow(w);
}

TEST_F(X11SdlTrueColourTest, ErrorBoxDrawingReachesTheScreen) {
  // It reads the screen back: no other test's window may cover it meanwhile.
  testenv::DisplayLock displayLock;
  int right = DisplayWidth(display, DefaultScreen(display));
  WNDCLASSA wc;
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "X11PaintTest";
  platform::RegisterClassA(&wc);
  HWND w = platform::CreateWindowExA(WS_EX_TOPMOST, "X11PaintTest", "Rillglass", WS_POPUP, right - 220, 100, 200, 140,
                                     {}, {}, {}, nullptr);
  ASSERT_NE(handleValue(w), 0u);
  platform::ShowWindow(w, SW_SHOW);
  // A box with text outside ASCII below the plain one.
  const RECT textBox{10, 85, 190, 135};
  for (int i = 0; i < 10; ++i) {
    MSG msg;
    while (platform::PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) platform::DispatchMessageA(&msg);
    HDC dc = platform::sdlWindowSystem().getDC(w);
    RECT all{0, 0, 200, 140}, box{50, 25, 150, 75}, text = textBox;
    platform::FillRect(dc, &all, static_cast<HBRUSH>(platform::GetStockObject(BLACK_BRUSH)));
    platform::FillRect(dc, &box, static_cast<HBRUSH>(COLOR_WINDOW + 1));
    platform::FillRect(dc, &text, static_cast<HBRUSH>(COLOR_WINDOW + 1));
    platform::FrameRect(dc, &text, static_cast<HBRUSH>(platform::GetStockObject(BLACK_BRUSH)));
    platform::DrawTextA(dc, "Café – ☂ Wasser", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    platform::sdlWindowSystem().releaseDC(w, dc);
    if (i == 8) SDL_RaiseWindow(platform::sdlWindowOf(w));
    platform::Sleep(20);
  }
  XSync(display, False);
  auto picture = platform::captureX11Desktop();
  ASSERT_TRUE(picture.has_value());
  auto at = [&](int x, int y) { return &picture->rgb[(static_cast<size_t>(y) * picture->width + x) * 3]; };
  EXPECT_EQ(at(right - 120, 150)[0], 0xFF);
  EXPECT_EQ(at(right - 120, 150)[1], 0xFF);
  EXPECT_EQ(at(right - 200, 110)[0], 0x00);
  // The text reached the screen: dark ink inside the text box's face, with
  // white around it.
  const int x0 = right - 220 + textBox.left + 1, y0 = 100 + textBox.top + 1;
  const int x1 = right - 220 + textBox.right - 1, y1 = 100 + textBox.bottom - 1;
  int dark = 0, light = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) (at(x, y)[1] < 0x80 ? dark : light)++;
  EXPECT_GT(dark, 40);
  EXPECT_GT(light, dark);
  // The window as it reached the screen, for a person to look at.
  const std::string dir = LM_SCREENSHOT_DIR;
  std::system(("mkdir -p '" + dir + "'").c_str());
  cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 140);
  cairo_surface_flush(shot);
  for (int y = 0; y < 140; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(shot) +
                                            static_cast<size_t>(y) * cairo_image_surface_get_stride(shot));
    for (int x = 0; x < 200; ++x) {
      const uint8_t* px = at(right - 220 + x, 100 + y);
      row[x] = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
    }
  }
  cairo_surface_mark_dirty(shot);
  EXPECT_EQ(cairo_surface_write_to_png(shot, (dir + "/platform-error-box-text.png").c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(shot);
  platform::DestroyWindow(w);
}

namespace {
int destroyed = 0;
LRESULT countingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_DESTROY) ++destroyed;
  return platform::DefWindowProcA(w, m, wp, lp);
}
}  // namespace

TEST_F(X11SdlTest, PreviewEndsCleanlyWhenTheForeignWindowGoes) {
  int sw = DisplayWidth(display, DefaultScreen(display));
  Window parent = foreignWindow(sw - 400, 300, 120, 90, BlackPixel(display, DefaultScreen(display)));
  WNDCLASSA wc;
  wc.lpfnWndProc = countingProc;
  wc.lpszClassName = "X11VanishTest";
  platform::RegisterClassA(&wc);
  HWND child = platform::CreateWindowExA(0, "X11VanishTest", "Rillglass", WS_CHILD | WS_VISIBLE, 0, 0, 120, 90,
                                         static_cast<HWND>(parent), {}, {}, nullptr);
  ASSERT_NE(handleValue(child), 0u);
  Direct3D8* d3d = nullptr;
  Direct3DDevice8* dev = nullptr;
  ASSERT_NO_FATAL_FAILURE(createWindowedDevice(child, &d3d, &dev));
  ASSERT_EQ(dev->Present(nullptr, nullptr, {}, nullptr), D3D_OK);

  // The settings dialog closes: its window, and ours inside it, are gone.
  XDestroyWindow(display, parent);
  XSync(display, False);
  destroyed = 0;
  for (int i = 0; i < 40 && platform::sdlWindowSystem().isWindow(child); ++i) {
    MSG msg;
    while (platform::PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) platform::DispatchMessageA(&msg);
    dev->Present(nullptr, nullptr, {}, nullptr);  // may meet the dead window first: no X error may end us
    platform::Sleep(20);
  }
  EXPECT_FALSE(platform::sdlWindowSystem().isWindow(child));
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_DEVICELOST);
  dev->Release();
  d3d->Release();
}

TEST_F(X11SdlTest, HidingAWindowWhoseForeignParentJustWentReturns) {
  // A screen locker ends its hack by killing it and destroying the window it
  // lent: the hack may hide its window after the window is already gone,
  // before it has noticed.  Hiding and destroying must not wait for ever
  // for the server to confirm an unmap of a dead window.
  int sw = DisplayWidth(display, DefaultScreen(display));
  Window parent = foreignWindow(sw - 560, 300, 120, 90, BlackPixel(display, DefaultScreen(display)));
  WNDCLASSA wc;
  wc.lpfnWndProc = plainProc;
  wc.lpszClassName = "X11HideDeadTest";
  platform::RegisterClassA(&wc);
  HWND child = platform::CreateWindowExA(0, "X11HideDeadTest", "Rillglass", WS_CHILD | WS_VISIBLE, 0, 0, 120, 90,
                                         static_cast<HWND>(parent), {}, {}, nullptr);
  ASSERT_NE(handleValue(child), 0u);
  XDestroyWindow(display, parent);
  XSync(display, False);
  platform::ShowWindow(child, SW_HIDE);  // returns: the watchdog would end the run otherwise
  platform::DestroyWindow(child);
  EXPECT_FALSE(platform::sdlWindowSystem().isWindow(child));
}
