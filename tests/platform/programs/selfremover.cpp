// A program that removes its own file and folder as it ends, the way the
// uninstaller's second stage does; it says whether that was arranged.
#include <cstdio>
#include <cstring>

#include "platform/files/files.h"
#include "platform/install/selfremoval.h"

int main() {
  const std::string self = platform::programPath();
  const bool arranged = platform::removeProgramAfterExit(self, platform::directoryPart(self)).ok();
  std::printf("removal %s\n", arranged ? "arranged" : "failed");
  return arranged ? 0 : 1;
}
