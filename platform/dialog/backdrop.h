#pragma once
// A window over the whole screen beneath the dialogs, painted by its
// owner: the installer's background behind its pages.  The back end of the
// dialog host makes it (GTK on Linux, Win32 on Windows), so that it shares
// the toolkit and stacking of the dialogs it lies under; it paints through
// the device contexts of platform/window/draw2d.h.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/wintypes.h"

namespace platform {

// What one paint covers.  Bands and captions follow the screen, not the
// window: a window manager may make the window larger or smaller.
struct BackdropArea {
  int screenWidth = 0;
  int screenHeight = 0;
  RECT client{};  // the window's own area, from (0, 0)
  RECT update{};  // the part to paint now, within the client area
};

using BackdropPaint = std::function<void(HDC dc, const BackdropArea& area)>;

class Backdrop {
 public:
  virtual ~Backdrop() = default;
  // Shows the window (maximized, and placed over the whole screen where no
  // window manager maximizes it) titled `title`, and paints it at once;
  // again, it takes the new title and paints again.  Closing it does not
  // hide it, and a click on it leaves the dialog above it active.
  virtual void show(const std::string& title) = 0;
};

// The back end's backdrop, painted by `paint`; nullptr when the dialog
// host has not started (no display).  Linked from the back end's dialog
// library.
std::unique_ptr<Backdrop> createBackdrop(BackdropPaint paint);

}  // namespace platform
