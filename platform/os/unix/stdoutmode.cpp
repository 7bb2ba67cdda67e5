#include "platform/stdoutmode.h"

namespace platform {

void makeStdoutBinary() {}
void makeStdinBinary() {}

}  // namespace platform
