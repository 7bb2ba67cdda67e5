// Process facts from the POSIX calls.
#include "platform/process.h"

#include <dlfcn.h>
#include <unistd.h>

namespace platform {

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

bool runsAsAdministrator() { return geteuid() == 0; }

bool canLoadLibrary(const char* name) {
  void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

}  // namespace platform
