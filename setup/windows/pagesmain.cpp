/*
 * Runs setup with its pages: once the dialog host can start, runSetup gets a dialog interface
 * whose caption callback shows the full-screen background.
 */
#include <cstdio>

#include "platform/dialog/dialog.h"
#include "setup/pages.h"
#include "setup/windows/background.h"
#include "setup/windows/winpages.h"

int runSetupWithPages(const SetupOptions& options) {
  if (!platform::ensureDialogHost()) {
    std::fprintf(stderr, "setup: the pages cannot be shown; run it with --unattended\n");
    return 2;
  }
  BackgroundWindow background;
  std::unique_ptr<SetupUi> ui = makeDialogUi([&background](const std::string& caption) { background.show(caption); });
  return runSetup(options, *ui);
}
