/*
 * Runs the saver's water application on a window and device of its own, with no screen. open()
 * makes a popup window handled by the application's window procedure, creates a windowed Direct3D
 * device of the requested size and installs it as the application's only unit, then runs the
 * application's own preparation steps in order. After that, renderFrame advances the scene by a
 * fixed time, click and drag send mouse messages through the same procedure a real window uses,
 * and present and readFrame show the frame and read it back. The destructor releases the devices
 * before the window goes.
 */
#include "tools/aqrender/headless.h"

#include <cstdlib>

#include "shell/frameclock.h"

using namespace platform;

// The application exists from construction, so a caller can set fields on it, such as a profile,
// before open().
HeadlessSaver::HeadlessSaver() : app_(std::make_unique<WaterSaverApp>()) {}

HeadlessSaver::~HeadlessSaver() {
  // Scenes, device and Direct3D go with the unit, as when a saver ends.
  app_->releaseDevices();
  app_.reset();
  // The window goes after the application made with it; window_ is still null when open() never
  // made one, and then nothing is destroyed.
  if (!isNull(window_)) DestroyWindow(window_);
}

bool HeadlessSaver::open(int width, int height, std::shared_ptr<const RgbPicture> desktop, std::string* error) {
  // `error` may be null; fail always gives false, so each failed step is a single `return
  // fail(...)`.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Nothing of this appears on a screen.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);

  WaterSaverApp& app = *app_;
  app.mode = RunMode::test;
  app.desktopSnapshot = std::move(desktop);
  // The snapshot counts as already taken, whether or not a picture was given.
  app.desktopSnapshotTaken = true;

  WNDCLASSA wc;
  wc.lpfnWndProc = saverWindowProc;
  wc.lpszClassName = kSaverWindowClass;
  RegisterClassA(&wc);
  // &app is the creation parameter that saverWindowProc receives with the window's first messages.
  window_ = CreateWindowExA(0, kSaverWindowClass, app.title.c_str(), WS_POPUP, 0, 0, width, height, {}, {}, {}, &app);
  if (isNull(window_)) return fail("no window can be made (SDL's offscreen video driver is missing)");
  app.mainWindow = window_;

  app.d3d.reset(Direct3DCreate8(D3D_SDK_VERSION));
  if (!app.d3d) return fail("no Direct3D object: the display cannot be opened");
  D3DPRESENT_PARAMETERS params;
  params.BackBufferWidth = static_cast<UINT>(width);
  params.BackBufferHeight = static_cast<UINT>(height);
  params.BackBufferFormat = D3DFMT_X8R8G8B8;
  params.BackBufferCount = 1;
  params.SwapEffect = D3DSWAPEFFECT_COPY;
  params.hDeviceWindow = window_;
  params.Windowed = TRUE;
  // Frames as fast as they can be drawn: the renders and the benchmarks
  // never wait for a display refresh.
  params.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  // CreateDevice takes the parameters by pointer and may write into them; the unit keeps the
  // parameters as asked.
  D3DPRESENT_PARAMETERS given = params;
  Direct3DDevice8* device = nullptr;
  const HRESULT hr =
      app.d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_MIXED_VERTEXPROCESSING, &given, &device);
  if (FAILED(hr) || !device) return fail("no OpenGL 3.3 device could be created");

  RenderUnit& unit = app.units[0];
  // Unit 0 starts from a fresh RenderUnit, and it is the only unit counted.
  unit = RenderUnit{};
  unit.device.reset(device);
  unit.presentParams = params;
  unit.behaviourFlags = D3DCREATE_MIXED_VERTEXPROCESSING;
  app.unitCount = 1;
  app.windowed = true;
  GetClientRect(window_, &app.renderRect);

  app.prepareUnitScene(0);
  // Renders are repeatable: the scene starts with its whole list.
  app.waitForImageList();
  // Unit 0 is selected before its objects are made, as renderFrame also does before each frame.
  app.selectUnit(0);
  if (FAILED(app.initDeviceObjects())) return fail("the device objects could not be made");
  app.waitForSongList();
  // Each flag is set only once its step has succeeded, since a failed step returns first.
  unit.objectsInitialized = true;
  if (FAILED(app.restoreDeviceObjects())) return fail("the device objects could not be restored");
  unit.objectsRestored = true;
  if (!app.currentScene() || !app.currentScene()->restored()) return fail("the scene could not be made");
  return true;
}

void HeadlessSaver::send(UINT message, WPARAM wParam, int x, int y) {
  // x goes in the low word and y in the high word: (10, 20) gives 0x0014000A.
  const LPARAM lParam = MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
  app_->saverProc(window_, message, wParam, lParam);
}

void HeadlessSaver::click(int x, int y) {
  send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
  send(WM_LBUTTONUP, 0, x, y);
}

void HeadlessSaver::drag(int x1, int y1, int x2, int y2) {
  send(WM_MOUSEMOVE, 0, x1, y1);
  // Only the second move carries the held left button, so the first just places the mouse.
  send(WM_MOUSEMOVE, MK_LBUTTON, x2, y2);
}

void HeadlessSaver::renderFrame(double dt) {
  app_->selectUnit(0);
  // The clock reports dt whatever time has really passed, which keeps runs repeatable.
  frameClock().elapsedSeconds = dt;
  app_->render();
}

bool HeadlessSaver::present() {
  Direct3DDevice8* d = device();
  // False when there is no device as well as when Present fails.
  return d && SUCCEEDED(d->Present(nullptr, nullptr, {}, nullptr));
}

bool HeadlessSaver::readFrame(std::vector<uint32_t>& pixels, int& width, int& height) {
  Direct3DDevice8* d = device();
  if (!d) return false;
  std::vector<DWORD> words;
  UINT w = 0, h = 0;
  // On failure `pixels`, `width` and `height` are left as they were.
  if (FAILED(d->readBackBuffer(&words, &w, &h))) return false;
  pixels.assign(words.begin(), words.end());
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}
