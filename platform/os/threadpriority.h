#pragma once
// Thread identifiers and priorities as the operating system keeps them.
// Priorities are asked for by the engine's index 0..6: idle, lowest, below
// normal, normal, above normal, highest, time critical.  Each system turns
// an index into its own value (Linux: a nice value relative to the
// process's own at start-up, clamped to what the process may set, so that
// an unprivileged process's upper indices share its starting value;
// Windows: the THREAD_PRIORITY_* levels).
namespace platform {

// The system's id of the calling thread; never 0.
int currentThreadId();

// The system's priority value that `index` (clamped to 0..6) gives in this
// process.
int threadPriorityValue(int index);
// The system's priority value of thread `tid`; false when it can't be read.
bool threadPriority(int tid, int* value);
// Gives thread `tid` the value of `index`; false when the system refuses.
bool setThreadPriority(int tid, int index);

}  // namespace platform
