#pragma once
// Shared by the files of the GTK dialog host and by its test probes: the
// widgets that make up each dialog, and the helpers the files share.  Not
// for callers of the host: they use gtkdialoghost.h.
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog/dialogcore.h"
#include "platform/dialog/gtk/host.h"

namespace platform {

struct GtkDialogHost::Control {
  const DialogControl* def = nullptr;
  GtkWidget* widget = nullptr;      // the control itself
  GtkWidget* outer = nullptr;       // what is placed, shown and hidden (a scrolled window around a list ...)
  GtkWidget* drawing = nullptr;     // colour buttons: the area WM_DRAWITEM paints
  GtkWidget* tabContent = nullptr;  // tabs: the box of the controls under the tabs, in the selected page
  GtkListStore* store = nullptr;    // list boxes
  std::vector<std::string> rows;    // list boxes: the texts as given
  std::vector<std::string> items;   // drop-down lists
  std::vector<LPARAM> itemData;
  int minimum = 0;
  int maximum = 100;
  int tickEvery = 0;
  std::vector<int> ticks;  // trackbars: where the marks are
  int progressMinimum = 0;
  int progressMaximum = 100;
  int progressPosition = 0;
  bool mnemonic = false;  // its template text carries an access key
  int quiet = 0;          // > 0 while the procedure itself changes the control
};

// The handle, procedure, user data and timers are the core's; the widgets
// are GTK's.
struct GtkDialogHost::Dialog : DialogState {
  GtkWidget* window = nullptr;
  GtkWidget* buttons = nullptr;
  GMainLoop* loop = nullptr;
  bool shown = false;
  bool focusSet = false;  // the procedure chose where the focus starts
  std::map<int, Control> controls;
  std::vector<int> order;
  // What each signal handler needs to find its dialog again.
  struct Binding {
    GtkDialogHost* host;
    HWND dialog;
    int id;
  };
  std::vector<std::unique_ptr<Binding>> bindings;

  Binding* bind(GtkDialogHost* host, int id) {
    bindings.push_back(std::make_unique<Binding>(Binding{host, handle, id}));
    return bindings.back().get();
  }
};

struct GtkHostAccess {
  static GtkDialogHost::Dialog* find(const GtkDialogHost& host, HWND dialog) { return host.find(dialog); }
  static DialogCore& core(GtkDialogHost& host) { return host.core_; }
};

namespace gtkhost {

using Binding = GtkDialogHost::Dialog::Binding;

// ---- texts (gtklayout.cpp) ----
// Win32 access keys ("&Help", "&&" for an ampersand) in GTK's form ("_Help");
// *has tells whether there was one.
std::string gtkMnemonic(const std::string& text, bool* has);
// GTK shows UTF-8 only; a path in another encoding is shown with its bad
// bytes replaced (the value kept by the procedure stays as it was).
std::string utf8(const std::string& text);
// The height of one line of text in a widget's font, and a character's width.
int lineHeight(GtkWidget* widget);
int charWidth(GtkWidget* widget);
// Controls a user sets (not texts, frames, progress bars).
bool isInputKind(ControlKind kind);

// While the procedure itself changes a control, the control reports nothing.
struct Quiet {
  explicit Quiet(GtkDialogHost::Control& c) : control(c) { ++control.quiet; }
  ~Quiet() { --control.quiet; }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
  GtkDialogHost::Control& control;
};

// ---- the user's actions as the procedure's messages (gtksignals.cpp) ----
// Connects what a control of this kind reports.
void connectControl(GtkDialogHost::Control& c, Binding* binding);
// Keys, the close button and the first drawing of the dialog's window.
void connectWindow(GtkWidget* window, Binding* self);

}  // namespace gtkhost
}  // namespace platform
