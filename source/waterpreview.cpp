#include "source/waterpreview.h"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/files.h"

extern char** environ;

std::string& WaterPreview::program() {
  static std::string path;
  return path;
}

std::vector<std::string>& WaterPreview::pacing() {
  // A small picture beside a dialog needs no more than 30 frames a second.
  static std::vector<std::string> words = {"--max-fps", "30"};
  return words;
}

WaterPreview::WaterPreview(uint64_t window) : window_(window) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string base = runtime && *runtime ? runtime : "/tmp";
  std::string pattern = platform::joinPath(base, "lumenmere-preview-XXXXXX");
  if (!mkdtemp(pattern.data())) {
    pattern = "/tmp/lumenmere-preview-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      problem_ = std::string("no folder for the preview's settings: ") + std::strerror(errno);
      return;
    }
  }
  directory_ = pattern;
}

WaterPreview::~WaterPreview() { stop(); }

void WaterPreview::show(std::vector<uint8_t> settings) {
  pending_ = std::move(settings);
  dirty_ = true;
  changed_ = Clock::now();
}

void WaterPreview::tick(Clock::time_point now) {
  if (dirty_ && !directory_.empty() && now - changed_ >= kSettle) start(now);
  // The previews a newer one has replaced end once it has drawn a while.
  if (!replaced_.empty() && now - started_ >= kOverlap) {
    for (const auto& [pid, file] : replaced_) {
      end(pid);
      unlink(file.c_str());
    }
    replaced_.clear();
  }
  // A preview that ended by itself is reaped.
  if (current_ > 0 && waitpid(current_, nullptr, WNOHANG) == current_) current_ = 0;
}

void WaterPreview::start(Clock::time_point now) {
  dirty_ = false;
  // Each preview reads its own file: a newer one never changes what an
  // older one, still drawing, may read.
  const std::string file = platform::joinPath(directory_, "Lumenmere-" + std::to_string(++generation_) + ".ini");
  if (!platform::writeFileAtomically(file, pending_.data(), pending_.size())) {
    problem_ = "the preview's settings could not be written to " + file + ": " + std::strerror(errno);
    return;
  }
  const std::string exe = program();
  char xid[32];
  std::snprintf(xid, sizeof xid, "%llu", static_cast<unsigned long long>(window_));
  std::vector<std::string> words = {exe, "/p", xid};
  for (const std::string& w : pacing()) words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, kSettingsVariable, std::strlen(kSettingsVariable)) != 0 ||
        (*e)[std::strlen(kSettingsVariable)] != '=')
      env.emplace_back(*e);
  env.push_back(std::string(kSettingsVariable) + "=" + file);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    problem_ = std::string("the preview could not be started: ") + std::strerror(errno);
    return;
  }
  if (pid == 0) {
    // The preview never outlives the settings program, however that ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (current_ > 0) replaced_.emplace_back(current_, file_);
  current_ = pid;
  started_ = now;
  file_ = file;
  problem_.clear();
}

void WaterPreview::end(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A preview ends within a frame or two; one that does not is killed.
  for (int i = 0; i < 100; ++i) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

void WaterPreview::stop() {
  for (const auto& replaced : replaced_) end(replaced.first);
  replaced_.clear();
  end(current_);
  current_ = 0;
  dirty_ = false;
  if (!directory_.empty()) {
    std::vector<platform::DirEntry> entries;
    if (platform::listDirectory(directory_, "*", entries))
      for (const platform::DirEntry& e : entries) unlink(platform::joinPath(directory_, e.name).c_str());
    rmdir(directory_.c_str());
    directory_.clear();
  }
}
