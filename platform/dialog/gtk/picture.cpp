// A window as a picture: what GTK draws of it, under a bar with its caption
// as a window manager's title bar would show it.  setup keeps its pages so
// on request (keepDialogPictures); the tests keep the dialogs they open.
#include <cairo.h>

#include "platform/dialog/gtk/hostparts.h"

namespace platform {

bool keepDialogPictures(const std::string& prefix) {
  GtkDialogHost* host = gtkDialogHost();
  if (!host) return false;
  host->onShown = [host, prefix](HWND dialog, const DialogTemplate& t) {
    host->screenshot(dialog, prefix + std::to_string(t.id) + ".png");
  };
  return true;
}

bool GtkDialogHost::screenshot(HWND dialog, const std::string& path) const {
  Dialog* d = find(dialog);
  return d && screenshotWindow(d->window, path);
}

bool GtkDialogHost::screenshotWindow(GtkWidget* window, const std::string& path) {
  if (!window || !gtk_widget_get_realized(window)) return false;
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  const char* title = GTK_IS_WINDOW(window) ? gtk_window_get_title(GTK_WINDOW(window)) : "";
  PangoLayout* layout = gtk_widget_create_pango_layout(window, title ? title : "");
  int textWidth = 0, textHeight = 0;
  pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
  const int bar = textHeight + 12;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height + bar);
  cairo_t* cr = cairo_create(surface);
  // The caption as a window manager's title bar would show it.
  cairo_set_source_rgb(cr, 0.22, 0.25, 0.30);
  cairo_rectangle(cr, 0, 0, width, bar);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 10, 6);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_translate(cr, 0, bar);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace platform
