#pragma once
// The player's log is a text file: on Windows its lines end with "\r\n".
#include <string>

#include "tests/common/testenv.h"

namespace logtest {

// The log's text with every line ended by '\n'.
inline std::string readLog(const std::string& path) { return testenv::withNewlines(testenv::readFile(path)); }

}  // namespace logtest
