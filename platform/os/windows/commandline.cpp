// The wide command line, split as the C runtime splits it, in UTF-8.
#include "platform/os/commandline.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/base/windows/utf16.h"

namespace platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(win::narrow(wide[i]));
  LocalFree(wide);
  return out;
}

}  // namespace platform
