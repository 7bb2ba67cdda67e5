#pragma once
// The program's arguments as UTF-8, whatever the system hands main().
#include <string>
#include <vector>

namespace platform {

// The arguments of this run, the program's name first.  Windows: from the
// wide command line (main's argv is in the ANSI code page, which has no
// letters for most names); Linux: argv as it is.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace platform
