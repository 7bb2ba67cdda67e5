/*
 * Sets stdout and stdin to binary mode, ending line-ending translation.
 */
#include "platform/os/stdoutmode.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace platform {

void makeStdoutBinary() {
  // Flushes buffered text under the old mode.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

void makeStdinBinary() { _setmode(_fileno(stdin), _O_BINARY); }

}  // namespace platform
