// The installer, uninstaller and packing tool: its pages, or with
// --unattended none.
#include <cstdio>

#include "setup/setupflow.h"
// The front end of the system built for: the pages and the background.
#ifdef _WIN32
#include "setup/windows/winpages.h"
#else
#include "setup/gtk/gtkpages.h"
#endif

int main(int argc, char** argv) {
  const SetupOptions options = parseSetupOptions(argc, argv);
  if (options.unattended || options.help || !options.error.empty()) prepareUnattendedOutput();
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
