#pragma once
// The keyboard and screen of a console program (aqplay): keys as they are
// typed, without waiting for Enter, and whether the output is a terminal
// that takes cursor controls.
#include <chrono>

namespace platform {

// True when standard output is a terminal (a console on Windows).
bool stdoutIsTerminal();

// For a program that shows windows and has no console of its own (the GUI
// subsystem on Windows): standard output and error that lead nowhere go to
// the console it was started from, when there is one; a pipe or a file
// given by the caller stays.  Elsewhere they are left as they are.
void useParentConsoleForOutput();

// Standard input read one key at a time for as long as this lives.  When
// it is a terminal (a console) keys come as typed, without echo or line
// editing, and the terminal's own settings come back at the end (also on
// exit()).  Input from a file or a pipe is read byte by byte.
class ConsoleKeys {
 public:
  ConsoleKeys();
  ~ConsoleKeys();
  ConsoleKeys(const ConsoleKeys&) = delete;
  ConsoleKeys& operator=(const ConsoleKeys&) = delete;

  enum class Read { key, none, ended };
  // Waits up to `timeout` for a key and answers `key` with it in *key;
  // `none` when none came (or one without a character, an arrow); `ended`
  // once the input has ended, and from then on after waiting the timeout.
  Read next(std::chrono::milliseconds timeout, char* key);

 private:
  bool ended_ = false;
};

}  // namespace platform
