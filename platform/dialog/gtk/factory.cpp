// The GTK 3 back end's dialog host behind ensureDialogHost().
#include "platform/dialog.h"
#include "platform/gtk/gtkdialoghost.h"

namespace platform {

DialogHost* ensureDialogHost() { return ensureGtkDialogHost(); }

}  // namespace platform
