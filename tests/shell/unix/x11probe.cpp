/*
 * Holds one Xlib connection for end-to-end tests, opened on the default display with an error
 * handler that swallows X errors, so a request on a window that has vanished fails quietly instead
 * of ending the test process. Queries read each child window's geometry, name, _NET_WM_STATE and
 * _NET_WM_PID. Drawing, window and input helpers end with XSync, so the server has acted on them
 * before the call returns. Pixels move between 0xRRGGBB and the visual's layout by the bit
 * position of each channel mask. Every method but ok() and the destructor uses the display, so
 * they assume ok() is true.
 */
#include "x11probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#ifdef LM_HAVE_XTEST
#include <X11/extensions/XTest.h>
#endif

#include <unistd.h>

#include <cstdlib>

namespace x11probe {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
// Returning 0 from the handler makes Xlib carry on; the default handler would print the error and
// exit the process.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

Connection::Connection() {
  display_ = XOpenDisplay(nullptr);
  // Windows of the program under test may go away while we look at them.
  if (display_) XSetErrorHandler(ignoreErrors);
}

Connection::~Connection() {
  // Only a display that actually opened is closed.
  if (display_) XCloseDisplay(dpy(display_));
}

int Connection::screenWidth() const { return DisplayWidth(dpy(display_), DefaultScreen(dpy(display_))); }
int Connection::screenHeight() const { return DisplayHeight(dpy(display_), DefaultScreen(dpy(display_))); }
unsigned long Connection::root() const { return DefaultRootWindow(dpy(display_)); }

// A failed XQueryTree gives an empty list. A child whose attributes can't be read, for example one
// destroyed between the tree query and this read, is left out rather than reported with zero
// geometry.
std::vector<WindowInfo> Connection::children(unsigned long window) {
  std::vector<WindowInfo> out;
  Display* d = dpy(display_);
  Window rootReturn = 0, parentReturn = 0;
  Window* kids = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, window, &rootReturn, &parentReturn, &kids, &count)) return out;
  // With only_if_exists False the atoms are created when absent, so the comparisons below always
  // have a valid atom.
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
  for (unsigned int i = 0; i < count; ++i) {
    WindowInfo info;
    info.id = kids[i];
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, kids[i], &attributes)) continue;
    info.x = attributes.x;
    info.y = attributes.y;
    info.width = attributes.width;
    info.height = attributes.height;
    // IsViewable needs the window and all its ancestors mapped; a mapped window under an unmapped
    // parent reads as not mapped.
    info.mapped = attributes.map_state == IsViewable;
    char* name = nullptr;
    if (XFetchName(d, kids[i], &name) && name) {
      info.name = name;
      XFree(name);
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // At most 64 atoms of state are read; any beyond that are not looked at.
    if (XGetWindowProperty(d, kids[i], state, 0, 64, False, XA_ATOM, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
      // Xlib hands back format-32 property data as an array of long, so reading it as Atom matches
      // the element size on 64-bit hosts too.
      const Atom* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long j = 0; j < items; ++j)
        if (atoms[j] == above) info.above = true;
      XFree(data);
    }
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    data = nullptr;
    if (XGetWindowProperty(d, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
      // The pid is taken only when exactly one CARDINAL came back; otherwise pid keeps its 0.
      if (items == 1) info.pid = static_cast<long>(*reinterpret_cast<const unsigned long*>(data));
      XFree(data);
    }
    out.push_back(info);
  }
  // kids is null when the window has no children, hence the check before XFree.
  if (kids) XFree(kids);
  return out;
}

void Connection::resizeWindow(unsigned long window, int width, int height) {
  Display* d = dpy(display_);
  XResizeWindow(d, static_cast<Window>(window), static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(d, False);
}

unsigned long Connection::createWindow(int width, int height) {
  Display* d = dpy(display_);
  // Border width 0; the background is the pixel value passed as it stands, not converted through
  // the visual's masks.
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0x336699);
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

void Connection::destroyWindow(unsigned long window) {
  XDestroyWindow(dpy(display_), window);
  XSync(dpy(display_), False);
}

void Connection::fillWindow(unsigned long window, uint32_t colour) {
  Display* d = dpy(display_);
  XWindowAttributes a;
  // A window that can't be queried (gone, or not this display's) is left unpainted.
  if (!XGetWindowAttributes(d, window, &a)) return;
  XGCValues values;
  // The colour becomes the foreground pixel unchanged, unlike showPicture, which places each
  // channel by the visual's masks.
  values.foreground = colour;
  const GC gc = XCreateGC(d, window, GCForeground, &values);
  XFillRectangle(d, window, gc, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height));
  XFreeGC(d, gc);
  XSync(d, False);
}

void Connection::typeKey(unsigned long window, const char* keysymName) {
  Display* d = dpy(display_);
  // An unknown keysym name gives NoSymbol, and the key code sent is then whatever XKeysymToKeycode
  // returns for it.
  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysymName));
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  XSync(d, False);
  // The focus change is synced and given 100 ms so the client has taken focus before the key
  // arrives.
  usleep(100000);
#ifdef LM_HAVE_XTEST
  // XTest makes the server produce the events as from a real keyboard, delivered to the focused
  // window.
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
#else
  for (int type : {KeyPress, KeyRelease}) {
    XKeyEvent e{};
    e.type = type;
    e.display = d;
    e.window = window;
    e.root = DefaultRootWindow(d);
    e.subwindow = 0;
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = code;
    // Sent events carry the send_event flag, which a client can check; propagation is on so an
    // ancestor can still see them.
    XSendEvent(d, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
  }
#endif
  XSync(d, False);
}

void Connection::sync() { XSync(dpy(display_), False); }

namespace {

// Counts the zero bits below the lowest set bit: 0xFF00 gives 8, 0xFF0000 gives 16, and a mask of
// 0 gives 0.
int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

// pixels must hold width × height entries in rows from the top. The image is made without data and
// then given a buffer of bytes_per_line × height, which XDestroyImage frees along with the image.
unsigned long Connection::showPicture(int width, int height, const std::vector<uint32_t>& pixels) {
  Display* d = dpy(display_);
  const int screen = DefaultScreen(d);
  Visual* visual = DefaultVisual(d, screen);
  const unsigned depth = static_cast<unsigned>(DefaultDepth(d, screen));
  const Pixmap pixmap =
      XCreatePixmap(d, DefaultRootWindow(d), static_cast<unsigned>(width), static_cast<unsigned>(height), depth);
  XImage* image = XCreateImage(d, visual, depth, ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 32, 0);
  image->data = static_cast<char*>(malloc(static_cast<size_t>(image->bytes_per_line) * height));
  // Each 8-bit channel is shifted up to its mask's lowest bit: with a red mask of 0xFF0000, rs is
  // 16, and the red byte lands in bits 16 to 23.
  const int rs = shiftOf(visual->red_mask), gs = shiftOf(visual->green_mask), bs = shiftOf(visual->blue_mask);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      XPutPixel(image, x, y,
                (static_cast<unsigned long>((p >> 16) & 0xFF) << rs) |
                    (static_cast<unsigned long>((p >> 8) & 0xFF) << gs) | (static_cast<unsigned long>(p & 0xFF) << bs));
    }
  const GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFreeGC(d, gc);
  XDestroyImage(image);
  XSetWindowAttributes attributes{};
  // Override-redirect keeps the window manager from placing or decorating the window, so it stays
  // at (0, 0) with exactly this size.
  attributes.override_redirect = True;
  attributes.background_pixmap = pixmap;
  const Window w =
      XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap, &attributes);
  // The background pixmap can be freed once the window is made; the window keeps its own
  // background.
  XFreePixmap(d, pixmap);
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

std::vector<uint32_t> Connection::screenshot(int x, int y, int width, int height) {
  Display* d = dpy(display_);
  std::vector<uint32_t> out;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  // XGetImage fails, for example for a rectangle outside the root window, and the result is then
  // empty.
  if (!image) return out;
  const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
  out.resize(static_cast<size_t>(width) * height);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      // The reverse of showPicture: each channel is masked and shifted down to 8 bits. With masks
      // 0xFF0000, 0xFF00 and 0xFF, the pixel 0x123456 comes back as 0x123456.
      out[static_cast<size_t>(j) * width + i] =
          static_cast<uint32_t>((((p & image->red_mask) >> rs) << 16) | (((p & image->green_mask) >> gs) << 8) |
                                ((p & image->blue_mask) >> bs));
    }
  XDestroyImage(image);
  return out;
}

// The pointer is moved and synced first, then given 50 ms, so the press lands where the pointer
// now is. Without XTest nothing is sent and the call returns false.
bool Connection::click(int x, int y) {
#ifdef LM_HAVE_XTEST
  Display* d = dpy(display_);
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  XSync(d, False);
  usleep(50000);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  return true;
#else
  (void)x;
  (void)y;
  return false;
#endif
}

}  // namespace x11probe
