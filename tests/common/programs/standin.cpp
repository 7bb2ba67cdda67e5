// standin: a program that stands in for the saver where the tests start
// one: it appends a line of its arguments and the settings file it was
// given ("ARGS|FILE") to the file $LM_STANDIN_LOG, then waits 30 s to be
// ended.  With --parent-of PROGRAM it first starts PROGRAM as its own
// companion and notes "child ID" instead, so that a test can end this one
// and watch the companion go with it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/os/process.h"

namespace {

void note(const std::string& line) {
  const char* log = std::getenv("LM_STANDIN_LOG");
  if (!log) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--parent-of") {
    const auto child = platform::startCompanion(argv[2], {"child"}, {});
    if (!child) return 2;
    note("child " + std::to_string(child->id));
  } else {
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    const char* settings = std::getenv("LUMENMERE_SETTINGS_FILE");
    note(line + "|" + (settings ? settings : ""));
  }
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}
