#pragma once
// What tests look at in the GTK dialog host: the widgets behind a dialog's
// controls, whether the layout cut anything short, the order Tab visits the
// controls in, the trackbars' tick marks, and keys sent as the keyboard
// sends them.  Linked by tests only (lm_platform_gtk_testing): the shipped
// programs carry none of it.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/dialog/gtk/host.h"

namespace platform::gtkprobe {

GtkWidget* window(const GtkDialogHost& host, HWND dialog);
// The widget that stands for a control (the button, entry, tree view,
// scale ...), nullptr when absent.
GtkWidget* widget(const GtkDialogHost& host, HWND dialog, int id);
// The id of the control a widget stands for (IDC_STATIC when none).
int controlOf(const GtkDialogHost& host, HWND dialog, GtkWidget* widget);
// Texts and controls that the layout cut short: a visible control given
// less room than it needs, or lying outside the window.  Empty when tidy.
std::vector<std::string> layoutProblems(const GtkDialogHost& host, HWND dialog);
// The ids of the controls in the order Tab moves the focus through them,
// starting from the first.
std::vector<int> tabOrder(const GtkDialogHost& host, HWND dialog);
// Where a trackbar's tick marks stand, in its own units.
std::vector<int> trackbarTicks(const GtkDialogHost& host, HWND dialog, int id);
// Delivers a key press to the dialog as the keyboard would.
void sendKey(const GtkDialogHost& host, HWND dialog, unsigned keyval);

}  // namespace platform::gtkprobe
