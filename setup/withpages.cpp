// setup with its pages: the dialog host of the system shows pages 102, 103,
// 104 and 106 over the full-screen background.
#include <cstdio>
#include <cstdlib>

#include "platform/dialog/backdrop.h"
#include "platform/dialog/dialog.h"
#include "setup/background.h"
#include "setup/pages.h"

int runSetupWithPages(const SetupOptions& options) {
  // The dialog host starts the toolkit, which the background needs too.
  if (!platform::ensureDialogHost()) {
    std::fprintf(stderr, "setup: the pages cannot be shown; run it with --unattended\n");
    return 2;
  }
  // LUMENMERE_SETUP_SCREENSHOTS=DIR keeps a picture of each page as it
  // opens (page-102.png ...), for looking at them, where the system's
  // dialogs can take one.
  if (const char* dir = std::getenv("LUMENMERE_SETUP_SCREENSHOTS"); dir && *dir)
    platform::keepDialogPictures(std::string(dir) + "/page-");
  std::string caption;
  std::unique_ptr<platform::Backdrop> background = platform::createBackdrop(
      [&caption](platform::HDC dc, const platform::BackdropArea& area) { paintBackground(dc, area, caption); });
  std::unique_ptr<SetupUi> ui = makeDialogUi([&](const std::string& title) {
    caption = title;
    if (background) background->show(title);
  });
  return runSetup(options, *ui);
}
