#pragma once
// Facts about the running process.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Holds the calling thread until the process is ended from outside.
[[noreturn]] void sleepUntilKilled();

// Starts `program` with `arguments` in `workingDir` (the current one when
// empty).  Detached, it outlives this process; with `wait` its exit status
// is answered (128 + the signal for one killed by a signal on Unix).  None
// (errno set) when it could not be started at all.
std::optional<int> startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingDir, bool wait);

}  // namespace platform
