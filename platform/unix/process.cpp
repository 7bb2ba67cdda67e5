// Process facts from the POSIX calls.
#include "platform/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

bool runsAsAdministrator() { return geteuid() == 0; }

bool canLoadLibrary(const char* name) {
  void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

void sleepUntilKilled() {
  for (;;) pause();
}

std::optional<int> startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingDir, bool wait) {
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The program has really started when the exec closes this pipe; a
  // failed exec (a folder mounted noexec, a missing file) writes its errno.
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) {
    ::close(started[0]);
    ::close(started[1]);
    return std::nullopt;
  }
  if (child == 0) {
    ::close(started[0]);
    if (!wait) {
      // Detached: a grandchild that outlives us and is nobody's zombie.
      setsid();
      if (fork() != 0) _exit(0);
    }
    int error = 0;
    if (workingDir.empty() || chdir(workingDir.c_str()) == 0) execv(program.c_str(), argv.data());
    error = errno;
    if (::write(started[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  ::close(started[1]);
  int error = 0;
  ssize_t n;
  while ((n = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(started[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (n > 0) {
    errno = error;
    return std::nullopt;
  }
  if (!wait) return 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace platform
