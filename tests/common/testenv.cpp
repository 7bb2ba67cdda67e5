/*
 * Gives each test program an isolated temporary root with home, config, data and work directories.
 * HOME, the XDG variables and the registry file point into it, and the working directory becomes
 * work. setUp must run before root() or freshDir; tearDown removes the tree unless
 * LM_KEEP_TEST_DIR is set. The remaining helpers find test data, read and write whole files,
 * normalise line ends, run programs, swap stdin for a pipe, hold a cross-process display lock and
 * poll for a condition.
 */
#include "tests/common/testenv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "tests/common/testenv_os.h"

namespace testenv {

namespace {
std::string& rootStorage() {
  static std::string r;
  return r;
}
}  // namespace

void setUp() {
  const std::string made = os::makeTempRoot();
  if (made.empty()) {
    std::perror("making the temporary directory");
    // Exits with 2 before any test runs when no isolated root can be made.
    std::exit(2);
  }
  rootStorage() = made;
  const std::string& r = rootStorage();
  for (const char* sub : {"/home", "/config", "/data", "/work"}) os::makeDir(r + sub);
  os::setEnv("HOME", r + "/home");
  os::setEnv("XDG_CONFIG_HOME", r + "/config");
  os::setEnv("XDG_DATA_HOME", r + "/data");
  os::setEnv("LUMENMERE_REGISTRY", r + "/config/registry.reg");
  os::isolateRegistry();
  if (!os::changeDir(r + "/work")) std::exit(2);
}

void tearDown() {
  os::releaseRegistry();
  // Registry release comes first, so it happens even when the tree is kept.
  if (rootStorage().empty() || std::getenv("LM_KEEP_TEST_DIR")) return;
  // Out of the tree first: Windows keeps a current directory from being
  // removed.
  const std::string& r = rootStorage();
  const size_t slash = r.find_last_of("/\\");
  // For example, "/tmp/lm-abc" moves to "/tmp". The slash > 0 test avoids changing to an empty
  // path.
  if (slash != std::string::npos && slash > 0) os::changeDir(r.substr(0, slash));
  if (!os::removeTree(rootStorage())) std::fprintf(stderr, "could not remove %s\n", rootStorage().c_str());
}

const std::string& root() { return rootStorage(); }

std::string freshDir(const std::string& hint) {
  static int counter = 0;
  // The counter keeps repeated hints distinct: "out" gives root/out-1, then root/out-2.
  std::string d = root() + "/" + hint + "-" + std::to_string(++counter);
  os::makeDir(d);
  return d;
}

std::string dataDir() {
  const char* d = std::getenv("LM_TEST_DATA");
  return d ? d : LM_SOURCE_DIR "/tests/data";
}

std::string sharedDataDir() {
  const char* d = std::getenv("LM_SHARED_DATA");
  std::string p = d ? d : LM_SOURCE_DIR "/../shared/testdata";
  // Returns an empty string when the directory is absent, so callers can skip tests that need it.
  return os::exists(p) ? p : std::string();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string withNewlines(std::string text) {
  const std::string_view end = os::kLineEnd;
  // With "\r\n" as the line end, "a\r\nb" becomes "a\nb"; a lone "\r" is kept.
  if (end == "\n") return text;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, end.size(), end) == 0) {
      out += '\n';
      i += end.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

CommandRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& inputPath,
                      Errors errors) {
  return runCommand(os::programCommand(program, args, inputPath, errors == Errors::withOutput));
}

StdinPipe::StdinPipe() {
  int fds[2];
  // On any failure stdin is left as it was. feed then writes nothing and returns true only for
  // empty input.
  if (!os::makePipe(fds)) return;
  const int saved = os::dupFd(0);
  if (saved < 0 || !os::dup2Fd(fds[0], 0)) {
    if (saved >= 0) os::closeFd(saved);
    os::closeFd(fds[0]);
    os::closeFd(fds[1]);
    return;
  }
  // The read end now lives only on fd 0, so closeFeed gives the reader end-of-file.
  os::closeFd(fds[0]);
  os::setStartupInputMode();
  std::clearerr(stdin);
  savedIn_ = saved;
  writeEnd_ = fds[1];
}

StdinPipe::~StdinPipe() {
  closeFeed();
  if (savedIn_ < 0) return;
  os::dup2Fd(savedIn_, 0);
  os::closeFd(savedIn_);
  std::clearerr(stdin);
}

bool StdinPipe::feed(const std::string& bytes) {
  size_t off = 0;
  while (writeEnd_ >= 0 && off < bytes.size()) {
    const long n = os::writeFd(writeEnd_, bytes.data() + off, bytes.size() - off);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return off == bytes.size();
}

void StdinPipe::closeFeed() {
  if (writeEnd_ >= 0) os::closeFd(writeEnd_);
  writeEnd_ = -1;
}

DisplayLock::DisplayLock() : fd_(os::lockFile(LM_BINARY_DIR "/tests/shell/.x11-end-to-end.lock")) {}

DisplayLock::~DisplayLock() { os::unlockFile(fd_); }

bool required(Need need) {
  const char* v = std::getenv(need == Need::display ? "LM_REQUIRE_DISPLAY" : "LM_REQUIRE_SHARED_DATA");
  // Unset, empty and "0" all mean not required.
  return v && *v && std::strcmp(v, "0") != 0;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds every) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is checked before the deadline, so a zero limit still checks once.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace testenv
