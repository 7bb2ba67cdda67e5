#include <cstdio>
#include <cstdlib>

#include "platform/dialog/dialog.h"
#include "platform/dialog/gtk/host.h"
#include "setup/gtk/background.h"
#include "setup/gtk/gtkpages.h"
#include "setup/pages.h"

int runSetupWithPages(const SetupOptions& options) {
  // The back end's dialog host starts GTK, which the background needs too.
  if (!platform::ensureDialogHost()) {
    std::fprintf(stderr, "setup: no display to show the pages on; run it with --unattended\n");
    return 2;
  }
  // LUMENMERE_SETUP_SCREENSHOTS=DIR keeps a picture of each page as it
  // opens (page-102.png ...), for looking at them.
  if (const char* dir = std::getenv("LUMENMERE_SETUP_SCREENSHOTS"); dir && *dir) {
    if (platform::GtkDialogHost* host = platform::gtkDialogHost()) {
      const std::string base = dir;
      host->onShown = [host, base](platform::HWND dialog, const DialogTemplate& t) {
        host->screenshot(dialog, base + "/page-" + std::to_string(t.id) + ".png");
      };
    }
  }
  BackgroundWindow background;
  std::unique_ptr<SetupUi> ui = makeDialogUi([&background](const std::string& caption) { background.show(caption); });
  return runSetup(options, *ui);
}
