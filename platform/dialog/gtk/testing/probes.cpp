/*
 * Reaches into a GtkDialogHost through GtkHostAccess::find to get a dialog's top-level window and
 * the widgets recorded for each control, then reads live GTK state from them. controlOf maps any
 * widget back to a control id by walking up its parents, and layoutProblems and tabOrder both use
 * it to name what they find. layoutProblems gathers the drawn widgets and compares each label's or
 * control's allocation with its preferred size, the window's bounds and its text's pixel size.
 * tabOrder moves the real keyboard focus with Tab, and sendKey pushes synthetic key events through
 * GTK's main event handler. An unknown dialog gives a null, IDC_STATIC or empty result, except in
 * layoutProblems, which reports it as a problem.
 */
#include "platform/dialog/gtk/testing/probes.h"

#include "platform/dialog/gtk/hostparts.h"

namespace platform::gtkprobe {

namespace {

// Null when the dialog is unknown or has no control with this id in its controls map.
GtkDialogHost::Control* controlWithId(const GtkDialogHost& host, HWND dialog, int id) {
  GtkDialogHost::Dialog* d = GtkHostAccess::find(host, dialog);
  if (!d) return nullptr;
  auto it = d->controls.find(id);
  return it == d->controls.end() ? nullptr : &it->second;
}

}  // namespace

GtkWidget* window(const GtkDialogHost& host, HWND dialog) {
  GtkDialogHost::Dialog* d = GtkHostAccess::find(host, dialog);
  return d ? d->window : nullptr;
}

GtkWidget* widget(const GtkDialogHost& host, HWND dialog, int id) {
  GtkDialogHost::Control* c = controlWithId(host, dialog, id);
  return c ? c->widget : nullptr;
}

int controlOf(const GtkDialogHost& host, HWND dialog, GtkWidget* w) {
  GtkDialogHost::Dialog* d = GtkHostAccess::find(host, dialog);
  // A null widget or an unknown dialog maps to IDC_STATIC, as a widget outside every control does.
  if (!d || !w) return IDC_STATIC;
  // The innermost control that holds the widget (a check box, not its frame).
  for (GtkWidget* p = w; p; p = gtk_widget_get_parent(p))
    for (int id : d->order)
      if (d->controls.at(id).widget == p || d->controls.at(id).outer == p) return id;
  // Reached when no widget from w up to the top of the tree is any control's widget or outer, e.g.
  // a plain label placed between controls.
  return IDC_STATIC;
}

namespace {

// Depth-first, parent before children. A widget that is hidden, or whose child-visible flag is
// off, is skipped along with its whole subtree, since nothing below it is drawn.
void collectDrawable(GtkWidget* w, std::vector<GtkWidget*>& out) {
  if (!gtk_widget_get_visible(w) || !gtk_widget_get_child_visible(w)) return;
  out.push_back(w);
  if (GTK_IS_CONTAINER(w)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) collectDrawable(static_cast<GtkWidget*>(c->data), out);
    // gtk_container_get_children hands back a new list that the caller must free; the widgets in
    // it are not freed.
    g_list_free(children);
  }
}

}  // namespace

std::vector<std::string> layoutProblems(const GtkDialogHost& host, HWND dialog) {
  std::vector<std::string> out;
  GtkDialogHost::Dialog* d = GtkHostAccess::find(host, dialog);
  if (!d) return {"no such dialog"};
  // The window's allocated size is the box every widget must fit inside, checked below.
  const int winWidth = gtk_widget_get_allocated_width(d->window);
  const int winHeight = gtk_widget_get_allocated_height(d->window);
  std::vector<GtkWidget*> widgets;
  collectDrawable(d->window, widgets);
  for (GtkWidget* w : widgets) {
    // Unmapped widgets are not on screen, so their sizes say nothing about what a user sees.
    if (w == d->window || !gtk_widget_get_mapped(w)) continue;
    // Texts and controls are what a user reads and uses; the boxes between
    // them only place them.
    const int owner = controlOf(host, dialog, w);
    // True only for the control's own widget or outer, not for a box inside it; controlOf gives an
    // owner to any descendant, so that alone would not tell them apart.
    const bool isControl =
        owner != IDC_STATIC && (d->controls.at(owner).widget == w || d->controls.at(owner).outer == w);
    if (!GTK_IS_LABEL(w) && !isControl) continue;
    // Widgets that scroll their contents may be smaller than their contents.
    GtkWidget* parent = gtk_widget_get_parent(w);
    if (parent && (GTK_IS_VIEWPORT(parent) || GTK_IS_SCROLLED_WINDOW(parent))) continue;
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int minWidth = 0, natWidth = 0, minHeight = 0, natHeight = 0;
    gtk_widget_get_preferred_width(w, &minWidth, &natWidth);
    // The height is asked for at the width actually given, because a wrapping label needs more
    // lines, and so more height, when it is narrower.
    gtk_widget_get_preferred_height_for_width(w, a.width, &minHeight, &natHeight);
    // Builds a description such as: GtkLabel in GtkCheckButton in GtkBox "Show grid" of control
    // 1001, naming every ancestor below the window.
    std::string what = G_OBJECT_TYPE_NAME(w);
    for (GtkWidget* p = gtk_widget_get_parent(w); p && p != d->window; p = gtk_widget_get_parent(p))
      what += std::string(" in ") + G_OBJECT_TYPE_NAME(p);
    if (GTK_IS_LABEL(w)) what += std::string(" \"") + gtk_label_get_text(GTK_LABEL(w)) + "\"";
    if (owner != IDC_STATIC) what += " of control " + std::to_string(owner);
    // Only the minimum size is checked; a widget given less than its natural size but at least its
    // minimum is not reported.
    if (a.width < minWidth || a.height < minHeight)
      out.push_back(what + ": given " + std::to_string(a.width) + "x" + std::to_string(a.height) + ", needs " +
                    std::to_string(minWidth) + "x" + std::to_string(minHeight));
    int x = 0, y = 0;
    // If the widget's origin can't be translated into window coordinates, the bounds check is
    // skipped. Example: window 300 wide, widget at x 250 with width 80 ends at 330, so it is
    // reported.
    if (gtk_widget_translate_coordinates(w, d->window, 0, 0, &x, &y) &&
        (x < 0 || y < 0 || x + a.width > winWidth || y + a.height > winHeight))
      out.push_back(what + ": lies outside the window");
    if (GTK_IS_LABEL(w)) {
      // A label shows its whole text: no line of it is cut at the right.
      PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(w));
      int lw = 0, lh = 0;
      pango_layout_get_pixel_size(layout, &lw, &lh);
      // One pixel of slack in each direction: a text 101 pixels wide in a 100-pixel label passes,
      // one 102 wide is reported.
      if (lw > a.width + 1 || lh > a.height + 1)
        out.push_back(what + ": its text needs " + std::to_string(lw) + "x" + std::to_string(lh) + " but has " +
                      std::to_string(a.width) + "x" + std::to_string(a.height));
    }
  }
  return out;
}

std::vector<int> tabOrder(const GtkDialogHost& host, HWND dialog) {
  std::vector<int> out;
  GtkDialogHost::Dialog* d = GtkHostAccess::find(host, dialog);
  if (!d) return out;
  GtkWindow* window = GTK_WINDOW(d->window);
  // Clearing the focus first makes the first Tab land on the first focusable widget, not on
  // whatever held the focus before.
  gtk_window_set_focus(window, nullptr);
  GtkWidget* first = nullptr;
  // 500 steps bound the walk in case focus never comes back to the widget it started on.
  for (int step = 0; step < 500; ++step) {
    if (!gtk_widget_child_focus(d->window, GTK_DIR_TAB_FORWARD)) {
      // Past the last control GTK starts again from the first.
      if (!gtk_widget_child_focus(d->window, GTK_DIR_TAB_FORWARD)) break;
    }
    GtkWidget* focus = gtk_window_get_focus(window);
    // Stops when nothing takes the focus or when it returns to the first widget, i.e. after one
    // full cycle.
    if (!focus || focus == first) break;
    if (!first) first = focus;
    const int id = controlOf(host, dialog, focus);
    // Consecutive widgets of the same control collapse into one id; widgets outside any control
    // appear as IDC_STATIC.
    if (out.empty() || out.back() != id) out.push_back(id);
  }
  return out;
}

void sendKey(const GtkDialogHost& host, HWND dialog, unsigned keyval) {
  GtkDialogHost::Dialog* d = GtkHostAccess::find(host, dialog);
  // Key events must name a GdkWindow, which exists only once the dialog window is realized.
  if (!d || !gtk_widget_get_realized(d->window)) return;
  GdkWindow* gw = gtk_widget_get_window(d->window);
  GdkDisplay* display = gdk_window_get_display(gw);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    // The event keeps its own reference to the window; gdk_event_free drops it again.
    e->key.window = GDK_WINDOW(g_object_ref(gw));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = keyval;
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    // The keycode and group come from the first keymap entry for this keyval; a keyval with no
    // entry leaves them at zero.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0) {
      e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      e->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(e);
    gdk_event_free(e);
    // When the press has closed the dialog, the host no longer finds it and the release is not
    // sent.
    if (!GtkHostAccess::find(host, dialog)) break;
  }
}

std::vector<int> trackbarTicks(const GtkDialogHost& host, HWND dialog, int id) {
  GtkDialogHost::Control* c = controlWithId(host, dialog, id);
  // Controls of any kind other than trackbar, and missing controls, give an empty list.
  return c && c->def->kind == ControlKind::trackbar ? c->ticks : std::vector<int>();
}

}  // namespace platform::gtkprobe
