// The installer, uninstaller and packing tool: its pages, or with
// --unattended none.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/install/selfremoval.h"
#include "platform/os/commandline.h"
#include "platform/os/console.h"
#include "setup/pages.h"
#include "setup/setupflow.h"

int main(int argc, char** argv) {
  // Names of folders come in with every letter they have.
  const std::vector<std::string> arguments = platform::commandLineArguments(argc, argv);
  // A copy started only to remove what its second stage left does that.
  if (platform::runRemovalHelper(arguments)) return 0;
  std::vector<const char*> pointers;
  for (const std::string& a : arguments) pointers.push_back(a.c_str());
  const SetupOptions options = parseSetupOptions(static_cast<int>(pointers.size()), pointers.data());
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
