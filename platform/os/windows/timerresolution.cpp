#include "platform/os/timerresolution.h"

#include <algorithm>

#include "platform/base/windows/win32.h"

namespace platform {

FineTimerResolution::FineTimerResolution() {
  ::TIMECAPS caps{};
  UINT wanted = 1;
  if (::timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR) wanted = std::max<UINT>(wanted, caps.wPeriodMin);
  if (::timeBeginPeriod(wanted) == TIMERR_NOERROR) period_ = wanted;
}

FineTimerResolution::~FineTimerResolution() {
  // Every timeBeginPeriod is matched, or the system keeps the fine (and
  // power-hungry) tick after the run.
  if (period_) ::timeEndPeriod(period_);
}

}  // namespace platform
