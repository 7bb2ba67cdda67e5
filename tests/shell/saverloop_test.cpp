// The saver windows, the ending rules, lost devices, frame pacing, the
// error box and the Windows 95/98 password path.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <thread>

#include "platform/dialog/scripted/host.h"
#include "platform/window/draw2d.h"
#include "shell/entry.h"
#include "shellrig.h"
#include "source/settingsdialogs.h"
#include "tests/common/testenv_os.h"

using namespace shelltest;
using platform::ScriptedDirect3D8;

using platform::handleOf;
using platform::handleValue;
using platform::HMODULE;
using platform::HWND;
using platform::isNull;

namespace {

struct Input {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

bool containsLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const auto& l : lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}
std::string hex(HWND window) { return hex(handleValue(window)); }

}  // namespace

TEST(EndingRules, ByMode) {
  struct Case {
    const char* name;
    const char* switches;
    std::vector<Input> inputs;
    bool stops;
  };
  auto moves = [](int distinct, int repeats) {
    std::vector<Input> out;
    for (int i = 0; i < distinct; ++i) out.push_back({WM_MOUSEMOVE, 0, MAKELONG(100 + i, 200)});
    for (int i = 0; i < repeats; ++i) out.push_back({WM_MOUSEMOVE, 0, MAKELONG(100 + distinct - 1, 200)});
    return out;
  };
  const Case cases[] = {
      {"test: left click", "/t", {{WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, 5)}}, false},
      {"test: right click", "/t", {{WM_RBUTTONDOWN, MK_RBUTTON, MAKELONG(5, 5)}}, false},
      {"test: mouse moves", "/t", moves(10, 0), false},
      {"test: a key", "/t", {{WM_KEYDOWN, 'A', 0}}, false},
      {"test: deactivation", "/t", {{WM_ACTIVATEAPP, 0, 0}}, false},
      {"test: Escape", "/t", {{WM_KEYDOWN, VK_ESCAPE, 0}}, true},
      {"full: a key", "/s", {{WM_KEYDOWN, 'A', 0}}, true},
      // Alt and F10 alone come as system keys on Windows.
      {"full: the Alt key", "/s", {{WM_SYSKEYDOWN, VK_MENU, 0}}, true},
      {"test: the Alt key", "/t", {{WM_SYSKEYDOWN, VK_MENU, 0}}, false},
      {"full: right click", "/s", {{WM_RBUTTONDOWN, MK_RBUTTON, MAKELONG(5, 5)}}, true},
      {"full: middle click", "/s", {{WM_MBUTTONDOWN, MK_MBUTTON, MAKELONG(5, 5)}}, true},
      {"full: five new positions", "/s", moves(5, 0), false},
      {"full: five new positions, then the same again", "/s", moves(5, 10), false},
      {"full: the sixth new position", "/s", moves(6, 0), true},
      {"full: deactivation", "/s", {{WM_ACTIVATEAPP, 0, 0}}, true},
      {"full: activation", "/s", {{WM_ACTIVATEAPP, 1, 0}}, false},
      {"full: power suspend", "/s", {{WM_POWERBROADCAST, PBT_APMSUSPEND, 0}}, true},
      {"full: SC_CLOSE", "/s", {{WM_SYSCOMMAND, SC_CLOSE, 0}}, false},
      {"full: SC_SCREENSAVE", "/s", {{WM_SYSCOMMAND, SC_SCREENSAVE, 0}}, false},
      {"full: SC_NEXTWINDOW", "/s", {{WM_SYSCOMMAND, SC_NEXTWINDOW, 0}}, false},
      {"preview: a key", "/p 77", {{WM_KEYDOWN, 'A', 0}, {WM_KEYDOWN, VK_ESCAPE, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.ws.foreignWindows[handleOf<HWND>(77)] = RECT{0, 0, 320, 240};
    rig.addAdapter(0);
    auto app = rig.makeApp(c.switches);
    app->create({});
    ASSERT_FALSE(app->errorMode);
    HWND window = app->mainWindow;
    app->onRender = [&](RecordingApp&, uint64_t n) {
      if (n == 2)
        for (const Input& in : c.inputs) platform::PostMessageA(window, in.message, in.wParam, in.lParam);
      if (n == 12) platform::PostQuitMessage(0);
    };
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(app->count("finalCleanup") > 0, c.stops);
    EXPECT_EQ(app->renders, c.stops ? 2u : 12u);
    if (c.stops) {
      // Devices and scene objects went before the loop ended.
      EXPECT_EQ(app->count("deleteDeviceObjects"), 1);
      EXPECT_EQ(rig.d3d.devices[0]->refCount(), 0u);
    }
    // The system menu cannot close a saver window.
    EXPECT_TRUE(rig.ws.deliveriesOf(WM_CLOSE).empty());
    EXPECT_TRUE(rig.ws.isWindow(window));
  }
}

TEST(EndingRules, StopTurnsOffTheRunningFlagAndHidesOnce) {
  Rig rig;
  rig.addAdapter(0);
  auto app = rig.makeApp("/s");
  app->create({});
  app->onRender = [&](RecordingApp& a, uint64_t n) {
    if (n == 3) {
      EXPECT_EQ(rig.ws.screenSaverRunning, 1);
      platform::PostMessageA(a.mainWindow, WM_KEYDOWN, 'A', 0);
      platform::PostMessageA(a.mainWindow, WM_KEYDOWN, 'B', 0);
    }
  };
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(rig.ws.screenSaverRunning, 0);
  int quits = 0;
  for (const auto& l : rig.ws.log)
    if (l.rfind("PostQuitMessage", 0) == 0) ++quits;
  EXPECT_EQ(quits, 1);  // a repeated stop posts nothing more
  EXPECT_FALSE(rig.ws.isWindowVisible(app->mainWindow));
}

TEST(EndingRules, TerminationRequestEndsTheRun) {
  Rig rig;
  rig.addAdapter(0);
  auto app = rig.makeApp("/s");
  app->create({});
  app->onRender = [](RecordingApp&, uint64_t n) {
    if (n == 3) requestTermination();
  };
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(app->renders, 3u);
  EXPECT_EQ(app->count("finalCleanup"), 1);
  EXPECT_FALSE(terminationRequested());
}

TEST(SaverWindows, OnePerMonitorInFullModeOneInTestMode) {
  {
    Rig rig;
    rig.setMonitors(2);
    rig.addAdapter(0);
    rig.addAdapter(1, 0x22);
    auto app = rig.makeApp("/s");
    app->create({});
    ASSERT_FALSE(app->errorMode);
    const HWND first = app->monitors[0].window;
    const HWND second = app->monitors[1].window;
    EXPECT_EQ(app->mainWindow, first);
    EXPECT_TRUE(containsLine(
        rig.ws.log, "CreateWindowExA(0x8, WaterSaverWndClass, 0x80000000, 0, 0, 1024, 768, 0x0) = " + hex(first)));
    EXPECT_TRUE(containsLine(rig.ws.log, "CreateWindowExA(0x8, WaterSaverWndClass, 0x80000000, 1024, 0, 1024, 768, " +
                                             hex(first) + ") = " + hex(second)));
    EXPECT_FALSE(rig.ws.isWindowVisible(first));
    app->startDevices();
    EXPECT_EQ(app->unitCount, 2u);
    EXPECT_EQ(app->renderRect.right, 2048);
    EXPECT_EQ(app->renderRect.bottom, 768);
    EXPECT_EQ(app->count("initDeviceObjects"), 2);
    EXPECT_EQ(app->hooks.front(), "prepareUnitScene 0");
  }
  {
    Rig rig;
    rig.setMonitors(2);
    rig.addAdapter(0);
    auto app = rig.makeApp("/t");
    app->create({});
    EXPECT_TRUE(containsLine(
        rig.ws.log,
        "CreateWindowExA(0x0, WaterSaverWndClass, 0x80000000, 0, 0, 1024, 768, 0x0) = " + hex(app->mainWindow)));
    EXPECT_EQ(handleValue(app->monitors[1].window), 0u);
    EXPECT_EQ(app->renderRect.right, 1024);
  }
}

TEST(SaverWindows, PreviewWaitsForTheControlPanelToSettle) {
  Rig rig;
  rig.ws.foreignWindows[handleOf<HWND>(4242)] = RECT{0, 0, 152, 112};
  rig.addAdapter(0);
  auto app = rig.makeApp("/p 4242");
  app->create({});
  ASSERT_FALSE(app->errorMode);
  const std::string w = hex(app->mainWindow);
  EXPECT_TRUE(
      containsLine(rig.ws.log, "CreateWindowExA(0x0, WaterSaverWndClass, 0x50000000, 0, 0, 152, 112, 0x1092) = " + w));
  EXPECT_TRUE(containsLine(rig.ws.log, "SetTimer(" + w + ", 1, 500)"));
  EXPECT_TRUE(containsLine(rig.ws.log, "KillTimer(" + w + ", 1)"));
  EXPECT_FALSE(app->waitingForIdle);
  EXPECT_GE(rig.clock.nowMicroseconds(), 500000);
  EXPECT_EQ(app->renderRect.right, 152);
}

TEST(SaverWindows, NoWindowEndsAtOnceWithTheErrorOnStandardError) {
  struct Case {
    const char* switches;
    bool failCreate;
    const char* said;  // what standard error says
  };
  const Case cases[] = {
      {"/p", false, "the preview window could not be created: no window id was given"},
      {"/p 999", false, "aquaveil: no window 999\n"},
      {"/p 0x3E7", false, "aquaveil: no window 0x3E7\n"},
      {"/p abc", false, "aquaveil: invalid window id 'abc'\n"},
      // Above 32 bits: a handle's significant bits, as a 64-bit panel prints
      // it; beyond what 64 bits print: no handle.
      {"/p 99999999999", false, "aquaveil: no window 99999999999\n"},
      {"/p 99999999999999999999", false, "aquaveil: invalid window id '99999999999999999999'\n"},
      {"/p 0x77", true,
       "could not be created in window 0x77: There was an unspecified problem with this screen saver."},
      {"/s", true, "could not be created: There was an unspecified problem with this screen saver."},
      {"/t", true, "could not be created: There was an unspecified problem with this screen saver."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    Rig rig;
    rig.ws.foreignWindows[handleOf<HWND>(0x77)] = RECT{0, 0, 320, 240};
    rig.addAdapter(0);
    if (c.failCreate) rig.ws.failCreate = [](DWORD, DWORD) { return true; };
    auto app = rig.makeApp(c.switches);
    app->create({});
    EXPECT_TRUE(app->errorMode);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app->run(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(app->count("oneTimeSceneInit"), 0);
  }
}

TEST(SaverWindows, ScreenLockerWindowHostsOneUnit) {
  Rig rig;
  rig.setMonitors(2);
  rig.addAdapter(0);
  rig.addAdapter(1, 0x22);
  rig.ws.foreignWindows[handleOf<HWND>(0x5000)] = RECT{0, 0, 640, 480};
  testenv::os::setEnv("XSCREENSAVER_WINDOW", "0x5000");
  auto app = rig.makeApp("/s");
  app->create({});
  testenv::os::unsetEnv("XSCREENSAVER_WINDOW");
  ASSERT_FALSE(app->errorMode);
  EXPECT_EQ(handleValue(app->hostWindow), 0x5000u);
  EXPECT_TRUE(containsLine(rig.ws.log, "CreateWindowExA(0x0, WaterSaverWndClass, 0x50000000, 0, 0, 640, 480, 0x5000)"));
  EXPECT_EQ(handleValue(app->monitors[1].window), 0u);
  app->renderLimit = 5;
  EXPECT_EQ(app->run(), 0);
  ASSERT_EQ(rig.d3d.createCalls.size(), 1u);
  EXPECT_TRUE(rig.d3d.createCalls[0].params.Windowed);
  EXPECT_EQ(rig.d3d.createCalls[0].params.hDeviceWindow, app->mainWindow);
  EXPECT_EQ(app->renders, 5u);
}

TEST(SaverWindows, ConfigureModeOpensTheSettingsMenu) {
  Rig rig;
  rig.addAdapter(0);
  platform::ScriptedDialogHost dialogs;
  platform::ScopedDialogHost dialogsGuard(dialogs);
  dialogs.onDialog(kSettingsMenu, [](platform::ScriptedDialog& d) { d.pressEscape(); });
  auto app = rig.makeApp("/c:5678");
  app->create({});
  EXPECT_EQ(handleValue(app->parentWindow), 5678u);
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(dialogs.opened, std::vector<int>{kSettingsMenu});
  EXPECT_TRUE(rig.ws.messageBoxes.empty());

  // An error from start-up is shown instead.
  Rig bare;
  auto failing = bare.makeApp("/c");
  failing->create({});
  EXPECT_EQ(failing->run(), 0);
  ASSERT_EQ(bare.ws.messageBoxes.size(), 1u);
  // The text gives Windows advice: the back end's own reason (on Linux, what
  // OpenGL 3.3 lacks; on Windows nothing) stands beside it.
  EXPECT_EQ(bare.ws.messageBoxes[0].text.rfind(loadString(2104), 0), 0u) << bare.ws.messageBoxes[0].text;
  EXPECT_NE(
      bare.ws.messageBoxes[0].text.find(platform::describeDirect3DFailure(platform::Direct3DFailure::noSuitableDevice)),
      std::string::npos)
      << bare.ws.messageBoxes[0].text;
  EXPECT_EQ(bare.ws.messageBoxes[0].type, MB_OK | MB_ICONERROR);
}

TEST(ErrorBox, FailureOnTheSecondMonitorShowsTheBoxOnBoth) {
  Rig rig;
  rig.setMonitors(2);
  rig.addAdapter(0);
  rig.addAdapter(1, 0x22);
  rig.d3d.createDeviceRule = [](UINT adapter, D3DDEVTYPE, DWORD, const D3DPRESENT_PARAMETERS&) {
    return adapter == 1 ? D3DERR_NOTAVAILABLE : D3D_OK;
  };
  auto app = rig.makeApp("/s");
  app->create({});
  ASSERT_FALSE(app->errorMode);
  platform::SetTimer(app->mainWindow, kTestTimer, 300);
  app->onTimer = [](RecordingApp&) { platform::PostQuitMessage(0); };
  EXPECT_EQ(app->run(), 0);

  EXPECT_TRUE(app->errorMode);
  EXPECT_EQ(app->errorCode, errCreateDeviceFailed);
  EXPECT_EQ(app->renders, 0u);
  EXPECT_EQ(app->count("initDeviceObjects"), 0);  // no scene was started anywhere
  EXPECT_EQ(rig.d3d.devices[0]->refCount(), 0u);  // the first monitor's device was let go
  EXPECT_EQ(app->errorText, "Could not create the Direct3D device.");
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(m);
    const HWND window = app->monitors[m].window;
    EXPECT_TRUE(rig.ws.isWindowVisible(window));
    EXPECT_EQ(app->monitors[m].errorWidth, 300.0f);
    auto* record = rig.ws.record(window);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->canvas);
    EXPECT_TRUE(containsLine(record->canvas->log(), "Could not create the Direct3D device."));
  }
}

TEST(ErrorBox, GeometryBounceAndPaint) {
  Rig rig;  // no adapter: the saver starts in error mode
  auto app = rig.makeApp("/s");
  app->create({});
  ASSERT_EQ(app->errorCode, errNoCompatibleDevices);
  const HWND window = app->mainWindow;
  platform::ShowWindow(window, SW_SHOW);

  app->animateErrorBox();
  const MonitorInfo& box = app->monitors[0];
  EXPECT_EQ(box.errorX, 362.0f);
  EXPECT_EQ(box.errorY, 309.0f);
  EXPECT_EQ(box.errorWidth, 300.0f);
  EXPECT_EQ(box.errorHeight, 150.0f);
  EXPECT_FLOAT_EQ(box.errorVelocityX, 102.4f);
  EXPECT_FLOAT_EQ(box.errorVelocityY, 38.4f);

  rig.ws.log.clear();
  rig.clock.advanceMicroseconds(1000000);
  app->animateErrorBox();
  EXPECT_FLOAT_EQ(box.errorX, 464.4f);
  EXPECT_FLOAT_EQ(box.errorY, 347.4f);
  const std::string w = hex(window);
  EXPECT_TRUE(containsLine(rig.ws.log, "InvalidateRect(" + w + ", 362 309 662 459, 0)"));
  EXPECT_TRUE(containsLine(rig.ws.log, "InvalidateRect(" + w + ", 464 347 764 497, 0)"));

  // The box was painted where it now is, on black.
  const platform::Painter& canvas = *rig.ws.record(window)->canvas;
  EXPECT_EQ(canvas.pixel(10, 10), 0u);
  EXPECT_EQ(canvas.pixel(464, 347), 0u);  // the black frame
  EXPECT_NE(canvas.pixel(470, 352), 0u);  // the box's face
  EXPECT_TRUE(containsLine(canvas.log(), loadString(2104)));

  // Bouncing at 50 ms steps keeps it inside the screen, turning at each
  // edge.  (Hidden, the window is not repainted at every step.)
  platform::ShowWindow(window, SW_HIDE);
  bool turnedX = false, turnedY = false;
  for (int i = 0; i < 420; ++i) {
    rig.clock.advanceMicroseconds(50000);
    app->animateErrorBox();
    turnedX |= box.errorVelocityX < 0;
    turnedY |= box.errorVelocityY < 0;
    ASSERT_GE(box.errorX, 0.0f);
    ASSERT_LE(box.errorX + box.errorWidth, 1024.0f);
    ASSERT_GE(box.errorY, 0.0f);
    ASSERT_LE(box.errorY + box.errorHeight, 768.0f);
  }
  EXPECT_TRUE(turnedX);
  EXPECT_TRUE(turnedY);
}

TEST(ErrorBox, PreviewFillsTheWholeWindowAndStaysPut) {
  Rig rig;
  rig.ws.foreignWindows[handleOf<HWND>(77)] = RECT{0, 0, 200, 150};
  auto app = rig.makeApp("/p 77");
  app->create({});
  ASSERT_TRUE(app->errorMode);
  app->animateErrorBox();
  const MonitorInfo& box = app->monitors[0];
  EXPECT_EQ(box.errorX, 0.0f);
  EXPECT_EQ(box.errorWidth, 200.0f);
  EXPECT_EQ(box.errorHeight, 150.0f);
  EXPECT_TRUE(containsLine(rig.ws.log, "InvalidateRect(" + hex(app->mainWindow) + ", null, 0)"));
  rig.clock.advanceMicroseconds(1000000);
  app->animateErrorBox();
  EXPECT_EQ(box.errorX, 0.0f);
  EXPECT_EQ(box.errorY, 0.0f);
}

TEST(LostDevice, NothingNewUntilNotResetThenResetAndResume) {
  Rig rig;
  rig.addAdapter(0);
  auto app = rig.makeApp("/t");
  app->create({});
  platform::RecordingDevice* device = nullptr;
  uint64_t rendersWhenLost = 0, rendersAtTimer = 0;
  size_t presentsWhenLost = 0, presentsAtTimer = 0, hooksAtTimer = 0;
  app->onRender = [&](RecordingApp& a, uint64_t n) {
    device = rig.d3d.devices[0].get();
    if (n == 3) {
      device->cooperativeLevel = D3DERR_DEVICELOST;
      rendersWhenLost = n;
      presentsWhenLost = device->callsNamed("Present").size();
      platform::SetTimer(a.mainWindow, kTestTimer, 100);
    }
    if (n == 6) platform::PostQuitMessage(0);
  };
  app->onTimer = [&](RecordingApp& a) {
    platform::KillTimer(a.mainWindow, kTestTimer);
    rendersAtTimer = a.renders;
    presentsAtTimer = device->callsNamed("Present").size();
    hooksAtTimer = a.hooks.size();
    device->cooperativeLevel = D3DERR_DEVICENOTRESET;
  };
  app->run();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(rendersAtTimer, rendersWhenLost);
  EXPECT_EQ(presentsAtTimer, presentsWhenLost + 1);  // the frame that was under way
  ASSERT_EQ(device->callsNamed("Reset").size(), 1u);
  EXPECT_TRUE(device->callsNamed("Reset")[0]->params.Windowed);
  EXPECT_EQ(device->callsNamed("Reset")[0]->params.SwapEffect, D3DSWAPEFFECT_COPY);
  const std::vector<std::string> after(app->hooks.begin() + static_cast<long>(hooksAtTimer), app->hooks.end());
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], "invalidateDeviceObjects d0");
  EXPECT_EQ(after[1], "restoreDeviceObjects d0");
  EXPECT_EQ(app->renders, 6u);
  EXPECT_FALSE(app->errorMode);
  // While lost, each idle turn paused 10 ms.
  int tens = 0;
  for (DWORD s : rig.clock.sleeps) tens += s == 10;
  EXPECT_GE(tens, 10);
}

TEST(LostDevice, FailedResetShowsTheErrorBox) {
  Rig rig;
  rig.addAdapter(0);
  auto app = rig.makeApp("/t");
  app->create({});
  app->onRender = [&](RecordingApp&, uint64_t n) {
    if (n == 2) {
      rig.d3d.devices[0]->cooperativeLevel = D3DERR_DEVICENOTRESET;
      rig.d3d.devices[0]->failNext("Reset", D3DERR_INVALIDCALL);
      platform::SetTimer(app->mainWindow, kTestTimer, 200);
    }
  };
  app->onTimer = [](RecordingApp&) { platform::PostQuitMessage(0); };
  app->run();
  EXPECT_TRUE(app->errorMode);
  EXPECT_EQ(app->errorCode, errResetFailed);
  EXPECT_EQ(app->renders, 2u);
  EXPECT_EQ(app->unitCount, 0u);  // released at the first idle moment
  EXPECT_EQ(rig.d3d.devices[0]->refCount(), 0u);
}

TEST(FramePacing, SleepsOverTheFirstRenders) {
  struct Case {
    uint32_t renderMicroseconds;
    bool active;
    DWORD fromTwentieth;
  };
  const Case cases[] = {
      {500, true, 10},    // under 1 ms: the base is never measured
      {5000, true, 25},   // 30 - 5
      {2000, true, 28},   // 30 - 2
      {20000, true, 10},  // 30 - 20 is the floor already
      {5000, false, 30},  // inactive frames always sleep 30 ms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderMicroseconds);
    Rig rig;
    rig.addAdapter(0);
    // The highest frame-rate cap never holds these frames (each takes more
    // than its 4.2 ms share), so only the pacing sleeps are seen.
    auto app = rig.makeApp("/t --max-fps 240");
    app->create({});
    app->renderMicroseconds = c.renderMicroseconds;
    app->active = c.active;
    app->renderLimit = 24;
    app->run();
    ASSERT_EQ(rig.clock.sleeps.size(), 24u);
    for (size_t i = 0; i < 24; ++i) {
      const DWORD expected = !c.active ? 30 : (i < 19 ? 10 : c.fromTwentieth);
      EXPECT_EQ(rig.clock.sleeps[i], expected) << "render " << i + 1;
    }
  }
}

// Frames never come closer together than the cap allows (--max-fps N, else
// 60 a second), in every mode; frames slower than the cap are not held;
// the scene's time step is the measured one at any rate.
TEST(FramePacing, CapHoldsThePresentsToTheRate) {
  struct Case {
    const char* switches;
    uint32_t renderMicroseconds;
    int64_t interval;  // the least time between two frames
    bool capSleeps;    // the cap sleeps beside the pacing's own sleeps
  };
  const Case cases[] = {
      {"/t --max-fps 10", 5000, 100000, true},
      {"/p 77 --max-fps 30", 5000, 33334, true},
      {"/s --max-fps 1", 5000, 1000000, true},
      {"/t", 500, 16667, true},  // 0.5 + 10 ms would be 95 a second
      {"/p 77", 500, 16667, true},
      {"/s", 500, 16667, true},
      {"/t --max-fps 240", 20000, 30000, false},  // slower than the cap: never held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    Rig rig;
    rig.ws.foreignWindows[handleOf<HWND>(77)] = RECT{0, 0, 320, 240};
    rig.addAdapter(0);
    auto app = rig.makeApp(c.switches);
    app->create({});
    ASSERT_FALSE(app->errorMode);
    app->renderMicroseconds = c.renderMicroseconds;
    std::vector<int64_t> at;
    std::vector<double> steps;
    app->onRender = [&](RecordingApp&, uint64_t) {
      at.push_back(rig.clock.nowMicroseconds());
      steps.push_back(frameClock().elapsedSeconds);
    };
    app->renderLimit = 30;
    app->run();
    ASSERT_EQ(at.size(), 30u);
    for (size_t i = 1; i < at.size(); ++i) {
      EXPECT_GE(at[i] - at[i - 1], c.interval) << "frame " << i;
      // Held to the cap, not beyond it (sleeps are whole milliseconds).
      if (c.capSleeps && i > 20) {
        EXPECT_LE(at[i] - at[i - 1], c.interval + 1000) << "frame " << i;
      }
      // The step is the time since the previous frame.
      EXPECT_NEAR(steps[i], static_cast<double>(at[i] - at[i - 1]) / 1e6, 1e-5) << "frame " << i;
    }
    // One pacing sleep per render; the cap's sleeps come on top.
    if (c.capSleeps) {
      EXPECT_GT(rig.clock.sleeps.size(), 30u);
    } else {
      EXPECT_EQ(rig.clock.sleeps.size(), 30u);
    }
  }
}

TEST(FrameClock, CounterAndMillisecondSources) {
  {
    platform::ManualClock clock(3000000);  // 3 MHz counter
    platform::setClock(&clock);
    FrameClock fc;
    fc.start();
    EXPECT_TRUE(fc.hasCounter);
    EXPECT_EQ(fc.unitsPerSecond, 1000000);
    clock.advanceMicroseconds(16667);
    fc.tick();
    EXPECT_NEAR(fc.elapsedSeconds, 0.016667, 1e-6);
    EXPECT_EQ(fc.nowMicroseconds(), 16667u);
    platform::setClock(nullptr);
  }
  {
    platform::ManualClock clock(0);  // no counter: the millisecond timer
    platform::setClock(&clock);
    FrameClock fc;
    fc.start();
    EXPECT_FALSE(fc.hasCounter);
    EXPECT_EQ(fc.unitsPerSecond, 1000);
    clock.advanceMicroseconds(40500);
    fc.tick();
    EXPECT_DOUBLE_EQ(fc.elapsedSeconds, 0.040);
    EXPECT_EQ(fc.nowMicroseconds(), 40000u);
    platform::setClock(nullptr);
  }
}

namespace {

// A Windows 95/98 system with the password check: answers in order.
std::deque<BOOL> passwordAnswers;
std::vector<HWND> passwordOwners;
bool checkingDuringCall = false;

BOOL LM_WINAPI fakeVerifyScreenSavePwd(HWND owner) {
  passwordOwners.push_back(owner);
  checkingDuringCall = currentApp() && currentApp()->checkingPassword;
  const BOOL answer = passwordAnswers.empty() ? TRUE : passwordAnswers.front();
  if (!passwordAnswers.empty()) passwordAnswers.pop_front();
  return answer;
}

class Win9xLibraries : public SystemLibraries {
 public:
  bool isWin9x() override { return true; }
  HMODULE loadLibrary(const char* name) override {
    loads.push_back(name);
    return std::string(name) == "PASSWORD.CPL" ? handleOf<HMODULE>(0x5150) : HMODULE{};
  }
  FARPROC getProcAddress(HMODULE library, const char* name) override {
    if (handleValue(library) == 0x5150 && std::string(name) == "VerifyScreenSavePwd")
      return reinterpret_cast<FARPROC>(&fakeVerifyScreenSavePwd);
    return nullptr;
  }
  void freeLibrary(HMODULE library) override { frees.push_back(library); }
  std::vector<std::string> loads;
  std::vector<HMODULE> frees;
};

void setPasswordFlag(DWORD value) {
  platform::HKEY key{};
  ASSERT_EQ(platform::RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", &key), ERROR_SUCCESS);
  platform::RegSetValueExA(key, "ScreenSaveUsePassword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof(value));
  platform::RegCloseKey(key);
}

}  // namespace

TEST(Password, RefusedRecreatesTheDevicesAcceptedEnds) {
  Rig rig;
  rig.addAdapter(0);
  Win9xLibraries libraries;
  setSystemLibraries(&libraries);
  setPasswordFlag(1);
  passwordAnswers = {FALSE, TRUE};
  passwordOwners.clear();

  auto app = rig.makeApp("/s");
  app->create({});
  app->onRender = [&](RecordingApp& a, uint64_t n) {
    if (n == 3) platform::PostMessageA(a.mainWindow, WM_KEYDOWN, 'A', 0);
    // With a password check loaded a suspend does not end the saver.
    if (n == 5) platform::PostMessageA(a.mainWindow, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    if (n == 8) platform::PostMessageA(a.mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  };
  EXPECT_EQ(app->run(), 0);
  setSystemLibraries(nullptr);
  setPasswordFlag(0);

  EXPECT_EQ(libraries.loads, std::vector<std::string>{"PASSWORD.CPL"});
  ASSERT_EQ(passwordOwners.size(), 2u);
  EXPECT_EQ(passwordOwners[0], app->mainWindow);
  EXPECT_TRUE(checkingDuringCall);
  EXPECT_FALSE(app->checkingPassword);
  EXPECT_EQ(app->renders, 8u);
  // The refusal re-created the device as it was and started its objects again.
  ASSERT_EQ(rig.d3d.createCalls.size(), 2u);
  EXPECT_EQ(rig.d3d.createCalls[1].type, rig.d3d.createCalls[0].type);
  EXPECT_EQ(rig.d3d.createCalls[1].behaviourFlags, rig.d3d.createCalls[0].behaviourFlags);
  EXPECT_EQ(rig.d3d.createCalls[1].params.BackBufferWidth, rig.d3d.createCalls[0].params.BackBufferWidth);
  EXPECT_EQ(rig.d3d.createCalls[1].params.BackBufferFormat, rig.d3d.createCalls[0].params.BackBufferFormat);
  EXPECT_EQ(rig.d3d.createCalls[1].focusWindow, app->mainWindow);
  const std::vector<std::string> expected{
      "oneTimeSceneInit",           "prepareUnitScene 0",         "initDeviceObjects d0",   "restoreDeviceObjects d0",
      "invalidateDeviceObjects d0", "deleteDeviceObjects d0",     "prepareUnitScene 0",     "initDeviceObjects d1",
      "restoreDeviceObjects d1",    "invalidateDeviceObjects d1", "deleteDeviceObjects d1", "finalCleanup"};
  EXPECT_EQ(app->hooks, expected);
  EXPECT_EQ(rig.d3d.devices[0]->refCount(), 0u);
  EXPECT_EQ(rig.d3d.devices[1]->refCount(), 0u);
  EXPECT_EQ(libraries.frees, std::vector<HMODULE>{handleOf<HMODULE>(0x5150)});
}

TEST(Password, NotAskedWithoutTheFlagOrOutsideWindows9x) {
  for (DWORD flag : {0u, 1u}) {
    Rig rig;
    rig.addAdapter(0);
    Win9xLibraries libraries;
    if (flag) {
      // The flag is set but this is no Windows 95/98: the default libraries.
      setPasswordFlag(1);
    } else {
      setSystemLibraries(&libraries);
      setPasswordFlag(0);
    }
    passwordOwners.clear();
    auto app = rig.makeApp("/s");
    app->create({});
    app->onRender = [](RecordingApp& a, uint64_t n) {
      if (n == 2) platform::PostMessageA(a.mainWindow, WM_KEYDOWN, 'A', 0);
    };
    app->run();
    setSystemLibraries(nullptr);
    setPasswordFlag(0);
    EXPECT_TRUE(libraries.loads.empty());
    EXPECT_TRUE(passwordOwners.empty());
    EXPECT_EQ(app->renders, 2u);
  }
}

namespace {

std::vector<std::string> passwordChanges;

DWORD LM_WINAPI fakePwdChangePassword(const char* provider, HWND owner, DWORD reserved, void* reserved2) {
  passwordChanges.push_back(std::string(provider) + " " + std::to_string(handleValue(owner)) + " " +
                            std::to_string(reserved) + " " + (reserved2 ? "ptr" : "null"));
  return 0;
}

class MprLibraries : public SystemLibraries {
 public:
  HMODULE loadLibrary(const char* name) override {
    return std::string(name) == "MPR.DLL" ? handleOf<HMODULE>(0x4d50) : HMODULE{};
  }
  FARPROC getProcAddress(HMODULE library, const char* name) override {
    if (handleValue(library) == 0x4d50 && std::string(name) == "PwdChangePasswordA")
      return reinterpret_cast<FARPROC>(&fakePwdChangePassword);
    return nullptr;
  }
  void freeLibrary(HMODULE library) override { frees.push_back(library); }
  std::vector<HMODULE> frees;
};

}  // namespace

TEST(Password, ChangeGoesToTheSystemDialogWhenThereIsOne) {
  Rig rig;
  rig.addAdapter(0);
  passwordChanges.clear();
  {
    // The platform's own libraries: this desktop has no such dialog, and
    // wine's MPR.DLL answers without one; either way the run just ends.
    auto app = rig.makeApp("/a 99");
    app->create({});
    EXPECT_EQ(app->mode, RunMode::passwordChange);
    EXPECT_EQ(app->run(), 0);
    EXPECT_TRUE(passwordChanges.empty());
    EXPECT_TRUE(rig.ws.messageBoxes.empty());
  }
  MprLibraries libraries;
  setSystemLibraries(&libraries);
  auto app = rig.makeApp("/a 99");
  app->create({});
  EXPECT_EQ(app->run(), 0);
  setSystemLibraries(nullptr);
  EXPECT_EQ(passwordChanges, std::vector<std::string>{"SCRSAVE 99 0 null"});
  EXPECT_EQ(libraries.frees, std::vector<HMODULE>{handleOf<HMODULE>(0x4d50)});
}

namespace {

// Where each call of a WINAPI fake found its frame: the same on every call
// from one loop when the pointer's type and the function agree on who pops
// the arguments (on 32-bit Windows a plain pointer to a __stdcall function
// moves the stack on every call).
std::array<uintptr_t, 3> fakeFrames;
volatile int fakeCall = 0;

DWORD LM_WINAPI framedPwdChangePassword(const char*, HWND, DWORD, void*) {
  fakeFrames[fakeCall] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return 0;
}
BOOL LM_WINAPI framedVerifyScreenSavePwd(HWND) {
  fakeFrames[fakeCall] = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return TRUE;
}

// As the saver gets them: through FARPROC, cast to the procedure types; the
// pointer passes through memory the compiler cannot see through, as a
// library's would (a direct call would take the callee's own convention).
// Globals only and a frame pointer, so that a mismatch shows as frames that
// differ rather than as a loop reading the wrong memory.
FARPROC volatile fakeProc = nullptr;

[[gnu::noinline]] void changeThrice() {
  (void)__builtin_frame_address(0);
  const auto change = reinterpret_cast<PwdChangePasswordProc>(fakeProc);
  fakeCall = 0;
  while (fakeCall < 3) {
    change("SCRSAVE", {}, 0, nullptr);
    fakeCall = fakeCall + 1;
  }
}
[[gnu::noinline]] void verifyThrice() {
  (void)__builtin_frame_address(0);
  const auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(fakeProc);
  fakeCall = 0;
  while (fakeCall < 3) {
    verify({});
    fakeCall = fakeCall + 1;
  }
}

}  // namespace

TEST(Password, TheSystemsProceduresAreCalledWithTheirOwnConvention) {
  fakeProc = reinterpret_cast<FARPROC>(&framedPwdChangePassword);
  changeThrice();
  EXPECT_EQ(fakeFrames[1], fakeFrames[0]);
  EXPECT_EQ(fakeFrames[2], fakeFrames[0]);
  fakeFrames = {};
  fakeProc = reinterpret_cast<FARPROC>(&framedVerifyScreenSavePwd);
  verifyThrice();
  EXPECT_EQ(fakeFrames[1], fakeFrames[0]);
  EXPECT_EQ(fakeFrames[2], fakeFrames[0]);
  EXPECT_NE(fakeFrames[0], 0u);
}

TEST(SaverLoop, WithNothingToRenderTheLoopSleeps) {
  // Every monitor left black: no unit, no error.  The loop waits as the
  // error box does instead of turning without pause.
  Rig rig;
  rig.setMonitors(2);
  rig.addAdapter(0);
  rig.addAdapter(1, 0x22);
  auto app = rig.makeApp("/s");
  app->create({});
  ASSERT_FALSE(app->errorMode);
  app->adapters[0]->leaveBlack = 1;
  app->adapters[1]->leaveBlack = 1;
  platform::SetTimer(app->mainWindow, kTestTimer, 3000);
  // Meanwhile each monitor shows its black window, topmost over the screen,
  // so that the saver covers it and hears the keys and the mouse that end it.
  std::vector<std::pair<bool, bool>> shown;
  app->onTimer = [&](RecordingApp& a) {
    for (uint32_t m = 0; m < a.monitorCount; ++m) {
      const auto* window = rig.ws.record(a.monitors[m].window);
      shown.emplace_back(window && window->visible, window && window->topmost);
    }
    platform::PostQuitMessage(0);
  };
  EXPECT_EQ(app->run(), 0);
  EXPECT_FALSE(app->errorMode);
  EXPECT_EQ(app->unitCount, 0u);
  EXPECT_EQ(app->renders, 0u);
  EXPECT_EQ(shown, (std::vector<std::pair<bool, bool>>(2, {true, true})));
  // Three seconds of 30 ms waits, not thousands of idle turns.
  ASSERT_FALSE(rig.clock.sleeps.empty());
  for (DWORD ms : rig.clock.sleeps) EXPECT_EQ(ms, 30u);
  EXPECT_LE(rig.clock.sleeps.size(), 101u);
  EXPECT_LT(app->frameMoves, 10u);
}

TEST(ErrorBox, EachPreviewErrorShowsItsOwnText) {
  // The preview is painted during its start-up wait, before any error: the
  // text must still be the error's own once one comes.
  struct Case {
    const char* what;
    bool adapter;
    HRESULT code;
    int text;
  } cases[] = {{"no preview device", true, errNoPreview, 2112}, {"no adapter", false, errCreateDeviceFailed, 2103}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.ws.foreignWindows[handleOf<HWND>(77)] = RECT{0, 0, 200, 150};
    if (c.adapter) rig.addAdapter(0);
    auto app = rig.makeApp("/p 77");
    app->create({});
    if (!c.adapter) {
      // create() found nothing compatible; the preview itself fails later.
      app->errorMode = false;
      app->errorCode = S_OK;
    }
    rig.d3d.createDeviceRule = [](UINT, D3DDEVTYPE, DWORD, const D3DPRESENT_PARAMETERS&) { return E_FAIL; };
    // What the start-up wait paints, before any error.
    platform::InvalidateRect(app->mainWindow, nullptr, FALSE);
    platform::UpdateWindow(app->mainWindow);
    EXPECT_TRUE(app->errorText.empty()) << app->errorText;
    platform::SetTimer(app->mainWindow, kTestTimer, 300);
    app->onTimer = [](RecordingApp&) { platform::PostQuitMessage(0); };
    app->run();
    EXPECT_TRUE(app->errorMode);
    EXPECT_EQ(app->errorCode, c.code);
    EXPECT_EQ(app->errorText, loadString(c.text));
  }
}
