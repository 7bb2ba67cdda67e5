#pragma once
// The player's log is a text file: on Windows its lines end with "\r\n".
#include <string>

#include "tests/common/testenv.h"

namespace logtest {

// The log's text with every line ended by '\n'.
inline std::string readLog(const std::string& path) {
  std::string text = testenv::readFile(path);
#ifdef _WIN32
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  text = out;
#endif
  return text;
}

}  // namespace logtest
