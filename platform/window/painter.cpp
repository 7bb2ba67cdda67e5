// The canvas behind a device context where the window system keeps one
// (the SDL windows, the scripted doubles): pixels, frames, fills, clipping
// and the blending of text coverage.  Laying out the text is the back
// end's (Pango on Linux, GDI on Windows).
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/window/draw2d.h"

namespace platform {

namespace {

// COLORREF 0x00BBGGRR to a canvas pixel 0x00RRGGBB.
uint32_t toPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

std::string rectText(const RECT& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return buf;
}

std::string colourText(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06x", toPixel(c));
  return buf;
}

// One channel of `over` laid on `under` with coverage a (0..255).
uint32_t blendChannel(uint32_t under, uint32_t over, uint32_t a) { return (over * a + under * (255 - a) + 127) / 255; }

// The canvases of the live CanvasDCs by device context, in a range of
// handle values the window systems do not give out.
std::mutex canvasesMutex;
std::map<uintptr_t, Painter*>& canvases() {
  static std::map<uintptr_t, Painter*> all;
  return all;
}
uintptr_t nextCanvasDc = 0x7C000010;

}  // namespace

CanvasDC::CanvasDC(Painter& canvas) {
  std::lock_guard<std::mutex> lock(canvasesMutex);
  dc_ = handleOf<HDC>(nextCanvasDc);
  nextCanvasDc = nextCanvasDc >= 0x7CFFFFF0 ? 0x7C000010 : nextCanvasDc + 0x10;
  canvases()[handleValue(dc_)] = &canvas;
  canvas.beginContext();
}

CanvasDC::~CanvasDC() {
  std::lock_guard<std::mutex> lock(canvasesMutex);
  canvases().erase(handleValue(dc_));
}

Painter* painterOf(HDC dc) {
  {
    std::lock_guard<std::mutex> lock(canvasesMutex);
    auto it = canvases().find(handleValue(dc));
    if (it != canvases().end()) return it->second;
  }
  return windowSystem().painter(dc);
}

Painter::Painter(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(static_cast<size_t>(width_) * height_, 0) {}

uint32_t Painter::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

bool Painter::clipped(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return true;
  for (const RECT& r : excluded_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

void Painter::plot(int x, int y, COLORREF colour) {
  if (!clipped(x, y)) pixels_[static_cast<size_t>(y) * width_ + x] = toPixel(colour);
}

void Painter::fill(const RECT& rect, COLORREF colour) {
  if (keepLog) log_.push_back("FillRect " + rectText(rect) + " " + colourText(colour));
  int x0 = std::max<int>(rect.left, 0), x1 = std::min<int>(rect.right, width_);
  int y0 = std::max<int>(rect.top, 0), y1 = std::min<int>(rect.bottom, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) plot(x, y, colour);
}

void Painter::frame(const RECT& rect, COLORREF colour) {
  if (keepLog) log_.push_back("FrameRect " + rectText(rect) + " " + colourText(colour));
  if (rect.left >= rect.right || rect.top >= rect.bottom) return;
  for (int x = rect.left; x < rect.right; ++x) {
    plot(x, rect.top, colour);
    plot(x, rect.bottom - 1, colour);
  }
  for (int y = rect.top; y < rect.bottom; ++y) {
    plot(rect.left, y, colour);
    plot(rect.right - 1, y, colour);
  }
}

int Painter::excludeClip(const RECT& rect) {
  if (keepLog) log_.push_back("ExcludeClipRect " + rectText(rect));
  if (rect.left < rect.right && rect.top < rect.bottom) excluded_.push_back(rect);
  return excluded_.empty() ? SIMPLEREGION : COMPLEXREGION;
}

void Painter::blendText(const RECT& area, const uint8_t* coverage, int stride) {
  const uint32_t ink = toPixel(textColour);
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t a = coverage[static_cast<size_t>(y - area.top) * stride + (x - area.left)];
      if (a == 0 || clipped(x, y)) continue;
      uint32_t& p = pixels_[static_cast<size_t>(y) * width_ + x];
      uint32_t out = 0;
      for (int shift : {16, 8, 0}) out |= blendChannel((p >> shift) & 0xFF, (ink >> shift) & 0xFF, a) << shift;
      p = out;
    }
}

}  // namespace platform
