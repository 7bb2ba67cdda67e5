// A running program's file can be removed on Linux: at once.
#include "platform/install/selfremoval.h"

#include "platform/files/dirfiles.h"

namespace platform {

bool removeProgramAfterExit(const std::string& program, const std::string& folder,
                            const std::vector<std::string>& alsoFiles,
                            const std::vector<std::string>& alsoDirectories) {
  const bool removed = removeFile(program).ok();
  removeDirectory(folder);
  for (const std::string& file : alsoFiles) removeFile(file);
  for (const std::string& dir : alsoDirectories) removeDirectory(dir);
  return removed;
}

// No helper runs on Linux: everything goes at once.
bool runRemovalHelper(const std::vector<std::string>&) { return false; }

}  // namespace platform
