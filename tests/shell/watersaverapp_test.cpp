// The water application's hooks on the scripted desktop: the base states of
// a restore, the scenes per unit, the mouse in the water, the windowed
// reset and its messages, the music.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/desktop.h"
#include "player/musiccontroller.h"
#include "player/soundcardoutput.h"
#include "shellrig.h"
#include "source/config.h"
#include "source/configfilelist.h"
#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"

using namespace shelltest;
using platform::RecordingDevice;

namespace {

// The real application, counting its renders so that a run can end.
class WaterApp : public WaterSaverApp {
 public:
  // Counts the renders of this object; it is raised after the base render, so the first frame
  // reports 1.
  uint64_t renders = 0;
  // When the count reaches this, a quit is posted, which ends a run that no test ends itself.
  uint64_t renderLimit = 500;
  // Called on every render with the count so far, after the base render has drawn the frame.
  std::function<void(WaterApp&, uint64_t)> onRender;
  // One string per call of musicStarter, its songs joined by ';'.
  std::vector<std::string> songLists;

  // The base render's result is not passed on; every frame reports S_OK.
  HRESULT render() override {
    WaterSaverApp::render();
    ++renders;
    if (onRender) onRender(*this, renders);
    if (renders >= renderLimit) platform::PostQuitMessage(0);
    return S_OK;
  }
};

// The settings the application reads, published for one test; no desktop
// snapshot unless a test gives one.
class WaterApplication : public ::testing::Test {
 protected:
  // Both lists start disabled, so no folder walk or music begins unless a test turns them on. The
  // desktop source gives an empty optional (no snapshot), and the previous source is kept for
  // TearDown.
  void SetUp() override {
    config.images.listEnabled = 0;
    config.mp3.listEnabled = 0;
    Config::publish(&config);
    previousDesktop = platform::setDesktopSource([] { return std::optional<platform::DesktopPicture>(); });
  }
  void TearDown() override {
    Config::publish(nullptr);
    platform::setDesktopSource(previousDesktop);
  }

  // The program name leads the command line, so the switches start at its second word.
  std::unique_ptr<WaterApp> makeApp(const std::string& switches) {
    auto app = std::make_unique<WaterApp>();
    app->commandLine = "aquaveil " + switches;
    app->moduleFileName = "/usr/lib/aquaveil/aquaveil";
    // The list is a run of NUL-terminated strings ended by an empty one: "/a.mp3\0/b.mp3\0\0" is
    // recorded as "/a.mp3;/b.mp3;". An empty controller is returned, so nothing plays.
    app->musicStarter = [a = app.get()](const char* list) {
      std::string s;
      for (const char* p = list; *p; p += std::strlen(p) + 1) s += std::string(p) + ";";
      a->songLists.push_back(s);
      return std::unique_ptr<MusicController>();
    };
    return app;
  }

  // at() throws when the rig has made fewer devices than i + 1.
  RecordingDevice& device(size_t i = 0) { return *rig.d3d.devices.at(i); }

  Rig rig;
  Config config;
  platform::DesktopSource previousDesktop;
};

// Builds the text the recording device logs for a texture-stage call, using d3dName for the
// state's name, so it can be compared with callTexts().
std::string stageText(int stage, int type, int value) {
  return "SetTextureStageState(" + std::to_string(stage) + ", " + platform::d3dName("D3DTSS_", type) + ", " +
         std::to_string(value) + ")";
}

// A surface made as the scene makes its own, for comparing the water.
std::unique_ptr<WaterSurface> referenceSurface(const WaterScene& scene) {
  // Built with the scene's screen size and water settings, so the same drops and drags applied to
  // both must leave identical nodes.
  auto s = std::make_unique<WaterSurface>();
  EXPECT_EQ(s->build(scene.screenWidth(), scene.screenHeight(), scene.settings().surfaceSize,
                     scene.settings().waterColor, scene.settings().waterFlags),
            0);
  return s;
}

// The first differing node stops the comparison, and its index is reported.
void expectSameWater(const WaterSurface& a, const WaterSurface& b) {
  ASSERT_EQ(a.nodeCount(), b.nodeCount());
  for (int n = 0; n < a.nodeCount(); ++n) {
    ASSERT_EQ(a.velocity(n), b.velocity(n)) << "node " << n;
    ASSERT_EQ(a.blendNodes()[n].blend, b.blendNodes()[n].blend) << "node " << n;
  }
}

}  // namespace

TEST_F(WaterApplication, RestoreSetsTheBaseStatesInOrderThenRestoresTheScene) {
  rig.addAdapter(0);
  auto app = makeApp("/t");
  app->create({});
  app->startDevices();
  ASSERT_FALSE(app->errorMode);
  ASSERT_NE(app->currentScene(), nullptr);
  EXPECT_TRUE(app->currentScene()->restored());

  const std::vector<std::string> calls = device().callTexts();
  // The base states begin at the first SetVertexShader(2); the three calls before it are the light
  // and the material.
  auto start = std::find(calls.begin(), calls.end(), "SetVertexShader(2)");
  ASSERT_NE(start, calls.end());
  // The light and material come first (the light update with no time).
  const size_t at = static_cast<size_t>(start - calls.begin());
  // Guarantees that the indices at - 3 to at - 1 below lie inside the call list.
  ASSERT_GE(at, 3u);
  EXPECT_EQ(device().calls[at - 3].name, "SetLight");
  EXPECT_EQ(device().calls[at - 2].name, "LightEnable");
  EXPECT_EQ(device().calls[at - 1].name, "SetMaterial");
  std::vector<std::string> expected{"SetVertexShader(2)",
                                    "SetRenderState(D3DRS_LIGHTING, 0)",
                                    "SetRenderState(D3DRS_SPECULARENABLE, 1)",
                                    "SetRenderState(D3DRS_ZFUNC, 4)",
                                    "SetRenderState(D3DRS_CULLMODE, 2)",
                                    "SetRenderState(D3DRS_SHADEMODE, 2)",
                                    "SetRenderState(D3DRS_SRCBLEND, 2)",
                                    "SetRenderState(D3DRS_DESTBLEND, 2)"};
  // Ten states per stage for stages 0 and 1; only state 18 differs, 2 on stage 0 and 1 on stage 1.
  // With the eight leading calls that makes 28 expected calls.
  for (int stage = 0; stage < 2; ++stage)
    for (auto [type, value] : std::vector<std::pair<int, int>>{
             {1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 2}, {6, 1}, {17, 2}, {16, 2}, {18, stage == 0 ? 2 : 1}, {11, 0}})
      expected.push_back(stageText(stage, type, value));
  EXPECT_EQ(std::vector<std::string>(start, start + static_cast<long>(expected.size())), expected);
  // Then the scene: the texture format for its tiles, the textures.
  EXPECT_EQ(calls[at + expected.size()], "GetAvailableTextureMem()");
  EXPECT_GT(device().liveTextures(D3DPOOL_DEFAULT), 0);
}

// Escape is posted during the sixth render. renders ending at 6 shows that the run stops before a
// seventh frame, and run() returns 0.
TEST_F(WaterApplication, ARunDrawsWaterAndGivesEverythingBack) {
  rig.addAdapter(0);
  auto app = makeApp("/t");
  app->create({});
  app->onRender = [](WaterApp& a, uint64_t n) {
    if (n == 6) platform::PostMessageA(a.mainWindow, WM_KEYDOWN, VK_ESCAPE, 0);
  };
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(app->renders, 6u);
  // Every frame drew the black frame (one draw of 8 triangles at least).
  int frames = 0;
  // Draws recorded with vertex shader 0x42 are the frame's draw; one per render is expected.
  for (const auto* call : device().callsNamed("DrawIndexedPrimitiveUP"))
    if (call->vertexShader == 0x42) ++frames;
  EXPECT_EQ(frames, 6);
  // After the run every texture and the device itself have been released, and the scene is gone.
  EXPECT_EQ(device().liveTextures(), 0);
  EXPECT_EQ(device().refCount(), 0u);
  EXPECT_EQ(app->currentScene(), nullptr);
}

// In saver mode ("/s") a left click must stir the water without ending the saver. idleTime starts
// at 40 so that its reset to 0 can be seen.
TEST_F(WaterApplication, ALeftClickDropsAndNeverEndsTheSaver) {
  rig.addAdapter(0);
  auto app = makeApp("/s");
  app->create({});
  app->startDevices();
  WaterScene* scene = app->currentScene();
  ASSERT_NE(scene, nullptr);
  scene->idleTime = 40.0f;
  auto reference = referenceSurface(*scene);
  // MAKELONG puts x = 100 in the low word and y = 50 in the high word. The scene is expected to
  // drop at (101, 51) with strength 130, one more than the click on each axis.
  EXPECT_EQ(app->saverProc(app->mainWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(100, 50)), 1);
  reference->drop(101, 51, 130);
  expectSameWater(*scene->surface(), *reference);
  EXPECT_EQ(scene->idleTime, 0.0f);
  EXPECT_FALSE(app->stopped);
  EXPECT_NE(app->units[0].device, nullptr);
  // A right click ends it.
  app->saverProc(app->mainWindow, WM_RBUTTONDOWN, 0, MAKELONG(100, 50));
  EXPECT_TRUE(app->stopped);
}

TEST_F(WaterApplication, ADragDrawsALineOfStrengthTen) {
  rig.addAdapter(0);
  auto app = makeApp("/t");
  app->create({});
  app->startDevices();
  WaterScene* scene = app->currentScene();
  ASSERT_NE(scene, nullptr);
  auto reference = referenceSurface(*scene);
  // The plain move draws nothing but still counts as the previous point: the next move with the
  // button held draws from (201, 101) to (261, 131).
  app->saverProc(app->mainWindow, WM_MOUSEMOVE, 0, MAKELONG(200, 100));
  expectSameWater(*scene->surface(), *reference);  // a move without the button does nothing
  app->saverProc(app->mainWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(260, 130));
  reference->dragLine(201, 101, 261, 131, 10);
  expectSameWater(*scene->surface(), *reference);
  // After the button was released there is no previous point: the next
  // move with the button held draws nothing (no line from the corner).
  app->saverProc(app->mainWindow, WM_LBUTTONUP, 0, MAKELONG(260, 130));
  // After the button-up this move only records its point; the move to (310, 200) then draws from
  // (301, 201) to (311, 201).
  app->saverProc(app->mainWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(300, 200));
  expectSameWater(*scene->surface(), *reference);
  app->saverProc(app->mainWindow, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(310, 200));
  reference->dragLine(301, 201, 311, 201, 10);
  expectSameWater(*scene->surface(), *reference);
}

TEST_F(WaterApplication, EveryThirdMoveToANewXResetsTheIdleTime) {
  rig.addAdapter(0);
  auto app = makeApp("/t");
  app->create({});
  app->startDevices();
  WaterScene* scene = app->currentScene();
  ASSERT_NE(scene, nullptr);
  scene->idleTime = 50.0f;
  // The x values run 10, 10, 11, 11 and then 12. Counting the first move as a new x, the move to
  // 12 is the third new x; only it resets idleTime, and the move counter goes back to 0.
  const std::vector<std::pair<int, int>> moves{{10, 5}, {10, 9}, {11, 9}, {11, 30}};
  for (auto [x, y] : moves) app->saverProc(app->mainWindow, WM_MOUSEMOVE, 0, MAKELONG(x, y));
  EXPECT_EQ(scene->idleTime, 50.0f);
  app->saverProc(app->mainWindow, WM_MOUSEMOVE, 0, MAKELONG(12, 30));
  EXPECT_EQ(scene->idleTime, 0.0f);
  EXPECT_EQ(app->horizontalMoves, 0);
}

TEST_F(WaterApplication, DeactivationInTestModeOnlySlowsDown) {
  rig.addAdapter(0);
  auto app = makeApp("/t");
  app->create({});
  app->startDevices();
  // In test mode ("/t") losing activation clears active but keeps the device.
  app->saverProc(app->mainWindow, WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(app->active);
  EXPECT_NE(app->units[0].device, nullptr);
  app->saverProc(app->mainWindow, WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(app->active);
}

TEST_F(WaterApplication, WindowedResetAndItsMessages) {
  struct Case {
    HRESULT result;
    const char* text;
    int resets;
  };
  // A fresh local Rig per case keeps the Reset and message-box counts from earlier cases out. Only
  // D3DERR_INVALIDCALL leads to a second Reset call, and it still ends with the generic message.
  for (const Case& c :
       {Case{S_OK, nullptr, 1}, Case{E_OUTOFMEMORY, "Not enough memory.", 1},
        Case{D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory.", 1},
        Case{E_FAIL, "Generic application error. Enable\ndebug output for detailed information.", 1},
        Case{D3DERR_INVALIDCALL, "Generic application error. Enable\ndebug output for detailed information.", 2}}) {
    SCOPED_TRACE(c.text ? c.text : "success");
    Rig local;
    local.addAdapter(0);
    auto app = makeApp("/t");
    app->create({});
    app->startDevices();
    RecordingDevice& d = *local.d3d.devices.at(0);
    if (FAILED(c.result)) d.failNext("Reset", c.result);
    // Boxes shown before the reset are counted, so only a box from this reset is checked.
    const size_t boxes = local.ws.messageBoxes.size();
    // The window's size changed: the first WM_EXITSIZEMOVE finds it new.
    app->saverProc(app->mainWindow, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(static_cast<int>(d.callsNamed("Reset").size()), c.resets);
    if (c.text) {
      ASSERT_EQ(local.ws.messageBoxes.size(), boxes + 1);
      EXPECT_EQ(local.ws.messageBoxes.back().text, c.text);
      EXPECT_EQ(local.ws.messageBoxes.back().caption, "Error");
      // The error box has no owner window.
      EXPECT_EQ(handleValue(local.ws.messageBoxes.back().owner), 0u);
      EXPECT_EQ(local.ws.messageBoxes.back().type, MB_ICONEXCLAMATION);
      EXPECT_TRUE(app->errorMode);
      EXPECT_FALSE(app->units[0].objectsRestored);
    } else {
      EXPECT_EQ(local.ws.messageBoxes.size(), boxes);
      EXPECT_FALSE(app->errorMode);
      EXPECT_TRUE(app->units[0].objectsRestored);
      EXPECT_TRUE(app->currentScene()->restored());
      // The same size again does not reset.
      app->saverProc(app->mainWindow, WM_EXITSIZEMOVE, 0, 0);
      // A second WM_EXITSIZEMOVE with the same window size must not call Reset again.
      EXPECT_EQ(d.callsNamed("Reset").size(), 1u);
    }
  }
}

// The error box of a failed reset runs a message loop of its own, in which
// the saver may end (its window closed): the reset is then not tried again
// on the device that went.
TEST_F(WaterApplication, AFailedResetWhoseBoxEndsTheSaverTouchesNoDevice) {
  // Both codes are tried, including D3DERR_INVALIDCALL, which otherwise leads to a second Reset.
  // WM_DESTROY arrives from inside the box's loop, so afterwards neither the unit nor the app may
  // still hold a device.
  for (HRESULT result : {D3DERR_INVALIDCALL, E_FAIL}) {
    SCOPED_TRACE(result);
    Rig local;
    local.addAdapter(0);
    auto app = makeApp("/t");
    app->create({});
    app->startDevices();
    RecordingDevice& d = *local.d3d.devices.at(0);
    d.failNext("Reset", result);
    local.ws.whileMessageBoxShown = [&] { app->saverProc(app->mainWindow, WM_DESTROY, 0, 0); };
    app->saverProc(app->mainWindow, WM_EXITSIZEMOVE, 0, 0);
    // The hook captures app by reference and is cleared while app still lives.
    local.ws.whileMessageBoxShown = nullptr;
    EXPECT_EQ(local.ws.messageBoxes.size(), 1u);
    EXPECT_EQ(app->units[0].device, nullptr);
    EXPECT_EQ(app->currentDevice, nullptr);
  }
}

TEST_F(WaterApplication, MaximisingAsksForTheSizeCheck) {
  rig.addAdapter(0);
  auto app = makeApp("/t");
  app->create({});
  app->startDevices();
  // Maximising sets the flag and posts a WM_EXITSIZEMOVE with wParam 2. PM_REMOVE takes it off the
  // queue, so the second peek below can only find a message posted by the restore.
  app->saverProc(app->mainWindow, WM_SIZE, SIZE_MAXIMIZED, 0);
  EXPECT_TRUE(app->maximised);
  MSG msg;
  ASSERT_TRUE(platform::PeekMessageA(&msg, app->mainWindow, WM_EXITSIZEMOVE, WM_EXITSIZEMOVE, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  app->saverProc(app->mainWindow, WM_SIZE, SIZE_RESTORED, 0);
  EXPECT_FALSE(app->maximised);
  EXPECT_TRUE(platform::PeekMessageA(&msg, app->mainWindow, WM_EXITSIZEMOVE, WM_EXITSIZEMOVE, PM_REMOVE));
}

TEST_F(WaterApplication, MusicStartsOnceWithTheListAndTheFirstWindow) {
  for (bool enabled : {false, true}) {
    Rig local;
    local.addAdapter(0);
    // The fixture's published config is changed for each pass, and its lists are cleared first so
    // the passes don't add up.
    config.mp3.clearLists();
    config.mp3.fileList.append("/music/one.mp3");
    config.mp3.playMode = ConfigFileList::kFileList;
    config.mp3.randomizeOrder = 0;
    config.mp3.listEnabled = enabled ? 1 : 0;
    auto app = makeApp("/t");
    app->create({});
    app->startDevices();
    // initDeviceObjects runs twice, as after a device re-creation; with music on, exactly one song
    // list is still expected, so the second call starts nothing new.
    app->initDeviceObjects();  // as after a re-creation: the music plays on
    // waitForSongList makes the song-list result available before songLists is checked.
    app->waitForSongList();
    app->initDeviceObjects();
    app->waitForSongList();
    if (enabled) {
      EXPECT_EQ(app->songLists, std::vector<std::string>{"/music/one.mp3;"});
      // The sound output is tied to the application's main window.
      EXPECT_EQ(SoundCardOutput::processWindow(), app->mainWindow);
    } else {
      EXPECT_TRUE(app->songLists.empty());
    }
  }
}

// The options a screen locker adds to the line override the settings for a
// saver run (the scene is made with them, the music follows them) and are
// never taken by the settings dialogs, which would save them.
TEST_F(WaterApplication, LockerOptionsOverrideTheSettingsOnlyWhileSaving) {
  struct Case {
    const char* switches;
    uint32_t flagsBefore;
    int musicBefore;
    uint32_t flagsAfter;
    int musicAfter;
  } cases[] = {
      {"/t", ConfigWater::ripple | ConfigWater::boat, 1, ConfigWater::ripple | ConfigWater::boat, 1},
      {"--root --no-boat --no-music", ConfigWater::ripple | ConfigWater::boat, 1, ConfigWater::ripple, 0},
      {"--no-drops -window", ConfigWater::ripple | ConfigWater::waterDrop, 0, ConfigWater::ripple, 0},
      {"-window --boat --drops --music", ConfigWater::ripple, 0,
       ConfigWater::ripple | ConfigWater::boat | ConfigWater::waterDrop, 1},
      {"/c --no-boat --music", ConfigWater::ripple | ConfigWater::boat, 0, ConfigWater::ripple | ConfigWater::boat, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    Rig local;
    local.addAdapter(0);
    config.water.waterFlags = c.flagsBefore;
    config.mp3.clearLists();
    config.mp3.fileList.append("/music/one.mp3");
    config.mp3.playMode = ConfigFileList::kFileList;
    config.mp3.listEnabled = c.musicBefore;
    auto app = makeApp(c.switches);
    // The window a locker lends its hack (-root draws there).
    local.ws.foreignWindows[platform::handleOf<platform::HWND>(0x5000)] = RECT{0, 0, 640, 480};
    testenv::os::setEnv("XSCREENSAVER_WINDOW", "0x5000");
    app->create({});
    testenv::os::unsetEnv("XSCREENSAVER_WINDOW");
    // The override changes the published config itself, and the scene made from it is checked
    // below.
    EXPECT_EQ(config.water.waterFlags, c.flagsAfter);
    EXPECT_EQ(config.mp3.listEnabled, c.musicAfter);
    if (app->mode == RunMode::configure) continue;
    app->startDevices();
    ASSERT_NE(app->currentScene(), nullptr);
    EXPECT_EQ(app->currentScene()->settings().waterFlags, c.flagsAfter);
    app->waitForSongList();
    // One song list when music ends up on, none when it ends up off.
    EXPECT_EQ(app->songLists.size(), c.musicAfter ? 1u : 0u);
  }
}

TEST_F(WaterApplication, EachMonitorsWaterHasItsShape) {
  // The second monitor spans x from 1024 to 1824 and y from 0 to 600, so its scene should be 800
  // by 600.
  rig.ws.setMonitors({RECT{0, 0, 1024, 768}, RECT{1024, 0, 1824, 600}});
  rig.addAdapter(0);
  rig.addAdapter(1, 0x22);
  auto app = makeApp("/s");
  app->create({});
  app->startDevices();
  ASSERT_EQ(app->unitCount, 2u);
  ASSERT_NE(app->sceneInSlot(0), nullptr);
  ASSERT_NE(app->sceneInSlot(1), nullptr);
  EXPECT_EQ(app->sceneInSlot(0)->screenWidth(), 1024);
  EXPECT_EQ(app->sceneInSlot(1)->screenWidth(), 800);
  EXPECT_EQ(app->sceneInSlot(1)->screenHeight(), 600);
}

TEST_F(WaterApplication, TheDesktopIsTakenBeforeAnyWindowAndNeverForAPreview) {
  std::vector<size_t> windowsAtCapture;
  // Each capture records how many CreateWindowExA calls the window log holds at that moment; a
  // count of 0 means the desktop was taken before any window was made.
  platform::setDesktopSource([&]() -> std::optional<platform::DesktopPicture> {
    size_t made = 0;
    for (const auto& line : rig.ws.log)
      if (line.rfind("CreateWindowExA", 0) == 0) ++made;
    windowsAtCapture.push_back(made);
    platform::DesktopPicture d;
    d.width = 640;
    d.height = 480;
    d.rgb.assign(640 * 480 * 3, 0x33);
    return d;
  });
  rig.addAdapter(0);
  {
    // The saver app is destroyed at the end of this block, before the preview is made.
    auto app = makeApp("/s");
    app->create({});
    app->startDevices();
    ASSERT_EQ(windowsAtCapture.size(), 1u);
    EXPECT_EQ(windowsAtCapture[0], 0u);
    ASSERT_NE(app->currentScene(), nullptr);
    ASSERT_NE(app->currentScene()->desktopPicture(), nullptr);
    EXPECT_EQ(app->currentScene()->desktopPicture()->width, 640);
  }
  rig.ws.foreignWindows[platform::handleOf<platform::HWND>(4242)] = RECT{0, 0, 320, 240};
  // A preview ("/p" with the foreign window 4242) makes no capture, so the count stays at 1.
  auto preview = makeApp("/p 4242");
  preview->create({});
  EXPECT_EQ(windowsAtCapture.size(), 1u);
}

// Lists over a slow drive: their folders are walked on workers while the
// water runs over the desktop; once the walk is done the scene takes the
// image list, in the order the list has always given, and the music starts.
TEST_F(WaterApplication, TheWaterRunsWhileTheListsAreGathered) {
  const std::string dir = testenv::freshDir("photos");
  for (const char* name : {"b.jpg", "a.jpg", "c.png"}) ASSERT_TRUE(testenv::writeFile(dir + "/" + name, "x"));
  const std::string songs = testenv::freshDir("songs");
  ASSERT_TRUE(testenv::writeFile(songs + "/one.mp3", "x"));
  config.mp3.listEnabled = 1;
  config.mp3.clearLists();
  config.mp3.dirList.append(songs);
  config.mp3.setExtensions(".mp3", nullptr, nullptr);
  config.mp3.playMode = ConfigFileList::kAllFilesRandomly;
  config.mp3.randomizeOrder = 0;
  config.mp3.includeSubfolders = true;
  config.images.listEnabled = 1;
  config.images.clearLists();
  config.images.dirList.append(dir);
  config.images.playMode = ConfigFileList::kSelectedDirectories;
  config.images.selectedDirs[0] = 0;
  config.images.randomizeOrder = 0;
  config.images.includeSubfolders = true;
  // With randomizeOrder 0, drawPlayList on a copy gives the order the running scene is expected to
  // use, without touching the published config.
  ConfigFileList copy = config.images;
  const std::vector<std::string> expected = copy.drawPlayList().paths();
  ASSERT_EQ(expected.size(), 3u);
  copy = config.mp3;
  const std::vector<std::string> expectedSongs = copy.drawPlayList().paths();
  ASSERT_EQ(expectedSongs.size(), 1u);

  platform::setDesktopSource([] {
    platform::DesktopPicture d;
    d.width = 640;
    d.height = 480;
    d.rgb.assign(640 * 480 * 3, 0x44);
    return std::optional<platform::DesktopPicture>(std::move(d));
  });
  // The drive answers only when the test lets it; should the walk hold up
  // the test itself, it answers after a while so that the test can fail.
  std::mutex lock;
  std::condition_variable changed;
  int entered = 0;
  bool released = false, timedOut = false;
  // Each call counts itself and wakes the waiting test, then blocks until released. After 5 s it
  // gives up and records timedOut. The lock is dropped before the real listing, so the other walk
  // isn't held by it.
  FolderLister previous =
      setFolderLister([&](const std::string& folder, std::string_view pattern, std::vector<platform::DirEntry>& out) {
        std::unique_lock<std::mutex> hold(lock);
        ++entered;
        changed.notify_all();
        if (!changed.wait_for(hold, std::chrono::seconds(5), [&] { return released; })) timedOut = true;
        hold.unlock();
        return platform::listDirectory(folder, pattern, out);
      });
  // Restores the previous lister on every exit from the test, including an early return from a
  // failed ASSERT.
  struct Restore {
    FolderLister previous;
    ~Restore() { setFolderLister(std::move(previous)); }
  } restore{std::move(previous)};

  rig.addAdapter(0);
  auto app = makeApp("/t");
  app->create({});
  app->startDevices();
  {
    std::unique_lock<std::mutex> hold(lock);
    // Two walks under way, one for the image folder and one for the song folder, show that both
    // run on workers while the test's thread goes on.
    ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return entered == 2; }))
        << "both walks are under way";
  }
  WaterScene* scene = app->currentScene();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(scene->restored());
  EXPECT_TRUE(scene->awaitingImageList());
  EXPECT_TRUE(scene->upperSet()->hasPicture()) << "the desktop is shown meanwhile";
  // Five frames are driven by hand with 0.05 s each while both walks are still blocked.
  for (int frame = 0; frame < 5; ++frame) {
    app->frameMove();
    frameClock().elapsedSeconds = 0.05;
    app->render();
  }
  int frames = 0;
  for (const auto* call : device().callsNamed("DrawIndexedPrimitiveUP"))
    if (call->vertexShader == 0x42) ++frames;
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(scene->images().count(), 0u);
  EXPECT_TRUE(app->songLists.empty());
  {
    std::lock_guard<std::mutex> hold(lock);
    // timedOut still false means the walks were waiting all through the five frames, so none of
    // those frames waited on them.
    EXPECT_FALSE(timedOut) << "the walk held up the saver";
    released = true;
  }
  changed.notify_all();
  // Frames are driven every millisecond, for at most 10 s, until the scene has taken its image
  // list and the music has started.
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        app->frameMove();
        app->render();
        return !scene->awaitingImageList() && !app->songLists.empty();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(1)));
  // The scene's images come in the same order as drawPlayList gave on the copy.
  EXPECT_EQ(scene->images().paths, expected);
  EXPECT_EQ(app->songLists, std::vector<std::string>{expectedSongs[0] + ";"});
}
