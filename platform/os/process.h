#pragma once
// Facts about the running process.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// The libraries that give a program asking for DirectX `version` (8, 9,
// 10) its 3D runtime here: "D3D8.DLL", "D3D9.DLL", "D3D10.DLL" on Windows;
// OpenGL through whichever loader is there on Linux (the Direct3D of the
// product runs on it).  Any one of them will do.
std::vector<std::string> direct3DLibraries(int version);

// Splits a Windows-style argument text (a shortcut's arguments, a command
// to start) at blanks; double quotes group and are dropped, so "" is an
// empty argument.
std::vector<std::string> splitArguments(std::string_view text);

// Holds the calling thread until the process is ended from outside.
[[noreturn]] void sleepUntilKilled();

// Starts `program` with `arguments` in `workingDir` (the current one when
// empty).  Detached, it outlives this process; with `wait` its exit status
// is answered (128 + the signal for one killed by a signal on Unix).  None
// (errno set) when it could not be started at all.
std::optional<int> startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingDir, bool wait);

// Requests from outside to end this process that a program may answer
// itself: SIGTERM and SIGINT on Unix; on Windows a console's Ctrl+C,
// Ctrl+Break and close, the user logging off and the system shutting down.
// A request is named by a number (the signal's on Unix) that
// endAsRequested() takes back.
using EndRequestHandler = void (*)(int request);
// From now on the requests call `handler`, which must be safe in a signal
// handler (on Windows it runs on a thread of its own); an interrupted
// system call goes on.
void catchEndRequests(EndRequestHandler handler);
// Back to the system's default: a request ends the process.
void defaultEndRequests();
// Ends the process as `request` does by default.  From inside the handler
// on Unix the signal comes again as the handler returns, so it may return.
void endAsRequested(int request);
// The request a plain stop sends (SIGTERM on Unix).
int terminateRequest();

// A program started as a companion of this process: it never outlives this
// process, however that ends (a parent-death signal on Linux, a job object
// that kills its processes when the last handle to it goes on Windows).
struct Companion {
  uint32_t id = 0;       // the process id; 0 for none
  uintptr_t handle = 0;  // the process handle where the system has one
  explicit operator bool() const { return id != 0; }
};
// Starts `program` with `arguments` and, besides this process's
// environment, the variables `environment` (each replacing one of the same
// name).  None (errno set) when it could not be started.
std::optional<Companion> startCompanion(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::vector<std::pair<std::string, std::string>>& environment);
// True once the companion has ended; it is then reaped, released and
// emptied.
bool companionEnded(Companion& companion);
// Asks the companion to end (SIGTERM; on Windows WM_CLOSE to its windows),
// ends it outright when it has not after `grace`, reaps it and empties it.
void endCompanion(Companion& companion, std::chrono::milliseconds grace);
// True while a process with this id exists (on Unix also one that ended
// and that its parent has not reaped yet).
bool processRunning(uint32_t id);

}  // namespace platform
