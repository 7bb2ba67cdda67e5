// The console through termios and poll.
#include "platform/os/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace platform {

namespace {

// One saved copy of the terminal's settings, shared by every ConsoleKeys; terminalSaved says it
// still has to be put back.
struct termios savedTerminal;
bool terminalSaved = false;

void restoreTerminal() {
  if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  terminalSaved = false;
}

}  // namespace

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

// A program started from a terminal writes to it already.
void useParentConsoleForOutput() {}

ConsoleKeys::ConsoleKeys() {
  if (terminalSaved || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  terminalSaved = true;
  static bool registered = false;
  // Registered once per process, so exit() without the destructor still restores the terminal.
  if (!registered) std::atexit(restoreTerminal);
  registered = true;
  struct termios raw = savedTerminal;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With VMIN and VTIME at 0 a read returns at once; the waiting is left to poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

ConsoleKeys::~ConsoleKeys() { restoreTerminal(); }

ConsoleKeys::Read ConsoleKeys::next(std::chrono::milliseconds timeout, char* key) {
  if (ended_) {
    std::this_thread::sleep_for(timeout);
    return Read::ended;
  }
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  // POLLHUP lets an ended pipe reach read, whose 0 bytes then mark the end.
  if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return Read::none;
  char c = 0;
  const ssize_t got = read(STDIN_FILENO, &c, 1);
  if (got == 1) {
    *key = c;
    return Read::key;
  }
  // An interruption or no byte ready is not an end; any other error or 0 bytes is.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Read::none;
  ended_ = true;
  return Read::ended;
}

}  // namespace platform
