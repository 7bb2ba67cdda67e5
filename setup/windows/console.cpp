#include <windows.h>

#include <cstdio>

#include "setup/windows/winpages.h"

namespace {

bool missing(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

}  // namespace

void prepareUnattendedOutput() {
  const bool noOutput = missing(STD_OUTPUT_HANDLE);
  const bool noErrors = missing(STD_ERROR_HANDLE);
  if (!noOutput && !noErrors) return;                 // a pipe or a file given by the caller
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // not started from a console
  if (noOutput && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (noErrors && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}
