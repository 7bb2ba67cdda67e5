// The X11 back end of the desktop snapshot: the root window read with
// XGetImage, limited to RandR's primary monitor.
#include "platform/desktop/desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <climits>

namespace platform {

namespace {
DesktopSource& source() {
  static DesktopSource s;
  return s;
}

// The shift that brings a colour mask's top bit to bit 7.
int shiftOf(unsigned long mask) {
  int top = -1;
  for (int i = 0; i < 64; ++i)
    if (mask & (1ul << i)) top = i;
  return top - 7;
}

uint8_t channel(unsigned long pixel, unsigned long mask, int shift) {
  unsigned long v = pixel & mask;
  return static_cast<uint8_t>(shift >= 0 ? v >> shift : v << -shift);
}
}  // namespace

std::optional<DesktopPicture> captureDesktop() {
  if (source()) return source()();
  return captureX11Desktop();
}

DesktopSource setDesktopSource(DesktopSource s) {
  DesktopSource previous = std::move(source());
  source() = std::move(s);
  return previous;
}

std::optional<DesktopArea> choosePrimaryArea(const std::vector<DesktopMonitor>& monitors) {
  const DesktopMonitor* chosen = nullptr;
  for (const DesktopMonitor& m : monitors) {
    if (m.area.width <= 0 || m.area.height <= 0) continue;
    if (m.primary) return m.area;
    if (!chosen || (m.area.x == 0 && m.area.y == 0 && !(chosen->area.x == 0 && chosen->area.y == 0))) chosen = &m;
  }
  if (!chosen) return std::nullopt;
  return chosen->area;
}

std::optional<DesktopArea> primaryMonitorArea() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  std::vector<DesktopMonitor> monitors;
  int event = 0, error = 0;
  if (XRRQueryExtension(display, &event, &error)) {
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; info && i < count; ++i)
      monitors.push_back(
          DesktopMonitor{DesktopArea{info[i].x, info[i].y, info[i].width, info[i].height}, info[i].primary != 0});
    if (info) XRRFreeMonitors(info);
  }
  XCloseDisplay(display);
  return choosePrimaryArea(monitors);
}

std::optional<DesktopPicture> captureX11Desktop() {
  // The saver shows the primary monitor's desktop, as the system reads the
  // screen's size from the display: the root window of several monitors
  // would show them all squeezed in (or, wider than a picture may be, none).
  const std::optional<DesktopArea> primary = primaryMonitorArea();
  return captureX11DesktopArea(primary ? *primary : DesktopArea{0, 0, INT_MAX / 2, INT_MAX / 2});
}

std::optional<DesktopPicture> captureX11DesktopArea(const DesktopArea& area) {
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  std::optional<DesktopPicture> result;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, root, &attributes) && attributes.width > 0 && attributes.height > 0) {
    // The area cut to the root window (64-bit: an area may reach far).
    const int64_t left = std::max<int64_t>(area.x, 0), top = std::max<int64_t>(area.y, 0);
    const int64_t right = std::min<int64_t>(int64_t{area.x} + area.width, attributes.width);
    const int64_t bottom = std::min<int64_t>(int64_t{area.y} + area.height, attributes.height);
    XImage* image = right > left && bottom > top ? XGetImage(display, root, static_cast<int>(left),
                                                             static_cast<int>(top), static_cast<unsigned>(right - left),
                                                             static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap)
                                                 : nullptr;
    if (image) {
      // Only true-colour screens are read; masks give each channel's place.
      if (image->red_mask && image->green_mask && image->blue_mask) {
        DesktopPicture picture;
        picture.width = image->width;
        picture.height = image->height;
        picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
        int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask), bs = shiftOf(image->blue_mask);
        size_t o = 0;
        for (int y = 0; y < picture.height; ++y)
          for (int x = 0; x < picture.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            picture.rgb[o++] = channel(p, image->red_mask, rs);
            picture.rgb[o++] = channel(p, image->green_mask, gs);
            picture.rgb[o++] = channel(p, image->blue_mask, bs);
          }
        result = std::move(picture);
      }
      XDestroyImage(image);
    }
  }
  XCloseDisplay(display);
  return result;
}

unsigned long desktopWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const Window root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}

}  // namespace platform
