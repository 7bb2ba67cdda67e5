#pragma once
// The live preview of the water settings dialog: the saver itself, run in
// preview mode inside a window of the dialog, reading the settings being
// edited from a private copy of the settings file.  Each change of the
// settings starts a fresh preview on the new copy; the one before it goes
// once the new one has had time to draw, so the area never goes blank.
// Everything it started ends with it.
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/process.h"

class WaterPreview {
 public:
  using Clock = std::chrono::steady_clock;

  // The program drawn in the preview ("" = none: no preview; the settings
  // program names itself) and the words that cap its frame rate.
  static std::string& program();
  static std::vector<std::string>& pacing();
  // The environment variable that names the settings file a preview reads.
  static constexpr const char* kSettingsVariable = "LUMENMERE_SETTINGS_FILE";

  explicit WaterPreview(uint64_t window);
  ~WaterPreview();
  WaterPreview(const WaterPreview&) = delete;
  WaterPreview& operator=(const WaterPreview&) = delete;

  // The settings to show (a whole settings file): written at once, shown by
  // the next tick that finds them standing for `settle`.
  void show(std::vector<uint8_t> settings);
  // Called often (a dialog timer): starts the preview of settings that have
  // stood long enough and ends previews that a newer one has replaced.
  void tick(Clock::time_point now = Clock::now());
  // Ends every preview process and removes the private files.
  void stop();

  // The process drawing now (0 before the first start).
  uint32_t current() const { return current_.id; }
  const std::string& settingsFile() const { return file_; }
  // Why no preview could start ("" while all is well).
  const std::string& problem() const { return problem_; }

  // How long settings stand before a preview starts on them, and how long
  // a new preview draws before the one it replaces ends.
  static constexpr std::chrono::milliseconds kSettle{120};
  static constexpr std::chrono::milliseconds kOverlap{900};

 private:
  void start(Clock::time_point now);
  static void end(platform::Companion& process);

  uint64_t window_;
  std::string directory_;
  std::string file_;
  std::vector<uint8_t> pending_;
  bool dirty_ = false;
  int generation_ = 0;
  Clock::time_point changed_{};
  Clock::time_point started_{};
  platform::Companion current_;
  std::vector<std::pair<platform::Companion, std::string>> replaced_;  // with the files they read
  std::string problem_;
};
