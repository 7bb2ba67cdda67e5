// The backdrop on GTK: a top-level window over the whole screen whose
// drawing area shows a canvas the owner paints through draw2d.h.
#include "platform/dialog/backdrop.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "platform/dialog/gtk/host.h"
#include "platform/window/draw2d.h"

namespace platform {

namespace {

// The primary monitor's geometry (the first monitor's where none is
// primary); `fallback` without a display.
GdkRectangle screenOf(GdkDisplay* display, GdkRectangle fallback) {
  if (!display) return fallback;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_geometry(monitor, &fallback);
  return fallback;
}

class GtkBackdrop : public Backdrop {
 public:
  explicit GtkBackdrop(BackdropPaint paint) : paint_(std::move(paint)) {}
  ~GtkBackdrop() override {
    if (window_) gtk_widget_destroy(window_);
  }

  void show(const std::string& title) override {
    if (!window_) {
      window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      GtkWidget* area = gtk_drawing_area_new();
      gtk_container_add(GTK_CONTAINER(window_), area);
      g_signal_connect(area, "draw", G_CALLBACK(onDraw), this);
      // Closing it does not end what it lies under: the dialogs do.
      g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
      const GdkRectangle screen = screenOf(gdk_display_get_default(), GdkRectangle{0, 0, 1024, 768});
      gtk_window_move(GTK_WINDOW(window_), screen.x, screen.y);
      gtk_window_set_default_size(GTK_WINDOW(window_), screen.width, screen.height);
      gtk_window_maximize(GTK_WINDOW(window_));
    } else {
      gtk_widget_queue_draw(window_);
    }
    gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
    gtk_widget_show_all(window_);
    while (gtk_events_pending()) gtk_main_iteration();
  }

 private:
  static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkBackdrop*>(data);
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (width <= 0 || height <= 0) return TRUE;
    const GdkRectangle screen = screenOf(gtk_widget_get_display(widget), GdkRectangle{0, 0, width, height});
    double x0 = 0, y0 = 0, x1 = width, y1 = height;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    BackdropArea area;
    area.screenWidth = screen.width;
    area.screenHeight = screen.height;
    area.client = RECT{0, 0, width, height};
    area.update = RECT{std::max(0, static_cast<int>(x0)), std::max(0, static_cast<int>(y0)),
                       std::min(width, static_cast<int>(x1 + 0.999)), std::min(height, static_cast<int>(y1 + 0.999))};
    Painter canvas(width, height);
    {
      CanvasDC dc(canvas);
      self->paint_(dc.get(), area);
    }
    // The canvas's 0x00RRGGBB pixels are cairo's RGB24 as they stand; cairo
    // only reads them.
    cairo_surface_t* picture = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(canvas.pixels().data())), CAIRO_FORMAT_RGB24, width,
        height, width * 4);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_surface_destroy(picture);
    return TRUE;
  }

  BackdropPaint paint_;
  GtkWidget* window_ = nullptr;
};

}  // namespace

std::unique_ptr<Backdrop> createBackdrop(BackdropPaint paint) {
  if (!gtkDialogHost()) return nullptr;
  return std::make_unique<GtkBackdrop>(std::move(paint));
}

}  // namespace platform
