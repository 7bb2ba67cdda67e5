// The GTK host itself: each dialog's window and its modal loop, the calls
// on the window, the core's timers and posted messages on GLib's main loop,
// and the process's one host.
#include "platform/dialog/gtk/host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/dialog/gtk/hostparts.h"
#include "platform/files/files.h"

namespace platform {

using namespace gtkhost;

namespace {

GtkDialogHost* started = nullptr;

struct TimerTick {
  GtkDialogHost* host;
  HWND dialog;
  UINT_PTR id;
};

gboolean onTimer(gpointer data) {
  auto* t = static_cast<TimerTick*>(data);
  GtkHostAccess::core(*t->host).timerFired(t->dialog, t->id);
  return G_SOURCE_CONTINUE;
}

gboolean onPosted(gpointer data) {
  GtkHostAccess::core(*static_cast<GtkDialogHost*>(data)).deliverPosted();
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkDialogHost::GtkDialogHost() = default;

GtkDialogHost::~GtkDialogHost() = default;

GtkDialogHost::Dialog* GtkDialogHost::find(HWND dialog) const { return static_cast<Dialog*>(core_.find(dialog)); }

GtkDialogHost::Control* GtkDialogHost::control(HWND dialog, int id) const {
  Dialog* d = find(dialog);
  if (!d) return nullptr;
  auto it = d->controls.find(id);
  return it == d->controls.end() ? nullptr : &it->second;
}

GtkDialogHost::Control* GtkDialogHost::controlOfKind(HWND dialog, int id, ControlKind kind) const {
  Control* c = control(dialog, id);
  return c && c->def->kind == kind ? c : nullptr;
}

GtkWindow* GtkDialogHost::ownerWindow(HWND owner) const {
  if (Dialog* d = find(owner)) return GTK_WINDOW(d->window);
  // Otherwise the innermost open dialog, so that a box never hides behind it.
  const std::vector<DialogState*> open = core_.openDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    if (!(*it)->ended) return GTK_WINDOW(static_cast<Dialog*>(*it)->window);
  return nullptr;
}

INT_PTR GtkDialogHost::dialogBox(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) {
  GtkWindow* parent = ownerWindow(owner);
  auto& d = static_cast<Dialog&>(core_.open(std::make_unique<Dialog>(), dialog, proc));
  build(d);
  if (parent) {
    gtk_window_set_transient_for(GTK_WINDOW(d.window), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(d.window), TRUE);
  } else {
    gtk_window_set_position(GTK_WINDOW(d.window), GTK_WIN_POS_CENTER);
  }

  core_.send(d.handle, WM_INITDIALOG, 0, param);
  if (!d.ended) {
    gtk_widget_show_all(d.window);
    if (!d.focusSet) focusFirst(d);
    gtk_window_present(GTK_WINDOW(d.window));
    d.loop = g_main_loop_new(nullptr, FALSE);
    if (!d.ended) g_main_loop_run(d.loop);
    g_main_loop_unref(d.loop);
    d.loop = nullptr;
  }
  const INT_PTR result = d.result;
  core_.destroy(d.handle);
  for (auto& entry : d.controls)
    if (entry.second.tabContent) {
      GtkWidget* content = entry.second.tabContent;
      entry.second.tabContent = nullptr;
      g_object_unref(content);
    }
  gtk_widget_destroy(d.window);
  d.window = nullptr;
  core_.close(d.handle);
  // Let the owner redraw before its procedure goes on.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return result;
}

BOOL GtkDialogHost::endDialog(HWND dialog, INT_PTR result) {
  if (!core_.end(dialog, result)) return FALSE;
  Dialog* d = find(dialog);
  if (d->loop) g_main_loop_quit(d->loop);
  return TRUE;
}

BOOL GtkDialogHost::setCaption(HWND dialog, const std::string& text) {
  Dialog* d = find(dialog);
  if (!d) return FALSE;
  gtk_window_set_title(GTK_WINDOW(d->window), utf8(text).c_str());
  return TRUE;
}

BOOL GtkDialogHost::setIcon(HWND dialog, HICON icon) {
  Dialog* d = find(dialog);
  if (!d) return FALSE;
  const std::string name = iconName(icon);
  if (!name.empty()) gtk_window_set_icon_name(GTK_WINDOW(d->window), name.c_str());
  return TRUE;
}

BOOL GtkDialogHost::centre(HWND dialog) {
  Dialog* d = find(dialog);
  if (!d) return FALSE;
  gtk_window_set_position(GTK_WINDOW(d->window), GTK_WIN_POS_CENTER);
  if (gtk_widget_get_mapped(d->window)) {
    GdkDisplay* display = gtk_widget_get_display(d->window);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(d->window));
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      int w = 0, h = 0;
      gtk_window_get_size(GTK_WINDOW(d->window), &w, &h);
      gtk_window_move(GTK_WINDOW(d->window), area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    }
  }
  return TRUE;
}

BOOL GtkDialogHost::setTopmost(HWND dialog, bool topmost) {
  Dialog* d = find(dialog);
  if (!d) return FALSE;
  gtk_window_set_keep_above(GTK_WINDOW(d->window), topmost);
  return TRUE;
}

LONG_PTR GtkDialogHost::setUserData(HWND dialog, LONG_PTR value) {
  LONG_PTR old = 0;
  core_.setUserData(dialog, value, &old);
  return old;
}

LONG_PTR GtkDialogHost::userData(HWND dialog) { return core_.userData(dialog); }

BOOL GtkDialogHost::postMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  core_.post(dialog, message, wParam, lParam);
  return TRUE;
}

UINT_PTR GtkDialogHost::setTimer(HWND dialog, UINT_PTR id, UINT milliseconds) {
  return core_.setTimer(dialog, id, milliseconds);
}

BOOL GtkDialogHost::killTimer(HWND dialog, UINT_PTR id) { return core_.killTimer(dialog, id) ? TRUE : FALSE; }

// ---- the core's timers and posts on GLib's main loop ------------------------------------

uintptr_t GtkDialogHost::startTimer(HWND dialog, UINT_PTR id, UINT milliseconds) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, std::max<UINT>(milliseconds, 1), onTimer,
                            new TimerTick{this, dialog, id}, [](gpointer p) { delete static_cast<TimerTick*>(p); });
}

void GtkDialogHost::stopTimer(uintptr_t token) { g_source_remove(static_cast<guint>(token)); }

void GtkDialogHost::posted() {
  // Any thread.  Below redrawing in priority, so that a busy worker never
  // keeps the dialog from painting.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, onPosted, this, nullptr);
}

// ---- the process's host ------------------------------------------------------------------

GtkDialogHost* gtkDialogHost() { return started; }

DialogHost* ensureDialogHost() { return ensureGtkDialogHost(); }

DialogHost* ensureGtkDialogHost() {
  if (DialogHost* host = dialogHost()) return host;
  if (!started) {
    // GTK must not change the process's locale: numbers in files stay in
    // the C form whatever the user's language.
    gtk_disable_setlocale();
    // A display that is busy (a session starting, a server under load) may
    // refuse a connection for a moment: try again before giving up.
    bool ready = false;
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
      if (attempt > 0) g_usleep(300 * 1000);
      ready = gtk_init_check(nullptr, nullptr);
    }
    if (!ready) {
      const char* display = std::getenv("DISPLAY");
      std::fprintf(stderr, "%s: GTK cannot open the display %s\n", programName().c_str(),
                   display && *display ? display : "(none)");
      return nullptr;
    }
    static GtkDialogHost host;
    started = &host;
  }
  setDialogHost(started);
  return started;
}

}  // namespace platform
