// Monitors, the device list and the choice of device and mode.
#include <gtest/gtest.h>

#include "shellrig.h"

using namespace shelltest;
using platform::ScriptedDirect3D8;

namespace {

// Drives the saver's device setup through a scripted Direct3D 8 and a scripted window system. Each
// test builds a Rig with adapters, modes and caps, makes an application from a command line, and
// calls create(). create() enumerates monitors and builds each adapter's device kinds and mode
// lists, which the test then checks. Later steps read those lists: findBestAdapter ranks adapters
// by their compatible flags, and createFullscreenDevice, createWindowedDevice and startDevices
// pick a mode and record each CreateDevice attempt in rig.d3d.createCalls. Mode text reads
// WIDTHxHEIGHT/FORMAT, where FORMAT is the D3DFORMAT number. m() builds one display mode, at 60 Hz
// unless told otherwise.
D3DDISPLAYMODE m(UINT w, UINT h, D3DFORMAT f, UINT refresh = 60) { return ScriptedDirect3D8::mode(w, h, f, refresh); }

}  // namespace

// Of the ten scripted modes, three fall below 640x400: 320x200, 640x350 and 512x384. The two
// 640x480 X8R8G8B8 entries differ only in refresh, and so do two of the 640x480 R5G6B5 entries;
// each pair becomes one entry, which leaves five modes.
TEST(DeviceList, FloorMergedRefreshRatesSortOrderAndDefaultMode) {
  Rig rig;
  rig.addAdapter(0, 0x11,
                 {m(320, 200, D3DFMT_X8R8G8B8), m(640, 350, D3DFMT_R5G6B5), m(512, 384, D3DFMT_X8R8G8B8),
                  m(800, 600, D3DFMT_X8R8G8B8), m(640, 480, D3DFMT_X8R8G8B8, 60), m(640, 480, D3DFMT_X8R8G8B8, 75),
                  m(640, 480, D3DFMT_R5G6B5, 60), m(640, 400, D3DFMT_R5G6B5), m(640, 480, D3DFMT_X1R5G5B5),
                  m(640, 480, D3DFMT_R5G6B5, 85)});
  auto app = rig.makeApp("/s");
  app->create({});
  ASSERT_FALSE(app->errorMode);
  ASSERT_EQ(app->adapterCount, 1u);
  const AdapterInfo& adapter = *app->adapters[0];
  ASSERT_EQ(adapter.deviceKindCount, 1u);  // the water application refuses the software renderer
  const DeviceKind& hal = adapter.deviceKinds[0];
  EXPECT_STREQ(hal.name, "HAL");
  // Below 640x400 is dropped, refresh rates merge, and the order is width,
  // height, then format number downwards.
  EXPECT_EQ(modesText(hal), "640x400/23 640x480/24 640x480/23 640x480/22 800x600/22");
  // The default is the first 16-bit 640x480 mode.
  EXPECT_EQ(modeText(hal.modes[hal.currentMode]), "640x480/24");
  // Every kept mode carries 0x80, the flag the behaviour-flags test ties to the water
  // application's request for mixed vertex processing.
  for (uint32_t i = 0; i < hal.modeCount; ++i) EXPECT_EQ(hal.modes[i].behaviourFlags, 0x80u);
  // The HAL is both present and usable, and no software renderer was scripted for this adapter.
  EXPECT_TRUE(adapter.hasHal && adapter.hasCompatibleHal);
  EXPECT_FALSE(adapter.hasSw || adapter.hasCompatibleSw);
  // With a single display, the adapter and the monitor point at each other through index 0.
  EXPECT_EQ(adapter.monitorIndex, 0);
  EXPECT_EQ(app->monitors[0].adapterIndex, 0);
}

// 640x480 X8R8G8B8 (22) sorts before 640x480 A8R8G8B8 (21), yet the default lands on the 21 entry.
// With no 640x480 mode at all, the default is the first listed mode, 800x600/22.
TEST(DeviceList, DefaultModeWithout16BitOr640x480) {
  struct Case {
    std::vector<D3DDISPLAYMODE> modes;
    std::string expected;
  };
  const Case cases[] = {
      {{m(640, 480, D3DFMT_X8R8G8B8), m(640, 480, D3DFMT_A8R8G8B8), m(800, 600, D3DFMT_X8R8G8B8)}, "640x480/21"},
      {{m(800, 600, D3DFMT_X8R8G8B8), m(1024, 768, D3DFMT_X8R8G8B8)}, "800x600/22"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.addAdapter(0, 0x11, c.modes);
    auto app = rig.makeApp("/s");
    app->create({});
    const DeviceKind& hal = app->adapters[0]->deviceKinds[0];
    EXPECT_EQ(modeText(hal.modes[hal.currentMode]), c.expected);
  }
}

// plain picks the application variant: the one that accepts the software renderer (true) or the
// water application (false). devCapsAdded is ORed into the HAL caps, and software swaps the HAL
// caps for the standard software caps.
TEST(DeviceList, BehaviourFlagsFollowCapsAndConfirmDevice) {
  struct Case {
    bool plain;
    DWORD devCapsAdded;
    bool software;
    DWORD expected;
  };
  const Case cases[] = {
      {true, 0, false, 0x40},                       // hardware vertex processing
      {true, D3DDEVCAPS_PUREDEVICE, false, 0x50},   // pure device first
      {true, 0, true, 0x20},                        // no hardware T&L: software
      {false, D3DDEVCAPS_PUREDEVICE, false, 0x80},  // the water application asks for mixed
  };
  for (const Case& c : cases) {
    Rig rig;
    auto& adapter = rig.addAdapter(0);
    if (c.software) {
      adapter.swCaps = ScriptedDirect3D8::standardSwCaps();
      // Resetting halCaps removes the HAL, so only the software caps can yield a device kind.
      adapter.halCaps.reset();
    } else {
      adapter.halCaps->DevCaps |= c.devCapsAdded;
    }
    auto app = rig.makeApp("/s", c.plain);
    app->create({});
    ASSERT_EQ(app->adapters[0]->deviceKindCount, 1u);
    EXPECT_EQ(app->adapters[0]->deviceKinds[0].modes[0].behaviourFlags, c.expected);
  }
}

// Each setup leaves create() without a single device kind: modes that are all too small, no
// hardware T&L, vertex shader 1.0 (even with a software renderer added), or no adapter. In every
// case the app enters error mode with errNoCompatibleDevices.
TEST(DeviceList, NoCompatibleDevice) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> setUp;
  };
  const Case cases[] = {
      {"only modes below 640x400",
       [](Rig& r) {
         r.addAdapter(0, 0x11, {m(512, 384, D3DFMT_X8R8G8B8), m(640, 350, D3DFMT_R5G6B5)});
       }},
      {"no hardware T&L",
       [](Rig& r) {
         auto& a = r.addAdapter(0);
         a.halCaps->DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT;
       }},
      {"vertex shader 1.0",
       [](Rig& r) {
         auto& a = r.addAdapter(0);
         a.halCaps->VertexShaderVersion = D3DVS_VERSION(1, 0);
         a.swCaps = ScriptedDirect3D8::standardSwCaps();
       }},
      {"no adapter at all", [](Rig&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.setUp(rig);
    auto app = rig.makeApp("/s");
    app->create({});
    EXPECT_TRUE(app->errorMode);
    EXPECT_EQ(app->errorCode, errNoCompatibleDevices);
    // With no adapter this loop runs zero times, so only the error state is checked in that case.
    for (uint32_t a = 0; a < app->adapterCount; ++a) EXPECT_EQ(app->adapters[a]->deviceKindCount, 0u);
  }
}

TEST(DeviceList, RefusedAdapterBesideAGoodOne) {
  Rig rig;
  rig.setMonitors(2);
  // Vertex shader version 0 leaves adapter 0's HAL present but unusable. The app still starts
  // because adapter 1 has a device kind.
  rig.addAdapter(0).halCaps->VertexShaderVersion = 0;
  rig.addAdapter(1, 0x22);
  auto app = rig.makeApp("/s");
  app->create({});
  EXPECT_FALSE(app->errorMode);
  EXPECT_EQ(app->adapters[0]->deviceKindCount, 0u);
  EXPECT_TRUE(app->adapters[0]->hasHal);
  EXPECT_FALSE(app->adapters[0]->hasCompatibleHal);
  EXPECT_EQ(app->adapters[1]->deviceKindCount, 1u);
  // best starts at 99, so a call that never writes it cannot pass.
  uint32_t best = 99;
  ASSERT_TRUE(app->findBestAdapter(&best));
  EXPECT_EQ(best, 1u);
}

// Adapters 0 and 1 get software caps only, and adapter 2 keeps its HAL as well. The steps below
// walk findBestAdapter through hardware, all-software and nothing at all.
TEST(DeviceList, FindBestAdapterPrefersHardwareElseTheLastSoftware) {
  Rig rig;
  rig.setMonitors(3);
  for (int i = 0; i < 3; ++i) {
    auto& a = rig.addAdapter(i, static_cast<BYTE>(0x10 + i));
    a.swCaps = ScriptedDirect3D8::standardSwCaps();
    if (i != 2) a.halCaps.reset();
  }
  auto app = rig.makeApp("/s", true);
  app->create({});
  uint32_t best = 99;
  ASSERT_TRUE(app->findBestAdapter(&best));
  EXPECT_EQ(best, 2u);  // the only hardware one
  // Clearing flags by hand after create() tests the choice alone, without rebuilding any device
  // list.
  app->adapters[2]->hasCompatibleHal = false;
  ASSERT_TRUE(app->findBestAdapter(&best));
  EXPECT_EQ(best, 2u);  // software everywhere: the last monitor's
  app->adapters[2]->hasCompatibleSw = false;
  ASSERT_TRUE(app->findBestAdapter(&best));
  // Adapter 2 now offers nothing, so the last adapter that still has software is 1.
  EXPECT_EQ(best, 1u);
  for (int i = 0; i < 3; ++i) app->adapters[i]->hasCompatibleSw = false;
  EXPECT_FALSE(app->findBestAdapter(&best));
}

// The first attempt is made at 1024x768 X8R8G8B8 and gets D3DERR_NOTAVAILABLE from the scripted
// results. The second attempt succeeds, so exactly two calls are recorded.
TEST(FullscreenDevice, AutomaticHalUsesTheDesktopModeThenStepsDownToSixteenBit) {
  Rig rig;
  rig.addAdapter(0, 0x11,
                 {m(640, 480, D3DFMT_X8R8G8B8), m(1024, 768, D3DFMT_X8R8G8B8), m(1024, 768, D3DFMT_R5G6B5),
                  m(1024, 768, D3DFMT_X1R5G5B5), m(800, 600, D3DFMT_X8R8G8B8)});
  rig.d3d.createDeviceResults = {D3DERR_NOTAVAILABLE};
  auto app = rig.makeApp("/s");
  app->create({});
  ASSERT_FALSE(app->errorMode);
  app->startDevices();
  ASSERT_FALSE(app->errorMode);
  ASSERT_EQ(rig.d3d.createCalls.size(), 2u);
  const auto& first = rig.d3d.createCalls[0];
  EXPECT_EQ(first.params.BackBufferWidth, 1024u);
  EXPECT_EQ(first.params.BackBufferHeight, 768u);
  EXPECT_EQ(first.params.BackBufferFormat, D3DFMT_X8R8G8B8);
  // The next try: the same size in the highest-numbered format that is not 32-bit.
  const auto& second = rig.d3d.createCalls[1];
  EXPECT_EQ(second.params.BackBufferFormat, D3DFMT_X1R5G5B5);
  EXPECT_EQ(second.params.BackBufferWidth, 1024u);
  EXPECT_EQ(second.type, D3DDEVTYPE_HAL);
  // The retry keeps the HAL, the 0x80 flag and the main window as focus window, while the device
  // window is the monitor's own.
  EXPECT_EQ(second.behaviourFlags, 0x80u);
  EXPECT_EQ(second.focusWindow, app->mainWindow);
  EXPECT_EQ(second.params.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(second.params.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_ONE);
  EXPECT_EQ(second.params.BackBufferCount, 1u);
  EXPECT_FALSE(second.params.Windowed);
  EXPECT_FALSE(second.params.EnableAutoDepthStencil);
  EXPECT_EQ(second.params.hDeviceWindow, app->monitors[0].window);
  // The device that succeeded becomes the only render unit and keeps the format that worked.
  ASSERT_EQ(app->unitCount, 1u);
  EXPECT_EQ(app->units[0].presentParams.BackBufferFormat, D3DFMT_X1R5G5B5);
  EXPECT_EQ(app->units[0].monitorIndex, 0);
}

// The six modes are built by hand, R5G6B5 (23) then X8R8G8B8 (22) for each size, so index 5 is
// 1024x768/22.
TEST(FullscreenDevice, StepDownOrder) {
  DeviceKind kind;
  const std::pair<uint32_t, uint32_t> sizes[] = {{640, 480}, {800, 600}, {1024, 768}};
  for (auto [w, h] : sizes)
    for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}) kind.modes[kind.modeCount++] = ModeInfo{w, h, f, 0x80};
  kind.currentMode = 5;  // 1024x768 X8R8G8B8
  std::vector<std::string> tried{modeText(kind.modes[kind.currentMode])};
  while (SaverApp::stepDownMode(kind)) tried.push_back(modeText(kind.modes[kind.currentMode]));
  const std::vector<std::string> expected{"1024x768/22", "1024x768/23", "800x600/22",
                                          "800x600/23",  "640x480/22",  "640x480/23"};
  EXPECT_EQ(tried, expected);
}

// Only 640-wide modes fail with D3DERR_OUTOFVIDEOMEMORY, and the six attempts end at width 640.
// The returned error is therefore the last failure rather than the first, and no device is kept.
TEST(FullscreenDevice, EveryModeFailingReturnsTheLastFailure) {
  Rig rig;
  rig.addAdapter(0);
  rig.d3d.createDeviceRule = [](UINT, D3DDEVTYPE, DWORD, const D3DPRESENT_PARAMETERS& p) {
    return p.BackBufferWidth == 640 ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_NOTAVAILABLE;
  };
  auto app = rig.makeApp("/s");
  app->create({});
  // A RenderUnit built by hand on adapter 0 exercises createFullscreenDevice without going through
  // startDevices.
  RenderUnit unit;
  unit.adapterIndex = 0;
  EXPECT_EQ(app->createFullscreenDevice(unit), D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(rig.d3d.createCalls.size(), 6u);
  EXPECT_EQ(unit.device, nullptr);
}

// Only the software renderer exists here. Out of five modes, the automatic choice passes over both
// 640x400 entries and settles on 640x480.
TEST(FullscreenDevice, SoftwareAutomaticNeverUsesHeight400) {
  Rig rig;
  auto& adapter =
      rig.addAdapter(0, 0x11,
                     {m(640, 400, D3DFMT_R5G6B5), m(640, 400, D3DFMT_X8R8G8B8), m(640, 480, D3DFMT_X8R8G8B8),
                      m(640, 480, D3DFMT_R5G6B5), m(800, 600, D3DFMT_R5G6B5)});
  adapter.halCaps.reset();
  adapter.swCaps = ScriptedDirect3D8::standardSwCaps();
  auto app = rig.makeApp("/s", true);
  app->create({});
  RenderUnit unit;
  unit.adapterIndex = 0;
  ASSERT_EQ(app->createFullscreenDevice(unit), S_OK);
  EXPECT_EQ(unit.deviceType, D3DDEVTYPE_SW);
  EXPECT_EQ(unit.presentParams.BackBufferHeight, 480u);
  // On equal height a 16-bit mode is kept.
  EXPECT_EQ(unit.presentParams.BackBufferFormat, D3DFMT_R5G6B5);
}

// Each case writes a mode into the adapter's settings after create(). An offered mode (800x600
// R5G6B5) is used as it is; an unoffered format or size falls back to the desktop mode,
// 1024x768/22.
TEST(FullscreenDevice, SavedModeIsUsedWhenOfferedElseAutomatic) {
  struct Case {
    DWORD width, height, format;
    std::string expected;
  };
  const Case cases[] = {
      {800, 600, D3DFMT_R5G6B5, "800x600/23"},
      {800, 600, D3DFMT_A8R8G8B8, "1024x768/22"},  // no longer offered: the desktop mode
      {1280, 1024, D3DFMT_X8R8G8B8, "1024x768/22"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.addAdapter(0);
    auto app = rig.makeApp("/s");
    app->create({});
    app->adapters[0]->modeWidth = c.width;
    app->adapters[0]->modeHeight = c.height;
    app->adapters[0]->modeFormat = c.format;
    RenderUnit unit;
    unit.adapterIndex = 0;
    ASSERT_EQ(app->createFullscreenDevice(unit), S_OK);
    const auto& p = unit.presentParams;
    EXPECT_EQ(std::to_string(p.BackBufferWidth) + "x" + std::to_string(p.BackBufferHeight) + "/" +
                  std::to_string(p.BackBufferFormat),
              c.expected);
  }
}

// disableHardware set after create() makes createFullscreenDevice skip the HAL, so the outcome
// depends on whether a software renderer exists.
TEST(FullscreenDevice, DisabledHardware) {
  {
    // Without a software renderer there is nothing to use...
    Rig rig;
    rig.addAdapter(0);
    auto app = rig.makeApp("/s");
    app->create({});
    app->adapters[0]->disableHardware = 1;
    RenderUnit unit;
    unit.adapterIndex = 0;
    EXPECT_EQ(app->createFullscreenDevice(unit), errNoHardwareDevice);
    // ...and the saver leaves that monitor black rather than failing.
    app->startDevices();
    EXPECT_FALSE(app->errorMode);
    EXPECT_EQ(app->unitCount, 0u);
    EXPECT_TRUE(rig.d3d.createCalls.empty());
  }
  {
    Rig rig;
    rig.addAdapter(0).swCaps = ScriptedDirect3D8::standardSwCaps();
    // The plain application is used because it accepts the software renderer, which the water
    // application refuses.
    auto app = rig.makeApp("/s", true);
    app->create({});
    app->adapters[0]->disableHardware = 1;
    RenderUnit unit;
    unit.adapterIndex = 0;
    ASSERT_EQ(app->createFullscreenDevice(unit), S_OK);
    EXPECT_EQ(unit.deviceType, D3DDEVTYPE_SW);
  }
}

// The desktop runs in X1R5G5B5. The scripted check refuses that format and A8R8G8B8 for windowed
// back buffers, and in full screen it requires the back buffer to match the display. The windowed
// device therefore ends up in X8R8G8B8.
TEST(WindowedDevice, FormatOrderAndParameters) {
  Rig rig;
  auto& adapter = rig.addAdapter(0);
  adapter.desktopMode.Format = D3DFMT_X1R5G5B5;
  adapter.modes.push_back(m(1024, 768, D3DFMT_X1R5G5B5));
  // The desktop's own format and A8R8G8B8 are refused for windows.
  adapter.checkDeviceType = [](D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back, BOOL windowed) -> HRESULT {
    if (!windowed) return back == display ? D3D_OK : D3DERR_NOTAVAILABLE;
    return (back == D3DFMT_X1R5G5B5 || back == D3DFMT_A8R8G8B8) ? D3DERR_NOTAVAILABLE : D3D_OK;
  };
  // /t runs in a window, so startDevices makes exactly one windowed device on the main window.
  auto app = rig.makeApp("/t");
  app->create({});
  ASSERT_FALSE(app->errorMode);
  app->startDevices();
  ASSERT_FALSE(app->errorMode);
  ASSERT_EQ(rig.d3d.createCalls.size(), 1u);
  const auto& call = rig.d3d.createCalls[0];
  EXPECT_EQ(call.params.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_TRUE(call.params.Windowed);
  // A back-buffer width of 0 in windowed mode lets Direct3D take the size from the window.
  EXPECT_EQ(call.params.BackBufferWidth, 0u);
  EXPECT_EQ(call.params.SwapEffect, D3DSWAPEFFECT_COPY);
  EXPECT_EQ(call.params.FullScreen_PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
  EXPECT_EQ(call.params.hDeviceWindow, app->mainWindow);
  EXPECT_EQ(call.behaviourFlags, 0x80u);
  EXPECT_EQ(app->adapters[0]->currentDeviceKind, 0u);
}

// With windowed rendering cleared from the HAL caps, no device kind can run in a window.
// startDevices then fails with a code that depends on the mode: errCreateDeviceFailed for /t,
// errNoPreview for the preview /p 77.
TEST(WindowedDevice, NoWindowedKindFails) {
  struct Case {
    const char* switches;
    HRESULT expected;
  };
  for (const Case& c : {Case{"/t", errCreateDeviceFailed}, Case{"/p 77", errNoPreview}}) {
    Rig rig;
    // Window 77 is given a 200x150 rectangle so the /p 77 preview has a parent to use.
    rig.ws.foreignWindows[platform::handleOf<platform::HWND>(77)] = RECT{0, 0, 200, 150};
    rig.addAdapter(0).halCaps->Caps2 &= ~D3DCAPS2_CANRENDERWINDOWED;
    auto app = rig.makeApp(c.switches);
    app->create({});
    ASSERT_FALSE(app->errorMode);
    RenderUnit unit;
    unit.adapterIndex = 0;
    EXPECT_EQ(app->createWindowedDevice(unit), errNoHardwareDevice);
    // After the failure no device kind stays selected.
    EXPECT_EQ(app->adapters[0]->currentDeviceKind, kNone);
    app->startDevices();
    EXPECT_TRUE(app->errorMode);
    EXPECT_EQ(app->errorCode, c.expected);
  }
}

// The display list becomes: primary, a mirroring driver, the second monitor, then a detached entry
// with no handle. The mirror is skipped, so three monitors remain.
TEST(Monitors, MirrorsSkippedDetachedWithoutHandleAndEmulation) {
  Rig rig;
  rig.setMonitors(2);
  platform::ScriptedWindowSystem::Display mirror = rig.ws.displays[1];
  mirror.stateFlags = DISPLAY_DEVICE_MIRRORING_DRIVER;
  mirror.description = "Mirror";
  platform::ScriptedWindowSystem::Display detached = rig.ws.displays[1];
  detached.stateFlags = 0;
  detached.handle = {};
  detached.description = "Detached";
  detached.deviceName = "\\\\.\\DISPLAY9";
  rig.ws.displays.insert(rig.ws.displays.begin() + 1, mirror);
  rig.ws.displays.push_back(detached);
  rig.addAdapter(0);
  rig.addAdapter(1, 0x22);
  rig.addAdapter(-1, 0x33);  // the detached one: Direct3D names no monitor
  auto app = rig.makeApp("/s");
  app->create({});
  ASSERT_EQ(app->monitorCount, 3u);
  EXPECT_STREQ(app->monitors[0].adapterName, "Scripted Display Adapter 1");
  EXPECT_STREQ(app->monitors[1].adapterName, "Scripted Display Adapter 2");
  // The second monitor sits to the right of the first and spans x from 1024 to 2048.
  EXPECT_EQ(app->monitors[1].screenRect.left, 1024);
  EXPECT_EQ(app->monitors[1].screenRect.right, 2048);
  // The detached monitor takes its display description as its name, has no handle and no adapter,
  // and the -1 links back from adapter 2.
  EXPECT_STREQ(app->monitors[2].adapterName, "Detached");
  EXPECT_EQ(handleValue(app->monitors[2].monitorHandle), 0u);
  EXPECT_EQ(app->monitors[2].adapterIndex, -1);
  EXPECT_EQ(handleValue(app->monitors[2].window), 0u);  // no window for it in full mode
  EXPECT_EQ(app->adapters[2]->monitorIndex, -1);

  // Without the multi-monitor functions, enumMonitors emulates one primary monitor named DISPLAY.
  // The guard keeps this window system in place until the test ends.
  platform::ScriptedWindowSystem single;
  single.multiMonitorFunctions = false;
  platform::ScopedWindowSystem guard(single);
  SaverApp plain;
  plain.enumMonitors();
  ASSERT_EQ(plain.monitorCount, 1u);
  EXPECT_STREQ(plain.monitors[0].adapterName, "DISPLAY");
  EXPECT_EQ(plain.monitors[0].monitorHandle, PRIMARY_MONITOR_EMULATED);
  EXPECT_EQ(plain.monitors[0].screenRect.right, 1024);
}
