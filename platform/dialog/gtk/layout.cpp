// The GTK host's layout: a dialog template becomes a window of widgets in
// GTK containers (groups are frames, rows are boxes, the buttons a row at
// the bottom), with access keys and the names assistive technology reads.
#include <algorithm>
#include <cstring>

#include "platform/dialog/gtk/hostparts.h"

namespace platform {
namespace gtkhost {

// Win32 access keys ("&Help", "&&" for an ampersand) in GTK's form ("_Help").
std::string gtkMnemonic(const std::string& text, bool* has) {
  // Scans the text once. A lone "&" becomes "_" and marks an access key, "&&" becomes one "&", and
  // a literal "_" is doubled so that GTK does not take it for an access key. For example, "Save_as
  // &File" gives "Save__as _File" with *has set to true.
  std::string out;
  bool found = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out.push_back('&');
        ++i;
      } else {
        out.push_back('_');
        found = true;
      }
    } else if (ch == '_') {
      out += "__";
    } else {
      out.push_back(ch);
    }
  }
  // has may be null when the caller only wants the converted text.
  if (has) *has = found;
  // Without an access key the caller makes a plain label, where underscores show as they are, so
  // the doubled form is returned only when one was found.
  return found ? out : text;
}

// GTK shows UTF-8 only; a path in another encoding is shown with its bad
// bytes replaced (the value kept by the procedure stays as it was).
std::string utf8(const std::string& text) {
  // Valid text comes back as an unchanged copy; only invalid text pays for the repair below.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  // g_utf8_make_valid returns a newly allocated string, which is copied and then freed.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// Every kind not listed counts as input, push buttons included; focusFirst excludes those itself.
bool isInputKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::text:
    case ControlKind::group:
    case ControlKind::childWindow:
    case ControlKind::progress: return false;
    default: return true;
  }
}

// Ascent plus descent of the widget's font is in Pango units, and PANGO_PIXELS converts it to
// pixels: 12288 + 3072 units give 15 px. The result is never below 8.
int lineHeight(GtkWidget* widget) {
  PangoContext* context = gtk_widget_get_pango_context(widget);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
  const int h = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  return std::max(h, 8);
}

// The approximate width of one character in pixels, never below 4. build uses it to turn dialog
// units and character counts into pixels.
int charWidth(GtkWidget* widget) {
  PangoContext* context = gtk_widget_get_pango_context(widget);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, nullptr, nullptr);
  const int w = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
  pango_font_metrics_unref(metrics);
  return std::max(w, 4);
}

}  // namespace gtkhost

using namespace gtkhost;

namespace {

// A null widget or an empty name changes nothing.
void setAccessibleName(GtkWidget* widget, const std::string& name) {
  if (!widget || name.empty()) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible) atk_object_set_name(accessible, utf8(name).c_str());
}

// Controls that take the free width of their row unless told otherwise.
bool expandsByDefault(const DialogControl& c) {
  switch (c.kind) {
    case ControlKind::trackbar:
    case ControlKind::listBox:
    case ControlKind::textBox:
    case ControlKind::progress:
    case ControlKind::tab:
    case ControlKind::group: return true;
    // A digits-only edit keeps its narrow width of 8 characters instead of stretching.
    case ControlKind::edit: return !(c.style & ControlStyle::kDigitsOnly);
    default: return false;
  }
}

// Controls whose row takes the free height of the dialog.
bool growsTall(ControlKind kind) {
  return kind == ControlKind::listBox || kind == ControlKind::textBox || kind == ControlKind::tab;
}

// The trackbars of one dialog line up: the texts before them take one
// width, the texts after them another, and a trackbar without a text on a
// side gets an empty one of that width.
void alignTrackbars(GtkDialogHost::Dialog& d) {
  // Trackbars have no wrapper, so each one's outer is the scale itself. With fewer than two, there
  // is nothing to line up.
  std::vector<GtkWidget*> scales;
  for (auto& [id, c] : d.controls)
    if (c.def && c.def->kind == ControlKind::trackbar) scales.push_back(c.outer);
  if (scales.size() < 2) return;
  GtkSizeGroup* before = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  GtkSizeGroup* after = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  for (GtkWidget* scale : scales) {
    GtkWidget* row = gtk_widget_get_parent(scale);
    // A trackbar whose parent is not a box has no row neighbours to size and is skipped.
    if (!GTK_IS_BOX(row)) continue;
    GList* children = gtk_container_get_children(GTK_CONTAINER(row));
    GList* at = g_list_find(children, scale);
    // Only the immediate neighbours count, and only when they are labels; any other widget beside
    // the scale is treated as no text.
    GtkWidget* previous = at && at->prev && GTK_IS_LABEL(at->prev->data) ? GTK_WIDGET(at->prev->data) : nullptr;
    GtkWidget* next = at && at->next && GTK_IS_LABEL(at->next->data) ? GTK_WIDGET(at->next->data) : nullptr;
    g_list_free(children);
    if (!previous) {
      previous = gtk_label_new("");
      gtk_box_pack_start(GTK_BOX(row), previous, FALSE, FALSE, 0);
      // The filler label is appended and then moved to the front of the row.
      gtk_box_reorder_child(GTK_BOX(row), previous, 0);
    }
    if (!next) {
      next = gtk_label_new("");
      // pack_start appends, so this filler ends up after the scale.
      gtk_box_pack_start(GTK_BOX(row), next, FALSE, FALSE, 0);
    }
    gtk_size_group_add_widget(before, previous);
    gtk_size_group_add_widget(after, next);
  }
  g_object_unref(before);  // the widgets hold their groups
  g_object_unref(after);
}

}  // namespace

// Builds the dialog's whole widget tree from its template, in template order. Each control is
// created by kind, connected, placed, given its access and accessible names, and recorded under
// its id. Finally the default button and the least width are set, and the window's signals are
// connected.
void GtkDialogHost::build(Dialog& d) {
  const DialogTemplate& t = *d.dialogTemplate;
  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(d.window);
  gtk_window_set_title(window, utf8(t.caption).c_str());
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);

  // The root box holds the content above and the button row below, both with 12 px of border and
  // gap.
  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(root), 12);
  gtk_container_add(GTK_CONTAINER(window), root);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_box_pack_start(GTK_BOX(root), content, TRUE, TRUE, 0);
  d.buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(d.buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(d.buttons), 6);
  gtk_box_pack_start(GTK_BOX(root), d.buttons, FALSE, FALSE, 0);

  // Group id to the box that holds its controls. Group 0 is the content box, and groups and tabs
  // add their inner boxes as they appear, so a control's group must come before it in the
  // template.
  std::map<int, GtkWidget*> boxes{{0, content}};
  std::map<int, GtkWidget*> lastRow;
  std::map<int, GtkWidget*> lastRadio;  // per container: the radio button placed last, if the last control was one
  std::map<int, std::string> groupTexts;
  GtkWidget* pendingLabel = nullptr;
  GtkWidget* beside = nullptr;  // the column of kBeside controls, once there is one
  bool anyButtons = false;

  for (size_t index = 0; index < t.controls.size(); ++index) {
    const DialogControl& def = t.controls[index];
    // A following control joins this row only if it asks for the same row and is in the same
    // group; a text with such a follower is kept to one line.
    const bool nextSameRow = index + 1 < t.controls.size() && (t.controls[index + 1].style & ControlStyle::kSameRow) &&
                             t.controls[index + 1].group == def.group;
    Control c;
    c.def = &def;
    bool mnemonic = false;
    const std::string label = utf8(gtkMnemonic(def.text, &mnemonic));
    c.mnemonic = mnemonic;
    // Each control gets a binding, even one later skipped as IDC_STATIC or a duplicate id. The
    // bindings are heap-held, so their addresses stay valid for the signals.
    Dialog::Binding* binding = d.bind(this, def.id);
    GtkWidget* w = nullptr;
    GtkWidget* outer = nullptr;

    switch (def.kind) {
      case ControlKind::text: {
        w = mnemonic ? gtk_label_new_with_mnemonic(label.c_str()) : gtk_label_new(label.c_str());
        gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
        // A text alone on its row wraps; one beside other controls keeps to one line.
        if (!(def.style & ControlStyle::kNoWrap) && !(def.style & ControlStyle::kSameRow) && !nextSameRow) {
          gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
          gtk_label_set_line_wrap_mode(GTK_LABEL(w), PANGO_WRAP_WORD_CHAR);
          // Caps a wrapped text at about 60 characters per line, so long texts do not widen the
          // dialog.
          gtk_label_set_max_width_chars(GTK_LABEL(w), 60);
        }
        // The next input control becomes this label's mnemonic widget, so the label's access key
        // focuses it.
        if (def.style & ControlStyle::kLabelsNext) pendingLabel = w;
        break;
      }
      case ControlKind::group: {
        w = gtk_frame_new(nullptr);
        if (!def.text.empty()) {
          GtkWidget* title = gtk_label_new(nullptr);
          // The title drops any access key, because a frame title is not a mnemonic label. It is
          // escaped, so markup characters in the text show literally.
          gchar* markup = g_markup_printf_escaped("<b>%s</b>", utf8(withoutMnemonic(def.text)).c_str());
          gtk_label_set_markup(GTK_LABEL(title), markup);
          g_free(markup);
          gtk_frame_set_label_widget(GTK_FRAME(w), title);
        }
        GtkWidget* inner = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_container_set_border_width(GTK_CONTAINER(inner), 8);
        gtk_container_add(GTK_CONTAINER(w), inner);
        // Controls whose group is this id are placed in the frame's inner box.
        boxes[def.id] = inner;
        groupTexts[def.id] = withoutMnemonic(def.text);
        break;
      }
      case ControlKind::pushButton:
        w = mnemonic ? gtk_button_new_with_mnemonic(label.c_str()) : gtk_button_new_with_label(label.c_str());
        break;
      case ControlKind::checkBox:
        w = mnemonic ? gtk_check_button_new_with_mnemonic(label.c_str())
                     : gtk_check_button_new_with_label(label.c_str());
        break;
      case ControlKind::radioButton: {
        // A previous button exists only if the control placed just before in this group was a
        // radio button. Radio, radio, check box, radio in one group makes two radio groups.
        GtkRadioButton* previous = lastRadio.count(def.group) ? GTK_RADIO_BUTTON(lastRadio[def.group]) : nullptr;
        w = mnemonic ? gtk_radio_button_new_with_mnemonic_from_widget(previous, label.c_str())
                     : gtk_radio_button_new_with_label_from_widget(previous, label.c_str());
        break;
      }
      case ControlKind::edit:
        w = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(w), utf8(def.text).c_str());
        // Enter in the entry activates the window's default widget.
        gtk_entry_set_activates_default(GTK_ENTRY(w), TRUE);
        // A maxLength of zero or less leaves the length unlimited.
        if (def.maxLength > 0) gtk_entry_set_max_length(GTK_ENTRY(w), def.maxLength);
        if (def.style & ControlStyle::kDigitsOnly) {
          gtk_entry_set_input_purpose(GTK_ENTRY(w), GTK_INPUT_PURPOSE_DIGITS);
          gtk_entry_set_width_chars(GTK_ENTRY(w), 8);
        } else {
          gtk_entry_set_width_chars(GTK_ENTRY(w), 32);
        }
        break;
      case ControlKind::textBox: {
        w = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(w), FALSE);
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(w), FALSE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(w), GTK_WRAP_WORD_CHAR);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(w), 6);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(w), 6);
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w)), utf8(def.text).c_str(), -1);
        outer = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(outer), GTK_SHADOW_IN);
        // No horizontal scrolling: the text wraps to the width instead.
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outer), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        // At least twelve lines tall.
        gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(outer), 12 * lineHeight(w));
        gtk_container_add(GTK_CONTAINER(outer), w);
        break;
      }
      case ControlKind::dropDownList: w = gtk_combo_box_text_new(); break;
      case ControlKind::listBox: {
        c.store = gtk_list_store_new(1, G_TYPE_STRING);
        w = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c.store));
        g_object_unref(c.store);  // the view holds it
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(w), FALSE);
        gtk_tree_view_set_enable_search(GTK_TREE_VIEW(w), FALSE);
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", renderer, "text", 0, nullptr);
        gtk_tree_view_append_column(GTK_TREE_VIEW(w), column);
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
        // Rows may be selected several at a time.
        gtk_tree_selection_set_mode(selection, GTK_SELECTION_MULTIPLE);
        outer = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(outer), GTK_SHADOW_IN);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outer), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        // Six rows, each counted as a line plus 6 px: a 15 px line gives 6 * 21 = 126 px.
        gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(outer), 6 * (lineHeight(w) + 6));
        gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(outer), 40 * charWidth(w));
        gtk_container_add(GTK_CONTAINER(outer), w);
        break;
      }
      case ControlKind::trackbar:
        // The range starts at 0..100 with step 1, matching the Control's default minimum and
        // maximum.
        w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
        gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
        // Values the user drags to are rounded to whole numbers.
        gtk_range_set_round_digits(GTK_RANGE(w), 0);
        gtk_widget_set_size_request(w, 24 * charWidth(w), -1);
        break;
      case ControlKind::tab: {
        w = gtk_notebook_new();
        gtk_notebook_set_scrollable(GTK_NOTEBOOK(w), TRUE);
        c.tabContent = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        // The box has no parent until onSwitchPage puts it into the selected page. Sinking the
        // floating reference keeps it alive while it moves between pages.
        g_object_ref_sink(c.tabContent);
        gtk_container_set_border_width(GTK_CONTAINER(c.tabContent), 10);
        // Controls whose group is this tab go into the box shown under the selected page.
        boxes[def.id] = c.tabContent;
        break;
      }
      case ControlKind::progress:
        w = gtk_progress_bar_new();
        gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(w), TRUE);
        gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w), "0 %");
        break;
      case ControlKind::colorButton: {
        w = gtk_button_new();
        c.drawing = gtk_drawing_area_new();
        // The painted area is 6 characters wide and one line tall; its draw signal is handled in
        // connectControl.
        gtk_widget_set_size_request(c.drawing, 6 * charWidth(w), lineHeight(w));
        gtk_container_add(GTK_CONTAINER(w), c.drawing);
        break;
      }
      case ControlKind::childWindow: {
        // Another program draws here: GTK paints nothing over it.
        w = gtk_drawing_area_new();
        gtk_widget_set_app_paintable(w, TRUE);
        // 44 by 33 character widths, both sides measured in the width of one character.
        gtk_widget_set_size_request(w, 44 * charWidth(w), 33 * charWidth(w));
        // Returning TRUE stops any further drawing of the area after the black fill. The unary +
        // turns the lambda into a plain function pointer for G_CALLBACK.
        g_signal_connect(w, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                           cairo_set_source_rgb(cr, 0, 0, 0);
                           cairo_paint(cr);
                           return TRUE;
                         }),
                         nullptr);
        outer = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(outer), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(outer), w);
        break;
      }
    }
    // Kinds without a wrapper are placed, shown and hidden as the widget itself.
    if (!outer) outer = w;
    c.widget = w;
    c.outer = outer;
    // The signals find the control through the binding's id, not through c, so copying c into
    // d.controls below leaves them valid.
    connectControl(c, binding);

    // Where it goes: the row of buttons, or a row of its container.
    const bool inButtonRow = def.style & ControlStyle::kButtonRow;
    if (inButtonRow) {
      gtk_container_add(GTK_CONTAINER(d.buttons), outer);
      anyButtons = true;
    } else if (def.style & ControlStyle::kBeside) {
      // A column right of everything else: the content moves into a row.
      if (!beside) {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        // Removing content from root would drop its last reference, so a reference is held across
        // the move.
        g_object_ref(content);
        gtk_container_remove(GTK_CONTAINER(root), content);
        gtk_box_pack_start(GTK_BOX(row), content, TRUE, TRUE, 0);
        g_object_unref(content);
        beside = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
        gtk_box_pack_start(GTK_BOX(row), beside, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(root), row, TRUE, TRUE, 0);
        // Moves the new row to the top of root, so it stays above the button row.
        gtk_box_reorder_child(GTK_BOX(root), row, 0);
      }
      // Its own size (a screen's shape), at the top of the column.
      gtk_widget_set_valign(outer, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(beside), outer, FALSE, FALSE, 0);
    } else {
      // A group id with no box of its own falls back to the content box.
      GtkWidget* box = boxes.count(def.group) ? boxes[def.group] : content;
      GtkWidget* row = nullptr;
      // A same-row control with no earlier row in its group starts a new row.
      if ((def.style & ControlStyle::kSameRow) && lastRow.count(def.group)) {
        row = lastRow[def.group];
      } else {
        row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
        lastRow[def.group] = row;
      }
      const bool expand = (def.style & ControlStyle::kExpand) || expandsByDefault(def);
      gtk_box_pack_start(GTK_BOX(row), outer, expand, TRUE, 0);
      // A control that does not stretch is centred vertically in a taller row.
      if (!expand) gtk_widget_set_valign(outer, GTK_ALIGN_CENTER);
      // The row of a list, text box or tab takes the free height of its container, not just the
      // control itself.
      if (growsTall(def.kind)) gtk_box_set_child_packing(GTK_BOX(box), row, TRUE, TRUE, 0, GTK_PACK_START);
    }
    lastRadio.erase(def.group);
    if (def.kind == ControlKind::radioButton) lastRadio[def.group] = w;

    // The outer widget stays out of a later show-all, so it starts hidden until shown explicitly.
    if (def.style & ControlStyle::kHidden) gtk_widget_set_no_show_all(outer, TRUE);
    // Disabling the outer widget disables the wrapper and the control inside it.
    if (def.style & ControlStyle::kDisabled) gtk_widget_set_sensitive(outer, FALSE);

    // Names for assistive technology: a label before it, its own text, or its group's.
    if (pendingLabel && pendingLabel != w && isInputKind(def.kind)) {
      gtk_label_set_mnemonic_widget(GTK_LABEL(pendingLabel), w);
      pendingLabel = nullptr;
    }
    // An explicit accessible name wins. An input control without text is named after its group's
    // title.
    if (!def.accessibleName.empty()) {
      setAccessibleName(w, def.accessibleName);
    } else if (def.text.empty() && isInputKind(def.kind) && groupTexts.count(def.group)) {
      setAccessibleName(w, groupTexts[def.group]);
    }
    if (!def.accessibleName.empty()) gtk_widget_set_tooltip_text(w, utf8(def.accessibleName).c_str());

    // Only the first control with a given id is recorded; later ones with that id stay in the
    // layout only.
    if (def.id == IDC_STATIC || d.controls.count(def.id)) {
      // Plain texts need no handle; they stay in the layout only.
      continue;
    }
    d.controls.emplace(def.id, c);
    // Records template order, which focusFirst walks.
    d.order.push_back(def.id);
  }
  // Without buttons, the empty button row stays hidden and leaves no gap below the content.
  if (!anyButtons) gtk_widget_set_no_show_all(d.buttons, TRUE);
  // Runs after all rows exist, since it looks at each trackbar's neighbours in its row.
  alignTrackbars(d);

  const int defaultId = DialogCore::defaultButton(t);
  auto it = d.controls.find(defaultId);
  // Only a real button may become the window's default. can_default must be set before
  // gtk_window_set_default accepts it.
  if (it != d.controls.end() && GTK_IS_BUTTON(it->second.widget)) {
    gtk_widget_set_can_default(it->second.widget, TRUE);
    gtk_window_set_default(window, it->second.widget);
  }

  // The template's width, in dialog units of this font, is the least width;
  // the dialog grows past it when its controls need.
  if (t.width > 0) gtk_widget_set_size_request(root, t.width * charWidth(d.window) / 4, -1);

  // Window signals use a binding with id 0, which stands for the dialog itself rather than a
  // control.
  connectWindow(d.window, d.bind(this, 0));
}

void GtkDialogHost::focusFirst(Dialog& d) {
  // The first control one can set, so that Enter confirms rather than
  // pressing whatever button comes first; with none, the default button.
  for (int id : d.order) {
    const Control& c = d.controls.at(id);
    const ControlKind kind = c.def->kind;
    if (kind == ControlKind::pushButton || kind == ControlKind::colorButton || !isInputKind(kind)) continue;
    // Only the checked button of a radio group may start with the focus: with the second of three
    // checked, the focus goes there.
    if (kind == ControlKind::radioButton && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(c.widget))) continue;
    // The control must accept focus and be enabled and visible.
    if (!gtk_widget_get_can_focus(c.widget) || !gtk_widget_is_sensitive(c.widget) || !gtk_widget_is_visible(c.widget))
      continue;
    gtk_widget_grab_focus(c.widget);
    return;
  }
  auto it = d.controls.find(DialogCore::defaultButton(*d.dialogTemplate));
  // With no default button, or a disabled one, the focus is left where GTK puts it.
  if (it != d.controls.end() && gtk_widget_is_sensitive(it->second.widget)) gtk_widget_grab_focus(it->second.widget);
}

}  // namespace platform
