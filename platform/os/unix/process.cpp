// Process facts from the POSIX calls.
#include "platform/os/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// A started child reports a failed exec through a close-on-exec pipe: the
// error number, or nothing when the exec took (the pipe closes with it).
[[noreturn]] void reportStartFailure(int fd, int error) {
  if (::write(fd, &error, sizeof error) < 0) _exit(127);
  _exit(127);
}

// The parent's side: the child's exec error, 0 when it started.  Closes
// the pipe.
int childStartError(int started[2]) {
  ::close(started[1]);
  int error = 0;
  ssize_t n;
  while ((n = ::read(started[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(started[0]);
  return n > 0 ? error : 0;
}

}  // namespace

uint32_t processId() { return static_cast<uint32_t>(getpid()); }

bool runsAsAdministrator() { return geteuid() == 0; }

bool canLoadLibrary(const char* name) {
  void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return false;
  dlclose(handle);
  return true;
}

std::vector<std::string> direct3DLibraries(int) { return {"libGL.so.1", "libOpenGL.so.0", "libEGL.so.1"}; }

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
    if (workingDir.empty() || chdir(workingDir.c_str()) == 0) execv(program.c_str(), argv.data());
    reportStartFailure(started[1], errno);
  }
  const int error = childStartError(started);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (error) {
    errno = error;
    return std::nullopt;
  }
  if (!wait) return 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

namespace {

EndRequestHandler endHandler = nullptr;

void onEndSignal(int signal) {
  if (endHandler) endHandler(signal);
}

void setEndAction(void (*action)(int)) {
  struct sigaction a {};
  a.sa_handler = action;
  sigemptyset(&a.sa_mask);
  a.sa_flags = action == SIG_DFL ? 0 : SA_RESTART;
  sigaction(SIGTERM, &a, nullptr);
  sigaction(SIGINT, &a, nullptr);
}

// Waits for the process while interruptions come; true when it was reaped.
bool reap(pid_t pid, int options) {
  for (;;) {
    const pid_t r = waitpid(pid, nullptr, options);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    // ECHILD: someone else reaped it; it is gone all the same.
    return r < 0 && errno == ECHILD;
  }
}

}  // namespace

void catchEndRequests(EndRequestHandler handler) {
  endHandler = handler;
  setEndAction(onEndSignal);
}

void defaultEndRequests() {
  setEndAction(SIG_DFL);
  endHandler = nullptr;
}

void endAsRequested(int request) {
  // The signal is blocked while its handler runs: raised again with the
  // default action, it ends the process as the handler returns.
  signal(request, SIG_DFL);
  raise(request);
}

int terminateRequest() { return SIGTERM; }

std::optional<Companion> startCompanion(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::vector<std::pair<std::string, std::string>>& environment) {
  // Everything the child needs is made before the fork: between fork and
  // exec a threaded program may only make async-signal-safe calls.
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : environment)
      if (std::strncmp(*e, name.c_str(), name.size()) == 0 && (*e)[name.size()] == '=') replaced = true;
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& [name, value] : environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The exec closes this pipe; a failed one writes its errno.
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    ::close(started[0]);
    ::close(started[1]);
    errno = error;
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(started[0]);
#ifdef __linux__
    prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
    // The parent may have ended before the signal was asked for.
    if (getppid() != parent) _exit(0);
    execve(argv[0], argv.data(), envp.data());
    reportStartFailure(started[1], errno);
  }
  if (const int error = childStartError(started)) {
    reap(pid, 0);
    errno = error;
    return std::nullopt;
  }
  Companion c;
  c.id = static_cast<uint32_t>(pid);
  return c;
}

bool companionEnded(Companion& companion) {
  if (!companion) return true;
  if (!reap(static_cast<pid_t>(companion.id), WNOHANG)) return false;
  companion = {};
  return true;
}

void endCompanion(Companion& companion, std::chrono::milliseconds grace) {
  if (!companion) return;
  const pid_t pid = static_cast<pid_t>(companion.id);
  kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (!reap(pid, WNOHANG)) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      reap(pid, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  companion = {};
}

bool processRunning(uint32_t id) { return id != 0 && kill(static_cast<pid_t>(id), 0) == 0; }

}  // namespace platform
