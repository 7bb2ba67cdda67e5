#include "platform/draw2d.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// A 5 x 7 font for ASCII 32..126: seven rows per character, bit 4 the
// leftmost column.
const uint8_t kFont[95][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x04, 0x04, 0x04, 0x04, 0x00, 0x00, 0x04},
    {0x0A, 0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00}, {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A},
    {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}, {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},
    {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}, {0x0C, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00},
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}, {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},
    {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}, {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}, {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}, {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08},
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}, {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00},
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}, {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},
    {0x0E, 0x11, 0x01, 0x0D, 0x15, 0x15, 0x0E}, {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11},
    {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}, {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E},
    {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F},
    {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}, {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11},
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}, {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}, {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D},
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E},
    {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A},
    {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}, {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04},
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}, {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E},
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}, {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E},
    {0x04, 0x0A, 0x11, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F},
    {0x08, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1E}, {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E},
    {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}, {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E},
    {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}, {0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E},
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0C}, {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},
    {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11},
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}, {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E},
    {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}, {0x00, 0x00, 0x0D, 0x13, 0x0F, 0x01, 0x01},
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}, {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E},
    {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}, {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D},
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0A, 0x04}, {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0A},
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}, {0x00, 0x00, 0x11, 0x11, 0x0F, 0x01, 0x0E},
    {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}, {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}, {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},
};

// COLORREF 0x00BBGGRR to a canvas pixel 0x00RRGGBB.
uint32_t toPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Formats left top right bottom, space separated, for the call log.
std::string rectText(const RECT& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return buf;
}

// Prints the canvas pixel rather than the COLORREF, so RGB(255, 0, 0), stored as 0x0000FF, logs as
// "#ff0000".
std::string colourText(COLORREF c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06x", toPixel(c));
  return buf;
}

// Brush handles carry what they paint with: the kind in the high bits, the
// stock object, system colour or RGB value in the low ones.
constexpr uintptr_t kStockBase = 0x7F000000;
// Solid brushes use 0x01000000 to 0x01FFFFFF and system-colour brushes start at 0x7E000000, so the
// three kinds never overlap with any 24-bit colour.
constexpr uintptr_t kSysBase = 0x7E000000;
constexpr uintptr_t kSolidBase = 0x01000000;

}  // namespace

// Negative sizes become 0, giving an empty buffer; every pixel starts as 0 (black).
Painter::Painter(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(static_cast<size_t>(width_) * height_, 0) {}

// Reads outside the canvas return 0 instead of failing.
uint32_t Painter::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

// Rectangles are half-open: a pixel on an excluded rect's right or bottom edge is still drawn.
bool Painter::clipped(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return true;
  for (const RECT& r : excluded_)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

// Every drawing path ends here, so bounds and excluded areas are checked in one place.
void Painter::plot(int x, int y, COLORREF colour) {
  if (!clipped(x, y)) pixels_[static_cast<size_t>(y) * width_ + x] = toPixel(colour);
}

void Painter::fill(const RECT& rect, COLORREF colour) {
  // Logged before clamping, so off-canvas or empty rectangles still appear in the log.
  if (keepLog) log_.push_back("FillRect " + rectText(rect) + " " + colourText(colour));
  // Clamping keeps the loops to the canvas; plot still skips excluded pixels.
  int x0 = std::max<int>(rect.left, 0), x1 = std::min<int>(rect.right, width_);
  int y0 = std::max<int>(rect.top, 0), y1 = std::min<int>(rect.bottom, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) plot(x, y, colour);
}

// Draws a one-pixel border just inside the rect: the last row and column are bottom - 1 and right
// - 1.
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

// Empty rectangles are logged but not stored; the result reports whether any exclusion exists at
// all.
int Painter::excludeClip(const RECT& rect) {
  if (keepLog) log_.push_back("ExcludeClipRect " + rectText(rect));
  if (rect.left < rect.right && rect.top < rect.bottom) excluded_.push_back(rect);
  return excluded_.empty() ? SIMPLEREGION : COMPLEXREGION;
}

// Splits text into display lines of at most width / cellWidth characters (at least one), e.g.
// width 50 with cellWidth 6 gives 8 per line.
std::vector<std::string> Painter::wrapText(const std::string& text, int width, UINT format) {
  std::vector<std::string> lines;
  int perLine = std::max(width / cellWidth, 1);
  // Single-line text drops CR and LF characters and is kept whole, however long.
  if (format & DT_SINGLELINE) {
    std::string line;
    for (char c : text)
      if (c != '\n' && c != '\r') line += c;
    lines.push_back(line);
    return lines;
  }
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Strips the CR of a CRLF ending so it never reaches the glyph drawer.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    // Without word breaking, each paragraph is one line and may overrun the box.
    if (!(format & DT_WORDBREAK)) {
      lines.push_back(paragraph);
    } else {
      // Greedy: as many whole words as fit; a word longer than a line is
      // cut so that nothing runs out of the box.
      std::string line;
      size_t i = 0;
      // Trace with 8 per line and "ab cdefghijkl": "ab" fits, the long word is cut into "cdefghij"
      // and "kl", giving "ab", "cdefghij", "kl".
      while (i < paragraph.size()) {
        size_t wordEnd = paragraph.find(' ', i);
        if (wordEnd == std::string::npos) wordEnd = paragraph.size();
        std::string word = paragraph.substr(i, wordEnd - i);
        // Runs of spaces are skipped below, so words are rejoined with a single space and leading
        // spaces vanish.
        std::string candidate = line.empty() ? word : line + " " + word;
        if (static_cast<int>(candidate.size()) <= perLine) {
          line = candidate;
        } else {
          if (!line.empty()) lines.push_back(line);
          while (static_cast<int>(word.size()) > perLine) {
            lines.push_back(word.substr(0, perLine));
            word = word.substr(perLine);
          }
          line = word;
        }
        i = wordEnd;
        while (i < paragraph.size() && paragraph[i] == ' ') ++i;
      }
      // Always pushed, so an empty paragraph still yields one empty line and keeps its height.
      lines.push_back(line);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Fills the whole cell first in OPAQUE mode, then sets the glyph's lit pixels; both are limited to
// clip as well as the canvas.
void Painter::drawGlyph(unsigned char c, int x, int y, const RECT& clip) {
  if (backMode == OPAQUE) {
    for (int gy = 0; gy < lineHeight; ++gy)
      for (int gx = 0; gx < cellWidth; ++gx) {
        int px = x + gx, py = y + gy;
        if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom) plot(px, py, backColour);
      }
  }
  // Characters outside printable ASCII are drawn as '?', which also keeps the kFont index within
  // 0..94.
  if (c < 32 || c > 126) c = '?';
  const uint8_t* rows = kFont[c - 32];
  for (int gy = 0; gy < 7; ++gy)
    for (int gx = 0; gx < 5; ++gx) {
      if (!(rows[gy] & (0x10 >> gx))) continue;
      // The glyph sits one pixel below the cell top, leaving room for the rest of lineHeight
      // below.
      int px = x + gx, py = y + 1 + gy;
      if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom) plot(px, py, textColour);
    }
}

// Returns the text height in pixels: line count times lineHeight, which is never 0 because
// wrapText yields at least one line.
int Painter::drawText(const std::string& text, RECT& rect, UINT format) {
  int boxWidth = rect.right - rect.left;
  std::vector<std::string> lines = wrapText(text, boxWidth, format);
  int height = static_cast<int>(lines.size()) * lineHeight;
  // Measuring neither draws nor logs; the width is only changed for single lines or text wider
  // than the box, so wrapped text keeps the caller's width.
  if (format & DT_CALCRECT) {
    size_t widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, l.size());
    int textWidth = static_cast<int>(widest) * cellWidth;
    if (lines.size() <= 1 || textWidth > boxWidth) rect.right = rect.left + textWidth;
    rect.bottom = rect.top + height;
    return height;
  }
  if (keepLog) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " 0x%x ", format);
    log_.push_back("DrawText " + rectText(rect) + buf + text);
  }
  int y = rect.top;
  if (format & DT_SINGLELINE) {
    // Vertical alignment applies only to single lines; top 0, bottom 20, lineHeight 8 gives y = 6,
    // and DT_BOTTOM overrides DT_VCENTER.
    if (format & DT_VCENTER) y = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    if (format & DT_BOTTOM) y = rect.bottom - lineHeight;
  }
  // With DT_NOCLIP the huge rect leaves only the canvas edges and exclusions to limit drawing.
  RECT clip = (format & DT_NOCLIP) ? RECT{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30} : rect;
  for (const std::string& line : lines) {
    int lineWidth = static_cast<int>(line.size()) * cellWidth;
    int x = rect.left;
    // Box width 50 and a 3-character line at cellWidth 6 give x = left + 16; DT_RIGHT overrides
    // DT_CENTER.
    if (format & DT_CENTER) x = rect.left + (boxWidth - lineWidth) / 2;
    if (format & DT_RIGHT) x = rect.right - lineWidth;
    for (size_t i = 0; i < line.size(); ++i)
      drawGlyph(static_cast<unsigned char>(line[i]), x + static_cast<int>(i) * cellWidth, y, clip);
    y += lineHeight;
  }
  return height;
}

// ---- GDI -------------------------------------------------------------------------

HGDIOBJ GetStockObject(int object) {
  // Indexes outside WHITE_BRUSH..NULL_BRUSH give a null handle.
  if (object < WHITE_BRUSH || object > NULL_BRUSH) return {};
  return handleOf<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(object));
}

// Any index is encoded, but brushColour only resolves indexes below 32.
HBRUSH GetSysColorBrush(int index) { return handleOf<HBRUSH>(kSysBase + static_cast<uintptr_t>(index)); }

// Unlisted indexes, COLOR_BTNFACE included, fall back to light grey.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_BTNFACE:
    default: return RGB(192, 192, 192);
  }
}

HBRUSH CreateSolidBrush(COLORREF colour) { return handleOf<HBRUSH>(kSolidBase | (colour & 0xFFFFFF)); }

// Brushes hold no resources, so deletion only reports whether the handle was non-null.
BOOL DeleteObject(HGDIOBJ object) { return isNull(object) ? FALSE : TRUE; }

// Decodes a brush handle into a colour; false means the handle paints nothing or is unknown, and
// the drawing calls then fail.
bool brushColour(HBRUSH handle, COLORREF* colour) {
  const uintptr_t brush = handleValue(handle);
  COLORREF c;
  // Values 1..31 are read as a system colour index plus one, the form a window class background
  // brush can take.
  if (brush >= 1 && brush <= 31) {
    c = GetSysColor(static_cast<int>(brush) - 1);
  } else if (brush >= kSysBase && brush < kSysBase + 32) {
    c = GetSysColor(static_cast<int>(brush - kSysBase));
  } else if (brush >= kStockBase && brush <= kStockBase + NULL_BRUSH) {
    static const COLORREF stock[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                     RGB(0, 0, 0)};
    int index = static_cast<int>(brush - kStockBase);
    // The null brush is recognised but has no colour.
    if (index == NULL_BRUSH) return false;
    c = stock[index];
  } else if ((brush & ~static_cast<uintptr_t>(0xFFFFFF)) == kSolidBase) {
    c = static_cast<COLORREF>(brush & 0xFFFFFF);
  } else {
    return false;
  }
  if (colour) *colour = c;
  return true;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Painter* p = windowSystem().painter(dc);
  COLORREF c;
  // Fails with 0 for an unknown dc, a null rect or an undecodable brush, leaving the canvas
  // untouched.
  if (!p || !rect || !brushColour(brush, &c)) return 0;
  p->fill(*rect, c);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Painter* p = windowSystem().painter(dc);
  COLORREF c;
  if (!p || !rect || !brushColour(brush, &c)) return 0;
  p->frame(*rect, c);
  return 1;
}

int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  Painter* p = windowSystem().painter(dc);
  if (!p || !text || !rect) return 0;
  // A negative count means the text is NUL-terminated.
  std::string s = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
  return p->drawText(s, *rect, format);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  Painter* p = windowSystem().painter(dc);
  // Without a canvas the Win32 error value is returned and nothing is recorded.
  if (!p) return ERROR_REGION;
  return p->excludeClip(RECT{left, top, right, bottom});
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  Painter* p = windowSystem().painter(dc);
  // 0xFFFFFFFF signals failure, distinct from any 24-bit colour; the same holds for SetBkColor.
  if (!p) return 0xFFFFFFFF;
  COLORREF old = p->textColour;
  p->textColour = colour;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  Painter* p = windowSystem().painter(dc);
  if (!p) return 0xFFFFFFFF;
  COLORREF old = p->backColour;
  p->backColour = colour;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  Painter* p = windowSystem().painter(dc);
  // 0 signals failure, since valid modes are non-zero.
  if (!p) return 0;
  int old = p->backMode;
  p->backMode = mode;
  return old;
}

}  // namespace platform
