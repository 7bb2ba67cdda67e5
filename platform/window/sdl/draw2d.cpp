// Text in the canvas through Pango, and the GDI calls over the canvases of
// the SDL windows and the test doubles.
#include "platform/window/draw2d.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

namespace {

std::string rectText(const RECT& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
  return buf;
}

// Brush handles carry what they paint with: the kind in the high bits, the
// stock object, system colour or RGB value in the low ones.
constexpr uintptr_t kStockBase = 0x7F000000;
constexpr uintptr_t kSysBase = 0x7E000000;
constexpr uintptr_t kSolidBase = 0x01000000;

// The fonts CreateFontA made, by handle.
struct FontSpec {
  std::string face;
  int height = 0;
  int weight = 400;
  bool italic = false;
};
std::mutex fontsMutex;
std::map<uintptr_t, FontSpec>& fonts() {
  static std::map<uintptr_t, FontSpec> all;
  return all;
}
uintptr_t nextFont = 0x7B000010;

}  // namespace

namespace {

// The text's font: the desktop's sans-serif face at a dialog's size, scaled
// as GTK scales its own text on a high-resolution screen (GDK_SCALE,
// GDK_DPI_SCALE), so that the box reads like the settings dialogs beside it.
PangoFontDescription* newTextFont() {
  double scale = 1.0;
  for (const char* name : {"GDK_SCALE", "GDK_DPI_SCALE"})
    if (const char* v = std::getenv(name)) {
      const double f = std::strtod(v, nullptr);
      if (f >= 0.5 && f <= 8.0) scale *= f;
    }
  PangoFontDescription* d = pango_font_description_from_string("Sans");
  pango_font_description_set_size(d, static_cast<int>(9.0 * scale * PANGO_SCALE));
  return d;
}

struct CairoDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct GObjectDeleter {
  void operator()(void* o) const { g_object_unref(o); }
};

// Text laid out as DrawTextA lays it out: DT_SINGLELINE drops the line
// breaks, DT_WORDBREAK wraps at words to the box's width (cutting a word
// longer than a line so that nothing runs out of the box), DT_CENTER and
// DT_RIGHT align each line in the box.
class TextLayout {
 public:
  TextLayout(const std::string& text, int boxWidth, UINT format)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1)),
        cr_(cairo_create(surface_.get())),
        layout_(pango_cairo_create_layout(cr_.get())) {
    std::string shown;
    if (format & DT_SINGLELINE) {
      for (char c : text)
        if (c != '\n' && c != '\r') shown += c;
    } else {
      shown = text;
    }
    // Text that is not UTF-8 shows its bad bytes as replacement marks
    // rather than losing the rest of the message.
    if (!g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) {
      gchar* valid = g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size()));
      shown = valid;
      g_free(valid);
    }
    PangoLayout* l = layout_.get();
    PangoFontDescription* font = newTextFont();
    pango_layout_set_font_description(l, font);
    pango_font_description_free(font);
    pango_layout_set_text(l, shown.data(), static_cast<int>(shown.size()));
    pango_layout_set_alignment(l, (format & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                  : (format & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                        : PANGO_ALIGN_LEFT);
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
      pango_layout_set_width(l, std::max(boxWidth, 1) * PANGO_SCALE);
      pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
      wrapped_ = true;
    }
    pango_layout_get_pixel_extents(l, nullptr, &logical_);
  }

  PangoLayout* get() const { return layout_.get(); }
  int height() const { return logical_.height; }
  int widestLine() const { return logical_.width; }
  // Where the layout's origin goes for a box starting at `left`: a wrapped
  // layout is as wide as the box and aligns its lines itself; an unwrapped
  // one is as wide as its widest line, which is placed here.
  int originX(int left, int boxWidth, UINT format) const {
    if (wrapped_) return left;
    if (format & DT_CENTER) return left + (boxWidth - logical_.width) / 2;
    if (format & DT_RIGHT) return left + boxWidth - logical_.width;
    return left;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    const char* text = pango_layout_get_text(layout_.get());
    for (GSList* l = pango_layout_get_lines_readonly(layout_.get()); l; l = l->next) {
      auto* line = static_cast<PangoLayoutLine*>(l->data);
      std::string s(text + line->start_index, static_cast<size_t>(line->length));
      // The space a line was broken at belongs to neither line.
      while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
      out.push_back(s);
    }
    return out;
  }

 private:
  std::unique_ptr<cairo_surface_t, CairoDeleter> surface_;
  std::unique_ptr<cairo_t, CairoDeleter> cr_;
  std::unique_ptr<PangoLayout, GObjectDeleter> layout_;
  PangoRectangle logical_{};
  bool wrapped_ = false;
};

}  // namespace

namespace {

// A font of CreateFontA as Pango knows it.  GDI's height counts the cell
// (ascent + descent) when positive and the character when negative; Pango
// sizes the em, which is the character: a cell height is reached by scaling
// the em by what the face's cell is to its em.
PangoFontDescription* newFont(const FontSpec& spec, PangoContext* context) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, spec.face.empty() ? "Sans" : spec.face.c_str());
  pango_font_description_set_weight(
      d, static_cast<PangoWeight>(std::clamp(spec.weight == 0 ? 400 : spec.weight, 100, 1000)));
  pango_font_description_set_style(d, spec.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  if (spec.height < 0) {
    pango_font_description_set_absolute_size(d, -spec.height * static_cast<double>(PANGO_SCALE));
  } else if (spec.height > 0) {
    pango_font_description_set_absolute_size(d, spec.height * static_cast<double>(PANGO_SCALE));
    if (PangoFontMetrics* m = pango_context_get_metrics(context, d, nullptr)) {
      const int cell = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
      pango_font_metrics_unref(m);
      if (cell > 0)
        pango_font_description_set_absolute_size(
            d, static_cast<double>(spec.height) * spec.height * PANGO_SCALE * PANGO_SCALE / cell);
    }
  } else {
    PangoFontDescription* fallback = newTextFont();
    pango_font_description_set_size(d, pango_font_description_get_size(fallback));
    pango_font_description_free(fallback);
  }
  return d;
}

}  // namespace

void Painter::textOut(int x, int y, const std::string& text) {
  if (keepLog) log_.push_back("TextOut " + std::to_string(x) + " " + std::to_string(y) + " " + text);
  FontSpec spec;
  bool chosen = false;
  {
    std::lock_guard<std::mutex> lock(fontsMutex);
    auto it = fonts().find(handleValue(font));
    if (it != fonts().end()) {
      spec = it->second;
      chosen = true;
    }
  }
  if (!chosen) {
    RECT box{x, y, x, y};
    drawText(text, box, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    return;
  }
  std::string shown = text;
  if (!g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size()));
    shown = valid;
    g_free(valid);
  }
  std::unique_ptr<cairo_surface_t, CairoDeleter> probe(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  std::unique_ptr<cairo_t, CairoDeleter> probeCr(cairo_create(probe.get()));
  std::unique_ptr<PangoLayout, GObjectDeleter> layout(pango_cairo_create_layout(probeCr.get()));
  PangoFontDescription* d = newFont(spec, pango_layout_get_context(layout.get()));
  pango_layout_set_font_description(layout.get(), d);
  pango_font_description_free(d);
  pango_layout_set_text(layout.get(), shown.data(), static_cast<int>(shown.size()));

  // Its ink and cell within the canvas, drawn as DrawText draws: coverage
  // in a mask, laid on in the text colour.
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
  if (backMode == OPAQUE)
    for (int py = std::max(y, 0); py < std::min(y + logical.height, height_); ++py)
      for (int px = std::max(x, 0); px < std::min(x + logical.width, width_); ++px) plot(px, py, backColour);
  RECT area{x + std::min(ink.x, logical.x), y + std::min(ink.y, logical.y),
            x + std::max(ink.x + ink.width, logical.x + logical.width),
            y + std::max(ink.y + ink.height, logical.y + logical.height)};
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, width_);
  area.bottom = std::min<LONG>(area.bottom, height_);
  if (area.left >= area.right || area.top >= area.bottom) return;
  const int w = area.right - area.left, h = area.bottom - area.top;
  std::unique_ptr<cairo_surface_t, CairoDeleter> mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(mask.get()));
  cairo_move_to(cr.get(), x - area.left, y - area.top);
  pango_cairo_show_layout(cr.get(), layout.get());
  cairo_surface_flush(mask.get());
  if (cairo_surface_status(mask.get()) == CAIRO_STATUS_SUCCESS)
    blendText(area, cairo_image_surface_get_data(mask.get()), cairo_image_surface_get_stride(mask.get()));
}

std::vector<std::string> Painter::wrapText(const std::string& text, int width, UINT format) {
  return TextLayout(text, width, format).lines();
}

int Painter::drawText(const std::string& text, RECT& rect, UINT format) {
  const int boxWidth = rect.right - rect.left;
  TextLayout layout(text, boxWidth, format);
  const int height = layout.height();
  if (format & DT_CALCRECT) {
    const int textWidth = layout.widestLine();
    if (layout.lines().size() <= 1 || textWidth > boxWidth) rect.right = rect.left + textWidth;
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
    if (format & DT_VCENTER) y = rect.top + (rect.bottom - rect.top - height) / 2;
    if (format & DT_BOTTOM) y = rect.bottom - height;
  }
  const int x = layout.originX(rect.left, boxWidth, format);

  // The area drawn: the box (or, with DT_NOCLIP, the text's own extent)
  // within the canvas.
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout.get(), &ink, &logical);
  RECT area = (format & DT_NOCLIP) ? RECT{x + std::min(ink.x, logical.x), y + std::min(ink.y, logical.y),
                                          x + std::max(ink.x + ink.width, logical.x + logical.width),
                                          y + std::max(ink.y + ink.height, logical.y + logical.height)}
                                   : rect;
  area.left = std::max<LONG>(area.left, 0);
  area.top = std::max<LONG>(area.top, 0);
  area.right = std::min<LONG>(area.right, width_);
  area.bottom = std::min<LONG>(area.bottom, height_);
  if (area.left >= area.right || area.top >= area.bottom) return height;

  if (backMode == OPAQUE) {
    PangoLayoutIter* it = pango_layout_get_iter(layout.get());
    do {
      PangoRectangle line;
      pango_layout_iter_get_line_extents(it, nullptr, &line);
      pango_extents_to_pixels(&line, nullptr);
      for (int py = std::max<int>(y + line.y, area.top); py < std::min<int>(y + line.y + line.height, area.bottom);
           ++py)
        for (int px = std::max<int>(x + line.x, area.left); px < std::min<int>(x + line.x + line.width, area.right);
             ++px)
          plot(px, py, backColour);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
  }

  // The glyphs' coverage, drawn into a mask of the area and laid on the
  // canvas in the text colour (so that anti-aliased edges blend with what
  // is beneath, and excluded rectangles stay untouched).
  const int w = area.right - area.left, h = area.bottom - area.top;
  std::unique_ptr<cairo_surface_t, CairoDeleter> mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(mask.get()));
  cairo_move_to(cr.get(), x - area.left, y - area.top);
  pango_cairo_show_layout(cr.get(), layout.get());
  cairo_surface_flush(mask.get());
  if (cairo_surface_status(mask.get()) == CAIRO_STATUS_SUCCESS)
    blendText(area, cairo_image_surface_get_data(mask.get()), cairo_image_surface_get_stride(mask.get()));
  return height;
}

// ---- GDI -------------------------------------------------------------------------

HGDIOBJ GetStockObject(int object) {
  if (object < WHITE_BRUSH || object > NULL_BRUSH) return {};
  return handleOf<HGDIOBJ>(kStockBase + static_cast<uintptr_t>(object));
}

HBRUSH GetSysColorBrush(int index) { return handleOf<HBRUSH>(kSysBase + static_cast<uintptr_t>(index)); }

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

BOOL DeleteObject(HGDIOBJ object) { return isNull(object) ? FALSE : TRUE; }

bool brushColour(HBRUSH handle, COLORREF* colour) {
  const uintptr_t brush = handleValue(handle);
  COLORREF c;
  if (brush >= 1 && brush <= 31) {
    c = GetSysColor(static_cast<int>(brush) - 1);
  } else if (brush >= kSysBase && brush < kSysBase + 32) {
    c = GetSysColor(static_cast<int>(brush - kSysBase));
  } else if (brush >= kStockBase && brush <= kStockBase + NULL_BRUSH) {
    static const COLORREF stock[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                     RGB(0, 0, 0)};
    int index = static_cast<int>(brush - kStockBase);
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
  Painter* p = painterOf(dc);
  COLORREF c;
  if (!p || !rect || !brushColour(brush, &c)) return 0;
  p->fill(*rect, c);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Painter* p = painterOf(dc);
  COLORREF c;
  if (!p || !rect || !brushColour(brush, &c)) return 0;
  p->frame(*rect, c);
  return 1;
}

int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format) {
  Painter* p = painterOf(dc);
  if (!p || !text || !rect) return 0;
  std::string s = count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count));
  return p->drawText(s, *rect, format);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  Painter* p = painterOf(dc);
  if (!p) return ERROR_REGION;
  return p->excludeClip(RECT{left, top, right, bottom});
}

HFONT CreateFontA(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  const char* face) {
  std::lock_guard<std::mutex> lock(fontsMutex);
  const uintptr_t handle = nextFont;
  nextFont += 0x10;
  fonts()[handle] = FontSpec{face ? face : "", height, weight, italic != 0};
  return handleOf<HFONT>(handle);
}

HFONT SelectObject(HDC dc, HFONT font) {
  Painter* p = painterOf(dc);
  if (!p) return HFONT{};
  return std::exchange(p->font, font);
}

BOOL DeleteObject(HFONT font) {
  std::lock_guard<std::mutex> lock(fontsMutex);
  return fonts().erase(handleValue(font)) ? TRUE : FALSE;
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count) {
  Painter* p = painterOf(dc);
  if (!p || !text) return FALSE;
  p->textOut(x, y, count < 0 ? std::string(text) : std::string(text, static_cast<size_t>(count)));
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  Painter* p = painterOf(dc);
  if (!p) return 0xFFFFFFFF;
  COLORREF old = p->textColour;
  p->textColour = colour;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  Painter* p = painterOf(dc);
  if (!p) return 0xFFFFFFFF;
  COLORREF old = p->backColour;
  p->backColour = colour;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  Painter* p = painterOf(dc);
  if (!p) return 0;
  int old = p->backMode;
  p->backMode = mode;
  return old;
}

}  // namespace platform
