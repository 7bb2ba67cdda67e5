// The installer, uninstaller and packing tool: its pages, or with
// --unattended none.
#include <cstdio>

#include "platform/os/console.h"
#include "setup/pages.h"
#include "setup/setupflow.h"

int main(int argc, char** argv) {
  const SetupOptions options = parseSetupOptions(argc, argv);
  // setup.exe is a program of the GUI subsystem, without a console of its
  // own: started from one, it writes its progress and problems there.
  if (options.unattended || options.help || !options.error.empty()) platform::useParentConsoleForOutput();
  if (!options.error.empty()) {
    std::fprintf(stderr, "setup: %s\n%s", options.error.c_str(), kSetupUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kSetupUsage, stdout);
    return 0;
  }
  if (!options.unattended) return runSetupWithPages(options);
  std::unique_ptr<SetupUi> ui = makeUnattendedUi(options);
  return runSetup(options, *ui);
}
