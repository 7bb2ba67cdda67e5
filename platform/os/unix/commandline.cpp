/*
 * Copies argv as it stands, program name first, into strings.
 */
#include "platform/os/commandline.h"

namespace platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) { return {argv, argv + argc}; }

}  // namespace platform
