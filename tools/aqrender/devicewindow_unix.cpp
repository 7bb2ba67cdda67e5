// On Linux the device window is on SDL's offscreen video driver (unless the
// caller chose another), drawn by Mesa's software rasteriser: nothing
// appears on a screen, and the frames are the same on every machine.
#include <cstdlib>

#include "tools/aqrender/devicewindow.h"

void chooseOffscreenDrawing() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
}

std::string offscreenDrawingHint() { return " (SDL's offscreen video driver is missing)"; }
