// A running program's file can be removed on Linux: at once.
#include "platform/install/selfremoval.h"

#include "platform/files/dirfiles.h"

namespace platform {

Result<void> removeProgramAfterExit(const std::string& program, const std::string& folder,
                                    const std::vector<std::string>& alsoFiles,
                                    const std::vector<std::string>& alsoDirectories) {
  Result<void> removed = removeFile(program);
  (void)removeDirectory(folder);
  for (const std::string& file : alsoFiles) (void)removeFile(file);
  for (const std::string& dir : alsoDirectories) (void)removeDirectory(dir);
  return removed;
}

// No helper runs on Linux: everything goes at once.
bool runRemovalHelper(const std::vector<std::string>&) { return false; }

}  // namespace platform
