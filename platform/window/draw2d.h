#pragma once
// Plain 2D drawing into a window's device context, for the error box that
// replaces the scene when something failed and the installer's background:
// filled and framed rectangles, word-wrapped text (UTF-8, drawn by Pango in
// the desktop's sans-serif font), a line of text in a font of one's choosing,
// and clipping by excluded rectangles, with the GDI names and meanings
// (FillRect, FrameRect, DrawTextA with DT_CALCRECT / DT_WORDBREAK /
// DT_CENTER, CreateFontA, SelectObject, TextOutA, ExcludeClipRect).
//
// A device context (HDC, from BeginPaint in platform/window/window.h) stands
// for a Painter: a canvas of 0x00RRGGBB pixels the size of the window's
// client area.  The SDL back end shows the canvas in the window at EndPaint;
// the scripted window system keeps it for tests to look at.  A CanvasDC
// draws on a canvas of its owner's, outside any window of the window system
// (a window of another toolkit shows it).
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace platform::win32 {
// DrawTextA formats
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Background modes
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// CreateFontA: weights, character set, precisions, quality and pitch
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr DWORD DEFAULT_CHARSET = 1;
inline constexpr DWORD OUT_DEFAULT_PRECIS = 0;
inline constexpr DWORD CLIP_DEFAULT_PRECIS = 0;
inline constexpr DWORD ANTIALIASED_QUALITY = 4;
inline constexpr DWORD VARIABLE_PITCH = 2;

// Region kinds returned by ExcludeClipRect
inline constexpr int ERROR_REGION = 0;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
}  // namespace platform::win32

namespace platform {

// The canvas behind one device context.
class Painter {
 public:
  Painter(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // 0x00RRGGBB, rows top to bottom.
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  uint32_t pixel(int x, int y) const;
  // Every drawing call made on this canvas, one line each, in order (for
  // tests): "FillRect 10 20 310 170 #d4d0c8", "FrameRect ...",
  // "DrawText 10 20 310 170 0x411 <text>", "TextOut 4 10 <text>",
  // "ExcludeClipRect ...".
  const std::vector<std::string>& log() const { return log_; }

  // Fills the rectangle, less the excluded ones, clipped to the canvas.
  void fill(const RECT& rect, COLORREF colour);
  // A one-pixel border just inside the rectangle.
  void frame(const RECT& rect, COLORREF colour);
  // Lays out text in the rectangle as DrawTextA does; returns the text's
  // height, and with DT_CALCRECT only measures (rect gets the text's box).
  int drawText(const std::string& text, RECT& rect, UINT format);
  // One line of text with its cell's top left corner at (x, y), in the
  // selected font (none: the one DrawText uses).
  void textOut(int x, int y, const std::string& text);
  // Removes a rectangle from the area later drawing reaches.
  int excludeClip(const RECT& rect);
  // A new device context starts without exclusions and with the default
  // text colours and background mode.
  void beginContext() {
    excluded_.clear();
    textColour = 0x000000;
    backColour = 0xFFFFFF;
    backMode = TRANSPARENT;
    font = HFONT{};
  }
  // Keep the log of drawing calls (tests); off, nothing is kept.
  bool keepLog = false;

  COLORREF textColour = 0x000000;
  COLORREF backColour = 0xFFFFFF;
  // Text is drawn without a background unless SetBkMode asks for OPAQUE,
  // so that a line as wide as its box leaves the box's frame alone.
  int backMode = TRANSPARENT;
  // The font SelectObject chose (from CreateFontA); null for the default.
  HFONT font{};

  // Lines that DrawTextA would show for text in a box of this width.
  static std::vector<std::string> wrapText(const std::string& text, int width, UINT format);

 private:
  void plot(int x, int y, COLORREF colour);
  bool clipped(int x, int y) const;
  // Lays the text colour on the area with the given coverage (0..255 a
  // pixel, rows `stride` bytes apart).
  void blendText(const RECT& area, const uint8_t* coverage, int stride);

  int width_, height_;
  std::vector<uint32_t> pixels_;
  std::vector<RECT> excluded_;
  std::vector<std::string> log_;
};

// A device context of its own for a canvas its owner keeps, valid while
// this lives: the GDI calls below draw on the canvas.
class CanvasDC {
 public:
  explicit CanvasDC(Painter& canvas);
  ~CanvasDC();
  CanvasDC(const CanvasDC&) = delete;
  CanvasDC& operator=(const CanvasDC&) = delete;

  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// The canvas behind a device context: a CanvasDC's, else the window
// system's (nullptr for a device context of the system's own).
Painter* painterOf(HDC dc);

// ---- the GDI calls ----------------------------------------------------------
HGDIOBJ GetStockObject(int object);
HBRUSH GetSysColorBrush(int index);
COLORREF GetSysColor(int index);
HBRUSH CreateSolidBrush(COLORREF colour);
BOOL DeleteObject(HGDIOBJ object);
// The colour a brush paints with (brushes from GetStockObject,
// GetSysColorBrush, CreateSolidBrush, or a system colour index + 1);
// false for the null brush or an unknown handle.
bool brushColour(HBRUSH brush, COLORREF* colour);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// A font by face name (UTF-8), of `height` pixels: above 0 the cell
// (ascent + descent), below 0 the character (the cell less its internal
// leading), 0 the default size; weight 400 normal, 700 bold.  The width,
// angles, character set, precisions, quality and pitch are taken as GDI
// takes them where GDI draws, and left to the face elsewhere.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, const char* face);
// Selects the font for TextOutA; returns the one selected before.
HFONT SelectObject(HDC dc, HFONT font);
BOOL DeleteObject(HFONT font);
// One line of UTF-8 text (count bytes, or up to its end when -1) with its
// cell's top left corner at (x, y).
BOOL TextOutA(HDC dc, int x, int y, const char* text, int count);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

}  // namespace platform
