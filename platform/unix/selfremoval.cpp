// A running program's file can be removed on Linux: at once.
#include "platform/selfremoval.h"

#include "platform/dirfiles.h"

namespace platform {

bool removeProgramAfterExit(const std::string& program, const std::string& folder) {
  const bool removed = removeFile(program);
  removeDirectory(folder);
  return removed;
}

}  // namespace platform
