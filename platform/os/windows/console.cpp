// The console through the Win32 console API; a pipe or a file on standard
// input is read as bytes.
#include "platform/os/console.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

DWORD savedMode = 0;
bool modeSaved = false;

void restoreConsole() {
  if (modeSaved) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedMode);
  modeSaved = false;
}

bool missing(DWORD which) {
  HANDLE h = GetStdHandle(which);
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

}  // namespace

void useParentConsoleForOutput() {
  const bool noOutput = missing(STD_OUTPUT_HANDLE);
  const bool noErrors = missing(STD_ERROR_HANDLE);
  if (!noOutput && !noErrors) return;                 // a pipe or a file given by the caller
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // not started from a console
  if (noOutput && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (noErrors && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool stdoutIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

ConsoleKeys::ConsoleKeys() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (modeSaved || !GetConsoleMode(in, &savedMode)) return;
  modeSaved = true;
  static bool registered = false;
  if (!registered) std::atexit(restoreConsole);
  registered = true;
  SetConsoleMode(in, savedMode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
}

ConsoleKeys::~ConsoleKeys() { restoreConsole(); }

ConsoleKeys::Read ConsoleKeys::next(std::chrono::milliseconds timeout, char* key) {
  if (ended_) {
    Sleep(DWORD(timeout.count()));
    return Read::ended;
  }
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    if (WaitForSingleObject(in, DWORD(timeout.count())) != WAIT_OBJECT_0) return Read::none;
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(in, &record, 1, &count) || count == 0) return Read::none;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return Read::none;
    const wchar_t c = record.Event.KeyEvent.uChar.UnicodeChar;
    if (c == 0 || c > 0x7f) return Read::none;
    *key = char(c);
    return Read::key;
  }
  if (GetFileType(in) == FILE_TYPE_PIPE) {
    // A pipe is read only once something waits in it, so that the wait
    // keeps its limit.
    const ULONGLONG until = GetTickCount64() + ULONGLONG(timeout.count());
    for (;;) {
      DWORD waiting = 0;
      if (!PeekNamedPipe(in, nullptr, 0, nullptr, &waiting, nullptr)) {
        ended_ = true;  // the writer has gone
        return Read::ended;
      }
      if (waiting > 0) break;
      const ULONGLONG now = GetTickCount64();
      if (now >= until) return Read::none;
      Sleep(DWORD(std::min<ULONGLONG>(until - now, 10)));
    }
  }
  char c = 0;
  DWORD got = 0;
  if (ReadFile(in, &c, 1, &got, nullptr) && got == 1) {
    *key = c;
    return Read::key;
  }
  ended_ = true;
  return Read::ended;
}

}  // namespace platform
