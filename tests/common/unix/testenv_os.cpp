/*
 * POSIX side of the test environment's system layer. It makes a private root under /tmp and locks
 * files with flock. It quotes command lines for /bin/sh and wraps the descriptor calls StdinPipe
 * uses. runCommand collects a shell command's output through popen. Registry isolation and the
 * start-up input mode need nothing here.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"

namespace testenv::os {

std::string makeTempRoot() {
  // mkdtemp fills in the six X's in place, so the template must be a writable array; on failure it
  // returns null, which becomes "".
  char tmpl[] = "/tmp/lumenmere-test-XXXXXX";
  const char* made = mkdtemp(tmpl);
  return made ? made : "";
}

void makeDir(const std::string& path) { mkdir(path.c_str(), 0755); }

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void setEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
void unsetEnv(const char* name) { unsetenv(name); }

bool changeDir(const std::string& path) { return chdir(path.c_str()) == 0; }

// The registry file is per test through LUMENMERE_REGISTRY.
void isolateRegistry() {}
void releaseRegistry() {}

bool removeTree(const std::string& path) {
  std::string cmd = "rm -rf '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

int lockFile(const char* path) {
  const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // flock blocks until no other process holds the lock, and the lock lasts until unlockFile closes
  // the descriptor; O_CLOEXEC keeps it out of the programs the tests start.
  if (fd >= 0) flock(fd, LOCK_EX);
  return fd;
}

void unlockFile(int lock) {
  if (lock >= 0) close(lock);
}

namespace {
// One shell word: single quotes, each quote inside closed, escaped, reopened.
std::string shellWord(const std::string& s) {
  std::string q = "'";
  // For example, it's becomes 'it'\''s', which the shell reads back as one word.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

std::string programCommand(const std::string& program, const std::vector<std::string>& args,
                           const std::string& inputPath, bool errorsWithOutput) {
  std::string line = shellWord(program);
  for (const std::string& a : args) line += " " + shellWord(a);
  // For example, program ls with argument "a b" and no input path gives 'ls' 'a b' < /dev/null
  // 2>/dev/null.
  line += " < " + (inputPath.empty() ? std::string("/dev/null") : shellWord(inputPath));
  return line + (errorsWithOutput ? " 2>&1" : " 2>/dev/null");
}

bool makePipe(int fds[2]) { return pipe(fds) == 0; }
int dupFd(int fd) { return dup(fd); }
// dup2 answers with the target descriptor on success and -1 on failure.
bool dup2Fd(int from, int to) { return dup2(from, to) == to; }
void setStartupInputMode() {}
const char* const kLineEnd = "\n";
long writeFd(int fd, const char* bytes, size_t n) { return static_cast<long>(write(fd, bytes, n)); }
void closeFd(int fd) { close(fd); }

}  // namespace testenv::os

namespace testenv {

CommandRun runCommand(const std::string& command) {
  CommandRun r;
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
  const int status = pclose(p);
  // A child ended by a signal gives -1, the same as a popen that failed.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace testenv
