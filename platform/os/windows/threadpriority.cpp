// Thread priorities as Win32 priority levels, reached through the thread's
// id (OpenThread with the rights every Windows version knows), so that any
// thread's level can be read and set.
#include "platform/os/threadpriority.h"

#include <windows.h>

#include <algorithm>

namespace platform {

namespace {

const int kLevel[7] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
                       THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                       THREAD_PRIORITY_TIME_CRITICAL};

}  // namespace

int currentThreadId() { return static_cast<int>(GetCurrentThreadId()); }

int threadPriorityValue(int index) { return kLevel[std::clamp(index, 0, 6)]; }

bool threadPriority(int tid, int* value) {
  const HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, static_cast<DWORD>(tid));
  if (!h) return false;
  const int level = GetThreadPriority(h);
  CloseHandle(h);
  if (level == THREAD_PRIORITY_ERROR_RETURN) return false;
  *value = level;
  return true;
}

bool setThreadPriority(int tid, int index) {
  const HANDLE h = OpenThread(THREAD_SET_INFORMATION, FALSE, static_cast<DWORD>(tid));
  if (!h) return false;
  const bool ok = SetThreadPriority(h, threadPriorityValue(index)) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace platform
