#pragma once
// A snapshot of the desktop as a picture: the primary monitor's area of the
// X11 root window read back as RGB rows (the whole root where the window
// system names no primary monitor).  Where there is no X display (a headless run) there is no
// snapshot.  Tests install their own source to give any picture or none.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

struct DesktopPicture {
  int width = 0;
  int height = 0;
  // 3 bytes per pixel in the order red, green, blue; rows top to bottom,
  // packed without gaps (width * height * 3 bytes).
  std::vector<uint8_t> rgb;
};

// The current desktop, or nothing when it cannot be read.
std::optional<DesktopPicture> captureDesktop();

// Replaces the source of captureDesktop() (an empty function restores the X11
// one).  Returns the previous source.
using DesktopSource = std::function<std::optional<DesktopPicture>()>;
DesktopSource setDesktopSource(DesktopSource source);

// An area of the screen in root-window pixels.
struct DesktopArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// One monitor of the X screen (RandR).
struct DesktopMonitor {
  DesktopArea area;
  bool primary = false;
};
// The monitor whose desktop the saver shows: the primary one, else the one
// at the screen's origin, else the first; nothing without monitors.
std::optional<DesktopArea> choosePrimaryArea(const std::vector<DesktopMonitor>& monitors);
// The primary monitor's area of the X screen (with several monitors the
// root window spans them all); nothing where RandR names no monitor.
std::optional<DesktopArea> primaryMonitorArea();

// The primary monitor's area of the X11 root window (the whole root when
// there is no primary monitor), whatever source is installed.
std::optional<DesktopPicture> captureX11Desktop();
// An area of the X11 root window, cut to the root; nothing when none of it
// lies on the root.
std::optional<DesktopPicture> captureX11DesktopArea(const DesktopArea& area);

// The window that is the desktop itself (the X11 root window of the default
// screen), for drawing on the desktop; 0 without a display.
unsigned long desktopWindow();

}  // namespace platform
