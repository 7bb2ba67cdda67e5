// The SDL window system: native windows are SDL windows (each able to carry
// an OpenGL context), SDL events become Win32 messages, displays are the
// monitors.  Preview windows are placed inside a foreign X11 window by
// reparenting the SDL window's X window into it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "platform/clock/clock.h"
#include "platform/window/sdl/backend.h"
#include "platform/window/windowcore.h"

namespace platform {

namespace {

constexpr LPARAM HTCLIENT = 1;

// True only when SDL runs on its X11 driver; reparenting, foreign parents and X error counting all
// depend on it, and a null driver name (video not up) counts as not X11.
bool isX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

// A null driver name counts as headless too, so before SDL video is up a message box goes to
// stderr.
bool isHeadless() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// Counts X errors while countXError is installed; callers zero it, XSync, issue one request, XSync
// again and read it, so a nonzero value means that request failed.
int xErrors = 0;
int countXError(::Display*, XErrorEvent*) {
  ++xErrors;
  // Returning 0 lets Xlib carry on instead of the default handler ending the process.
  return 0;
}

// A preview lives inside another program's window, which may vanish at any
// moment (the settings dialog closes), taking our window with it.  Errors
// about those windows are expected then and must not end the program; all
// other errors go to the handler that was there before.
std::set<unsigned long> embeddedWindows;
// The handler installed when watchEmbedded first ran; errors on unwatched resources go to it, or
// are dropped if there was none.
XErrorHandler outerHandler = nullptr;
int embeddedXError(::Display* display, XErrorEvent* e) {
  // Matching on resourceid catches errors about either id watchEmbedded recorded: the embedded
  // window or its foreign parent.
  if (embeddedWindows.count(e->resourceid)) return 0;
  return outerHandler ? outerHandler(display, e) : 0;
}
void watchEmbedded(unsigned long window, unsigned long parent) {
  // The handler is swapped only once, so outerHandler stays the original however many previews are
  // embedded.
  static bool installed = false;
  if (!installed) {
    outerHandler = XSetErrorHandler(embeddedXError);
    installed = true;
  }
  embeddedWindows.insert(window);
  embeddedWindows.insert(parent);
}

// Turns SDL's origin-plus-size into Win32 edges: {x 10, y 20, w 100, h 50} becomes left 10, top
// 20, right 110, bottom 70.
RECT toRect(const SDL_Rect& r) { return RECT{r.x, r.y, r.x + r.w, r.y + r.h}; }

// Letters and digits map to their uppercase ASCII codes, as Win32 virtual keys do, so SDLK_c gives
// 'C'.
WPARAM virtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  // Keypad 1 to 9 are one range (SDLK_KP_3 gives VK_NUMPAD0 + 3); keypad 0 is taken in the switch.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return VK_NUMPAD0;
    default:
      // Every other key still counts as a key: it must end the saver.
      return 0xFF;
  }
}

}  // namespace

// Every SDL path here checks this first; the outcome is cached, so a failed initialisation is
// never retried.
bool ensureSdlVideo() {
  static int state = 0;  // 0 untried, 1 ready, -1 failed
  if (state == 0) {
    // Window surfaces must not take a GL renderer of their own: the device
    // owns the window's GL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Closing the last window must not post SDL_QUIT; the window system decides when the program
    // ends.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The hints above are set before initialisation so they apply to everything SDL creates.
    state = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? 1 : -1;
    if (state < 0) {
      std::fprintf(stderr, "aquaveil: no display: %s\n", SDL_GetError());
    } else {
      // Every window is made ready for the devices' OpenGL 3.3 core
      // contexts: the visual is chosen when the window is made.
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
      SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
      SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      // Keep the OpenGL library loaded for the whole run: SDL would unload
      // and reload it with every last OpenGL window.
      SDL_GL_LoadLibrary(nullptr);
    }
  }
  return state > 0;
}

class SdlWindowSystem : public BasicWindowSystem {
 public:
  // Null for an unknown handle or one whose native window is not made yet.
  SDL_Window* sdlWindow(HWND window) {
    WindowRecord* rec = record(window);
    return rec ? static_cast<SDL_Window*>(rec->native) : nullptr;
  }

  // Emulates MessageBox: the low nibble of type picks the buttons, the next nibble the icon, and
  // the result is a Win32 IDOK/IDCANCEL/IDYES/IDNO code.
  int messageBox(HWND, const char* text, const char* caption, UINT type) override {
    UINT kind = type & 0xF;
    std::vector<SDL_MessageBoxButtonData> buttons;
    auto add = [&](int id, const char* label, Uint32 flags) {
      buttons.push_back(SDL_MessageBoxButtonData{flags, id, label});
    };
    if (kind == MB_OKCANCEL) {
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    } else if (kind == MB_YESNO) {
      add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDNO, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    } else if (kind == MB_YESNOCANCEL) {
      add(IDYES, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
      add(IDNO, "No", 0);
      add(IDCANCEL, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    } else {
      // Any other button kind becomes a single OK answering both Return and Escape.
      add(IDOK, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    }
    UINT icon = type & 0xF0;
    Uint32 flags = icon == MB_ICONERROR         ? SDL_MESSAGEBOX_ERROR
                   : icon == MB_ICONEXCLAMATION ? SDL_MESSAGEBOX_WARNING
                                                : SDL_MESSAGEBOX_INFORMATION;
    // Nobody can answer a box on a headless display: report and take the
    // default answer.
    if (!ensureSdlVideo() || isHeadless()) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
      // The first button added is the Return default, so this is the answer Return would have
      // given.
      return buttons.front().buttonid;
    }
    SDL_MessageBoxData data{flags, nullptr, caption, text, static_cast<int>(buttons.size()), buttons.data(), nullptr};
    int chosen = buttons.front().buttonid;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
      return buttons.front().buttonid;
    }
    // A negative id means the box was closed without a button; that counts as the last button, the
    // Escape default.
    return chosen < 0 ? buttons.back().buttonid : chosen;
  }

  // Display 0 is taken as primary; indexes not in the switch, or no video, give 0.
  int getSystemMetrics(int index) override {
    if (!ensureSdlVideo()) return 0;
    int count = SDL_GetNumVideoDisplays();
    SDL_Rect primary{0, 0, 0, 0};
    if (count > 0) SDL_GetDisplayBounds(0, &primary);
    RECT virt{};
    // The virtual screen is the union of all display bounds: displays at 0,0 sized 1920x1080 and
    // at 1920,0 sized 1280x1024 give width 3200, height 1080.
    for (int i = 0; i < count; ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayBounds(i, &b) == 0) {
        RECT r = toRect(b);
        UnionRect(&virt, &virt, &r);
      }
    }
    switch (index) {
      case SM_CXSCREEN: return primary.w;
      case SM_CYSCREEN: return primary.h;
      case SM_XVIRTUALSCREEN: return virt.left;
      case SM_YVIRTUALSCREEN: return virt.top;
      case SM_CXVIRTUALSCREEN: return virt.right - virt.left;
      case SM_CYVIRTUALSCREEN: return virt.bottom - virt.top;
      case SM_CMONITORS: return count;
      case SM_SAMEDISPLAYFORMAT: {
        SDL_DisplayMode first, mode;
        // No displays or an unreadable first mode answers 1, and unreadable modes are skipped, so
        // only a readable differing pixel format gives 0.
        if (count == 0 || SDL_GetDesktopDisplayMode(0, &first) != 0) return 1;
        for (int i = 1; i < count; ++i)
          if (SDL_GetDesktopDisplayMode(i, &mode) == 0 && mode.format != first.format) return 0;
        return 1;
      }
      default: return 0;
    }
  }

  // Only two actions are handled: SPI_SCREENSAVERRUNNING reports success, SPI_GETWORKAREA writes
  // display 0's usable bounds; anything else returns FALSE.
  BOOL systemParametersInfo(UINT action, UINT param, void* data, UINT) override {
    if (action == SPI_SCREENSAVERRUNNING) {
      (void)param;  // nothing on this desktop keys off it
      return TRUE;
    }
    if (action == SPI_GETWORKAREA && data) {
      SDL_Rect r;
      if (!ensureSdlVideo() || SDL_GetDisplayUsableBounds(0, &r) != 0) return FALSE;
      *static_cast<RECT*>(data) = toRect(r);
      return TRUE;
    }
    return FALSE;
  }

  bool hasMultiMonitorFunctions() override { return true; }

  // Lists each display whose bounds can be read, in SDL order, so the first entry is display 0
  // unless its bounds failed.
  std::vector<std::pair<HMONITOR, RECT>> monitors() {
    std::vector<std::pair<HMONITOR, RECT>> out;
    if (!ensureSdlVideo()) return out;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
      SDL_Rect b;
      if (SDL_GetDisplayBounds(i, &b) == 0) out.emplace_back(sdlMonitorOfDisplay(i), toRect(b));
    }
    return out;
  }

  // Overlap 0 never wins, so a rect off every display falls through to the flags.
  HMONITOR monitorFromRect(const RECT* rect, DWORD flags) override {
    auto list = monitors();
    HMONITOR best{};
    long long bestArea = 0;
    if (rect)
      for (auto& [h, r] : list)
        if (long long a = overlapArea(*rect, r); a > bestArea) {
          bestArea = a;
          best = h;
        }
    if (!isNull(best)) return best;
    if (flags == MONITOR_DEFAULTTOPRIMARY) return list.empty() ? HMONITOR{} : list.front().first;
    if (flags == MONITOR_DEFAULTTONEAREST && rect)
      return monitorFromPoint(POINT{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2}, flags);
    return {};
  }

  // A point inside a monitor (distance 0) returns at once; otherwise the smallest squared distance
  // is kept, the first monitor winning ties.
  HMONITOR monitorFromPoint(POINT point, DWORD flags) {
    auto list = monitors();
    HMONITOR nearest{};
    long long nearestDistance = -1;
    for (auto& [h, r] : list) {
      long long d = distanceSquared(r, point);
      if (d == 0) return h;
      if (nearestDistance < 0 || d < nearestDistance) {
        nearestDistance = d;
        nearest = h;
      }
    }
    if (flags == MONITOR_DEFAULTTOPRIMARY) return list.empty() ? HMONITOR{} : list.front().first;
    if (flags == MONITOR_DEFAULTTONEAREST) return nearest;
    return {};
  }

  HMONITOR monitorFromWindow(HWND window, DWORD flags) override {
    RECT r;
    if (!getWindowRect(window, &r))
      return flags == MONITOR_DEFAULTTONULL ? HMONITOR{} : monitorFromRect(nullptr, flags);
    // An empty rect overlaps nothing, so its top-left point is used instead.
    if (IsRectEmpty(&r)) return monitorFromPoint(POINT{r.left, r.top}, flags);
    return monitorFromRect(&r, flags);
  }

  BOOL getMonitorInfo(HMONITOR monitor, MONITORINFO* info) override {
    // MONITORINFO and the larger MONITORINFOEXA are told apart by cbSize; only the larger gets a
    // device name.
    if (!info || info->cbSize < sizeof(MONITORINFO) || !ensureSdlVideo()) return FALSE;
    int index = sdlDisplayOfMonitor(monitor);
    SDL_Rect bounds, usable;
    if (index < 0 || index >= SDL_GetNumVideoDisplays() || SDL_GetDisplayBounds(index, &bounds) != 0) return FALSE;
    // A display without usable bounds reports its whole area as the work area.
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = bounds;
    info->rcMonitor = toRect(bounds);
    info->rcWork = toRect(usable);
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize >= sizeof(MONITORINFOEXA)) {
      // Names run \\.\DISPLAY1, \\.\DISPLAY2 and so on, the names enumDisplayDevices gives and
      // enumDisplaySettings parses.
      std::snprintf(static_cast<MONITORINFOEXA*>(info)->szDevice, CCHDEVICENAME, "\\\\.\\DISPLAY%d", index + 1);
    }
    return TRUE;
  }

  BOOL enumDisplayDevices(const char* device, DWORD index, DISPLAY_DEVICEA* info, DWORD) override {
    // Only the adapter level (device null) is enumerated; asking for a named device's monitors
    // always fails.
    if (device || !info || info->cb < sizeof(DISPLAY_DEVICEA) || !ensureSdlVideo()) return FALSE;
    if (static_cast<int>(index) >= SDL_GetNumVideoDisplays()) return FALSE;
    // Clears everything after cb, keeping the caller's size field, so fields not set below read as
    // zero.
    std::memset(reinterpret_cast<char*>(info) + sizeof(info->cb), 0, sizeof(DISPLAY_DEVICEA) - sizeof(info->cb));
    std::snprintf(info->DeviceName, sizeof info->DeviceName, "\\\\.\\DISPLAY%u", index + 1);
    const char* name = SDL_GetDisplayName(static_cast<int>(index));
    std::snprintf(info->DeviceString, sizeof info->DeviceString, "%s", name && *name ? name : "Display");
    info->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    return TRUE;
  }

  BOOL enumDisplaySettings(const char* device, DWORD mode, DEVMODEA* info) override {
    // Only the current mode can be read; a display's mode list cannot be enumerated.
    if (!info || mode != ENUM_CURRENT_SETTINGS || !ensureSdlVideo()) return FALSE;
    int index = 0;
    // \\.\DISPLAY2 gives index 1; null means display 0, and any other name fails.
    if (device && std::sscanf(device, "\\\\.\\DISPLAY%d", &index) == 1)
      --index;
    else if (device)
      return FALSE;
    SDL_DisplayMode current;
    SDL_Rect bounds;
    if (index < 0 || index >= SDL_GetNumVideoDisplays() || SDL_GetCurrentDisplayMode(index, &current) != 0 ||
        SDL_GetDisplayBounds(index, &bounds) != 0)
      return FALSE;
    info->dmPosition = POINT{bounds.x, bounds.y};
    info->dmPelsWidth = static_cast<DWORD>(current.w);
    info->dmPelsHeight = static_cast<DWORD>(current.h);
    // SDL gives bytes per pixel; 4 bytes report 32 bits.
    info->dmBitsPerPel = SDL_BYTESPERPIXEL(current.format) * 8;
    info->dmDisplayFrequency = static_cast<DWORD>(current.refresh_rate);
    return TRUE;
  }

 protected:
  // The window starts hidden so embedding and placement happen before it is seen; it is shown only
  // if the record is visible.
  bool nativeCreate(WindowRecord& w) override {
    if (!ensureSdlVideo()) return false;
    // A zero or inverted rect still yields a 1 by 1 window.
    int width = std::max<int>(w.rect.right - w.rect.left, 1), height = std::max<int>(w.rect.bottom - w.rect.top, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    int x = w.rect.left, y = w.rect.top;
    bool child = (w.style & WS_CHILD) != 0;
    // A child's rect is relative to its parent's client area; for one of our parents it is turned
    // into screen coordinates, a foreign parent's is used as it stands.
    if (child) {
      flags |= SDL_WINDOW_BORDERLESS;
      if (!w.foreignParent) {
        POINT origin{0, 0};
        clientToScreen(w.parent, &origin);
        x += origin.x;
        y += origin.y;
      }
    } else if (w.exStyle & WS_EX_TOPMOST) {
      flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
    } else {
      flags |= SDL_WINDOW_RESIZABLE;
    }
    // Only X11 can place a window inside another program's, so a preview elsewhere fails before
    // anything is made.
    if (child && w.foreignParent && !isX11()) return false;
    SDL_Window* win = SDL_CreateWindow(w.title.c_str(), x, y, width, height, flags);
    // A display without a suitable OpenGL visual still gets its windows
    // (the error box needs none); only a device cannot be made on them.
    if (!win) win = SDL_CreateWindow(w.title.c_str(), x, y, width, height, flags & ~SDL_WINDOW_OPENGL);
    if (!win) {
      std::fprintf(stderr, "aquaveil: cannot create a window: %s\n", SDL_GetError());
      return false;
    }
    if (child && isX11()) {
      // Embed: the SDL window's X window becomes a child of the parent's.
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      Window parentXid = 0;
      if (w.foreignParent) {
        parentXid = static_cast<Window>(w.parent);
      } else if (SDL_Window* p = sdlWindow(w.parent)) {
        SDL_SysWMinfo pinfo;
        SDL_VERSION(&pinfo.version);
        if (SDL_GetWindowWMInfo(p, &pinfo)) parentXid = pinfo.info.x11.window;
      }
      if (parentXid && SDL_GetWindowWMInfo(win, &info)) {
        ::Display* display = info.info.x11.display;
        // The first sync flushes earlier requests so their errors are not counted; the second
        // waits for the reparent's own outcome before the handler is restored.
        XSync(display, False);
        xErrors = 0;
        auto previous = XSetErrorHandler(countXError);
        // The parent-relative rect is used, not the screen position above, since the window now
        // lives inside the parent.
        XReparentWindow(display, info.info.x11.window, parentXid, w.rect.left, w.rect.top);
        XSync(display, False);
        XSetErrorHandler(previous);
        // The parent may already be gone; then the new window is destroyed and creation fails.
        if (xErrors) {
          SDL_DestroyWindow(win);
          return false;
        }
        if (w.foreignParent) watchEmbedded(info.info.x11.window, parentXid);
      }
    }
    if (w.visible) SDL_ShowWindow(win);
    w.native = win;
    // translate routes every event through this map; events for ids not in it are dropped.
    byId_[SDL_GetWindowID(win)] = w.handle;
    return true;
  }

  void nativeDestroy(WindowRecord& w) override {
    if (!w.native) return;
    SDL_Window* win = static_cast<SDL_Window*>(w.native);
    // SDL hides a shown window before destroying it.
    if (w.foreignParent && (SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN)) confirmUnmapAhead(win);
    // Removing the id before destroying makes windowOf drop events still queued for this window.
    byId_.erase(SDL_GetWindowID(win));
    SDL_DestroyWindow(win);
    w.native = nullptr;
  }

  // Commands not listed, such as SW_SHOW or SW_SHOWNORMAL, just show the window.
  void nativeShow(WindowRecord& w, int command) override {
    SDL_Window* win = static_cast<SDL_Window*>(w.native);
    if (!win) return;
    switch (command) {
      case SW_HIDE:
        if (w.foreignParent && (SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN)) confirmUnmapAhead(win);
        SDL_HideWindow(win);
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED: SDL_MinimizeWindow(win); break;
      case SW_MAXIMIZE:
        SDL_ShowWindow(win);
        SDL_MaximizeWindow(win);
        break;
      case SW_RESTORE:
        SDL_ShowWindow(win);
        SDL_RestoreWindow(win);
        break;
      default: SDL_ShowWindow(win); break;
    }
  }

  // Pushes the record's rect, topmost flag and visibility to the SDL window.
  void nativePlace(WindowRecord& w) override {
    SDL_Window* win = static_cast<SDL_Window*>(w.native);
    if (!win) return;
    int x = w.rect.left, y = w.rect.top;
    // On X11 a child is reparented, so its rect is already in parent coordinates; elsewhere the
    // parent's client origin is added.
    if ((w.style & WS_CHILD) && !w.foreignParent && !isX11()) {
      POINT origin{0, 0};
      clientToScreen(w.parent, &origin);
      x += origin.x;
      y += origin.y;
    }
    SDL_SetWindowPosition(win, x, y);
    // The resize comes back as SDL_WINDOWEVENT_SIZE_CHANGED, which translate ignores when it
    // matches the record, so this posts no WM_SIZE.
    SDL_SetWindowSize(win, std::max<int>(w.rect.right - w.rect.left, 1), std::max<int>(w.rect.bottom - w.rect.top, 1));
    SDL_SetWindowAlwaysOnTop(win, w.topmost ? SDL_TRUE : SDL_FALSE);
    if (w.visible) {
      SDL_ShowWindow(win);
    } else {
      if (w.foreignParent && (SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN)) confirmUnmapAhead(win);
      SDL_HideWindow(win);
    }
  }

  // SDL hides an X window by unmapping it and then waits for the server to
  // confirm the unmap.  A window inside a foreign one dies with it, at any
  // moment another program chooses (a screen locker destroys the window it
  // lent its hack), and a dead window is never confirmed: SDL would wait for
  // ever.  So the confirmation is handed to SDL ahead of time.  Where the
  // window was alive, the server's own confirmation follows later and SDL
  // takes it as a plain event.
  static void confirmUnmapAhead(SDL_Window* win) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Only an X11 window has an unmap to confirm.
    if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XEvent unmap{};
    unmap.xunmap.type = UnmapNotify;
    unmap.xunmap.display = info.info.x11.display;
    unmap.xunmap.event = info.info.x11.window;
    unmap.xunmap.window = info.info.x11.window;
    // The event goes to the head of the display's queue, where SDL finds it while waiting after
    // the unmap.
    XPutBackEvent(info.info.x11.display, &unmap);
  }

  // False means the foreign window cannot be reached; checkForeignParents takes that as the window
  // being gone.
  bool foreignClientRect(HWND window, RECT* rect) override {
    if (!ensureSdlVideo() || !isX11()) return false;
    ::Display* display = x11Display();
    if (!display) return false;
    XSync(display, False);
    xErrors = 0;
    auto previous = XSetErrorHandler(countXError);
    XWindowAttributes attributes;
    Status ok = XGetWindowAttributes(display, static_cast<Window>(window), &attributes);
    int x = 0, y = 0;
    Window ignored;
    // Translation runs only after the attributes arrived without error, sparing a second failing
    // request.
    if (ok && !xErrors)
      XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0, &x, &y, &ignored);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!ok || xErrors) return false;
    if (rect) *rect = RECT{x, y, x + attributes.width, y + attributes.height};
    return true;
  }

  // Foreign parents are checked first so dead previews are destroyed before events are read; then
  // every queued SDL event is translated.
  void pumpNative() override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    checkForeignParents();
    SDL_PumpEvents();
    SDL_Event e;
    std::set<HWND> resized;
    int focus = 0;  // +1 the last focus event was a gain, -1 a loss
    while (SDL_PollEvent(&e)) translate(e, resized, focus);
    // A drag brings many size changes, but each resized window gets one WM_EXITSIZEMOVE per pump,
    // after its WM_SIZE messages; record() skips windows destroyed meanwhile.
    for (HWND h : resized)
      if (record(h)) postMessage(h, WM_EXITSIZEMOVE, 0, 0);
    if (focus != 0) {
      // Moving between our own windows is no change of application.
      SDL_Window* now = SDL_GetKeyboardFocus();
      // A gain always means ours; after a loss the app stays active only if keyboard focus is now
      // on another window in byId_.
      bool ours = focus > 0 || (now && byId_.count(SDL_GetWindowID(now)));
      // WM_ACTIVATEAPP goes out only on a change, and only to top-level windows.
      if (ours != appActive_) {
        appActive_ = ours;
        for (HWND h : windows()) {
          const WindowRecord* r = record(h);
          if (r && !(r->style & WS_CHILD)) postMessage(h, WM_ACTIVATEAPP, ours ? 1 : 0, 0);
        }
      }
    }
  }

  bool waitNative(DWORD milliseconds) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return BasicWindowSystem::waitNative(milliseconds);
    // Short slices: timers are kept on the process clock, not by SDL.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<DWORD>(milliseconds, 50)));
    return true;
  }

  // Only the area common to the surface and the canvas is copied.
  void presentCanvas(WindowRecord& w) override {
    SDL_Window* win = static_cast<SDL_Window*>(w.native);
    if (!win || !w.canvas) return;
    SDL_Surface* surface = SDL_GetWindowSurface(win);
    if (!surface) return;
    SDL_LockSurface(surface);
    int width = std::min(surface->w, w.canvas->width()), height = std::min(surface->h, w.canvas->height());
    const std::vector<uint32_t>& pixels = w.canvas->pixels();
    for (int y = 0; y < height; ++y) {
      auto* row = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
      for (int x = 0; x < width; ++x) {
        // Canvas pixels hold 0xRRGGBB in the low 24 bits, indexed by canvas width, while surface
        // rows step by pitch; SDL_MapRGB converts each to the surface's format.
        uint32_t p = pixels[static_cast<size_t>(y) * w.canvas->width() + x];
        Uint32 mapped = SDL_MapRGB(surface->format, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        std::memcpy(row + x * surface->format->BytesPerPixel, &mapped, surface->format->BytesPerPixel);
      }
    }
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(win);
  }

  void nativeCursor(bool visible) override {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }

 private:
  ::Display* x11Display() {
    // Any SDL window tells the display connection; make a hidden one if
    // none exists yet.
    SDL_Window* any = nullptr;
    for (HWND h : windows())
      if ((any = sdlWindow(h))) break;
    if (!any) {
      // The probe is made once and kept for later calls.
      if (!probe_) probe_ = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
      any = probe_;
    }
    if (!any) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(any, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
  }

  // A preview whose foreign parent has gone is destroyed as Windows
  // destroys a child with its parent (WM_DESTROY reaches its procedure).
  // Looked at a few times a second: it costs a round trip to the server.
  void checkForeignParents() {
    if (!isX11()) return;
    DWORD t = now();
    // The signed difference survives the millisecond clock wrapping: one tick before
    // nextParentCheck_ it is -1 and the check waits.
    if (static_cast<int32_t>(t - nextParentCheck_) < 0) return;
    // At most four checks a second.
    nextParentCheck_ = t + 250;
    for (HWND h : windows()) {
      const WindowRecord* r = record(h);
      // Windows already being destroyed are skipped so destroyWindow is not entered twice for one
      // window.
      if (!r || !r->foreignParent || r->destroying) continue;
      RECT ignored;
      if (!foreignClientRect(r->parent, &ignored)) {
        destroyWindow(h);
      }
    }
  }

  HWND windowOf(Uint32 id) {
    auto it = byId_.find(id);
    return it == byId_.end() ? HWND{} : it->second;
  }

  // MK_ flags come from the buttons last seen in SDL events plus the current Shift and Control
  // state.
  WPARAM mouseKeys() const {
    WPARAM w = 0;
    if (buttons_ & SDL_BUTTON_LMASK) w |= MK_LBUTTON;
    if (buttons_ & SDL_BUTTON_RMASK) w |= MK_RBUTTON;
    if (buttons_ & SDL_BUTTON_MMASK) w |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) w |= MK_SHIFT;
    if (mod & KMOD_CTRL) w |= MK_CONTROL;
    return w;
  }

  // Each coordinate is cut to signed 16 bits, so negatives survive: x -5 becomes low word 0xFFFB,
  // read back as -5 by a signed unpack.
  static LPARAM packPoint(int x, int y) {
    return MAKELONG(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
  }

  void translate(const SDL_Event& e, std::set<HWND>& resized, int& focus) {
    switch (e.type) {
      case SDL_MOUSEMOTION: {
        HWND h = windowOf(e.motion.windowID);
        if (isNull(h)) return;
        buttons_ = e.motion.state;
        // Sent, not posted, with HTCLIENT in the low word and the mouse message in the high, so
        // the procedure can set the cursor before the move.
        sendMessage(h, WM_SETCURSOR, handleValue(h),
                    MAKELONG(static_cast<WORD>(HTCLIENT), static_cast<WORD>(WM_MOUSEMOVE)));
        postMessage(h, WM_MOUSEMOVE, mouseKeys(), packPoint(e.motion.x, e.motion.y));
        return;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        HWND h = windowOf(e.button.windowID);
        if (isNull(h)) return;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        Uint32 mask = SDL_BUTTON(e.button.button);
        // The mask changes before mouseKeys runs, so a button's down message carries its own MK_
        // flag and its up message does not.
        buttons_ = down ? (buttons_ | mask) : (buttons_ & ~mask);
        UINT message = 0;
        if (e.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (e.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (e.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        // Other buttons only update the mask; no message is posted for them.
        if (message) postMessage(h, message, mouseKeys(), packPoint(e.button.x, e.button.y));
        return;
      }
      case SDL_MOUSEWHEEL: {
        HWND h = windowOf(e.wheel.windowID);
        if (isNull(h)) return;
        int x = 0, y = 0;
        // WM_MOUSEWHEEL carries screen coordinates, so the global mouse position is used.
        SDL_GetGlobalMouseState(&x, &y);
        // Distance goes in the high word at 120 per notch: one notch up gives 120, one down -120,
        // stored as 0xFF88.
        WPARAM w = mouseKeys() | (static_cast<WPARAM>(static_cast<WORD>(static_cast<int16_t>(e.wheel.y * 120))) << 16);
        postMessage(h, WM_MOUSEWHEEL, w, packPoint(x, y));
        return;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        HWND h = windowOf(e.key.windowID);
        // A key event for none of our windows goes to the foreground window.
        if (isNull(h)) h = getForegroundWindow();
        if (isNull(h)) return;
        bool down = e.type == SDL_KEYDOWN;
        // lParam: repeat count 1, scan code, previous state and transition.
        LPARAM lp = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16);
        if (e.key.repeat) lp |= 1L << 30;
        if (!down) lp |= static_cast<LPARAM>(0xC0000000u);
        postMessage(h, down ? WM_KEYDOWN : WM_KEYUP, virtualKey(e.key.keysym.sym), lp);
        return;
      }
      case SDL_WINDOWEVENT: {
        HWND h = windowOf(e.window.windowID);
        if (isNull(h)) return;
        WindowRecord* rec = record(h);
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SHOWN:
          // Invalidated without erasing, so the owner gets WM_PAINT.
          case SDL_WINDOWEVENT_EXPOSED: invalidateRect(h, nullptr, FALSE); return;
          case SDL_WINDOWEVENT_MOVED:
            // Only top-level windows track their screen position; a child's rect stays in parent
            // coordinates. The size is kept while the origin moves.
            if (rec && !(rec->style & WS_CHILD)) {
              LONG w = rec->rect.right - rec->rect.left, hh = rec->rect.bottom - rec->rect.top;
              rec->rect = RECT{e.window.data1, e.window.data2, e.window.data1 + w, e.window.data2 + hh};
            }
            return;
          case SDL_WINDOWEVENT_SIZE_CHANGED: {
            if (!rec) return;
            int w = e.window.data1, hh = e.window.data2;
            // A size equal to the record's, such as the echo of nativePlace's resize, is ignored,
            // so only real resizes post WM_SIZE.
            if (w == rec->rect.right - rec->rect.left && hh == rec->rect.bottom - rec->rect.top) return;
            rec->rect.right = rec->rect.left + w;
            rec->rect.bottom = rec->rect.top + hh;
            bool maximized = SDL_GetWindowFlags(static_cast<SDL_Window*>(rec->native)) & SDL_WINDOW_MAXIMIZED;
            postMessage(h, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                        MAKELONG(static_cast<WORD>(w), static_cast<WORD>(hh)));
            invalidateRect(h, nullptr, TRUE);
            resized.insert(h);
            return;
          }
          case SDL_WINDOWEVENT_MINIMIZED: postMessage(h, WM_SIZE, SIZE_MINIMIZED, 0); return;
          case SDL_WINDOWEVENT_RESTORED:
            if (rec)
              postMessage(h, WM_SIZE, SIZE_RESTORED,
                          MAKELONG(static_cast<WORD>(rec->rect.right - rec->rect.left),
                                   static_cast<WORD>(rec->rect.bottom - rec->rect.top)));
            return;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            focus = 1;
            // Keyboard events without a window of ours go to this foreground window.
            setForeground(h);
            return;
          case SDL_WINDOWEVENT_FOCUS_LOST: focus = -1; return;
          case SDL_WINDOWEVENT_CLOSE:
            // The window manager's close button is the system menu's Close.
            postMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
          default: return;
        }
      }
      default: return;
    }
  }

  std::map<Uint32, HWND> byId_;
  // Button mask as last seen in mouse events; mouseKeys reads it.
  Uint32 buttons_ = 0;
  // Whether one of our windows held focus at the last change; WM_ACTIVATEAPP is posted only when
  // this flips.
  bool appActive_ = false;
  // Hidden 1x1 window x11Display makes when no other SDL window exists.
  SDL_Window* probe_ = nullptr;
  DWORD nextParentCheck_ = 0;
};

namespace {
SdlWindowSystem& theSdlSystem() {
  // Allocated and never deleted, so no destructor runs at process exit.
  static SdlWindowSystem* system = new SdlWindowSystem;  // lives for the process
  return *system;
}
}  // namespace

BasicWindowSystem& sdlWindowSystem() { return theSdlSystem(); }

SDL_Window* sdlWindowOf(HWND window) { return theSdlSystem().sdlWindow(window); }

// The window system the portable window calls reach when nothing else is
// installed.
WindowSystem& createWindowSystem() { return sdlWindowSystem(); }

}  // namespace platform
