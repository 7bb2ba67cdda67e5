#include "platform/os/timerresolution.h"

namespace platform {

// The kernel's sleeps are as fine as they are asked: nothing to ask for.
FineTimerResolution::FineTimerResolution() = default;
FineTimerResolution::~FineTimerResolution() = default;

}  // namespace platform
