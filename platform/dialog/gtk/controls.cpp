// The calls a dialog procedure makes on its controls, on their GTK widgets.
// What the procedure changes itself reports nothing back (Quiet).
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/dialog/gtk/hostparts.h"

namespace platform {

using namespace gtkhost;

namespace {

// The selected rows of a list box, ascending.
std::vector<int> selectedRows(GtkTreeView* view) {
  // GTK returns one path per selected row, and index [0] is the row because a list store is flat.
  // Sorting gives ascending order whatever order GTK uses.
  std::vector<int> out;
  GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(view), nullptr);
  for (GList* r = rows; r; r = r->next) out.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(r->data))[0]);
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  std::sort(out.begin(), out.end());
  return out;
}

// Makes exactly these rows of a list box the selected ones.
void selectRows(GtkTreeView* view, const std::vector<int>& rows) {
  // Clearing first makes the selection exactly rows. A row listed twice does no harm, because
  // selecting a selected row changes nothing.
  GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
  gtk_tree_selection_unselect_all(selection);
  for (int row : rows) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(selection, path);
    gtk_tree_path_free(path);
  }
}

}  // namespace

BOOL GtkDialogHost::hasControl(HWND dialog, int id) { return control(dialog, id) != nullptr; }

// Quiet is held for the whole change, so the widget's signals do not report it back to the
// procedure. Mnemonic controls get their text converted through gtkMnemonic first. Group titles
// lose their mnemonics, edits and text boxes take the text as it is, and any other kind returns
// FALSE.
BOOL GtkDialogHost::setText(HWND dialog, int id, const std::string& text) {
  Control* c = control(dialog, id);
  if (!c) return FALSE;
  Quiet quiet(*c);
  const std::string shown = utf8(c->mnemonic ? gtkMnemonic(text, nullptr) : text);
  switch (c->def->kind) {
    case ControlKind::text:
      if (c->mnemonic)
        gtk_label_set_text_with_mnemonic(GTK_LABEL(c->widget), shown.c_str());
      else
        gtk_label_set_text(GTK_LABEL(c->widget), shown.c_str());
      break;
    case ControlKind::group: {
      GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(c->widget));
      if (title && GTK_IS_LABEL(title)) gtk_label_set_text(GTK_LABEL(title), utf8(withoutMnemonic(text)).c_str());
      break;
    }
    case ControlKind::pushButton:
    case ControlKind::checkBox:
    case ControlKind::radioButton:
      gtk_button_set_label(GTK_BUTTON(c->widget), shown.c_str());
      gtk_button_set_use_underline(GTK_BUTTON(c->widget), c->mnemonic);
      break;
    case ControlKind::edit: gtk_entry_set_text(GTK_ENTRY(c->widget), utf8(text).c_str()); break;
    case ControlKind::textBox:
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->widget)), utf8(text).c_str(), -1);
      break;
    case ControlKind::progress: gtk_progress_bar_set_text(GTK_PROGRESS_BAR(c->widget), utf8(text).c_str()); break;
    default: return FALSE;
  }
  return TRUE;
}

std::optional<std::string> GtkDialogHost::text(HWND dialog, int id) {
  Control* c = control(dialog, id);
  if (!c) return std::nullopt;
  switch (c->def->kind) {
    case ControlKind::text: {
      // Reverses the mnemonic form: "__" becomes "_", a lone "_" becomes "&", and "&" becomes
      // "&&". So "Save__as _now & then" gives "Save_as &now && then".
      std::string t = gtk_label_get_label(GTK_LABEL(c->widget));
      if (!c->mnemonic) return t;
      // Back to the Win32 form the procedure gave.
      std::string out;
      for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '_' && i + 1 < t.size() && t[i + 1] == '_') {
          out.push_back('_');
          ++i;
        } else if (t[i] == '_') {
          out.push_back('&');
        } else if (t[i] == '&') {
          out += "&&";
        } else {
          out.push_back(t[i]);
        }
      }
      return out;
    }
    case ControlKind::pushButton:
    case ControlKind::checkBox:
    case ControlKind::radioButton: {
      const gchar* l = gtk_button_get_label(GTK_BUTTON(c->widget));
      return l ? withoutMnemonic(l) : std::string();
    }
    case ControlKind::edit: return std::string(gtk_entry_get_text(GTK_ENTRY(c->widget)));
    case ControlKind::textBox: {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(c->widget));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      gchar* all = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      std::string out = all;
      g_free(all);
      return out;
    }
    case ControlKind::dropDownList: {
      const int i = gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget));
      // Reads from items rather than the widget, so the string is the one added, before utf8. With
      // nothing selected the result is an empty string.
      return i >= 0 && static_cast<size_t>(i) < c->items.size() ? c->items[static_cast<size_t>(i)] : std::string();
    }
    // Other kinds give the template's text, not anything set later.
    default: return c->def->text;
  }
}

BOOL GtkDialogHost::enable(HWND dialog, int id, bool enabled) {
  Control* c = control(dialog, id);
  if (!c) return FALSE;
  // Sensitivity is set on outer rather than widget, and isEnabled reads the same widget.
  gtk_widget_set_sensitive(c->outer, enabled);
  return TRUE;
}

BOOL GtkDialogHost::isEnabled(HWND dialog, int id) {
  Control* c = control(dialog, id);
  return c && gtk_widget_get_sensitive(c->outer);
}

BOOL GtkDialogHost::show(HWND dialog, int id, bool visible) {
  Control* c = control(dialog, id);
  if (!c) return FALSE;
  // no_show_all records the hidden state, so a later show_all on the dialog leaves the control
  // hidden. isVisible reads this flag rather than GTK's visibility, so a control counts as visible
  // even before its dialog is shown.
  gtk_widget_set_no_show_all(c->outer, !visible);
  if (visible)
    gtk_widget_show_all(c->outer);
  else
    gtk_widget_hide(c->outer);
  return TRUE;
}

BOOL GtkDialogHost::isVisible(HWND dialog, int id) {
  Control* c = control(dialog, id);
  return c && !gtk_widget_get_no_show_all(c->outer);
}

BOOL GtkDialogHost::setFocus(HWND dialog, int id) {
  Control* c = control(dialog, id);
  if (!c) return FALSE;
  // The dialog is marked before focus moves, to record that the procedure placed focus itself.
  find(dialog)->focusSet = true;
  gtk_widget_grab_focus(c->widget);
  return TRUE;
}

BOOL GtkDialogHost::redraw(HWND dialog, int id) {
  Control* c = control(dialog, id);
  if (!c) return FALSE;
  // A control that has a separate drawing widget is redrawn through that widget.
  gtk_widget_queue_draw(c->drawing ? c->drawing : c->widget);
  return TRUE;
}

BOOL GtkDialogHost::setCheck(HWND dialog, int id, UINT state) {
  Control* c = control(dialog, id);
  if (!c || !GTK_IS_TOGGLE_BUTTON(c->widget)) return FALSE;
  // Every radio button in the dialog is quieted, not only this one's group, along with the control
  // itself. The Quiet objects last until the function returns.
  Dialog* d = find(dialog);
  // A radio button turned on turns its neighbours off: none of them reports it.
  std::vector<std::unique_ptr<Quiet>> quiet;
  for (auto& entry : d->controls)
    if (entry.second.def->kind == ControlKind::radioButton || &entry.second == c)
      quiet.push_back(std::make_unique<Quiet>(entry.second));
  const bool on = state == BST_CHECKED;
  if (c->def->kind == ControlKind::radioButton && !on) {
    // GTK keeps one radio button of a group on; turning one off is done by
    // turning another on, which the procedure does next.
    return TRUE;
  }
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c->widget), on);
  return TRUE;
}

UINT GtkDialogHost::check(HWND dialog, int id) {
  Control* c = control(dialog, id);
  // Anything that is not a toggle button reads as unchecked; BST_INDETERMINATE is never returned.
  if (!c || !GTK_IS_TOGGLE_BUTTON(c->widget)) return BST_UNCHECKED;
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c->widget)) ? BST_CHECKED : BST_UNCHECKED;
}

BOOL GtkDialogHost::comboReset(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::dropDownList);
  if (!c) return FALSE;
  Quiet quiet(*c);
  // items and itemData run parallel to the widget's entries, so all three are cleared together.
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(c->widget));
  c->items.clear();
  c->itemData.clear();
  return TRUE;
}

int GtkDialogHost::comboAdd(HWND dialog, int id, const std::string& text) {
  Control* c = controlOfKind(dialog, id, ControlKind::dropDownList);
  if (!c) return CB_ERR;
  Quiet quiet(*c);
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(c->widget), utf8(text).c_str());
  c->items.push_back(text);
  c->itemData.push_back(0);
  // Items are only appended, so the new one is the last index. Its data starts at 0.
  return static_cast<int>(c->items.size()) - 1;
}

int GtkDialogHost::comboCount(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::dropDownList);
  return c ? static_cast<int>(c->items.size()) : CB_ERR;
}

BOOL GtkDialogHost::comboSetData(HWND dialog, int id, int index, LPARAM data) {
  Control* c = controlOfKind(dialog, id, ControlKind::dropDownList);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->itemData.size()) return FALSE;
  c->itemData[static_cast<size_t>(index)] = data;
  return TRUE;
}

LPARAM GtkDialogHost::comboData(HWND dialog, int id, int index) {
  Control* c = controlOfKind(dialog, id, ControlKind::dropDownList);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->itemData.size()) return CB_ERR;
  return c->itemData[static_cast<size_t>(index)];
}

BOOL GtkDialogHost::comboSetSelection(HWND dialog, int id, int index) {
  Control* c = controlOfKind(dialog, id, ControlKind::dropDownList);
  if (!c) return FALSE;
  Quiet quiet(*c);
  // An out-of-range index clears the selection, but only -1 reports success.
  if (index < 0 || static_cast<size_t>(index) >= c->items.size()) {
    gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), -1);
    return index == -1;
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(c->widget), index);
  return TRUE;
}

int GtkDialogHost::comboSelection(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::dropDownList);
  // Gives -1 when nothing is selected.
  return c ? gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget)) : CB_ERR;
}

BOOL GtkDialogHost::listReset(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c) return FALSE;
  Quiet quiet(*c);
  // rows mirrors the store row for row, and the list calls here change both together.
  gtk_list_store_clear(c->store);
  c->rows.clear();
  return TRUE;
}

int GtkDialogHost::listInsert(HWND dialog, int id, int index, const std::string& text) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c) return LB_ERR;
  // A negative index appends. An index equal to the count also appends; one past it fails.
  if (index < 0) index = static_cast<int>(c->rows.size());
  if (static_cast<size_t>(index) > c->rows.size()) return LB_ERR;
  Quiet quiet(*c);
  GtkTreeIter iter;
  // Column 0 holds the text.
  gtk_list_store_insert_with_values(c->store, &iter, index, 0, utf8(text).c_str(), -1);
  c->rows.insert(c->rows.begin() + index, text);
  return index;
}

int GtkDialogHost::listDelete(HWND dialog, int id, int index) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->rows.size()) return LB_ERR;
  Quiet quiet(*c);
  // Removing the cursor's row makes GTK clear the selection and select the
  // next row; a list box keeps the other rows' selection as it was.
  GtkTreeView* view = GTK_TREE_VIEW(c->widget);
  std::vector<int> kept;
  // Rows above the removed one keep their index and rows below it move up one: with rows 1, 3 and
  // 5 selected, deleting row 3 keeps 1 and 4.
  for (int row : selectedRows(view)) {
    if (row < index) kept.push_back(row);
    if (row > index) kept.push_back(row - 1);
  }
  GtkTreeIter iter;
  if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->store), &iter, nullptr, index))
    gtk_list_store_remove(c->store, &iter);
  c->rows.erase(c->rows.begin() + index);
  selectRows(view, kept);
  // Returns the number of rows left.
  return static_cast<int>(c->rows.size());
}

BOOL GtkDialogHost::listSetText(HWND dialog, int id, int index, const std::string& text) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->rows.size()) return FALSE;
  GtkTreeIter iter;
  if (!gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(c->store), &iter, nullptr, index)) return FALSE;
  // Not quieted. The store row and its mirrored text change together.
  gtk_list_store_set(c->store, &iter, 0, utf8(text).c_str(), -1);
  c->rows[static_cast<size_t>(index)] = text;
  return TRUE;
}

int GtkDialogHost::listCount(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  return c ? static_cast<int>(c->rows.size()) : LB_ERR;
}

std::optional<std::string> GtkDialogHost::listText(HWND dialog, int id, int index) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c || index < 0 || static_cast<size_t>(index) >= c->rows.size()) return std::nullopt;
  return c->rows[static_cast<size_t>(index)];
}

BOOL GtkDialogHost::listSetSelected(HWND dialog, int id, int index, bool selected) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c) return FALSE;
  Quiet quiet(*c);
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(c->widget));
  // An index of -1 selects or clears every row.
  if (index == -1) {
    if (selected)
      gtk_tree_selection_select_all(selection);
    else
      gtk_tree_selection_unselect_all(selection);
    return TRUE;
  }
  if (index < 0 || static_cast<size_t>(index) >= c->rows.size()) return FALSE;
  if (selected) {
    // The cursor goes with a row that is selected, so that the keyboard
    // goes on from the entry just moved; the other rows keep their state.
    std::vector<int> rows = selectedRows(GTK_TREE_VIEW(c->widget));
    rows.push_back(index);
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(c->widget), path, nullptr, FALSE);
    gtk_tree_path_free(path);
    selectRows(GTK_TREE_VIEW(c->widget), rows);
    return TRUE;
  }
  GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
  gtk_tree_selection_unselect_path(selection, path);
  gtk_tree_path_free(path);
  return TRUE;
}

std::vector<int> GtkDialogHost::listSelection(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c) return {};
  return selectedRows(GTK_TREE_VIEW(c->widget));
}

BOOL GtkDialogHost::listSetTopIndex(HWND dialog, int id, int index) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  // An out-of-range index fails, except 0, which succeeds on an empty list. A missing control
  // gives FALSE.
  if (!c || index < 0 || static_cast<size_t>(index) >= c->rows.size()) return index == 0 && c;
  GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
  // With use_align TRUE and a row alignment of 0.0, the row goes to the top edge.
  gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(c->widget), path, nullptr, TRUE, 0.0f, 0.0f);
  gtk_tree_path_free(path);
  return TRUE;
}

int GtkDialogHost::listTopIndex(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c) return LB_ERR;
  // The row that fills the top of the view: the one at its top edge, or the
  // next when most of that one has scrolled away.
  GtkTreeView* view = GTK_TREE_VIEW(c->widget);
  GtkTreePath* path = nullptr;
  // A view with no row at (0,0), such as an empty one, gives 0.
  if (!gtk_tree_view_get_path_at_pos(view, 0, 0, &path, nullptr, nullptr, nullptr) || !path) return 0;
  GdkRectangle area;
  gtk_tree_view_get_background_area(view, path, nullptr, &area);
  int top = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  // A row whose middle lies above 0 counts as scrolled away: y -12 with height 20 gives -2, so the
  // next row is reported, if there is one.
  if (area.y + area.height / 2 < 0 && static_cast<size_t>(top + 1) < c->rows.size()) ++top;
  return top;
}

BOOL GtkDialogHost::listSetHorizontalExtent(HWND dialog, int id, int pixels) {
  Control* c = controlOfKind(dialog, id, ControlKind::listBox);
  if (!c) return FALSE;
  // Rows scroll sideways over at least this width (longer rows over their own).
  GtkTreeViewColumn* column = gtk_tree_view_get_column(GTK_TREE_VIEW(c->widget), 0);
  // A negative width becomes 0.
  if (column) gtk_tree_view_column_set_min_width(column, std::max(pixels, 0));
  return TRUE;
}

// The final bool is ignored. A maximum below minimum is raised to minimum. GtkRange always gets at
// least a one-unit span: 5..5 is given to it as 5..6, while c->maximum stays 5, so positions are
// still clamped to 5. The ticks are rebuilt for the new range at the stored frequency.
BOOL GtkDialogHost::trackbarSetRange(HWND dialog, int id, int minimum, int maximum, bool) {
  Control* c = controlOfKind(dialog, id, ControlKind::trackbar);
  if (!c) return FALSE;
  c->minimum = minimum;
  c->maximum = std::max(minimum, maximum);
  Quiet quiet(*c);
  gtk_range_set_range(GTK_RANGE(c->widget), c->minimum, c->maximum == c->minimum ? c->minimum + 1 : c->maximum);
  trackbarSetTickFrequency(dialog, id, c->tickEvery);
  return TRUE;
}

BOOL GtkDialogHost::trackbarSetPosition(HWND dialog, int id, int position) {
  Control* c = controlOfKind(dialog, id, ControlKind::trackbar);
  if (!c) return FALSE;
  Quiet quiet(*c);
  // Clamped to the stored range rather than GTK's, so a single-value range stays on its one value.
  gtk_range_set_value(GTK_RANGE(c->widget), std::clamp(position, c->minimum, c->maximum));
  return TRUE;
}

int GtkDialogHost::trackbarPosition(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::trackbar);
  if (!c) return 0;
  // GTK's value is a double. Rounding and then clamping keeps the result within the stored range:
  // 5.6 on a 5..5 range gives 5.
  return std::clamp(static_cast<int>(std::lround(gtk_range_get_value(GTK_RANGE(c->widget)))), c->minimum, c->maximum);
}

BOOL GtkDialogHost::trackbarSetPageSize(HWND dialog, int id, int size) {
  Control* c = controlOfKind(dialog, id, ControlKind::trackbar);
  if (!c) return FALSE;
  GtkAdjustment* a = gtk_range_get_adjustment(GTK_RANGE(c->widget));
  // A size below 1 becomes 1.
  gtk_adjustment_set_page_increment(a, std::max(size, 1));
  return TRUE;
}

BOOL GtkDialogHost::trackbarSetLineSize(HWND dialog, int id, int size) {
  Control* c = controlOfKind(dialog, id, ControlKind::trackbar);
  if (!c) return FALSE;
  GtkAdjustment* a = gtk_range_get_adjustment(GTK_RANGE(c->widget));
  // A size below 1 becomes 1.
  gtk_adjustment_set_step_increment(a, std::max(size, 1));
  return TRUE;
}

uint64_t GtkDialogHost::nativeWindow(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::childWindow);
  if (!c) return 0;
  // The widget is realized so that it has a GdkWindow, which is then made native. The result is
  // its X11 window id, or 0 for a missing control, a window that is not on X11, or a failure.
  gtk_widget_realize(c->widget);
  GdkWindow* window = gtk_widget_get_window(c->widget);
  if (!window || !GDK_IS_X11_WINDOW(window) || !gdk_window_ensure_native(window)) return 0;
  return static_cast<uint64_t>(GDK_WINDOW_XID(window));
}

BOOL GtkDialogHost::trackbarSetTickFrequency(HWND dialog, int id, int every) {
  Control* c = controlOfKind(dialog, id, ControlKind::trackbar);
  if (!c) return FALSE;
  // Ticks run from minimum in steps of every, plus maximum when the steps miss it: 0..10 every 3
  // gives 0, 3, 6, 9, 10. A frequency of 0 or less leaves no ticks, but it is still stored for
  // trackbarSetRange.
  c->tickEvery = every;
  gtk_scale_clear_marks(GTK_SCALE(c->widget));
  c->ticks.clear();
  if (every > 0) {
    for (int v = c->minimum; v <= c->maximum; v += every) c->ticks.push_back(v);
    // Both ends carry a tick, as on a trackbar, whatever the step.
    if (c->ticks.back() != c->maximum) c->ticks.push_back(c->maximum);
  }
  for (int v : c->ticks) gtk_scale_add_mark(GTK_SCALE(c->widget), v, GTK_POS_BOTTOM, nullptr);
  return TRUE;
}

int GtkDialogHost::tabInsert(HWND dialog, int id, int index, const std::string& text) {
  Control* c = controlOfKind(dialog, id, ControlKind::tab);
  if (!c) return -1;
  Quiet quiet(*c);
  GtkNotebook* notebook = GTK_NOTEBOOK(c->widget);
  const int count = gtk_notebook_get_n_pages(notebook);
  // An index outside 0..count appends. Each page is an empty vertical box.
  if (index < 0 || index > count) index = count;
  GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_show(page);
  const int at = gtk_notebook_insert_page(notebook, page, gtk_label_new(utf8(text).c_str()), index);
  // The shared tabContent goes into the current page only while it has no parent, so the first
  // insert places it and later inserts leave it where it is. It is shown only if the notebook is
  // visible.
  if (c->tabContent && !gtk_widget_get_parent(c->tabContent)) {
    gtk_container_add(GTK_CONTAINER(gtk_notebook_get_nth_page(notebook, gtk_notebook_get_current_page(notebook))),
                      c->tabContent);
    if (gtk_widget_get_visible(c->widget)) gtk_widget_show_all(c->tabContent);
  }
  return at;
}

int GtkDialogHost::tabSelection(HWND dialog, int id) {
  Control* c = controlOfKind(dialog, id, ControlKind::tab);
  return c ? gtk_notebook_get_current_page(GTK_NOTEBOOK(c->widget)) : -1;
}

BOOL GtkDialogHost::tabSetSelection(HWND dialog, int id, int index) {
  Control* c = controlOfKind(dialog, id, ControlKind::tab);
  if (!c || index < 0 || index >= gtk_notebook_get_n_pages(GTK_NOTEBOOK(c->widget))) return FALSE;
  Quiet quiet(*c);
  // Quiet keeps this change from being reported back to the procedure.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(c->widget), index);
  return TRUE;
}

BOOL GtkDialogHost::progressSetRange(HWND dialog, int id, int minimum, int maximum) {
  Control* c = controlOfKind(dialog, id, ControlKind::progress);
  if (!c) return FALSE;
  // Stores the range, with maximum raised to at least minimum, then reapplies the stored position
  // so it is clamped and redrawn for the new range.
  c->progressMinimum = minimum;
  c->progressMaximum = std::max(minimum, maximum);
  return progressSetPosition(dialog, id, c->progressPosition);
}

BOOL GtkDialogHost::progressSetPosition(HWND dialog, int id, int position) {
  Control* c = controlOfKind(dialog, id, ControlKind::progress);
  if (!c) return FALSE;
  c->progressPosition = std::clamp(position, c->progressMinimum, c->progressMaximum);
  const int span = c->progressMaximum - c->progressMinimum;
  // An empty span shows 0. The percentage is truncated: position 2 of 0..3 gives 0.667 and the
  // text "66 %".
  const double fraction = span > 0 ? double(c->progressPosition - c->progressMinimum) / span : 0.0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(c->widget), fraction);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%d %%", static_cast<int>(fraction * 100.0));
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(c->widget), percent);
  return TRUE;
}

BOOL GtkDialogHost::fillRect(HDC dc, const RECT& rect, COLORREF colour) {
  // A dc is known only while drawItem's WM_DRAWITEM call runs, and its surface here is a cairo
  // context. An unknown dc gives FALSE.
  auto* cr = static_cast<cairo_t*>(core_.surfaceOf(dc));
  if (!cr) return FALSE;
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
  // The width is right minus left, so the right and bottom edges are not filled.
  cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_fill(cr);
  return TRUE;
}

}  // namespace platform
