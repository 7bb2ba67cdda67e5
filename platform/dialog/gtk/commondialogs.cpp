// The common dialogs on GTK: GTK's own message dialog, colour chooser and
// file choosers, with the Win32 calls' answers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/dialog/gtk/hostparts.h"
#include "platform/files/files.h"

namespace platform {

using namespace gtkhost;

namespace {

// Win32's 0..255 channels become GDK's 0..1 doubles: RGB(255,128,0) gives 1.0, about 0.502 and
// 0.0. Alpha is set opaque because a COLORREF has none.
GdkRGBA rgbaOf(COLORREF c) {
  GdkRGBA rgba;
  rgba.red = GetRValue(c) / 255.0;
  rgba.green = GetGValue(c) / 255.0;
  rgba.blue = GetBValue(c) / 255.0;
  rgba.alpha = 1.0;
  return rgba;
}

COLORREF colorOf(const GdkRGBA& rgba) {
  // Clamps first, then rounds to the nearest byte, so 0.502 becomes 128 again. A COLORREF sent
  // through rgbaOf and back comes out unchanged.
  auto byte = [](double v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return RGB(byte(rgba.red), byte(rgba.green), byte(rgba.blue));
}

// The first widget below `root` (itself included) that `match` accepts.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
  // Searches depth first in child order and tests a widget before its children. The child list GTK
  // returns is freed, but the widgets in it are not owned here.
  if (match(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  for (GList* c = children; c && !found; c = c->next) found = findWidget(GTK_WIDGET(c->data), match);
  g_list_free(children);
  return found;
}

// Compares the runtime GType name, for GTK widget types that have no public type-check macro.
bool isTypeNamed(GtkWidget* w, const char* name) { return std::strcmp(G_OBJECT_TYPE_NAME(w), name) == 0; }

// GTK's chooser keeps custom colours of its own (in its settings) under a
// text "Custom"; the process's 16, added as the last palette, take their
// place: labelled, shown once.
void labelCustomColours(GtkWidget* chooser) {
  // Only a label whose text is exactly "Custom" counts; without one the chooser is left as GTK
  // built it.
  GtkWidget* gtkLabel = findWidget(chooser, [](GtkWidget* w) {
    return GTK_IS_LABEL(w) && std::strcmp(gtk_label_get_text(GTK_LABEL(w)), "Custom") == 0;
  });
  if (!gtkLabel) return;
  GtkWidget* palettes = gtk_widget_get_parent(gtkLabel);
  if (!GTK_IS_BOX(palettes)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(palettes));
  GtkWidget* customPalette = nullptr;
  GtkWidget* gtkCustom = nullptr;
  // One pass over the box finds two widgets: the process's palette, as the grid with 16 swatches,
  // and GTK's own custom row, as the sibling right after the label.
  for (GList* c = children; c; c = c->next) {
    GtkWidget* w = GTK_WIDGET(c->data);
    if (GTK_IS_GRID(w)) {
      GList* swatches = gtk_container_get_children(GTK_CONTAINER(w));
      if (g_list_length(swatches) == 16) customPalette = w;
      g_list_free(swatches);
    }
    if (c->prev && c->prev->data == gtkLabel) gtkCustom = w;
  }
  g_list_free(children);
  if (!customPalette) return;
  // The label heads the palette's own grid: a row above its swatches.
  GtkWidget* label = gtk_label_new("Custom colours");
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  // Inserting row 0 moves the swatches down one row. The label spans 8 columns, the width the
  // palette was added with.
  gtk_grid_insert_row(GTK_GRID(customPalette), 0);
  gtk_grid_attach(GTK_GRID(customPalette), label, 0, 0, 8, 1);
  gtk_widget_show(label);
  // GTK's own remembered colours would show custom colours a second time.
  for (GtkWidget* w : {gtkLabel, gtkCustom}) {
    if (!w) continue;
    // Setting no_show_all keeps a later gtk_widget_show_all on the dialog from showing these
    // widgets again.
    gtk_widget_set_no_show_all(w, TRUE);
    gtk_widget_hide(w);
  }
}

// The full chooser: the palettes with the editor beside them, the editor
// on the colour given.  Cancel then ends the chooser at once (GTK's own
// dialog would first step back from the editor to the palettes).
void openColourEditor(GtkWidget* chooser, const GdkRGBA& colour) {
  // The chooser widget and its editor are both found by searching the dialog's tree. If either is
  // missing, the dialog is left as GTK made it.
  GtkWidget* widget = findWidget(chooser, [](GtkWidget* w) { return GTK_IS_COLOR_CHOOSER_WIDGET(w); });
  GtkWidget* editor = findWidget(chooser, [](GtkWidget* w) { return isTypeNamed(w, "GtkColorEditor"); });
  if (!widget || !editor) return;
  // Disconnects every handler on the dialog's response signal, which is what makes Cancel end the
  // chooser at once.
  g_signal_handlers_disconnect_matched(chooser, G_SIGNAL_MATCH_ID, g_signal_lookup("response", GTK_TYPE_DIALOG), 0,
                                       nullptr, nullptr, nullptr);
  g_object_set(widget, "show-editor", TRUE, nullptr);
  // The colour is set on the editor widget itself, so the editor opens on it.
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(editor), &colour);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(widget), GTK_ORIENTATION_HORIZONTAL);
  gtk_box_set_spacing(GTK_BOX(widget), 16);
  // The palettes stay in view beside the editor.
  GList* parts = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* p = parts; p; p = p->next) gtk_widget_show(GTK_WIDGET(p->data));
  g_list_free(parts);
}

// 48 basic colours for the colour chooser: six shades of eight hues, then greys.
std::vector<GdkRGBA> basicPalette() {
  // Builds the rows shade by shade, each one eight hues wide, to fit the 8-column palette that
  // chooseColor adds. Each shade pair is saturation then value: {0.35, 1.0} is pale and {1.0,
  // 0.45} dark. The greys run from 0/7 to 7/7, black to white, giving 5 × 8 + 8 = 48 entries.
  std::vector<GdkRGBA> out;
  const double hues[8] = {0, 30, 60, 120, 180, 210, 270, 320};
  const double shades[5][2] = {{0.35, 1.0}, {0.7, 1.0}, {1.0, 1.0}, {1.0, 0.7}, {1.0, 0.45}};
  for (const auto& shade : shades)
    for (double hue : hues) {
      GdkRGBA c;
      gtk_hsv_to_rgb(hue / 360.0, shade[0], shade[1], &c.red, &c.green, &c.blue);
      c.alpha = 1.0;
      out.push_back(c);
    }
  for (int i = 0; i < 8; ++i) {
    const double v = i / 7.0;
    out.push_back(GdkRGBA{v, v, v, 1.0});
  }
  return out;
}

}  // namespace

// Connects nothing when there is no callback. Each time the window is mapped, the callback is
// queued at low idle priority, so it runs from the main loop after the map event. Each Shown is
// deleted by its own destroy notify: the signal's copy when the connection goes, the idle copy
// after its single run.
void GtkDialogHost::runSystemDialog(GtkWidget* window) {
  if (onSystemDialogShown) {
    struct Shown {
      GtkDialogHost* host;
      GtkWidget* window;
    };
    g_signal_connect_data(
        window, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
          auto* s = static_cast<Shown*>(data);
          g_idle_add_full(
              G_PRIORITY_LOW,
              [](gpointer p) -> gboolean {
                auto* shown = static_cast<Shown*>(p);
                if (shown->host->onSystemDialogShown) shown->host->onSystemDialogShown(shown->window);
                return G_SOURCE_REMOVE;
              },
              new Shown{s->host, w}, [](gpointer p) { delete static_cast<Shown*>(p); });
          return FALSE;
        }),
        new Shown{this, window}, [](gpointer p, GClosure*) { delete static_cast<Shown*>(p); }, GConnectFlags(0));
  }
}

// The icon bits (type & 0xF0) choose GTK's message kind and the button bits (type & 0xF) the
// buttons. The buttons' response ids are the Win32 answers themselves, so MB_YESNO adds IDNO and
// IDYES. The text is passed through "%s", so a percent sign in it is shown as it is.
int GtkDialogHost::messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  GtkMessageType kind = GTK_MESSAGE_OTHER;
  switch (type & 0xF0) {
    case MB_ICONERROR: kind = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: kind = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: kind = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: kind = GTK_MESSAGE_INFO; break;
    default: break;
  }
  GtkWindow* parent = ownerWindow(owner);
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          kind, GTK_BUTTONS_NONE, "%s", utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), utf8(caption).c_str());
  if (!parent) gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  if (type & MB_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  switch (type & 0xF) {
    case MB_OKCANCEL: gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", IDCANCEL, "_OK", IDOK, nullptr); break;
    case MB_YESNO: gtk_dialog_add_buttons(GTK_DIALOG(box), "_No", IDNO, "_Yes", IDYES, nullptr); break;
    case MB_YESNOCANCEL:
      gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", IDCANCEL, "_No", IDNO, "_Yes", IDYES, nullptr);
      break;
    default: gtk_dialog_add_buttons(GTK_DIALOG(box), "_OK", IDOK, nullptr); break;
  }
  gtk_dialog_set_default_response(GTK_DIALOG(box), messageBoxDefaultAnswer(type));
  runSystemDialog(box);
  int answer = 0;
  // A positive response is a Win32 button id. Escape or closing the box gives a non-positive
  // response: the type's escape answer is used if it has one; otherwise the box runs again.
  // GTK_RESPONSE_NONE, the response of a destroyed box, stops the loop and falls back to the
  // default answer.
  for (;;) {
    const int r = gtk_dialog_run(GTK_DIALOG(box));
    if (r > 0) {
      answer = r;
      break;
    }
    // Escape or the close button: what Escape answers, if it answers anything.
    answer = messageBoxEscapeAnswer(type);
    if (answer != 0 || r == GTK_RESPONSE_NONE) break;
  }
  if (answer == 0) answer = messageBoxDefaultAnswer(type);
  gtk_widget_destroy(box);
  return answer;
}

// The basic palette and, when lpCustColors is set, the 16 custom colours become chooser palettes.
// The custom labelling runs after they are added, because it searches for the 16-swatch grid. Only
// OK returns TRUE and writes rgbResult.
BOOL GtkDialogHost::chooseColor(CHOOSECOLORA* choice) {
  GtkWidget* chooser = gtk_color_chooser_dialog_new("Color", ownerWindow(choice->hwndOwner));
  GtkColorChooser* cc = GTK_COLOR_CHOOSER(chooser);
  gtk_color_chooser_set_use_alpha(cc, FALSE);
  std::vector<GdkRGBA> basic = basicPalette();
  gtk_color_chooser_add_palette(cc, GTK_ORIENTATION_HORIZONTAL, 8, static_cast<gint>(basic.size()), basic.data());
  std::vector<GdkRGBA> custom;
  if (choice->lpCustColors) {
    // lpCustColors is read as exactly 16 entries.
    for (int i = 0; i < 16; ++i) custom.push_back(rgbaOf(choice->lpCustColors[i]));
    gtk_color_chooser_add_palette(cc, GTK_ORIENTATION_HORIZONTAL, 8, 16, custom.data());
  }
  if (choice->Flags & CC_RGBINIT) {
    const GdkRGBA initial = rgbaOf(choice->rgbResult);
    gtk_color_chooser_set_rgba(cc, &initial);
  }
  if (choice->lpCustColors) labelCustomColours(chooser);
  if (choice->Flags & CC_FULLOPEN) openColourEditor(chooser, rgbaOf(choice->rgbResult));
  runSystemDialog(chooser);
  const int r = gtk_dialog_run(GTK_DIALOG(chooser));
  BOOL ok = FALSE;
  if (r == GTK_RESPONSE_OK) {
    GdkRGBA chosen;
    gtk_color_chooser_get_rgba(cc, &chosen);
    const COLORREF colour = colorOf(chosen);
    choice->rgbResult = colour;
    ok = TRUE;
    // A colour made in the editor joins the custom colours, newest first.
    if (choice->lpCustColors) {
      // Colours are compared as COLORREF, so a chosen basic swatch matches despite the rounding.
      // Only a colour found in neither palette is put in at index 0; the others move down one
      // place and the 16th is dropped.
      bool known = std::any_of(basic.begin(), basic.end(), [&](const GdkRGBA& b) { return colorOf(b) == colour; });
      for (int i = 0; i < 16 && !known; ++i) known = choice->lpCustColors[i] == colour;
      if (!known) {
        for (int i = 15; i > 0; --i) choice->lpCustColors[i] = choice->lpCustColors[i - 1];
        choice->lpCustColors[0] = colour;
      }
    }
  }
  gtk_widget_destroy(chooser);
  return ok;
}

// Each filter's patterns are copied into a heap vector owned by patterns. The filter's callback
// data points into that copy, and no destroy notify is given, so the copies must outlive the
// chooser, which is destroyed before this function returns.
BOOL GtkDialogHost::openFileNames(OPENFILENAMEA* request, DWORD* error) {
  const char* title = request->lpstrTitle ? request->lpstrTitle : "Open";
  GtkWidget* chooser =
      gtk_file_chooser_dialog_new(utf8(title).c_str(), ownerWindow(request->hwndOwner), GTK_FILE_CHOOSER_ACTION_OPEN,
                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(fc, TRUE);
  gtk_file_chooser_set_select_multiple(fc, (request->Flags & OFN_ALLOWMULTISELECT) != 0);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  // The patterns match without regard to case, as the system's listings do
  // (IMG_0001.JPG is a ".jpg" picture).
  std::vector<std::unique_ptr<std::vector<std::string>>> patterns;
  for (const FileFilter& f : parseFileFilter(request->lpstrFilter)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, utf8(f.description).c_str());
    patterns.push_back(std::make_unique<std::vector<std::string>>(f.patterns));
    // Matched on the name the file has on the disk: the display name of a
    // name that is not UTF-8 is rewritten and would never match.
    gtk_file_filter_add_custom(
        filter, static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME),
        [](const GtkFileFilterInfo* info, gpointer data) -> gboolean {
          const auto* list = static_cast<const std::vector<std::string>*>(data);
          std::string name;
          if (info->filename)
            name = std::string(fileNamePart(info->filename));
          else if (info->display_name)
            name = info->display_name;
          else
            return FALSE;
          for (const std::string& p : *list)
            if (matchWildcard(p, name)) return TRUE;
          return FALSE;
        },
        patterns.back().get(), nullptr);
    gtk_file_chooser_add_filter(fc, filter);
  }
  // Without an initial directory the chooser starts in the process's current directory; an empty
  // result leaves the start to GTK.
  const std::string start = request->lpstrInitialDir ? request->lpstrInitialDir : currentDirectory();
  if (!start.empty()) gtk_file_chooser_set_current_folder(fc, start.c_str());
  runSystemDialog(chooser);
  std::vector<std::string> chosen;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(fc);
    for (GSList* n = names; n; n = n->next) chosen.emplace_back(static_cast<const char*>(n->data));
    g_slist_free_full(names, g_free);
  }
  gtk_widget_destroy(chooser);
  if (chosen.empty()) return FALSE;
  // Names are sorted before storeOpenFileNames writes them. A cancelled or empty choice returns
  // FALSE before that call, so error is not set here.
  std::sort(chosen.begin(), chosen.end());
  return storeOpenFileNames(request, chosen, error) ? TRUE : FALSE;
}

// Returns nullopt on Cancel or when GTK gives no local file name. startFolder applies only when it
// is not empty.
std::optional<std::string> GtkDialogHost::browseForFolder(HWND owner, const std::string& title,
                                                          const std::string& startFolder) {
  GtkWidget* chooser =
      gtk_file_chooser_dialog_new(utf8(title).c_str(), ownerWindow(owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(fc, TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  if (!startFolder.empty()) gtk_file_chooser_set_current_folder(fc, startFolder.c_str());
  runSystemDialog(chooser);
  std::optional<std::string> out;
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(fc);
    if (name) out = std::string(name);
    g_free(name);
  }
  gtk_widget_destroy(chooser);
  return out;
}

}  // namespace platform
