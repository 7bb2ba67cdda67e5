#pragma once
// Facts about the running process.
#include <cstdint>

namespace platform {

// This process's identifier.
uint32_t processId();
// True when the process runs with the system administrator's rights (root
// on Linux, an elevated administrator on Windows), so that it may install
// for every user.
bool runsAsAdministrator();
// True when the shared library `name` can be loaded (it is loaded and let
// go again).
bool canLoadLibrary(const char* name);

}  // namespace platform
