#pragma once
// Running the installer the build makes as a user would, for the tests
// that drive the real program: a started program with its output in files,
// a listing of a tree, the X display lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/testenv.h"

namespace setuprun {

namespace fs = std::filesystem;

using Env = std::vector<std::pair<std::string, std::string>>;

// A started program with its output in files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Env& env, const std::string& cwd, const std::string& outDir) {
    out_ = outDir + "/stdout.txt";
    err_ = outDir + "/stderr.txt";
    pid_ = fork();
    if (pid_ == 0) {
      // A group of its own, so that ending the child ends what it started
      // too (a traced program outlives its tracer otherwise).
      setpgid(0, 0);
      // An empty value takes the variable out of the environment.
      for (const auto& [k, v] : env) {
        if (v.empty())
          unsetenv(k.c_str());
        else
          setenv(k.c_str(), v.c_str(), 1);
      }
      const int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(126);
      dup2(o, 1);
      dup2(e, 2);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !ended_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
  }
  pid_t pid() const { return pid_; }
  bool wait(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) return ended_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool running() { return !ended_ && waitpid(pid_, &status_, WNOHANG) == 0; }
  int exitCode() const { return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  std::string out() const { return testenv::readFile(out_); }
  std::string err() const { return testenv::readFile(err_); }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
  std::string out_, err_;
};

inline std::vector<std::string> listTree(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path().lexically_relative(dir).string());
  std::sort(out.begin(), out.end());
  return out;
}

inline bool fileHolds(const std::string& path, const std::string& text) {
  return testenv::readFile(path).find(text) != std::string::npos;
}

// Every line of a progress output is "<word> progress N%", N never falls,
// and the last is 100 %.
inline void expectProgressLines(const std::string& out, const std::string& word) {
  std::istringstream in(out);
  std::string line;
  int last = -1, lines = 0;
  while (std::getline(in, line)) {
    int n = -1;
    char rest[8] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), (word + " progress %d%1s").c_str(), &n, rest), 2) << line;
    EXPECT_STREQ(rest, "%");
    EXPECT_GT(n, last) << out;
    last = n;
    ++lines;
  }
  EXPECT_EQ(last, 100) << out;
  EXPECT_GE(lines, 2);
}

// The X display is taken one test at a time by every end-to-end test.
using testenv::DisplayLock;

}  // namespace setuprun
