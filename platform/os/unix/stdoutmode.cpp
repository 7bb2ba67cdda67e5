/*
 * Unix streams already carry bytes unchanged, so both switches do nothing.
 */
#include "platform/os/stdoutmode.h"

namespace platform {

void makeStdoutBinary() {}
void makeStdinBinary() {}

}  // namespace platform
