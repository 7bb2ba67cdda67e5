/*
 * Keeps an in-memory model of Win32 windows, classes, a posted-message queue, timers, invalid
 * regions and device contexts, and leaves the real screen work to native hooks such as
 * nativeCreate, nativePlace, pumpNative and presentCanvas. Windows live in a handle-keyed map plus
 * a creation-order list; that list decides which window is painted first and the order of
 * cascading destruction. Messages reach window procedures through deliver(), either sent at once
 * or dispatched from the queue; peekMessage serves posted messages first, then a pending quit,
 * then a WM_PAINT made from an invalid window, then a due timer. Painting goes through a
 * per-window Painter canvas, reached by device-context handles that beginPaint or getDC hand out
 * and endPaint or releaseDC retire. Destroying a window removes its timers, queued messages and
 * device contexts with it.
 */
#include "platform/window/windowcore.h"

#include <algorithm>

#include "platform/clock/clock.h"

namespace platform {

namespace {
// The wait value that means no timer deadline is pending; waitNative answers false for it.
constexpr DWORD kInfinite = 0xFFFFFFFFu;
// setTimer raises any shorter interval to this many milliseconds.
constexpr UINT kMinimumTimer = 10;  // USER_TIMER_MINIMUM
// The hit-test code WM_SETCURSOR carries in the low word of lParam when the pointer is over the
// client area.
constexpr LPARAM HTCLIENT = 1;
}  // namespace

BasicWindowSystem::BasicWindowSystem() = default;
BasicWindowSystem::~BasicWindowSystem() = default;

// A 32-bit millisecond count; the timer code compares its values by signed difference so that it
// may wrap.
DWORD BasicWindowSystem::now() { return clock().milliseconds(); }

// Null for any handle this system did not create, including a foreign parent window.
BasicWindowSystem::WindowRecord* BasicWindowSystem::record(HWND window) {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

const BasicWindowSystem::WindowRecord* BasicWindowSystem::record(HWND window) const {
  auto it = windows_.find(window);
  return it == windows_.end() ? nullptr : it->second.get();
}

// A copy of the windows in creation order.
std::vector<HWND> BasicWindowSystem::windows() const { return order_; }

// Fails with 0 for a missing or empty class name and for a name already registered. The stored
// copy points its class name at the system's own string, so the caller's buffer need not outlive
// the call, and drops the menu name. The atom is 0xC000 plus the class count: the first class gets
// 0xC001.
ATOM BasicWindowSystem::registerClass(const WNDCLASSA& wc) {
  if (!wc.lpszClassName || !*wc.lpszClassName) return 0;
  std::string name = wc.lpszClassName;
  if (classes_.count(name)) return 0;  // ERROR_CLASS_ALREADY_EXISTS
  classNames_[name] = name;
  WNDCLASSA copy = wc;
  copy.lpszClassName = classNames_[name].c_str();
  copy.lpszMenuName = nullptr;
  classes_[name] = copy;
  return static_cast<ATOM>(0xC000 + classes_.size());
}

HWND BasicWindowSystem::createWindow(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // An unregistered class name makes no window and returns a null handle.
  if (!className) return {};
  auto cls = classes_.find(className);
  if (cls == classes_.end()) return {};

  auto rec = std::make_unique<WindowRecord>();
  rec->className = className;
  rec->title = title ? title : "";
  rec->style = style;
  rec->exStyle = exStyle;
  rec->proc = cls->second.lpfnWndProc;
  // CW_USEDEFAULT places the window at (0, 0) and sizes it 640 by 480; WM_CREATE sees these values
  // rather than CW_USEDEFAULT.
  if (x == CW_USEDEFAULT) x = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (width == CW_USEDEFAULT) width = 640;
  if (height == CW_USEDEFAULT) height = 480;
  // The rectangle is relative to the parent for a child and to the screen otherwise. A negative
  // size is clamped to zero: x=10 with width=-5 gives left 10 and right 10.
  rec->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  rec->visible = (style & WS_VISIBLE) != 0;
  rec->topmost = (exStyle & WS_EX_TOPMOST) != 0;
  // A child needs a parent, either one of our windows or a foreign one whose rectangle
  // foreignClientRect can read. Without WS_CHILD a parent becomes the owner, and it must be one of
  // ours.
  if (style & WS_CHILD) {
    if (isNull(parent)) return {};
    rec->parent = parent;
    if (!record(parent)) {
      RECT foreign;
      if (!foreignClientRect(parent, &foreign)) return {};
      rec->foreignParent = true;
    }
  } else if (!isNull(parent)) {
    if (!record(parent)) return {};
    rec->owner = parent;
  }
  // Handles step by 0x10. The counter advances even when nativeCreate then fails.
  rec->handle = handleOf<HWND>(nextHandle_);
  nextHandle_ += 0x10;
  if (!nativeCreate(*rec)) return {};

  HWND handle = rec->handle;
  windows_[handle] = std::move(rec);
  order_.push_back(handle);

  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.x = x;
  cs.y = y;
  cs.cx = width;
  cs.cy = height;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // Like Win32, a WM_CREATE result of -1 undoes the window: it is destroyed and the caller gets a
  // null handle.
  if (deliver(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), true) == -1) {
    destroyWindow(handle);
    return {};
  }
  if (WindowRecord* r = record(handle); r && r->visible) {
    invalidateRect(handle, nullptr, TRUE);
    setForeground(handle);
  }
  return handle;
}

bool BasicWindowSystem::isAncestor(HWND ancestor, HWND window) const {
  const WindowRecord* r = record(window);
  while (r && !isNull(r->parent)) {
    if (r->parent == ancestor) return true;
    r = record(r->parent);
  }
  return false;
}

// The destroying flag stops re-entry, as when a WM_DESTROY handler or a child's destruction calls
// back here for the same window. Each loop walks a copy of order_, because the recursive calls
// erase from it.
BOOL BasicWindowSystem::destroyWindow(HWND window) {
  WindowRecord* rec = record(window);
  if (!rec || rec->destroying) return FALSE;
  rec->destroying = true;
  // Owned windows go first, then the window hears WM_DESTROY before its
  // children do.
  for (HWND other : std::vector<HWND>(order_)) {
    const WindowRecord* o = record(other);
    if (o && o->owner == window) destroyWindow(other);
  }
  deliver(window, WM_DESTROY, 0, 0, true);
  for (HWND other : std::vector<HWND>(order_)) {
    const WindowRecord* o = record(other);
    if (o && o->parent == window) destroyWindow(other);
  }
  // The record is looked up again after the window procedures have run; if it is gone, the call
  // still reports success.
  rec = record(window);
  if (!rec) return TRUE;
  nativeDestroy(*rec);
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == window; }),
                timers_.end());
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const MSG& m) { return m.hwnd == window; }),
               queue_.end());
  for (auto it = dcs_.begin(); it != dcs_.end();) {
    if (it->second == window)
      it = dcs_.erase(it);
    else
      ++it;
  }
  if (foreground_ == window) foreground_ = {};
  order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
  windows_.erase(window);
  return TRUE;
}

BOOL BasicWindowSystem::isWindow(HWND window) { return record(window) ? TRUE : FALSE; }

// A window counts as visible only if it and each of our ancestors are visible. A foreign parent
// counts as visible, and a parent handle that is neither ours nor foreign makes the answer FALSE.
BOOL BasicWindowSystem::isWindowVisible(HWND window) {
  const WindowRecord* r = record(window);
  while (r) {
    if (!r->visible) return FALSE;
    if (isNull(r->parent) || r->foreignParent) return TRUE;
    r = record(r->parent);
  }
  return FALSE;
}

// Returns the earlier visibility. Any command but SW_HIDE marks the window visible, SW_MINIMIZE
// included. Only the four show commands below also bring it to the foreground.
BOOL BasicWindowSystem::showWindow(HWND window, int command) {
  WindowRecord* rec = record(window);
  if (!rec) return FALSE;
  BOOL was = rec->visible ? TRUE : FALSE;
  rec->visible = command != SW_HIDE;
  nativeShow(*rec, command);
  if (rec->visible && !was) invalidateRect(window, nullptr, TRUE);
  if (command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWMAXIMIZED)
    setForeground(window);
  return was;
}

BOOL BasicWindowSystem::setWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  WindowRecord* rec = record(window);
  if (!rec) return FALSE;
  // A move keeps the old size, and a resize keeps the left/top corner. For example, {10,10,110,60}
  // moved to (20,30) without resizing becomes {20,30,120,80}.
  LONG oldWidth = rec->rect.right - rec->rect.left, oldHeight = rec->rect.bottom - rec->rect.top;
  if (!(flags & SWP_NOMOVE)) {
    rec->rect = RECT{x, y, x + oldWidth, y + oldHeight};
  }
  if (!(flags & SWP_NOSIZE)) {
    rec->rect.right = rec->rect.left + std::max(cx, 0);
    rec->rect.bottom = rec->rect.top + std::max(cy, 0);
  }
  // The z-order is modelled only as the topmost flag; any other insert-after window leaves it as
  // it was.
  if (!(flags & SWP_NOZORDER)) {
    if (after == HWND_TOPMOST) rec->topmost = true;
    if (after == HWND_NOTOPMOST) rec->topmost = false;
  }
  bool shown = false;
  if (flags & SWP_SHOWWINDOW) {
    shown = !rec->visible;
    rec->visible = true;
  }
  // SWP_HIDEWINDOW is applied after SWP_SHOWWINDOW, so it wins when both are given.
  if (flags & SWP_HIDEWINDOW) rec->visible = false;
  nativePlace(*rec);
  LONG w = rec->rect.right - rec->rect.left, h = rec->rect.bottom - rec->rect.top;
  // A window that has just been shown is invalidated even under SWP_NOREDRAW.
  if (shown) invalidateRect(window, nullptr, TRUE);
  if (w != oldWidth || h != oldHeight) {
    if (!(flags & SWP_NOREDRAW)) invalidateRect(window, nullptr, TRUE);
    // Sent only when the size changed, with the width in the low word: 800 by 600 gives lParam
    // 0x02580320.
    deliver(window, WM_SIZE, SIZE_RESTORED, MAKELONG(static_cast<WORD>(w), static_cast<WORD>(h)), true);
  }
  return TRUE;
}

// The client area starts at (0, 0) because windows have no frame. A foreign window is answered by
// the size of foreignClientRect's rectangle.
BOOL BasicWindowSystem::getClientRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  if (const WindowRecord* rec = record(window)) {
    *rect = RECT{0, 0, rec->rect.right - rec->rect.left, rec->rect.bottom - rec->rect.top};
    return TRUE;
  }
  RECT foreign;
  if (!isNull(window) && foreignClientRect(window, &foreign)) {
    *rect = RECT{0, 0, foreign.right - foreign.left, foreign.bottom - foreign.top};
    return TRUE;
  }
  return FALSE;
}

BOOL BasicWindowSystem::getWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  const WindowRecord* rec = record(window);
  if (!rec) {
    RECT foreign;
    if (!isNull(window) && foreignClientRect(window, &foreign)) {
      *rect = foreign;
      return TRUE;
    }
    return FALSE;
  }
  POINT origin{0, 0};
  clientToScreen(window, &origin);
  *rect = RECT{origin.x, origin.y, origin.x + rec->rect.right - rec->rect.left,
               origin.y + rec->rect.bottom - rec->rect.top};
  return TRUE;
}

// Adds the left/top corner of each window up the parent chain. Where the chain reaches a foreign
// parent, it adds that window's corner and stops. Example: a child at (10,20) inside a top-level
// window at (100,50) has its origin at (110,70).
BOOL BasicWindowSystem::clientToScreen(HWND window, POINT* point) {
  if (!point) return FALSE;
  const WindowRecord* rec = record(window);
  if (!rec) return FALSE;
  LONG x = 0, y = 0;
  while (rec) {
    x += rec->rect.left;
    y += rec->rect.top;
    if (isNull(rec->parent)) break;
    if (rec->foreignParent) {
      RECT foreign;
      if (foreignClientRect(rec->parent, &foreign)) {
        x += foreign.left;
        y += foreign.top;
      }
      break;
    }
    rec = record(rec->parent);
  }
  point->x += x;
  point->y += y;
  return TRUE;
}

BOOL BasicWindowSystem::screenToClient(HWND window, POINT* point) {
  if (!point) return FALSE;
  POINT origin{0, 0};
  if (!clientToScreen(window, &origin)) return FALSE;
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null window is allowed and queues a message with no window. dispatchMessage ignores such a
// message; only a window filter of null lets peekMessage return it.
BOOL BasicWindowSystem::postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!isNull(window) && !record(window)) return FALSE;
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = now();
  queue_.push_back(msg);
  return TRUE;
}

LRESULT BasicWindowSystem::sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!record(window)) return 0;
  return deliver(window, message, wParam, lParam, true);
}

// The procedure pointer is copied before the call, and the record is not touched afterwards,
// because the procedure may destroy the window. A class without a procedure falls back to
// defWindowProc. The delivered hook then sees each message with its result and whether it was sent
// or dispatched.
LRESULT BasicWindowSystem::deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool sent) {
  WindowRecord* rec = record(window);
  if (!rec) return 0;
  WNDPROC proc = rec->proc;
  LRESULT result = proc ? proc(window, message, wParam, lParam) : defWindowProc(window, message, wParam, lParam);
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = now();
  delivered(msg, result, sent);
  return result;
}

// A window filter also takes messages for that window's descendants. A range of 0..0 means no
// range filter.
bool BasicWindowSystem::matches(const MSG& msg, HWND window, UINT first, UINT last) const {
  if (!isNull(window) && msg.hwnd != window && !isAncestor(window, msg.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return msg.message >= first && msg.message <= last;
}

// The first invalid, visible window in creation order gets the message. The invalid state is
// cleared only by beginPaint, so the same WM_PAINT comes back until a handler calls beginPaint or
// defWindowProc does it.
bool BasicWindowSystem::takePaint(MSG* msg, HWND window, UINT first, UINT last) {
  for (HWND h : order_) {
    WindowRecord* rec = record(h);
    if (!rec || !rec->invalid || !isWindowVisible(h)) continue;
    MSG m;
    m.hwnd = h;
    m.message = WM_PAINT;
    m.time = now();
    if (!matches(m, window, first, last)) continue;
    *msg = m;
    return true;
  }
  return false;
}

bool BasicWindowSystem::takeTimer(MSG* msg, HWND window, UINT first, UINT last, bool remove) {
  DWORD t = now();
  for (Timer& timer : timers_) {
    // Signed difference survives the clock wrapping: with due 0xFFFFFFF0 and now 0x10, the
    // difference is +32, so the timer is due.
    if (static_cast<int32_t>(t - timer.due) < 0) continue;
    MSG m;
    m.hwnd = timer.window;
    m.message = WM_TIMER;
    m.wParam = timer.id;
    m.time = t;
    if (!matches(m, window, first, last)) continue;
    // The next due time is counted from now, not from the old due time, so missed periods are not
    // made up in a burst. A peek without PM_REMOVE leaves the timer due.
    if (remove) timer.due = t + timer.interval;
    *msg = m;
    return true;
  }
  return false;
}

BOOL BasicWindowSystem::peekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  // pumpNative runs first so that native events queued by the back end are seen by this peek.
  pumpNative();
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (!matches(*it, window, first, last)) continue;
    *msg = *it;
    if (remove & PM_REMOVE) queue_.erase(it);
    return TRUE;
  }
  // The quit message comes once the posted messages are taken, whatever
  // the filter.
  if (quitPending_) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(quitCode_);
    msg->time = now();
    if (remove & PM_REMOVE) quitPending_ = false;
    return TRUE;
  }
  if (takePaint(msg, window, first, last)) return TRUE;
  if (takeTimer(msg, window, first, last, (remove & PM_REMOVE) != 0)) return TRUE;
  return FALSE;
}

bool BasicWindowSystem::waitNative(DWORD milliseconds) {
  if (milliseconds == kInfinite) return false;
  clock().sleep(milliseconds);
  return true;
}

BOOL BasicWindowSystem::getMessage(MSG* msg, HWND window, UINT first, UINT last) {
  // Waits until the nearest matching timer is due, or without limit when no timer matches. If
  // waitNative cannot wait, onStarved gets one chance to post something; a second starvation
  // within the same call returns a WM_QUIT with wParam 0.
  if (!msg) return -1;
  bool starvedOnce = false;
  for (;;) {
    if (peekMessage(msg, window, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? 0 : 1;
    DWORD wait = kInfinite;
    DWORD t = now();
    for (const Timer& timer : timers_) {
      if (!isNull(window) && timer.window != window && !isAncestor(window, timer.window)) continue;
      int32_t left = static_cast<int32_t>(timer.due - t);
      DWORD w = left < 0 ? 0 : static_cast<DWORD>(left);
      wait = std::min(wait, w);
    }
    if (!waitNative(wait)) {
      if (starvedOnce) {
        // Nothing can ever arrive: answer as the quit message rather than
        // waiting for ever.
        *msg = MSG{};
        msg->message = WM_QUIT;
        return 0;
      }
      starvedOnce = true;
      onStarved();
    }
  }
}

BOOL BasicWindowSystem::translateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_SYSKEYDOWN &&
      msg->message != WM_SYSKEYUP)
    return FALSE;
  // Only WM_KEYDOWN makes a character, posted behind any messages already queued. Letters come out
  // lower case whatever the shift state ('Q', 0x51, gives 'q', 0x71); digits and the space,
  // return, escape, backspace and tab keys keep their codes.
  if (msg->message == WM_KEYDOWN) {
    WPARAM vk = msg->wParam;
    WPARAM ch = 0;
    if (vk >= 'A' && vk <= 'Z')
      ch = vk - 'A' + 'a';
    else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_BACK ||
             vk == VK_TAB)
      ch = vk;
    if (ch) postMessage(msg->hwnd, WM_CHAR, ch, msg->lParam);
  }
  return TRUE;
}

LRESULT BasicWindowSystem::dispatchMessage(const MSG* msg) {
  // Messages with a null window are not delivered and return 0.
  if (!msg || isNull(msg->hwnd)) return 0;
  return deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam, false);
}

void BasicWindowSystem::postQuitMessage(int exitCode) {
  quitPending_ = true;
  quitCode_ = exitCode;
}

LRESULT BasicWindowSystem::defWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* rec = record(window);
  if (!rec) return 0;
  switch (message) {
    // WM_CLOSE destroys the window. The system command's low four bits are masked off before it is
    // matched.
    case WM_CLOSE: destroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: sendMessage(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: showWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: showWindow(window, SW_MAXIMIZE); break;
        default: break;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // An empty begin/end pair validates the window, so an unhandled WM_PAINT does not come back.
      beginPaint(window, &ps);
      endPaint(window, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      auto cls = classes_.find(rec->className);
      COLORREF colour;
      Painter* p = painter(static_cast<HDC>(wParam));
      // Fills the whole canvas with the class brush colour and returns 1. Without a class, a
      // painter or a colour brushColour can resolve, it returns 0 and beginPaint then sets fErase.
      if (cls == classes_.end() || !p || !brushColour(cls->second.hbrBackground, &colour)) return 0;
      p->fill(RECT{0, 0, p->width(), p->height()}, colour);
      return 1;
    }
    case WM_SETCURSOR:
      if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
        auto cls = classes_.find(rec->className);
        if (cls != classes_.end()) setCursor(cls->second.hCursor);
        return 1;
      }
      return 0;
    default: return 0;
  }
}

// A window timer returns 1 and is keyed by the window and the given id; the same pair again
// reschedules it. A windowless timer ignores the given id and gets one above the largest
// windowless id, starting at 0x7FF0: with 0x7FF0 and 0x7FF3 in use, the next is 0x7FF4.
UINT_PTR BasicWindowSystem::setTimer(HWND window, UINT_PTR id, UINT milliseconds) {
  if (!isNull(window) && !record(window)) return 0;
  if (isNull(window)) {
    // A timer without a window gets an id of its own.
    UINT_PTR next = 0x7FF0;
    for (const Timer& t : timers_)
      if (isNull(t.window)) next = std::max(next, t.id + 1);
    id = next;
  }
  milliseconds = std::max(milliseconds, kMinimumTimer);
  DWORD due = now() + milliseconds;
  for (Timer& t : timers_) {
    if (t.window == window && t.id == id) {
      t.interval = milliseconds;
      t.due = due;
      return !isNull(window) ? 1 : id;
    }
  }
  timers_.push_back(Timer{window, id, milliseconds, due});
  return !isNull(window) ? 1 : id;
}

BOOL BasicWindowSystem::killTimer(HWND window, UINT_PTR id) {
  auto it =
      std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == timers_.end()) return FALSE;
  // The match must be on both the window and the id.
  timers_.erase(it);
  // A WM_TIMER already taken stays taken; none is generated any more.
  return TRUE;
}

// A null window invalidates every window. A given rectangle is clipped to the client area, and it
// is unioned with any region already invalid: {0,0,10,10} plus {5,5,20,20} gives {0,0,20,20}. The
// erase request stays set until beginPaint.
BOOL BasicWindowSystem::invalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (isNull(window)) {
    for (HWND h : order_) invalidateRect(h, rect, erase);
    return TRUE;
  }
  WindowRecord* rec = record(window);
  if (!rec) return FALSE;
  RECT client{0, 0, rec->rect.right - rec->rect.left, rec->rect.bottom - rec->rect.top};
  RECT add = client;
  if (rect) IntersectRect(&add, rect, &client);
  if (rec->invalid)
    UnionRect(&rec->invalidRect, &rec->invalidRect, &add);
  else
    rec->invalidRect = add;
  rec->invalid = true;
  if (erase) rec->erase = true;
  return TRUE;
}

// Sends WM_PAINT at once, bypassing the queue, but only when the window is invalid and visible.
BOOL BasicWindowSystem::updateWindow(HWND window) {
  WindowRecord* rec = record(window);
  if (!rec) return FALSE;
  if (rec->invalid && isWindowVisible(window)) deliver(window, WM_PAINT, 0, 0, true);
  return TRUE;
}

// A size change replaces the canvas, so what was drawn before is lost. Each device context begins
// a fresh drawing context.
void BasicWindowSystem::ensureCanvas(WindowRecord& window) {
  int w = window.rect.right - window.rect.left, h = window.rect.bottom - window.rect.top;
  if (!window.canvas || window.canvas->width() != w || window.canvas->height() != h) {
    window.canvas = std::make_unique<Painter>(w, h);
    window.canvas->keepLog = logCanvases_;
  }
  window.canvas->beginContext();
}

// Each call hands out a new handle stepping by 0x10, mapped to its window; painter() resolves a
// device context through this map.
HDC BasicWindowSystem::newDc(HWND window) {
  HDC dc = handleOf<HDC>(nextDc_);
  nextDc_ += 0x10;
  dcs_[dc] = window;
  return dc;
}

HDC BasicWindowSystem::beginPaint(HWND window, PAINTSTRUCT* paint) {
  WindowRecord* rec = record(window);
  if (!rec || !paint) return {};
  ensureCanvas(*rec);
  HDC dc = newDc(window);
  paint->hdc = dc;
  // A paint without a pending invalidation covers the whole canvas.
  paint->rcPaint = rec->invalid ? rec->invalidRect : RECT{0, 0, rec->canvas->width(), rec->canvas->height()};
  bool erase = rec->erase;
  // The invalid state is cleared before WM_ERASEBKGND is sent, so an invalidation made during
  // erasing survives. fErase tells the painter to erase when the erase handler returned 0.
  rec->invalid = false;
  rec->erase = false;
  rec->invalidRect = RECT{};
  paint->fErase = FALSE;
  if (erase) paint->fErase = deliver(window, WM_ERASEBKGND, handleValue(dc), 0, true) ? FALSE : TRUE;
  return dc;
}

BOOL BasicWindowSystem::endPaint(HWND window, const PAINTSTRUCT* paint) {
  // The device context is retired even when the window is already gone; the canvas is then
  // presented.
  if (paint) dcs_.erase(paint->hdc);
  WindowRecord* rec = record(window);
  if (!rec) return FALSE;
  if (rec->canvas) presentCanvas(*rec);
  return TRUE;
}

HDC BasicWindowSystem::getDC(HWND window) {
  WindowRecord* rec = record(window);
  if (!rec) return {};
  ensureCanvas(*rec);
  return newDc(window);
}

// An unknown device context returns 0. Otherwise the context is retired and the window's canvas is
// presented.
int BasicWindowSystem::releaseDC(HWND window, HDC dc) {
  auto it = dcs_.find(dc);
  if (it == dcs_.end()) return 0;
  dcs_.erase(it);
  if (WindowRecord* rec = record(window); rec && rec->canvas) presentCanvas(*rec);
  return 1;
}

Painter* BasicWindowSystem::painter(HDC dc) {
  auto it = dcs_.find(dc);
  if (it == dcs_.end()) return nullptr;
  WindowRecord* rec = record(it->second);
  return rec ? rec->canvas.get() : nullptr;
}

HCURSOR BasicWindowSystem::loadCursor(HINSTANCE, uintptr_t name) {
  // Only IDC_ARROW is known, and its handle value is the resource number itself; any other name
  // gives a null cursor.
  return name == IDC_ARROW ? handleOf<HCURSOR>(IDC_ARROW) : HCURSOR{};
}

HCURSOR BasicWindowSystem::setCursor(HCURSOR cursor) {
  HCURSOR previous = cursor_;
  cursor_ = cursor;
  nativeCursor(cursorVisible());
  return previous;
}

// The area shared by two rectangles, or 0 when they do not overlap. For example, {0,0,100,100} and
// {50,50,200,200} share 50 by 50, giving 2500. long long keeps large products from overflowing.
long long overlapArea(const RECT& a, const RECT& b) {
  long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return (w > 0 && h > 0) ? w * h : 0;
}

// Squared distance from a point to a rectangle whose right and bottom edges are exclusive, so a
// point on them is 1 away. For {0,0,100,100}, (100,50) gives 1, and (-3,104) gives 3*3 + 5*5 = 34.
long long distanceSquared(const RECT& r, POINT p) {
  long long dx = p.x < r.left ? r.left - p.x : (p.x >= r.right ? p.x - r.right + 1 : 0);
  long long dy = p.y < r.top ? r.top - p.y : (p.y >= r.bottom ? p.y - r.bottom + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace platform
