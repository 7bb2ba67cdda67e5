// The GDI calls of the error box and the installer's background on
// Windows.  The Win32 window system's device contexts are the system's own,
// and the calls forward to GDI; a canvas (the test doubles' windows, a
// CanvasDC's) gets the drawing itself, its text laid out by GDI.  Text
// comes as UTF-8 and is drawn through the wide calls.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The platform's vocabulary before the system's headers.
#include "platform/window/draw2d.h"

#include "platform/base/windows/win32.h"

#include "platform/base/windows/utf16.h"

namespace platform {

namespace {
::HDC sys(platform::HDC dc) { return reinterpret_cast<::HDC>(handleValue(dc)); }
::HBRUSH sys(platform::HBRUSH brush) { return reinterpret_cast<::HBRUSH>(handleValue(brush)); }
// Wraps a raw system handle in the platform's handle type, the reverse of handleValue.
template <typename H>
H ours(const void* handle) {
  return handleOf<H>(reinterpret_cast<std::uintptr_t>(handle));
}

// Non-null when the DC is a canvas; each GDI call below then draws on the Painter instead of
// forwarding to GDI.
Painter* canvasOf(platform::HDC dc) { return painterOf(dc); }

// A memory device context with the font the error box uses on Windows (or
// the one given).
class TextContext {
 public:
  // A screen-compatible memory DC; a failed DC leaves dc() null, which every user checks.
  explicit TextContext(::HFONT font = nullptr) : dc_(::CreateCompatibleDC(nullptr)) {
    if (dc_) previousFont_ = ::SelectObject(dc_, font ? font : ::GetStockObject(DEFAULT_GUI_FONT));
  }
  ~TextContext() {
    // Earlier objects are selected back first, since GDI does not delete an object still selected
    // into a DC.
    if (!dc_) return;
    if (bitmap_) {
      ::SelectObject(dc_, previousBitmap_);
      ::DeleteObject(bitmap_);
    }
    ::SelectObject(dc_, previousFont_);
    ::DeleteDC(dc_);
  }
  TextContext(const TextContext&) = delete;
  TextContext& operator=(const TextContext&) = delete;

  ::HDC dc() const { return dc_; }
  // A white-on-black 32-bit surface of w x h to draw coverage into.
  const uint8_t* surface(int w, int h) {
    ::BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the DIB top-down, so byte (y*w + x)*4 starts pixel x,y with row 0 at
    // the top.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) return nullptr;
    previousBitmap_ = ::SelectObject(dc_, bitmap_);
    // All black: any nonzero byte read later was drawn by GDI.
    std::fill_n(static_cast<uint8_t*>(bits), static_cast<size_t>(w) * static_cast<size_t>(h) * 4, uint8_t{0});
    return static_cast<const uint8_t*>(bits);
  }

 private:
  ::HDC dc_;
  ::HGDIOBJ previousFont_ = nullptr;
  ::HBITMAP bitmap_ = nullptr;
  ::HGDIOBJ previousBitmap_ = nullptr;
};

int textWidth(::HDC dc, const std::wstring& text) {
  ::SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}
}  // namespace

// ---- text on a canvas ---------------------------------------------------------

std::vector<std::string> Painter::wrapText(const std::string& text, int width, UINT format) {
  // Wrapping measures with the default GUI font, not the canvas's selected font.
  TextContext context;
  std::vector<std::string> lines;
  std::string all = text;
  if (format & DT_SINGLELINE) all.erase(std::remove(all.begin(), all.end(), '\n'), all.end());
  size_t start = 0;
  // The loop runs once past the last newline, so "a\n" gives "a" and "", and empty text gives one
  // empty line.
  while (start <= all.size()) {
    const size_t end = (format & DT_SINGLELINE) ? all.size() : std::min(all.find('\n', start), all.size());
    const std::string paragraph = all.substr(start, end - start);
    if (!(format & DT_WORDBREAK) || !context.dc()) {
      lines.push_back(paragraph);
    } else {
      // Words go on a line while they fit; a word wider than the line stands alone.
      std::string line;
      size_t at = 0;
      while (at < paragraph.size()) {
        // Words split at single spaces; two spaces in a row give an empty word.
        size_t next = paragraph.find(' ', at);
        if (next == std::string::npos) next = paragraph.size();
        const std::string word = paragraph.substr(at, next - at);
        const std::string tried = line.empty() ? word : line + " " + word;
        // A line's first word is always taken, even if too wide; later words move on once the
        // joined line exceeds width. With width 50 and "aa bb" measuring 60, the lines are "aa"
        // and "bb".
        if (!line.empty() && textWidth(context.dc(), win::wide(tried)) > width) {
          lines.push_back(line);
          line = word;
        } else {
          line = tried;
        }
        at = next + 1;
      }
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

// Measures with GDI, renders into an offscreen DIB, then blends the coverage into the canvas;
// returns the text height as DrawText does.
int Painter::drawText(const std::string& text, platform::RECT& rect, UINT format) {
  TextContext context;
  if (!context.dc()) return 0;
  const std::wstring wide = win::wide(text);
  ::RECT measured{rect.left, rect.top, rect.right, rect.bottom};
  const int height = ::DrawTextW(context.dc(), wide.c_str(), static_cast<int>(wide.size()), &measured,
                                 (format & ~(DT_VCENTER | DT_BOTTOM)) | DT_CALCRECT);
  // With DT_CALCRECT the caller wanted only the size, so nothing is drawn or logged.
  if (format & DT_CALCRECT) {
    rect.right = measured.right;
    rect.bottom = measured.bottom;
    return height;
  }
  if (keepLog) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "DrawText %d %d %d %d 0x%x ", rect.left, rect.top, rect.right, rect.bottom, format);
    log_.push_back(buf + text);
  }
  // The area drawn: the box (the whole canvas with DT_NOCLIP), within the canvas.
  platform::RECT area = (format & DT_NOCLIP) ? platform::RECT{0, 0, width_, height_} : rect;
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, width_);
  area.bottom = std::min<LONG>(area.bottom, height_);
  if (area.left >= area.right || area.top >= area.bottom) return height;
  const int w = area.right - area.left, h = area.bottom - area.top;
  const uint8_t* bits = context.surface(w, h);
  if (!bits) return height;
  // GDI draws white text on black; its brightness is the glyphs' coverage.
  ::RECT box{rect.left - area.left, rect.top - area.top, rect.right - area.left, rect.bottom - area.top};
  ::SetTextColor(context.dc(), RGB(255, 255, 255));
  ::SetBkMode(context.dc(), TRANSPARENT);
  // Two passes: the text is drawn with a white background so every cell it covers turns nonzero
  // and gets backColour; the surface is then cleared and the glyphs drawn alone.
  if (backMode == OPAQUE) {
    // The cells behind the text take the background colour first.
    ::SetBkColor(context.dc(), RGB(255, 255, 255));
    ::SetBkMode(context.dc(), OPAQUE);
    ::DrawTextW(context.dc(), wide.c_str(), static_cast<int>(wide.size()), &box, format & ~DT_CALCRECT);
    ::GdiFlush();
    // Byte 1 of each 32-bit pixel is green; with white on black all three channels carry the same
    // value.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (bits[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4 + 1])
          plot(area.left + x, area.top + y, backColour);
    std::fill_n(const_cast<uint8_t*>(bits), static_cast<size_t>(w) * static_cast<size_t>(h) * 4, uint8_t{0});
    ::SetBkMode(context.dc(), TRANSPARENT);
  }
  ::DrawTextW(context.dc(), wide.c_str(), static_cast<int>(wide.size()), &box, format & ~DT_CALCRECT);
  ::GdiFlush();
  // GdiFlush above ensures batched drawing has reached the DIB before its bits are read.
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = bits[i * 4 + 1];
  // One coverage byte per pixel of area, w bytes per row.
  blendText(area, coverage.data(), w);
  return height;
}

// Draws one line at x,y in the selected font, with the same offscreen render and blend as
// drawText.
void Painter::textOut(int x, int y, const std::string& text) {
  if (keepLog) log_.push_back("TextOut " + std::to_string(x) + " " + std::to_string(y) + " " + text);
  TextContext context(reinterpret_cast<::HFONT>(handleValue(font)));
  if (!context.dc()) return;
  const std::wstring wide = win::wide(text);
  ::SIZE size{};
  ::GetTextExtentPoint32W(context.dc(), wide.c_str(), static_cast<int>(wide.size()), &size);
  // An italic's overhang reaches past the advance: the area is given room.
  ::TEXTMETRICW metrics{};
  ::GetTextMetricsW(context.dc(), &metrics);
  // With tmHeight 16, no overhang and a 40 pixel advance, the area is 48 pixels wide.
  const int slack = metrics.tmHeight / 2 + metrics.tmOverhang;
  platform::RECT area{x, y, x + size.cx + slack, y + std::max<int>(size.cy, metrics.tmHeight)};
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, width_);
  area.bottom = std::min<LONG>(area.bottom, height_);
  if (area.left >= area.right || area.top >= area.bottom) return;
  const int w = area.right - area.left, h = area.bottom - area.top;
  const uint8_t* bits = context.surface(w, h);
  if (!bits) return;
  // The background covers only the advance box, size.cx by size.cy, clipped to the area, not the
  // slack.
  if (backMode == OPAQUE)
    for (int py = area.top; py < area.bottom && py < y + size.cy; ++py)
      for (int px = area.left; px < area.right && px < x + size.cx; ++px) plot(px, py, backColour);
  // GDI draws white text on black; its brightness is the glyphs' coverage.
  ::SetTextColor(context.dc(), RGB(255, 255, 255));
  ::SetBkMode(context.dc(), TRANSPARENT);
  ::TextOutW(context.dc(), x - area.left, y - area.top, wide.c_str(), static_cast<int>(wide.size()));
  ::GdiFlush();
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = bits[i * 4 + 1];
  blendText(area, coverage.data(), w);
}

// ---- the GDI calls --------------------------------------------------------------

platform::HGDIOBJ GetStockObject(int object) { return ours<platform::HGDIOBJ>(::GetStockObject(object)); }
platform::HBRUSH GetSysColorBrush(int index) { return ours<platform::HBRUSH>(::GetSysColorBrush(index)); }
platform::COLORREF GetSysColor(int index) { return ::GetSysColor(index); }
platform::HBRUSH CreateSolidBrush(platform::COLORREF colour) {
  return ours<platform::HBRUSH>(::CreateSolidBrush(colour));
}
BOOL DeleteObject(platform::HGDIOBJ object) { return ::DeleteObject(reinterpret_cast<::HGDIOBJ>(handleValue(object))); }

// False for hatched or patterned brushes and unreadable handles; colour may be null to test only.
bool brushColour(platform::HBRUSH brush, platform::COLORREF* colour) {
  const std::uintptr_t value = handleValue(brush);
  // A class brush may be a system colour index + 1, as the system allows.
  if (value >= 1 && value <= 31) {
    if (colour) *colour = ::GetSysColor(static_cast<int>(value) - 1);
    return true;
  }
  ::LOGBRUSH info{};
  // A short read means no brush; only a solid brush has a single colour a canvas can fill with.
  if (::GetObjectA(sys(brush), sizeof(info), &info) != sizeof(info) || info.lbStyle != BS_SOLID) return false;
  if (colour) *colour = info.lbColor;
  return true;
}

int FillRect(platform::HDC dc, const platform::RECT* rect, platform::HBRUSH brush) {
  if (!rect) return 0;
  // On a canvas, a brush brushColour cannot resolve makes the call return 0 and draw nothing.
  if (Painter* p = canvasOf(dc)) {
    platform::COLORREF c;
    if (!brushColour(brush, &c)) return 0;
    p->fill(*rect, c);
    return 1;
  }
  return ::FillRect(sys(dc), reinterpret_cast<const ::RECT*>(rect), sys(brush));
}
int FrameRect(platform::HDC dc, const platform::RECT* rect, platform::HBRUSH brush) {
  if (!rect) return 0;
  if (Painter* p = canvasOf(dc)) {
    platform::COLORREF c;
    if (!brushColour(brush, &c)) return 0;
    p->frame(*rect, c);
    return 1;
  }
  return ::FrameRect(sys(dc), reinterpret_cast<const ::RECT*>(rect), sys(brush));
}
int DrawTextA(platform::HDC dc, const char* text, int count, platform::RECT* rect, UINT format) {
  if (!text || !rect) return 0;
  // A negative count means a NUL-terminated string, as in the Win32 call.
  const std::string s = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
  if (Painter* p = canvasOf(dc)) return p->drawText(s, *rect, format);
  const std::wstring wide = win::wide(s);
  return ::DrawTextW(sys(dc), wide.c_str(), static_cast<int>(wide.size()), reinterpret_cast<::RECT*>(rect), format);
}
int ExcludeClipRect(platform::HDC dc, int left, int top, int right, int bottom) {
  if (Painter* p = canvasOf(dc)) return p->excludeClip(platform::RECT{left, top, right, bottom});
  return ::ExcludeClipRect(sys(dc), left, top, right, bottom);
}
platform::HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                            DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                            DWORD quality, DWORD pitchAndFamily, const char* face) {
  const std::wstring wideFace = win::wide(face ? face : "");
  return ours<platform::HFONT>(::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                                             strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily,
                                             wideFace.c_str()));
}
platform::HFONT SelectObject(platform::HDC dc, platform::HFONT font) {
  // On a canvas the font is stored and the previous one returned; textOut selects it into its own
  // DC.
  if (Painter* p = canvasOf(dc)) return std::exchange(p->font, font);
  return ours<platform::HFONT>(::SelectObject(sys(dc), reinterpret_cast<::HGDIOBJ>(handleValue(font))));
}
BOOL DeleteObject(platform::HFONT font) { return ::DeleteObject(reinterpret_cast<::HGDIOBJ>(handleValue(font))); }
BOOL TextOutA(platform::HDC dc, int x, int y, const char* text, int count) {
  if (!text) return FALSE;
  const std::string s = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
  if (Painter* p = canvasOf(dc)) {
    p->textOut(x, y, s);
    return TRUE;
  }
  const std::wstring wide = win::wide(s);
  return ::TextOutW(sys(dc), x, y, wide.c_str(), static_cast<int>(wide.size()));
}
platform::COLORREF SetTextColor(platform::HDC dc, platform::COLORREF colour) {
  if (Painter* p = canvasOf(dc)) return std::exchange(p->textColour, colour);
  return ::SetTextColor(sys(dc), colour);
}
platform::COLORREF SetBkColor(platform::HDC dc, platform::COLORREF colour) {
  if (Painter* p = canvasOf(dc)) return std::exchange(p->backColour, colour);
  return ::SetBkColor(sys(dc), colour);
}
int SetBkMode(platform::HDC dc, int mode) {
  if (Painter* p = canvasOf(dc)) return std::exchange(p->backMode, mode);
  return ::SetBkMode(sys(dc), mode);
}

}  // namespace platform
