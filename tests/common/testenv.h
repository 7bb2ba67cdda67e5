#pragma once
// Every test program runs in a fresh temporary directory that stands in for
// the user's home, configuration, data and registry, so that no test ever
// touches the user's own files.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testenv {

// The temporary root made for this test program (also the starting
// current directory).
const std::string& root();

// A fresh, empty directory below root() for one test.
std::string freshDir(const std::string& hint = "t");

// tests/data of the source tree, and the shared conformance data beside the
// checkout ("" when absent).
std::string dataDir();
std::string sharedDataDir();

std::string readFile(const std::string& path);

// Asks `condition` again every `every` until it holds or `limit` has passed,
// for a test that waits for another process: quick where the machine is
// quiet, patient where it is loaded.  True when the condition held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds every = std::chrono::milliseconds(50));
bool writeFile(const std::string& path, const std::string& bytes);

// A command line run through the shell, for the tests of the command-line
// tools: its exit code (-1 when it did not exit normally, or could not be
// started) and everything it wrote to standard output.
struct CommandRun {
  int status = -1;
  std::string out;
};
CommandRun runCommand(const std::string& command);

// A text file's or a console program's text with its lines ended by '\n'
// (the system's text files and consoles end them with "\r\n" on Windows).
std::string withNewlines(std::string text);

// Runs a program with its arguments, each passed as one word whatever it
// holds, standard input read from `inputPath` (the null device when "") and
// standard error discarded or taken into `out` after standard output,
// through the system's own command interpreter.  (cmd.exe knows nothing of
// the C runtime's \" escape: on Windows an argument with an odd number of
// double quotes may not be followed by one with <, >, | or &.)
enum class Errors { discarded, withOutput };
CommandRun runProgram(const std::string& program, const std::vector<std::string>& args = {},
                      const std::string& inputPath = "", Errors errors = Errors::discarded);

// Standard input (descriptor 0 and stdin) read from a pipe for as long as
// this lives; feed() writes to the pipe's other end, from another thread
// when the bytes may not fit in the pipe, and closeFeed() ends the input.
// Standard input is in the mode a program's starts in (text on Windows, where
// the C runtime opens it so).  The old standard input comes back at the end.
class StdinPipe {
 public:
  StdinPipe();
  ~StdinPipe();
  StdinPipe(const StdinPipe&) = delete;
  StdinPipe& operator=(const StdinPipe&) = delete;

  bool ok() const { return savedIn_ >= 0; }
  bool feed(const std::string& bytes);
  void closeFeed();

 private:
  int savedIn_ = -1;
  int writeEnd_ = -1;
};

// Holds the X display, for as long as it lives, against the other test
// programs that need it to themselves (keyboard focus, screenshots): they
// take the same lock file.
class DisplayLock {
 public:
  DisplayLock();
  ~DisplayLock();
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  int fd_ = -1;
};

// What a test may find missing.  A developer's run skips such a test; a run
// that requires the facility (CI sets LM_REQUIRE_DISPLAY=1 for the X display
// and the renderer, LM_REQUIRE_SHARED_DATA=1 for ../shared) fails it instead,
// so that a broken virtual display can't pass as a green run.
enum class Need { display, sharedData };
bool required(Need need);

}  // namespace testenv

// Skips the current test, or fails it when the run requires `need`.  Returns
// from the calling function either way.
#define LM_SKIP_UNLESS_REQUIRED(need, why)                                  \
  do {                                                                      \
    if (testenv::required(need)) GTEST_FAIL() << why << " (required here)"; \
    GTEST_SKIP() << why;                                                    \
  } while (0)
