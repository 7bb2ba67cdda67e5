// Thread priorities as nice values, set per thread through its Linux tid.
#include "platform/os/threadpriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// The process's nice value when the program was loaded: the "normal" level.
const int kBaseNice = [] {
  errno = 0;
  int n = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? n : 0;
}();

// Nice offsets from the base for idle .. time critical.  Idle is the
// weakest level Linux offers.
const int kNiceOffset[7] = {19, 10, 5, 0, -5, -10, -20};

// Lowest nice value this process may set for its threads.
int minimumNice() {
  if (geteuid() == 0) return -20;
  int floor = kBaseNice;
  struct rlimit rl;
  if (getrlimit(RLIMIT_NICE, &rl) == 0) {
    // RLIMIT_NICE allows nice values down to 20 - limit.
    int allowed = rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= 40 ? -20 : 20 - static_cast<int>(rl.rlim_cur);
    floor = std::min(floor, allowed);
  }
  return std::clamp(floor, -20, 19);
}

}  // namespace

int currentThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

int threadPriorityValue(int index) {
  index = std::clamp(index, 0, 6);
  return std::clamp(kBaseNice + kNiceOffset[index], minimumNice(), 19);
}

bool threadPriority(int tid, int* value) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno != 0) return false;
  *value = nice;
  return true;
}

bool setThreadPriority(int tid, int index) {
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), threadPriorityValue(index)) == 0;
}

}  // namespace platform
