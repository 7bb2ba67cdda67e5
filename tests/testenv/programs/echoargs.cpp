// echoargs: prints each argument on a line of its own, then copies standard
// input, as bytes; the test environment's own tests start it.
#include <cstdio>

#include "platform/os/stdoutmode.h"

int main(int argc, char** argv) {
  platform::makeStdoutBinary();
  for (int i = 1; i < argc; ++i) std::printf("%s\n", argv[i]);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) std::fwrite(buffer, 1, n, stdout);
  std::fprintf(stderr, "echoargs: done\n");
  return argc - 1;
}
