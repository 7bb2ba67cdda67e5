#pragma once
// No C++ exception may cross the system's frames: a window or dialog
// procedure is called from inside user32 (a message dispatched, a window
// created, a dialog's own loop), whose frames an exception cannot unwind.
// The procedures' thunks catch what the program's procedure throws, report
// it, keep it, and close the dialog it came from; the back end's calls throw
// it again once user32 has returned to the program's frames, so that it
// ends the program as if no system call had been between.
#include <exception>

namespace platform::win {

// Reports the exception (standard error and the debugger) and keeps it for
// this thread; a second one while one is kept is reported only.
void keepCallbackException(std::exception_ptr error);
// Throws the exception kept on this thread, if any (and forgets it).
void rethrowCallbackException();

}  // namespace platform::win
