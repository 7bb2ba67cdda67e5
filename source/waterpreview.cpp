#include "source/waterpreview.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"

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
  const platform::Result<std::string> made =
      platform::makeUniqueDirectory(platform::joinPath(platform::temporaryDirectory(), "lumenmere-preview-"));
  if (made)
    directory_ = *made;
  else
    problem_ = "no folder for the preview's settings: " + made.error().message();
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
    for (auto& [process, file] : replaced_) {
      end(process);
      (void)platform::removeFile(file);
    }
    replaced_.clear();
  }
  // A preview that ended by itself is reaped.
  if (current_) platform::companionEnded(current_);
}

void WaterPreview::start(Clock::time_point now) {
  dirty_ = false;
  // Each preview reads its own file: a newer one never changes what an
  // older one, still drawing, may read.
  const std::string file = platform::joinPath(directory_, "Lumenmere-" + std::to_string(++generation_) + ".ini");
  if (const platform::Result<void> written = platform::writeFileAtomically(file, pending_.data(), pending_.size());
      !written) {
    problem_ = "the preview's settings could not be written to " + file + ": " + written.error().message();
    return;
  }
  char window[32];
  std::snprintf(window, sizeof window, "%llu", static_cast<unsigned long long>(window_));
  std::vector<std::string> words = {"/p", window};
  for (const std::string& w : pacing()) words.push_back(w);
  // The preview never outlives the settings program, however that ends.
  const std::optional<platform::Companion> started =
      platform::startCompanion(program(), words, {{kSettingsVariable, file}});
  if (!started) {
    problem_ = std::string("the preview could not be started: ") + std::strerror(errno);
    (void)platform::removeFile(file);
    return;
  }
  if (current_) replaced_.emplace_back(current_, file_);
  current_ = *started;
  started_ = now;
  file_ = file;
  problem_.clear();
}

void WaterPreview::end(platform::Companion& process) {
  // A preview ends within a frame or two; one that does not is killed.
  platform::endCompanion(process, std::chrono::seconds(1));
}

void WaterPreview::stop() {
  for (auto& replaced : replaced_) end(replaced.first);
  replaced_.clear();
  end(current_);
  dirty_ = false;
  if (!directory_.empty()) {
    std::vector<platform::DirEntry> entries;
    if (platform::listDirectory(directory_, "*", entries))
      for (const platform::DirEntry& e : entries) (void)platform::removeFile(platform::joinPath(directory_, e.name));
    (void)platform::removeDirectory(directory_);
    directory_.clear();
  }
}
