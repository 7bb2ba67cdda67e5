#include "shell/entry.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "pack/pack.h"
#include "platform/clock/clock.h"
#include "platform/files/files.h"
#include "platform/os/crtrand.h"
#include "platform/os/process.h"
#include "platform/os/timerresolution.h"
#include "platform/window/window.h"
#include "shell/frameclock.h"
#include "shell/watersaverapp.h"
#include "source/config.h"

namespace {

void onTerminate(int request) {
  // A modal box runs a loop of its own that never looks at the request:
  // end the process as the request would by default (nothing is saved in a
  // saver run, so nothing is lost).
  if (platform::modalBoxShown()) {
    platform::endAsRequested(request);
    return;
  }
  requestTermination(request);
}

bool isSaverMode(RunMode mode) { return mode == RunMode::preview || mode == RunMode::full || mode == RunMode::test; }

}  // namespace

void installTerminationHandler() { platform::catchEndRequests(onTerminate); }

int aquaveilMain(int argc, char** argv) {
  const std::string line = joinCommandLine(argc, argv);
  const CommandLine parsed = readCommandLine(line.c_str(), platform::programPath());
  if (parsed.help) {
    std::fputs(usageText(), stdout);
    std::printf("Data (the boat picture): %s\n", platform::dataDirectoryOf(platform::programDirectory()).c_str());
    return 0;
  }
  if (!parsed.optionError.empty()) {
    std::fprintf(stderr, "aquaveil: %s\n%s", parsed.optionError.c_str(), usageText());
    return 2;
  }

  // Before any library starts: the saver loop, not a library, decides how
  // the process ends when asked to from outside (SIGTERM, SIGINT).
  installTerminationHandler();

  platform::srand(static_cast<uint32_t>(platform::calendarTime()));
  platform::rand();

  Config::setProgramDirectory(platform::programDirectory());
  frameClock().start();

  auto pack = std::make_unique<Pack>();
  openStartupPack(*pack);
  publishProcessPack(pack.get());

  auto config = std::make_unique<Config>();
  config->load();
  Config::publish(config.get());

  // The settings may have changed the current directory.
  if (!pack->isOpen()) pack->open("pack.dat");

  Config::saveDisplaySettingsHook = saveDisplaySettingsOfCurrentApp;

  int exitCode = 0;
  uint64_t frames = 0;
  double runSeconds = 0;
  {
    auto app = std::make_unique<WaterSaverApp>();
    app->commandLine = line;
    app->moduleFileName = platform::programPath();
    app->create({});
    if (!isSaverMode(app->mode)) {
      // Outside a saver run nothing reads the request: end as usual, also
      // for a signal that came while starting.
      platform::defaultEndRequests();
      if (terminationRequested()) platform::endAsRequested(terminationSignal());
    }
    // The saver's pacing sleeps a few milliseconds a frame: the run asks
    // for a timer that keeps them that short.
    std::optional<platform::FineTimerResolution> fineTimer;
    if (isSaverMode(app->mode)) fineTimer.emplace();
    const auto runStart = std::chrono::steady_clock::now();
    exitCode = app->run();
    runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
    frames = app->framesRendered;
  }
  if (std::getenv("LUMENMERE_FRAME_REPORT"))
    std::fprintf(stderr, "aquaveil: %llu frames rendered in %.1f s (%.1f a second)\n",
                 static_cast<unsigned long long>(frames), runSeconds,
                 runSeconds > 0 ? static_cast<double>(frames) / runSeconds : 0.0);

  Config::saveDisplaySettingsHook = nullptr;
  Config::publish(nullptr);
  config.reset();
  publishProcessPack(nullptr);
  pack.reset();
  return exitCode;
}
