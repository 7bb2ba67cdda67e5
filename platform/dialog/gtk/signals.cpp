// What the user does in a GTK dialog, as its procedure's messages: clicks,
// typing, choices, tabs, keys and the close button.  What the procedure
// itself changes reports nothing (Quiet).
#include <cmath>
#include <cstring>

#include "platform/dialog/gtk/hostparts.h"

namespace platform {

using namespace gtkhost;

namespace {

DialogCore& coreOf(const Binding* b) { return GtkHostAccess::core(*b->host); }

GtkDialogHost::Dialog* dialogOf(const Binding* b) { return GtkHostAccess::find(*b->host, b->dialog); }

// A control's report reaches the procedure, unless the procedure itself
// caused it or the dialog has ended.
void deliverCommand(Binding* b, WORD notification) {
  GtkDialogHost::Dialog* d = dialogOf(b);
  if (!d || d->ended) return;
  auto it = d->controls.find(b->id);
  if (it != d->controls.end() && it->second.quiet > 0) return;
  coreOf(b).command(b->dialog, b->id, notification);
}

// A push button reports from the main loop, not from inside whatever
// pressed it: an accessibility client's "click" arrives inside the bus's
// dispatch, which a nested dialog opened from the handler would block.
void onClicked(GtkButton*, gpointer data) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        deliverCommand(static_cast<Binding*>(p), BN_CLICKED);
        return G_SOURCE_REMOVE;
      },
      new Binding(*static_cast<Binding*>(data)), [](gpointer p) { delete static_cast<Binding*>(p); });
}

void onToggleClicked(GtkButton* button, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  // A radio button that a click elsewhere in its group turned off reports nothing.
  if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
  deliverCommand(b, BN_CLICKED);
}

void onEditChanged(GtkEditable*, gpointer data) { deliverCommand(static_cast<Binding*>(data), EN_CHANGE); }

void onComboChanged(GtkComboBox*, gpointer data) { deliverCommand(static_cast<Binding*>(data), CBN_SELCHANGE); }

void onSelectionChanged(GtkTreeSelection*, gpointer data) {
  deliverCommand(static_cast<Binding*>(data), LBN_SELCHANGE);
}

// A trackbar the user moved (not the procedure).
void onScaleMoved(GtkRange* range, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  GtkDialogHost::Dialog* d = dialogOf(b);
  if (!d || d->ended) return;
  auto it = d->controls.find(b->id);
  if (it == d->controls.end() || it->second.quiet > 0) return;
  coreOf(b).scrolled(b->dialog, b->id, static_cast<int>(std::lround(gtk_range_get_value(range))));
}

// WM_DRAWITEM paints the button's area through fillSolidRect on this cairo context.
gboolean onDrawColour(GtkWidget* area, cairo_t* cr, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  const RECT rect{0, 0, gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area)};
  return coreOf(b).drawItem(b->dialog, b->id, rect, cr) ? TRUE : FALSE;
}

// The controls below a tab strip live in the selected page.
void onSwitchPage(GtkNotebook*, GtkWidget* page, guint, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  GtkDialogHost::Dialog* d = dialogOf(b);
  if (!d) return;
  GtkWidget* content = d->controls.at(b->id).tabContent;
  if (!content) return;
  GtkWidget* parent = gtk_widget_get_parent(content);
  if (parent == page) return;
  g_object_ref(content);
  if (parent) gtk_container_remove(GTK_CONTAINER(parent), content);
  gtk_container_add(GTK_CONTAINER(page), content);
  g_object_unref(content);
}

void onPageSwitched(GtkNotebook*, GtkWidget*, guint, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  GtkDialogHost::Dialog* d = dialogOf(b);
  if (!d || d->ended || d->controls.at(b->id).quiet > 0) return;
  coreOf(b).tabChanged(b->dialog, b->id);
}

// Escape and the close button: Cancel, unless it is there and disabled.
void pressCancel(Binding* b, GtkDialogHost::Dialog* d) {
  auto cancel = d->controls.find(IDCANCEL);
  if (cancel == d->controls.end() || gtk_widget_get_sensitive(cancel->second.widget))
    coreOf(b).command(b->dialog, IDCANCEL, BN_CLICKED);
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  GtkDialogHost::Dialog* d = dialogOf(b);
  if (d && !d->ended) pressCancel(b, d);
  return TRUE;  // the procedure decides whether the dialog ends
}

gboolean onKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  GtkDialogHost::Dialog* d = dialogOf(b);
  if (!d || d->ended) return FALSE;
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_Escape && modifiers == 0) {
    pressCancel(b, d);
    return TRUE;
  }
  if ((event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter || event->keyval == GDK_KEY_ISO_Enter) &&
      (modifiers & ~GDK_SHIFT_MASK) == 0) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    // A focused push button takes Enter itself, and so does a text of many lines.
    if (focus && ((GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus)) || GTK_IS_TEXT_VIEW(focus))) return FALSE;
    const int target = DialogCore::defaultButton(*d->dialogTemplate);
    auto it = d->controls.find(target);
    if (it != d->controls.end()) {
      GtkWidget* button = it->second.widget;
      if (gtk_widget_is_sensitive(button) && gtk_widget_get_visible(it->second.outer)) gtk_widget_activate(button);
    } else {
      coreOf(b).command(b->dialog, IDOK, BN_CLICKED);
    }
    return TRUE;
  }
  return FALSE;
}

// The shown hook runs once the dialog has been drawn: from an idle after the
// first draw, so that the hook sees it as a user does.
gboolean onFirstDrawIdle(gpointer data) {
  auto* b = static_cast<Binding*>(data);
  GtkDialogHost::Dialog* d = dialogOf(b);
  if (!d || d->ended || d->shown) return G_SOURCE_REMOVE;
  d->shown = true;
  if (b->host->onShown) b->host->onShown(d->handle, *d->dialogTemplate);
  return G_SOURCE_REMOVE;
}

gboolean onWindowDraw(GtkWidget* window, cairo_t*, gpointer data) {
  auto* b = static_cast<Binding*>(data);
  g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(onWindowDraw), data);
  g_idle_add_full(G_PRIORITY_LOW, onFirstDrawIdle, new Binding(*b),
                  [](gpointer p) { delete static_cast<Binding*>(p); });
  return FALSE;
}

// Digits only: every other character typed or pasted is dropped.
void onInsertDigits(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer) {
  std::string digits;
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  for (size_t i = 0; i < n; ++i)
    if (text[i] >= '0' && text[i] <= '9') digits.push_back(text[i]);
  if (digits.size() == n) return;
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(onInsertDigits), nullptr);
  gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(onInsertDigits), nullptr);
  g_signal_stop_emission_by_name(editable, "insert-text");
}

}  // namespace

namespace gtkhost {

void connectControl(GtkDialogHost::Control& c, Binding* binding) {
  GtkWidget* w = c.widget;
  switch (c.def->kind) {
    case ControlKind::pushButton: g_signal_connect(w, "clicked", G_CALLBACK(onClicked), binding); break;
    case ControlKind::checkBox:
    case ControlKind::radioButton: g_signal_connect(w, "clicked", G_CALLBACK(onToggleClicked), binding); break;
    case ControlKind::edit:
      if (c.def->style & ControlStyle::kDigitsOnly)
        g_signal_connect(w, "insert-text", G_CALLBACK(onInsertDigits), nullptr);
      g_signal_connect(w, "changed", G_CALLBACK(onEditChanged), binding);
      break;
    case ControlKind::dropDownList: g_signal_connect(w, "changed", G_CALLBACK(onComboChanged), binding); break;
    case ControlKind::listBox:
      g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)), "changed", G_CALLBACK(onSelectionChanged),
                       binding);
      break;
    case ControlKind::trackbar: g_signal_connect(w, "value-changed", G_CALLBACK(onScaleMoved), binding); break;
    case ControlKind::tab:
      g_signal_connect(w, "switch-page", G_CALLBACK(onSwitchPage), binding);
      g_signal_connect_after(w, "switch-page", G_CALLBACK(onPageSwitched), binding);
      break;
    case ControlKind::colorButton:
      g_signal_connect(c.drawing, "draw", G_CALLBACK(onDrawColour), binding);
      g_signal_connect(w, "clicked", G_CALLBACK(onClicked), binding);
      break;
    default: break;
  }
}

void connectWindow(GtkWidget* window, Binding* self) {
  g_signal_connect(window, "key-press-event", G_CALLBACK(onKey), self);
  g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), self);
  g_signal_connect(window, "draw", G_CALLBACK(onWindowDraw), self);
}

}  // namespace gtkhost
}  // namespace platform
