// The saver windows, the message loop that renders whenever no message
// waits, the ending rules, device start and stop, lost devices, frame
// pacing and the bouncing error box.
#include <cstring>

#include "platform/clock/clock.h"
#include "platform/window/draw2d.h"
#include "shell/frameclock.h"
#include "shell/saverapp.h"

using namespace platform;

namespace {

// Creates the saver's windows for each run mode and runs a message loop that renders a frame
// whenever no message is waiting, while the window procedure and requestStop decide which input
// ends the saver. startDevices makes one render unit per usable monitor in full screen, or a
// single windowed unit, and each unit's device objects are initialized and then restored;
// renderFrame resets devices that come back from being lost. The units, unitCount, the monitors
// array and currentDevice are shared by every method, and selectUnit must run before any scene or
// device-object call because those calls work on the current unit. In error mode the devices are
// released, and a box holding the error text moves across each monitor window and is painted by
// doPaint. createSaverWindows must run before runSaver, which ends only on the WM_QUIT posted by
// stopSaver.
bool isWindowedRunMode(RunMode mode) { return mode == RunMode::preview || mode == RunMode::test; }

// Keeps a sleep between 10 and 55 ms: 5 gives 10, 70 gives 55, 30 stays 30.
int32_t clampSleep(int32_t ms) { return ms < 10 ? 10 : (ms > 55 ? 55 : ms); }

// Converts both corners of a screen rectangle into the window's client coordinates: a monitor at
// (1920,0)-(3840,1080), covered by a window whose client origin is at 1920,0, gives
// (0,0)-(1920,1080).
RECT toClient(HWND window, const RECT& screen) {
  POINT topLeft{screen.left, screen.top};
  POINT bottomRight{screen.right, screen.bottom};
  ScreenToClient(window, &topLeft);
  ScreenToClient(window, &bottomRight);
  return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// The float box is truncated toward zero: errorX 810.7 with width 300 gives left 810 and right
// 1110.
RECT boxRect(const MonitorInfo& m) {
  return RECT{static_cast<LONG>(m.errorX), static_cast<LONG>(m.errorY), static_cast<LONG>(m.errorX + m.errorWidth),
              static_cast<LONG>(m.errorY + m.errorHeight)};
}

}  // namespace

HRESULT SaverApp::createSaverWindows() {
  WNDCLASSA wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = saverWindowProc;
  wc.hInstance = instance;
  wc.hIcon = {};
  wc.hCursor = LoadCursorA({}, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kSaverWindowClass;
  RegisterClassA(&wc);

  // A parent that is missing, or whose client rect can't be read, leaves mainWindow unset, so the
  // function ends with E_FAIL.
  if (mode == RunMode::preview || (mode == RunMode::full && !isNull(hostWindow))) {
    // A child filling the window it was given: the control panel's preview,
    // or the window a screen locker gave the saver.
    const HWND parent = mode == RunMode::preview ? parentWindow : hostWindow;
    RECT rc;
    if (!isNull(parent) && GetClientRect(parent, &rc)) {
      AdjustWindowRect(&rc, WS_VISIBLE | WS_CHILD, FALSE);
      mainWindow = CreateWindowExA(0, kSaverWindowClass, title.c_str(), WS_VISIBLE | WS_CHILD, rc.left, rc.top,
                                   rc.right - rc.left, rc.bottom - rc.top, parent, {}, instance, this);
      monitors[0].window = mainWindow;
    }
  } else if (mode == RunMode::full) {
    // Each monitor with a handle gets a topmost popup, created hidden; while mainWindow is unset
    // the first popup becomes it, and later popups name it as owner.
    for (uint32_t m = 0; m < monitorCount; ++m) {
      MonitorInfo& monitor = monitors[m];
      if (isNull(monitor.monitorHandle)) continue;
      const RECT& r = monitor.screenRect;
      const HWND window = CreateWindowExA(WS_EX_TOPMOST, kSaverWindowClass, title.c_str(), WS_POPUP, r.left, r.top,
                                          r.right - r.left, r.bottom - r.top, mainWindow, {}, instance, this);
      // The first failing window ends the call with E_FAIL; windows made before it remain.
      if (isNull(window)) return E_FAIL;
      monitor.window = window;
      if (isNull(mainWindow)) mainWindow = window;
    }
  } else if (mode == RunMode::test) {
    mainWindow = CreateWindowExA(0, kSaverWindowClass, title.c_str(), WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), {}, {}, instance, this);
    monitors[0].window = mainWindow;
  }

  // Full screen without a host leaves renderRect alone here: startDevices sets it to the union of
  // the monitors that got a unit.
  if (!isNull(mainWindow) && (isWindowedRunMode(mode) || !isNull(hostWindow))) GetClientRect(mainWindow, &renderRect);
  return !isNull(mainWindow) ? S_OK : E_FAIL;
}

HRESULT SaverApp::runSaver() {
  SystemLibraries& libraries = systemLibraries();
  isWin9x = libraries.isWin9x();
  // The password check is armed only for a DWORD-sized, non-zero ScreenSaveUsePassword; a non-null
  // verifyPassword then routes requestStop through the dialog and keeps a suspend from ending the
  // saver.
  if (mode == RunMode::full && isWin9x) {
    platform::RegistryKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
      DWORD value = 0;
      DWORD size = sizeof(value);
      DWORD type = 0;
      const LONG read =
          RegQueryValueExA(key.get(), "ScreenSaveUsePassword", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
      key.reset();
      if (read == ERROR_SUCCESS && size == sizeof(value) && value != 0) {
        passwordLibrary = libraries.loadLibrary("PASSWORD.CPL");
        if (!isNull(passwordLibrary))
          verifyPassword = reinterpret_cast<VerifyScreenSavePwdProc>(
              libraries.getProcAddress(passwordLibrary, "VerifyScreenSavePwd"));
      }
    }
  }

  // When error mode is already set, no scene or device is made and the loop goes straight to the
  // error box; a failing oneTimeSceneInit returns before any device exists or the system flag is
  // set.
  if (!errorMode) {
    const HRESULT hr = oneTimeSceneInit();
    if (FAILED(hr)) return hr;
    startDevices();
  }

  // stopSaver clears this flag again in full mode.
  if (mode == RunMode::full) SystemParametersInfoA(SPI_SCREENSAVERRUNNING, 1, nullptr, 0);

  MSG msg;
  frameRateCap.start();
  // Each pass handles at most one message; only an empty queue leads to rendering, sleeping or
  // moving the error box.
  for (;;) {
    if (terminationRequested()) {
      // The system asked the process to end (SIGTERM): stop as on a stop
      // request that no password guards.
      clearTerminationRequest();
      stopSaver();
    }
    if (PeekMessageA(&msg, {}, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else if (errorMode || unitCount == 0) {
      // Nothing to render (an error, or every monitor left black): wait as
      // the error box does instead of spinning on an idle loop.
      Sleep(30);
      // No units and no error: the loop only sleeps until a message comes.
      if (!errorMode) continue;
      // The full-screen popups are created hidden and startDevices, which would show them, does
      // not run in error mode, so they are shown here once.
      if (!errorWindowShown) {
        // Every monitor shows the error, not only the first window.
        for (uint32_t m = 0; m < monitorCount; ++m)
          if (!isNull(monitors[m].window)) ShowWindow(monitors[m].window, SW_SHOW);
        if (!isNull(mainWindow)) ShowWindow(mainWindow, SW_SHOW);
        errorWindowShown = true;
      }
      animateErrorBox();
    } else {
      renderFrame();
    }
  }
  return S_OK;
}

LRESULT SaverApp::saverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // In preview and test, closing the window ends the saver; in full mode only requestStop ends
      // it.
      if (isWindowedRunMode(mode)) stopSaver();
      break;

    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      // Error mode, or no current device, paints the error box with GDI; a device that fails its
      // cooperative-level test gets a black fill; otherwise a whole frame is rendered for every
      // unit.
      if (errorMode || !currentDevice) {
        doPaint(window, dc);
      } else if (FAILED(currentDevice->TestCooperativeLevel())) {
        RECT client;
        GetClientRect(window, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      } else {
        renderFrame();
      }
      EndPaint(window, &paint);
      return 0;
    }

    case WM_ERASEBKGND:
      // Reporting the background as erased for a unit's device window keeps the black class brush
      // from covering the rendered frame; during the password dialog, and for other windows, the
      // default erase runs.
      if (!checkingPassword) {
        for (uint32_t i = 0; i < unitCount; ++i) {
          const uint32_t a = units[i].adapterIndex;
          if (a < adapterCount && adapters[a] && adapters[a]->deviceWindow == window) return 1;
        }
      }
      break;

    case WM_ACTIVATEAPP:
      // The screen locker that hosts the saver keeps the focus itself.
      if (wParam == 0 && mode != RunMode::test && isNull(hostWindow)) requestStop();
      break;

    case WM_SETCURSOR:
      // The cursor is hidden in full mode, but not while the password dialog needs it.
      if (mode == RunMode::full && !checkingPassword) {
        SetCursor(NO_CURSOR);
        return 1;
      }
      break;

    case WM_KEYDOWN:
    // Alt and F10 alone come as system keys: they end the full-screen
    // saver like any other key.
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      // In test mode only Escape ends the saver; in preview requestStop ignores the call.
      if (mode != RunMode::test) requestStop();
      if (wParam == VK_ESCAPE) requestStop();
      break;

    case WM_SYSCOMMAND:
      // Swallowing these keeps window switching, closing and a second saver start from reaching
      // DefWindowProcA.
      if (wParam == SC_NEXTWINDOW || wParam == SC_PREVWINDOW || wParam == SC_CLOSE || wParam == SC_SCREENSAVE) return 0;
      break;

    case WM_TIMER:
      // Timer 1 fires once: it is armed for 500 ms by WM_USER and killed on its first tick.
      waitingForIdle = false;
      KillTimer(window, 1);
      break;

    case WM_MOUSEMOVE:
      if (mode != RunMode::test) {
        const POINT position{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Only a change of position counts, so repeated move messages at one point do nothing; the
        // sixth distinct position ends the saver.
        if (position.x != lastMousePosition.x || position.y != lastMousePosition.y) {
          lastMousePosition = position;
          ++mouseMoveCount;
          if (mouseMoveCount > 5) requestStop();
        }
      }
      break;

    case WM_POWERBROADCAST:
      // With a password check armed, a suspend does not end the saver.
      if (wParam == PBT_APMSUSPEND && !verifyPassword) requestStop();
      break;

    case WM_USER: SetTimer(window, 1, 500); break;

    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void SaverApp::requestStop() {
  // Acts only in test mode, or in full mode while no password dialog is up; this also stops the
  // dialog from being opened again from inside itself.
  if (!(mode == RunMode::test || (mode == RunMode::full && !checkingPassword))) return;

  if (mode == RunMode::full && isWin9x && verifyPassword) {
    // The devices are released before the dialog so it can be shown over the device windows, which
    // are brought back as normal maximized windows.
    releaseUnitDevices();
    for (uint32_t a = 0; a < adapterCount; ++a) {
      if (!adapters[a] || isNull(adapters[a]->deviceWindow)) continue;
      ShowWindow(adapters[a]->deviceWindow, SW_RESTORE);
      ShowWindow(adapters[a]->deviceWindow, SW_MAXIMIZE);
    }

    checkingPassword = true;
    const BOOL accepted = verifyPassword(mainWindow);
    checkingPassword = false;

    if (accepted) {
      // The devices are already released; a zero unitCount leaves nothing for stopSaver's release
      // to walk.
      unitCount = 0;
      stopSaver();
      return;
    }

    // On a wrong password the saver goes on: the cursor is hidden again, mouse moves count from
    // zero, and each unit gets a new device on mainWindow from its saved presentation parameters.
    SetCursor(NO_CURSOR);
    mouseMoveCount = 0;
    for (uint32_t i = 0; i < unitCount; ++i) {
      RenderUnit& unit = units[i];
      D3DPRESENT_PARAMETERS params = unit.presentParams;
      Direct3DDevice8* device = nullptr;
      const HRESULT hr =
          d3d ? d3d->CreateDevice(unit.adapterIndex, unit.deviceType, mainWindow, unit.behaviourFlags, &params, &device)
              : E_FAIL;
      // A unit whose device can't be made keeps no device, so renderFrame and the present loop
      // skip it.
      if (FAILED(hr)) {
        setError(errCreateDeviceFailed);
        continue;
      }
      unit.device.reset(device);
      // Selecting first makes the new device current for the scene and device-object calls that
      // follow.
      selectUnit(i);
      // The scene went with the device objects: make it anew.
      prepareUnitScene(i);
      initAndRestoreUnit(i);
    }
    return;
  }
  stopSaver();
}

void SaverApp::stopSaver() {
  if (mode == RunMode::full) SystemParametersInfoA(SPI_SCREENSAVERRUNNING, 0, nullptr, 0);
  releaseDevices();
  finalCleanup();
  if (!isNull(passwordLibrary)) {
    systemLibraries().freeLibrary(passwordLibrary);
    passwordLibrary = {};
    verifyPassword = nullptr;
  }
  if (mode == RunMode::full) {
    // In full mode only the first call hides the window and posts WM_QUIT; a later call still
    // repeats the release and cleanup above.
    if (stopped) return;
    stopped = true;
    ShowWindow(mainWindow, SW_HIDE);
    PostQuitMessage(0);
  } else {
    PostQuitMessage(0);
  }
}

void SaverApp::initAndRestoreUnits() {
  for (uint32_t i = 0; i < unitCount; ++i) initAndRestoreUnit(i);
}

// The two flags record which step succeeded, so releaseUnitDevices undoes only those; a failing
// step sets the error and skips the steps after it.
bool SaverApp::initAndRestoreUnit(uint32_t index) {
  RenderUnit& unit = units[index];
  selectUnit(index);
  if (FAILED(initDeviceObjects())) {
    setError(errDeviceObjectsFailed);
    return false;
  }
  unit.objectsInitialized = true;
  if (FAILED(restoreDeviceObjects())) {
    setError(errDeviceObjectsFailed);
    return false;
  }
  unit.objectsRestored = true;
  return true;
}

HRESULT SaverApp::startDevices() {
  const bool fullScreen = mode == RunMode::full && isNull(hostWindow);
  if (fullScreen) {
    windowed = false;
    for (uint32_t m = 0; m < monitorCount && unitCount < kMaxRenderUnits; ++m) {
      const int32_t a = monitors[m].adapterIndex;
      // Monitors whose adapter index is negative, out of range or has no adapter get no unit.
      if (a < 0 || static_cast<uint32_t>(a) >= adapterCount || !adapters[a]) continue;
      AdapterInfo& adapter = *adapters[a];
      // Hardware switched off without a software renderer leaves the
      // monitor black for this run.
      const bool leaveBlack = adapter.leaveBlack || (adapter.disableHardware && !adapter.hasCompatibleSw);
      if (leaveBlack || adapter.deviceKindCount == 0) continue;
      adapter.deviceWindow = monitors[m].window;
      // The slot at unitCount only counts once its device is made; after a failure it is cleared
      // and reused by the next monitor.
      prepareUnitScene(unitCount);
      RenderUnit& unit = units[unitCount];
      unit = RenderUnit{};
      unit.adapterIndex = static_cast<uint32_t>(a);
      if (FAILED(createFullscreenDevice(unit))) {
        setError(errCreateDeviceFailed);
        unit = RenderUnit{};
      } else {
        ++unitCount;
      }
    }
  } else {
    windowed = true;
    GetClientRect(mainWindow, &renderRect);
    uint32_t a = 0;
    if (!findBestAdapter(&a)) {
      setError(errCreateDeviceFailed);
    } else {
      adapters[a]->deviceWindow = mainWindow;
      // Already in error mode, the adapter's window is set but no device is made.
      if (!errorMode) {
        prepareUnitScene(unitCount);
        RenderUnit& unit = units[unitCount];
        unit = RenderUnit{};
        unit.adapterIndex = a;
        if (FAILED(createWindowedDevice(unit))) {
          unit = RenderUnit{};
          // Preview reports its own error, so the small window tells why it is empty.
          setError(mode == RunMode::preview ? errNoPreview : errCreateDeviceFailed);
        } else {
          ++unitCount;
        }
      }
    }
  }

  for (uint32_t m = 0; m < monitorCount; ++m) {
    MonitorInfo& monitor = monitors[m];
    if (isNull(monitor.monitorHandle)) continue;
    MONITORINFO info;
    info.cbSize = sizeof(MONITORINFO);
    // A failed query keeps the monitor's previous rectangle.
    if (GetMonitorInfoA(monitor.monitorHandle, &info)) monitor.screenRect = info.rcMonitor;
    if (fullScreen && !isNull(monitor.window)) {
      // Shown as well: a full-screen device shows its own window, but a
      // monitor left black has none, and its window must still cover the
      // screen in black and take the input that ends the saver.
      const RECT& r = monitor.screenRect;
      SetWindowPos(monitor.window, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
  }

  // With units on (0,0,1920,1080) and (1920,0,3840,1080) the render rect becomes (0,0,3840,1080);
  // with no units it stays empty.
  if (fullScreen) {
    RECT all{};
    bool first = true;
    for (uint32_t i = 0; i < unitCount; ++i) {
      const int32_t m = units[i].monitorIndex;
      if (m < 0 || static_cast<uint32_t>(m) >= monitorCount) continue;
      if (first) {
        all = monitors[m].screenRect;
        first = false;
      } else {
        UnionRect(&all, &all, &monitors[m].screenRect);
      }
    }
    renderRect = all;
  }

  // Each unit is tried even when an earlier one fails; failures show only through setError, as the
  // result is always S_OK.
  if (!errorMode) initAndRestoreUnits();
  // Moves seen before the devices were up do not count toward ending the saver.
  mouseMoveCount = 0;
  return S_OK;
}

// Takes down every unit's device objects and device; the units stay listed.
void SaverApp::releaseUnitDevices() {
  for (uint32_t i = 0; i < unitCount; ++i) {
    RenderUnit& unit = units[i];
    selectUnit(i);
    // Invalidation comes before deletion, undoing restore and then init; cleared flags make a
    // second release a no-op.
    if (unit.objectsRestored) {
      invalidateDeviceObjects();
      unit.objectsRestored = false;
    }
    if (unit.objectsInitialized) {
      deleteDeviceObjects();
      unit.objectsInitialized = false;
    }
    unit.device.reset();
  }
  // The current device pointed at a device just released.
  currentDevice = nullptr;
}

void SaverApp::releaseDevices() {
  releaseUnitDevices();
  unitCount = 0;
  // With d3d gone, the re-creation in requestStop gets E_FAIL.
  d3d.reset();
}

void SaverApp::selectUnit(uint32_t index) {
  // An index past kMaxRenderUnits selects no device, though the scene is still selected with it.
  currentDevice = index < kMaxRenderUnits ? units[index].device.get() : nullptr;
  selectUnitScene(index);
}

void SaverApp::unbindTextures(Direct3DDevice8* device) {
  if (!device) return;
  // All eight stages are cleared before Reset so no texture stays bound.
  for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
}

void SaverApp::renderFrame() {
  frameMove();
  FrameClock& clock = frameClock();
  for (uint32_t i = 0; i < unitCount; ++i) {
    RenderUnit& unit = units[i];
    selectUnit(i);
    if (!unit.device) continue;

    // frameMove runs once per frame for all units; each unit is then checked, rendered and paced
    // in turn.
    const HRESULT level = unit.device->TestCooperativeLevel();
    if (FAILED(level)) {
      Sleep(10);
      // A lost device shows nothing new until it can be reset.
      if (level == D3DERR_DEVICELOST) return;
      if (level == D3DERR_DEVICENOTRESET) {
        if (windowed && d3d && unit.adapterIndex < adapterCount && adapters[unit.adapterIndex])
          d3d->GetAdapterDisplayMode(unit.adapterIndex, &adapters[unit.adapterIndex]->desktopMode);
        if (unit.objectsRestored) {
          invalidateDeviceObjects();
          unit.objectsRestored = false;
        }
        unbindTextures(unit.device.get());
        // Reset gets a copy, so the unit's saved parameters stay as they were.
        D3DPRESENT_PARAMETERS params = unit.presentParams;
        if (FAILED(unit.device->Reset(&params))) {
          setError(errResetFailed);
          continue;
        }
        if (FAILED(restoreDeviceObjects()))
          setError(errDeviceObjectsFailed);
        else
          unit.objectsRestored = true;
      }
    }

    const uint32_t t0 = clock.nowMicroseconds();
    render();
    const uint32_t t1 = clock.nowMicroseconds();
    ++framesRendered;
    // Unsigned subtraction stays right when the microsecond counter wraps; pacing sleeps after
    // every unit, so two units sleep twice per frame.
    framePacing(t1 - t0);
  }
  bool presented = false;
  for (uint32_t i = 0; i < unitCount; ++i) {
    selectUnit(i);
    if (!units[i].device) continue;
    units[i].device->Present(nullptr, nullptr, {}, nullptr);
    presented = true;
  }
  // The cap is applied only when at least one unit presented.
  if (presented) frameRateCap.afterPresent();
}

void SaverApp::framePacing(uint32_t renderMicroseconds) {
  ++pacedFrames;
  // While the measured render time rounds to 0 ms this branch runs again, so the frame-20 branch
  // is reached only once baseRenderMs is non-zero; a second frame of 12,400 us gives 12.
  if (pacedFrames > 1 && baseRenderMs == 0) {
    baseRenderMs = renderMicroseconds / 1000;
    sleepMs = clampSleep(sleepMs);
  } else if (pacedFrames == 20) {
    // Frame 20 aims at 30 ms: an elapsed 0.045 s gives 45 - 12 = 33, capped to 30; 0.020 s is
    // raised to 30, giving 18.
    int32_t ms = static_cast<int32_t>(frameClock().elapsedSeconds * 1000.0);
    if (ms < 30) ms = 30;
    sleepMs = ms - static_cast<int32_t>(baseRenderMs);
    sleepMs = sleepMs > 30 ? 30 : clampSleep(sleepMs);
  } else {
    sleepMs = clampSleep(sleepMs);
  }
  // While not active the sleep is always 30 ms.
  Sleep(static_cast<DWORD>(active ? sleepMs : 30));
}

void SaverApp::animateErrorBox() {
  if (errorMode && unitCount > 0) releaseDevices();

  const DWORD now = timeGetTime();
  if (!errorBoxClockStarted) {
    lastErrorBoxTime = now;
    errorBoxClockStarted = true;
  }
  // The first call gives dt 0; DWORD subtraction stays right when timeGetTime wraps.
  const float dt = static_cast<float>(static_cast<DWORD>(now - lastErrorBoxTime)) * 0.001f;
  lastErrorBoxTime = now;

  ensureErrorText();

  for (uint32_t m = 0; m < monitorCount; ++m) {
    MonitorInfo& monitor = monitors[m];
    if (isNull(monitor.window)) continue;
    const RECT area =
        (mode == RunMode::full && isNull(hostWindow)) ? toClient(monitor.window, monitor.screenRect) : renderRect;

    // A width of zero means the box is not placed yet.
    if (monitor.errorWidth == 0.0f) {
      // The preview's box fills the whole window and stays still, so it is painted once.
      if (mode == RunMode::preview) {
        monitor.errorX = 0.0f;
        monitor.errorY = 0.0f;
        monitor.errorWidth = static_cast<float>(area.right - area.left);
        monitor.errorHeight = static_cast<float>(area.bottom - area.top);
        monitor.errorVelocityX = 0.0f;
        monitor.errorVelocityY = 0.0f;
        InvalidateRect(monitor.window, nullptr, FALSE);
        UpdateWindow(monitor.window);
      } else {
        // On a 1920x1080 area the box starts at 810,465 and moves 192 px/s across and 54 px/s
        // down.
        monitor.errorWidth = 300.0f;
        monitor.errorHeight = 150.0f;
        monitor.errorX = static_cast<float>((area.left + area.right - 300) / 2);
        monitor.errorY = static_cast<float>((area.top + area.bottom - 150) / 2);
        monitor.errorVelocityX = static_cast<float>(area.right - area.left) * 0.1f;
        monitor.errorVelocityY = static_cast<float>(area.bottom - area.top) * 0.05f;
      }
    } else if (mode != RunMode::preview) {
      const RECT before = boxRect(monitor);
      const float nextX = monitor.errorX + dt * monitor.errorVelocityX;
      // The velocity flips only when the next step would leave the area moving outward; the box
      // then moves with the flipped velocity.
      if ((nextX + monitor.errorWidth > area.right && monitor.errorVelocityX > 0) ||
          (nextX < area.left && monitor.errorVelocityX < 0))
        monitor.errorVelocityX = -monitor.errorVelocityX;
      const float nextY = monitor.errorY + dt * monitor.errorVelocityY;
      if ((nextY + monitor.errorHeight > area.bottom && monitor.errorVelocityY > 0) ||
          (nextY < area.top && monitor.errorVelocityY < 0))
        monitor.errorVelocityY = -monitor.errorVelocityY;
      monitor.errorX += dt * monitor.errorVelocityX;
      monitor.errorY += dt * monitor.errorVelocityY;
      const RECT after = boxRect(monitor);
      // Only a change in the whole-pixel position repaints, and then just the old and new box.
      if (after.left != before.left || after.top != before.top) {
        InvalidateRect(monitor.window, &before, FALSE);
        InvalidateRect(monitor.window, &after, FALSE);
        UpdateWindow(monitor.window);
      }
    }
  }
}

void SaverApp::ensureErrorText() {
  // Once filled the text is kept, even if errorCode changes later.
  if (!errorText.empty()) return;
  char text[401];
  getTextForError(errorCode, text, sizeof(text));
  errorText = text;
}

void SaverApp::doPaint(HWND window, HDC dc) {
  // The box of the monitor this window belongs to: the one it was made
  // for, else the monitor nearest to it.
  MonitorInfo* monitor = nullptr;
  for (uint32_t m = 0; m < monitorCount && !monitor; ++m)
    if (monitors[m].window == window) monitor = &monitors[m];
  if (!monitor) {
    const HMONITOR nearest = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    for (uint32_t m = 0; m < monitorCount && !monitor; ++m)
      if (!isNull(nearest) && monitors[m].monitorHandle == nearest) monitor = &monitors[m];
  }
  if (!monitor) return;

  // Painted before any error (the preview paints during its start-up
  // wait), the box is empty: the text is taken only once there is an error,
  // so that it is that error's own text.
  if (errorMode) ensureErrorText();
  RECT box = boxRect(*monitor);
  // COLOR_WINDOW + 1 used as a brush paints with the system window color.
  FillRect(dc, &box, static_cast<HBRUSH>(COLOR_WINDOW + 1));
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

  RECT measured = box;
  const char* text = errorMode ? errorText.c_str() : "";
  // DT_CALCRECT only measures, wrapping at the box's width.
  const int textHeight = DrawTextA(dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  RECT textRect = box;
  // Centers the text: a box from 465 to 615 with 32-pixel text puts its top at (1080 - 32) / 2 =
  // 524.
  textRect.top = (box.top + box.bottom - textHeight) / 2;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  DrawTextA(dc, text, -1, &textRect, DT_WORDBREAK | DT_CENTER);

  // Excluding the box keeps the black fill of the screen from painting over it.
  ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
  const RECT screen = toClient(window, monitor->screenRect);
  FillRect(dc, &screen, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}
