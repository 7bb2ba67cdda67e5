// The application object: start-up, the run modes, error reporting.
#include "shell/saverapp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/desktop/desktop.h"
#include "platform/os/process.h"

using namespace platform;

namespace {

// Set by the SaverApp constructor and read by the window procedure and the settings code.
SaverApp* current = nullptr;
// Set from a signal handler on Unix and from the console's own thread on
// Windows: lock-free, so safe in both.
std::atomic<int> terminationFlag{0};
// The build fails on a platform where this atomic would need a lock, which a signal handler cannot
// take.
static_assert(std::atomic<int>::is_always_lock_free);

// The window the desktop's screen locker hands a screen saver to draw in
// ("0x..." hexadecimal or decimal); 0 when none is given.
HWND hostWindowFromEnvironment() {
  // Base 0 accepts "0x" hexadecimal, a leading "0" as octal, or decimal. The result is null when
  // the variable is absent, empty, not a number, zero, or followed by anything but spaces, tabs or
  // newlines.
  const char* text = std::getenv("XSCREENSAVER_WINDOW");
  if (!text || !*text) return {};
  char* end = nullptr;
  const unsigned long long id = std::strtoull(text, &end, 0);
  if (end == text || id == 0) return {};
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  if (*end) return {};
  return static_cast<HWND>(id);
}

bool isSaverMode(RunMode mode) { return mode == RunMode::preview || mode == RunMode::full || mode == RunMode::test; }

}  // namespace

SaverApp* currentApp() { return current; }
void publishApp(SaverApp* app) { current = app; }

// A plain stop (0) stores platform::terminateRequest() rather than 0.
void requestTermination(int request) { terminationFlag = request ? request : platform::terminateRequest(); }
bool terminationRequested() { return terminationFlag != 0; }
int terminationSignal() { return terminationFlag; }
void clearTerminationRequest() { terminationFlag = 0; }

// Only the Direct3D failure codes get a reason. The empty string for any other code makes
// textWithReason leave out the parentheses.
std::string platformReasonFor(HRESULT code) {
  if (code == errNoDirect3D) return describeDirect3DFailure(Direct3DFailure::noObject);
  if (code == errNoCompatibleDevices || code == errNoHardwareDevice)
    return describeDirect3DFailure(Direct3DFailure::noSuitableDevice);
  return std::string();
}

// Messages that come while no application is published get the default handling.
LRESULT saverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (SaverApp* app = currentApp()) return app->saverProc(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string saveDisplaySettingsOfCurrentApp(const char* keyPath) {
  if (SaverApp* app = currentApp()) return app->saveDisplaySettings(keyPath);
  return {};
}

// A later SaverApp replaces this one as the published application.
SaverApp::SaverApp() { publishApp(this); }

SaverApp::~SaverApp() {
  // The devices go before the Direct3D object that made them.
  for (RenderUnit& unit : units) unit.device.reset();
  d3d.reset();
  if (!isNull(passwordLibrary)) systemLibraries().freeLibrary(passwordLibrary);
  // Only clears the published pointer when it still names this object, so another application
  // stays published.
  if (current == this) publishApp(nullptr);
}

void SaverApp::setError(HRESULT code) {
  errorMode = true;
  errorCode = code;
}

// Returns S_OK even after a Direct3D failure; the failure is recorded with setError, and run
// reports it.
HRESULT SaverApp::create(HINSTANCE inst) {
  instance = inst;
  const CommandLine line = readCommandLine(commandLine.c_str(), moduleFileName);
  mode = line.mode;
  parentWindow = line.parentWindow;
  windowIdText = line.windowText;
  windowIdInvalid = line.windowInvalid;
  hackOptions = line.options;
  frameRateCap.setRate(line.options.maxFramesPerSecond.value_or(kDefaultFramesPerSecond));
  hostWindow = mode == RunMode::full ? hostWindowFromEnvironment() : HWND{};
  // A hack started with -root and no locker window draws on the desktop.
  if (line.root && isNull(hostWindow)) hostWindow = static_cast<HWND>(desktopWindow());

  enumMonitors();

  if (isSaverMode(mode)) {
    const HRESULT hr = createSaverWindows();
    if (FAILED(hr)) setError(hr);
  }

  if (mode == RunMode::preview && !isNull(mainWindow)) {
    // Let the control panel settle before drawing: the window answers
    // WM_USER with a half-second timer whose message ends the wait.
    waitingForIdle = true;
    PostMessageA(mainWindow, WM_USER, 0, 0);
    MSG msg;
    while (waitingForIdle) {
      const BOOL got = GetMessageA(&msg, mainWindow, 0, 0);
      // WM_QUIT was taken from the queue: it is posted again so the outer loop still sees it.
      if (got == 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (got < 0) break;  // nothing can arrive: waiting longer would hang
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    waitingForIdle = false;
  }

  d3d.reset(Direct3DCreate8(D3D_SDK_VERSION));
  if (!d3d) {
    setError(errNoDirect3D);
    return S_OK;
  }
  HRESULT hr = registerSoftwareDevice();
  if (FAILED(hr)) {
    setError(hr);
    return S_OK;
  }
  hr = buildDeviceList();
  if (FAILED(hr)) {
    setError(hr);
    return S_OK;
  }
  // Error mode unless some adapter has a compatible HAL or SW device; readSettings runs only when
  // one does.
  bool compatible = false;
  for (uint32_t a = 0; a < adapterCount; ++a)
    if (adapters[a] && (adapters[a]->hasCompatibleHal || adapters[a]->hasCompatibleSw)) compatible = true;
  if (!compatible) {
    setError(errNoCompatibleDevices);
    return S_OK;
  }
  readSettings();
  return S_OK;
}

int SaverApp::run() {
  int exitCode = 0;
  switch (mode) {
    case RunMode::configure:
      if (errorMode)
        showError(errorCode);
      else
        doConfig();
      break;
    case RunMode::preview:
    case RunMode::full:
    case RunMode::test:
      if (isNull(mainWindow)) {
        // Without a window the error has nowhere to appear and nothing could
        // ever end the loop: say what happened and end at once.
        const std::string text = textWithReason(errorMode ? errorCode : E_FAIL);
        RECT parentRect;
        // The checks run from the most specific preview cause to the general ones, so each run
        // prints exactly one line.
        if (mode == RunMode::preview && windowIdInvalid)
          std::fprintf(stderr, "aquaveil: invalid window id '%s'\n", windowIdText.c_str());
        else if (mode == RunMode::preview && isNull(parentWindow))
          std::fprintf(stderr, "aquaveil: the preview window could not be created: no window id was given\n");
        else if (mode == RunMode::preview && !GetClientRect(parentWindow, &parentRect))
          std::fprintf(stderr, "aquaveil: no window %s\n", windowIdText.c_str());
        else if (mode == RunMode::preview)
          std::fprintf(stderr, "aquaveil: the preview window could not be created in window %s: %s\n",
                       windowIdText.c_str(), text.c_str());
        else if (!isNull(hostWindow))
          std::fprintf(stderr, "aquaveil: the saver window could not be created in window 0x%lx: %s\n",
                       static_cast<unsigned long>(hostWindow), text.c_str());
        else
          std::fprintf(stderr, "aquaveil: the saver window could not be created: %s\n", text.c_str());
        exitCode = 1;
        break;
      }
      {
        const HRESULT hr = runSaver();
        if (FAILED(hr)) showError(hr);
      }
      break;
    case RunMode::passwordChange: changePassword(); break;
  }
  // Adapters and the Direct3D object are released after every mode, so the adapter data is gone
  // once run returns.
  for (auto& adapter : adapters) adapter.reset();
  adapterCount = 0;
  d3d.reset();
  return exitCode;
}

void SaverApp::changePassword() {
  SystemLibraries& libraries = systemLibraries();
  // The library is loaded only for this call and freed afterwards; a missing library or entry
  // point does nothing.
  const HMODULE library = libraries.loadLibrary("MPR.DLL");
  if (isNull(library)) return;
  const auto change = reinterpret_cast<PwdChangePasswordProc>(libraries.getProcAddress(library, "PwdChangePasswordA"));
  if (change) change("SCRSAVE", parentWindow, 0, nullptr);
  libraries.freeLibrary(library);
}

HRESULT SaverApp::showError(HRESULT code) {
  MessageBoxA(mainWindow, textWithReason(code).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
  return code;
}

std::string SaverApp::textWithReason(HRESULT code) {
  char text[512];
  getTextForError(code, text, sizeof(text));
  const std::string reason = platformReasonFor(code);
  // A message "X" with reason "Y" becomes "X (Y)"; the message is read through a 512-byte buffer.
  return reason.empty() ? std::string(text) : std::string(text) + " (" + reason + ")";
}

// The override hook's default forwards to the free function of the same name.
bool SaverApp::getTextForError(HRESULT code, char* buffer, size_t size) {
  return ::getTextForError(code, buffer, size);
}
