// The installer's background painted on a canvas through the platform's
// drawing calls, as each system's backdrop has it painted.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/window/draw2d.h"
#include "setup/background.h"

namespace {

using namespace platform;

// What nothing painted keeps.
constexpr uint32_t kUntouched = 0x123456;

uint32_t bandOf(int row, int height) {
  const uint32_t rg = 55 - 55 * row / height, b = 255 - 255 * row / height;
  return rg << 16 | rg << 8 | b;
}

bool white(uint32_t pixel) { return std::min({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF}) >= 240; }

Painter painted(int width, int height, const BackdropArea& area, const std::string& caption) {
  Painter canvas(width, height);
  canvas.fill(RECT{0, 0, width, height}, RGB(0x12, 0x34, 0x56));
  CanvasDC dc(canvas);
  paintBackground(dc.get(), area, caption);
  return canvas;
}

BackdropArea wholeScreen(int width, int height) {
  BackdropArea area;
  area.screenWidth = width;
  area.screenHeight = height;
  area.client = RECT{0, 0, width, height};
  area.update = area.client;
  return area;
}

}  // namespace

TEST(SetupBackground, OneBandPerRowFromLightBlueToBlack) {
  const int w = 320, h = 240;
  const Painter canvas = painted(w, h, wholeScreen(w, h), "Lumenmere 1.0");
  EXPECT_EQ(canvas.pixel(w - 1, 0), 0x3737FFu);
  for (int y = 0; y < h; ++y) ASSERT_EQ(canvas.pixel(w - 1, y), bandOf(y, h)) << "row " << y;
  // Below the caption the whole width is bands.
  for (int y = h / 2; y < h; y += 17)
    for (int x = 0; x < w; ++x) ASSERT_EQ(canvas.pixel(x, y), bandOf(y, h)) << x << "," << y;
}

TEST(SetupBackground, CaptionInLargeWhiteLettersAtTheTopLeft) {
  const int w = 640, h = 480;
  const Painter canvas = painted(w, h, wholeScreen(w, h), "Lumenmere 1.0");
  // Its cell is H/10 high from (W/80, H/100).
  const RECT cell{w / 80, h / 100, w, h / 100 + h / 10};
  int inside = 0, top = h, bottom = -1, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!white(canvas.pixel(x, y))) continue;
      if (x >= cell.left - 2 && x < cell.right && y >= cell.top && y < cell.bottom) {
        ++inside;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      } else {
        ++outside;
      }
    }
  EXPECT_GT(inside, 300);
  EXPECT_EQ(outside, 0);
  // Letters of a font H/10 high, not of the default size: the capital
  // stands more than half the cell.
  EXPECT_GT(bottom - top + 1, h / 10 / 2) << top << ".." << bottom;
}

TEST(SetupBackground, PaintsOnlyTheUpdateAndBlackBelowTheScreen) {
  // A window taller than the screen, of which a strip is painted again.
  const int w = 320, h = 200;
  BackdropArea area = wholeScreen(w, h);
  area.client.bottom = 260;
  area.update = RECT{10, 150, 300, 230};
  const Painter canvas = painted(w, 260, area, "Lumenmere 1.0");
  // (The caption is drawn whole: the device context clips it to the update.)
  for (int y = h / 100 + h / 10; y < 260; ++y) {
    const bool updated = y >= 150 && y < 230;
    const uint32_t want = !updated ? kUntouched : y < h ? bandOf(y, h) : 0;
    ASSERT_EQ(canvas.pixel(150, y), want) << "row " << y;
    ASSERT_EQ(canvas.pixel(5, y), kUntouched) << "row " << y;
    ASSERT_EQ(canvas.pixel(305, y), kUntouched) << "row " << y;
  }
}
