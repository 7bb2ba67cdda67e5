#include "platform/stdoutmode.h"

namespace platform {

void makeStdoutBinary() {}

}  // namespace platform
