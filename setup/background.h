#pragma once
// The installer's full-screen background: one band per pixel row from
// light blue at the top to black at the bottom, and the caption in large
// bold italic white at the top left.
#include <string>

#include "platform/dialog/backdrop.h"

// Paints what `area` asks for of the background of its screen.  Rows below
// the screen's height (a window taller than the screen) are black.
void paintBackground(platform::HDC dc, const platform::BackdropArea& area, const std::string& caption);
