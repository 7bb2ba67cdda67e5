/*
 * A test double of the window system that forwards window, message, timer and cursor calls to
 * BasicWindowSystem while appending one text line per call to `log`, and answers display and
 * monitor queries from a scripted list of displays. Tests set the displays with setMonitors (one
 * 1024×768 primary by default), queue message box answers and set the failCreate and onIdle hooks,
 * then read log, deliveries and messageBoxes. pump dispatches what is queued. waitNative lets an
 * endless wait give onIdle one chance, and otherwise sets starved instead of blocking, so a test
 * never hangs.
 */
#include "platform/window/scripted/windowsystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {
// Lower-case hexadecimal with a 0x prefix, as the log lines show numbers: 255 becomes "0xff".
std::string hex(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}
// A handle is logged by its numeric value, so a display handle of 0x00010001 shows as "0x10001".
template <Handle H>
std::string hex(H handle) {
  return hex(handleValue(handle));
}
std::string num(long long v) { return std::to_string(v); }

// Keeps at most room - 1 characters and always ends with a terminator: with room 32, a
// 40-character name keeps its first 31. room must be at least 1.
void copyText(char* out, size_t room, const std::string& text) {
  std::strncpy(out, text.c_str(), room - 1);
  out[room - 1] = '\0';
}
}  // namespace

// One display at the origin, its work area the whole screen.
ScriptedWindowSystem::ScriptedWindowSystem() {
  logCanvases_ = true;
  setMonitors({RECT{0, 0, 1024, 768}});
}

ScriptedWindowSystem::~ScriptedWindowSystem() = default;

// Replaces every display. Each rectangle becomes an attached display whose work area is the whole
// rectangle; the first is the primary one. Names count from DISPLAY1 and handles from 0x00010001,
// so the third rectangle gets DISPLAY3 and handle 0x00010003.
void ScriptedWindowSystem::setMonitors(const std::vector<RECT>& rects) {
  displays.clear();
  for (size_t i = 0; i < rects.size(); ++i) {
    Display d;
    d.rect = rects[i];
    d.work = rects[i];
    d.deviceName = "\\\\.\\DISPLAY" + std::to_string(i + 1);
    d.description = "Scripted Display Adapter " + std::to_string(i + 1);
    d.stateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (i == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    d.handle = handleOf<HMONITOR>(0x00010001 + i);
    displays.push_back(d);
  }
}

// A display with a null handle counts as absent here and in the metric and monitor queries. Falls
// back to the first live display when none carries the primary flag, and gives null when none is
// live.
const ScriptedWindowSystem::Display* ScriptedWindowSystem::primary() const {
  for (const Display& d : displays)
    if (!isNull(d.handle) && (d.stateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE)) return &d;
  for (const Display& d : displays)
    if (!isNull(d.handle)) return &d;
  return nullptr;
}

std::vector<ScriptedWindowSystem::Delivery> ScriptedWindowSystem::deliveriesOf(UINT message) const {
  std::vector<Delivery> out;
  for (const Delivery& d : deliveries)
    if (d.msg.message == message) out.push_back(d);
  return out;
}

// Returns how many messages were dispatched, at most `limit`. A WM_QUIT is posted again and ends
// the loop without being counted.
int ScriptedWindowSystem::pump(int limit) {
  int count = 0;
  MSG msg;
  while (count < limit && peekMessage(&msg, {}, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit message for the code under test to find.
      postQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    translateMessage(&msg);
    dispatchMessage(&msg);
    ++count;
  }
  return count;
}

// Logged after the base call so the line ends with the handle it returned.
HWND ScriptedWindowSystem::createWindow(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                                        int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                        void* param) {
  HWND h = BasicWindowSystem::createWindow(exStyle, className, title, style, x, y, width, height, parent, menu,
                                           instance, param);
  log.push_back("CreateWindowExA(" + hex(exStyle) + ", " + (className ? className : "") + ", " + hex(style) + ", " +
                num(x) + ", " + num(y) + ", " + num(width) + ", " + num(height) + ", " + hex(parent) + ") = " + hex(h));
  return h;
}

BOOL ScriptedWindowSystem::destroyWindow(HWND window) {
  log.push_back("DestroyWindow(" + hex(window) + ")");
  return BasicWindowSystem::destroyWindow(window);
}

BOOL ScriptedWindowSystem::showWindow(HWND window, int command) {
  log.push_back("ShowWindow(" + hex(window) + ", " + num(command) + ")");
  return BasicWindowSystem::showWindow(window, command);
}

BOOL ScriptedWindowSystem::setWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  // `after` is logged as a signed decimal, so a value such as -1 prints as -1 rather than as a
  // long hexadecimal number.
  log.push_back("SetWindowPos(" + hex(window) + ", " + num(static_cast<intptr_t>(handleValue(after))) + ", " + num(x) +
                ", " + num(y) + ", " + num(cx) + ", " + num(cy) + ", " + hex(flags) + ")");
  return BasicWindowSystem::setWindowPos(window, after, x, y, cx, cy, flags);
}

BOOL ScriptedWindowSystem::postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A negative lParam is logged in two's complement hexadecimal.
  log.push_back("PostMessageA(" + hex(window) + ", " + hex(message) + ", " + hex(wParam) + ", " +
                hex(static_cast<uint64_t>(lParam)) + ")");
  return BasicWindowSystem::postMessage(window, message, wParam, lParam);
}

void ScriptedWindowSystem::postQuitMessage(int exitCode) {
  log.push_back("PostQuitMessage(" + num(exitCode) + ")");
  BasicWindowSystem::postQuitMessage(exitCode);
}

UINT_PTR ScriptedWindowSystem::setTimer(HWND window, UINT_PTR id, UINT milliseconds) {
  log.push_back("SetTimer(" + hex(window) + ", " + num(static_cast<long long>(id)) + ", " + num(milliseconds) + ")");
  return BasicWindowSystem::setTimer(window, id, milliseconds);
}

BOOL ScriptedWindowSystem::killTimer(HWND window, UINT_PTR id) {
  log.push_back("KillTimer(" + hex(window) + ", " + num(static_cast<long long>(id)) + ")");
  return BasicWindowSystem::killTimer(window, id);
}

BOOL ScriptedWindowSystem::invalidateRect(HWND window, const RECT* rect, BOOL erase) {
  // A null rectangle is logged as "null".
  std::string r =
      rect ? num(rect->left) + " " + num(rect->top) + " " + num(rect->right) + " " + num(rect->bottom) : "null";
  log.push_back("InvalidateRect(" + hex(window) + ", " + r + ", " + num(erase) + ")");
  return BasicWindowSystem::invalidateRect(window, rect, erase);
}

HCURSOR ScriptedWindowSystem::setCursor(HCURSOR cursor) {
  log.push_back("SetCursor(" + hex(cursor) + ")");
  return BasicWindowSystem::setCursor(cursor);
}

// whileMessageBoxShown runs after the call is recorded and before the answer is chosen, so a test
// can act while the box would be up. Answers are taken in the order queued, and IDOK is given once
// none are left.
int ScriptedWindowSystem::messageBox(HWND owner, const char* text, const char* caption, UINT type) {
  messageBoxes.push_back(MessageBoxCall{owner, text ? text : "", caption ? caption : "", type});
  log.push_back("MessageBoxA(" + hex(owner) + ", " + (text ? text : "") + ", " + (caption ? caption : "") + ", " +
                hex(type) + ")");
  if (whileMessageBoxShown) whileMessageBoxShown();
  if (messageBoxAnswers.empty()) return IDOK;
  int answer = messageBoxAnswers.front();
  messageBoxAnswers.pop_front();
  return answer;
}

// A value set in systemMetrics wins for any index. Otherwise the virtual screen is the union of
// the live displays: with {0,0,1024,768} and {1024,0,2304,1024} it starts at 0,0 and is 2304×1024,
// and SM_CMONITORS is 2. Indexes not handled give 0.
int ScriptedWindowSystem::getSystemMetrics(int index) {
  auto fixed = systemMetrics.find(index);
  if (fixed != systemMetrics.end()) return fixed->second;
  const Display* p = primary();
  RECT virt{};
  int count = 0;
  for (const Display& d : displays) {
    if (isNull(d.handle)) continue;
    UnionRect(&virt, &virt, &d.rect);
    ++count;
  }
  switch (index) {
    case SM_CXSCREEN: return p ? p->rect.right - p->rect.left : 0;
    case SM_CYSCREEN: return p ? p->rect.bottom - p->rect.top : 0;
    case SM_XVIRTUALSCREEN: return virt.left;
    case SM_YVIRTUALSCREEN: return virt.top;
    case SM_CXVIRTUALSCREEN: return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN: return virt.bottom - virt.top;
    case SM_CMONITORS: return count;
    // 1 unless a live display's bitsPerPel differs from the primary's.
    case SM_SAMEDISPLAYFORMAT: {
      for (const Display& d : displays)
        if (!isNull(d.handle) && p && d.bitsPerPel != p->bitsPerPel) return 0;
      return 1;
    }
    default: return 0;
  }
}

// Every call is logged. SPI_SCREENSAVERRUNNING keeps param in screenSaverRunning, SPI_GETWORKAREA
// copies the primary display's work area, and any other action gives FALSE.
BOOL ScriptedWindowSystem::systemParametersInfo(UINT action, UINT param, void* data, UINT winIni) {
  log.push_back("SystemParametersInfoA(" + num(action) + ", " + num(param) + ", " + num(winIni) + ")");
  if (action == SPI_SCREENSAVERRUNNING) {
    screenSaverRunning = static_cast<int>(param);
    return TRUE;
  }
  if (action == SPI_GETWORKAREA) {
    const Display* p = primary();
    if (!p || !data) return FALSE;
    *static_cast<RECT*>(data) = p->work;
    return TRUE;
  }
  return FALSE;
}

// The display sharing the largest area with the rectangle wins, the earlier one on a tie. With
// displays split at x = 1024, the rectangle 1000,0,1100,100 overlaps the first by 2400 and the
// second by 7600, so the second is chosen. Without overlap the flags decide: the primary, the
// display nearest the rectangle's centre, or null. A null rectangle with MONITOR_DEFAULTTONEAREST
// gives null.
HMONITOR ScriptedWindowSystem::monitorFromRect(const RECT* rect, DWORD flags) {
  HMONITOR best{};
  long long bestArea = 0;
  if (rect) {
    for (const Display& d : displays) {
      if (isNull(d.handle)) continue;
      long long a = overlapArea(*rect, d.rect);
      if (a > bestArea) {
        bestArea = a;
        best = d.handle;
      }
    }
  }
  if (!isNull(best)) return best;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return primary() ? primary()->handle : HMONITOR{};
  if (flags == MONITOR_DEFAULTTONEAREST && rect) {
    POINT centre{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
    return monitorFromPoint(centre, MONITOR_DEFAULTTONEAREST);
  }
  return {};
}

// A display at distance 0 is returned at once, whatever the flags. Otherwise the closest one
// counts only for MONITOR_DEFAULTTONEAREST, and MONITOR_DEFAULTTONULL gives null.
HMONITOR ScriptedWindowSystem::monitorFromPoint(POINT point, DWORD flags) {
  HMONITOR nearest{};
  long long nearestDistance = -1;
  for (const Display& d : displays) {
    if (isNull(d.handle)) continue;
    long long dist = distanceSquared(d.rect, point);
    if (dist == 0) return d.handle;
    if (nearestDistance < 0 || dist < nearestDistance) {
      nearestDistance = dist;
      nearest = d.handle;
    }
  }
  if (flags == MONITOR_DEFAULTTOPRIMARY) return primary() ? primary()->handle : HMONITOR{};
  if (flags == MONITOR_DEFAULTTONEAREST) return nearest;
  return {};
}

// An unknown window gives null for MONITOR_DEFAULTTONULL. For other flags it goes through
// monitorFromRect with no rectangle, so only MONITOR_DEFAULTTOPRIMARY finds a display. An empty
// window rectangle is looked up by its top-left corner, since it overlaps nothing.
HMONITOR ScriptedWindowSystem::monitorFromWindow(HWND window, DWORD flags) {
  RECT r;
  if (!getWindowRect(window, &r)) return flags == MONITOR_DEFAULTTONULL ? HMONITOR{} : monitorFromRect(nullptr, flags);
  if (IsRectEmpty(&r)) {
    POINT p{r.left, r.top};
    return monitorFromPoint(p, flags);
  }
  return monitorFromRect(&r, flags);
}

// The caller's cbSize must cover MONITORINFO, and the device name is written only when it also
// covers MONITORINFOEXA.
BOOL ScriptedWindowSystem::getMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
  if (!info || info->cbSize < sizeof(MONITORINFO)) return FALSE;
  for (const Display& d : displays) {
    if (isNull(d.handle) || d.handle != monitor) continue;
    info->rcMonitor = d.rect;
    info->rcWork = d.work;
    info->dwFlags = (d.stateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize >= sizeof(MONITORINFOEXA))
      copyText(static_cast<MONITORINFOEXA*>(info)->szDevice, CCHDEVICENAME, d.deviceName);
    return TRUE;
  }
  return FALSE;
}

// Only adapters are listed (a null device). index counts every display, including those with a
// null handle. The structure is cleared except for cb, so the caller's size stays.
BOOL ScriptedWindowSystem::enumDisplayDevices(const char* device, DWORD index, DISPLAY_DEVICEA* info, DWORD) {
  if (device || !info || info->cb < sizeof(DISPLAY_DEVICEA) || index >= displays.size()) return FALSE;
  const Display& d = displays[index];
  std::memset(reinterpret_cast<char*>(info) + sizeof(info->cb), 0, sizeof(DISPLAY_DEVICEA) - sizeof(info->cb));
  copyText(info->DeviceName, sizeof(info->DeviceName), d.deviceName);
  copyText(info->DeviceString, sizeof(info->DeviceString), d.description);
  info->StateFlags = d.stateFlags;
  return TRUE;
}

// Only the current settings are answered. A named device is matched by name, the last match
// winning; a null name means the primary display.
BOOL ScriptedWindowSystem::enumDisplaySettings(const char* device, DWORD mode, DEVMODEA* info) {
  if (!info || mode != ENUM_CURRENT_SETTINGS) return FALSE;
  const Display* found = device ? nullptr : primary();
  for (const Display& d : displays)
    if (device && d.deviceName == device) found = &d;
  if (!found) return FALSE;
  info->dmPosition = POINT{found->rect.left, found->rect.top};
  info->dmPelsWidth = static_cast<DWORD>(found->rect.right - found->rect.left);
  info->dmPelsHeight = static_cast<DWORD>(found->rect.bottom - found->rect.top);
  info->dmBitsPerPel = found->bitsPerPel;
  info->dmDisplayFrequency = found->frequency;
  return TRUE;
}

// Creation fails only when the failCreate hook is set and returns true for the window's style and
// extended style.
bool ScriptedWindowSystem::nativeCreate(WindowRecord& window) {
  return !(failCreate && failCreate(window.style, window.exStyle));
}

// Windows of another toolkit with the client rectangles a test gave them; rect may be null to only
// ask whether the window is one of them.
bool ScriptedWindowSystem::foreignClientRect(HWND window, RECT* rect) {
  auto it = foreignWindows.find(window);
  if (it == foreignWindows.end()) return false;
  if (rect) *rect = it->second;
  return true;
}

// Only an endless wait is scripted. idleCalled_ keeps onIdle from running again inside a wait it
// starts itself. The wait ends with true when onIdle queued a message or changed whether a quit is
// pending; otherwise it sets starved, logs the line and returns false, so an empty queue does not
// block.
bool ScriptedWindowSystem::waitNative(DWORD milliseconds) {
  if (milliseconds != 0xFFFFFFFFu) return BasicWindowSystem::waitNative(milliseconds);
  if (onIdle && !idleCalled_) {
    // One chance per wait for the test to post something.
    idleCalled_ = true;
    size_t before = queuedMessages();
    bool quit = quitPending();
    onIdle();
    idleCalled_ = false;
    if (queuedMessages() != before || quitPending() != quit) return true;
  }
  starved = true;
  log.push_back("GetMessageA: nothing to wait for");
  return false;
}

// Each delivered message is kept with its result and whether it was sent, for deliveriesOf to
// filter by message.
void ScriptedWindowSystem::delivered(const MSG& msg, LRESULT result, bool sent) {
  deliveries.push_back(Delivery{msg, result, sent});
}

}  // namespace platform
