#include "setup/setupflow.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "pack/pack.h"
#include "platform/files/atomicfile.h"
#include "platform/files/dirfiles.h"
#include "platform/files/filelock.h"
#include "platform/files/files.h"
#include "platform/install/privatefolder.h"
#include "platform/install/selfremoval.h"
#include "platform/registry/registry.h"
#include "setup/installer.h"
#include "setup/places.h"

const char* const kSetupUsage =
    "usage: setup [--unattended [--target DIR] [--no-default]] [/install | /pack | /packdat]\n"
    "       Uninstall.exe [--unattended] /uninstall\n"
    "  --unattended   no pages: progress on standard output, problems on standard error\n"
    "  --target DIR   install into DIR (the product's name is added unless DIR ends in it)\n"
    "  --no-default   do not make the screen saver the default one\n";

SetupOptions parseSetupOptions(int argc, const char* const* argv) {
  SetupOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--unattended") {
      o.unattended = true;
    } else if (a == "--no-default") {
      o.noDefault = true;
    } else if (a == "--target") {
      if (i + 1 >= argc) {
        o.error = "--target needs a directory";
        return o;
      }
      o.target = argv[++i];
    } else if (a.rfind("--target=", 0) == 0) {
      o.target = a.substr(9);
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a.rfind("--", 0) == 0) {
      o.error = "unknown switch " + a;
      return o;
    } else {
      // The program's own path is not part of this line: it holds '/' too.
      if (!o.commandLine.empty()) o.commandLine += ' ';
      o.commandLine += a;
    }
  }
  if (o.target && o.target->empty()) o.error = "--target needs a directory";
  return o;
}

void runWithProgress(ProgressValue& value, const std::function<void()>& work,
                     const std::function<void(int shown, int value)>& tick) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  int lastShown = -1;
  for (;;) {
    const bool ended = done;
    const int v = value.read();
    if (v >= 0) {
      const int shown = shownPercent(v);
      if (shown != lastShown) tick(shown, v);
      lastShown = shown;
      if (v >= kProgressFinished) break;
    }
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  worker.join();
}

namespace {

class UnattendedUi : public SetupUi {
 public:
  explicit UnattendedUi(const SetupOptions& o) : options_(o) {}

  void showBackground(const std::string&) override {}
  bool confirm(const std::string&, const std::string&) override { return true; }
  bool chooseInstall(InstallParams& params, const std::string&, const std::string& proposedDir) override {
    params.installDir = options_.target ? *options_.target : proposedDir;
    if (options_.noDefault) params.makeDefault = false;
    return true;
  }
  void showProgress(const std::string&, bool uninstall, ProgressValue& value,
                    const std::function<void()>& work) override {
    runWithProgress(value, work, [uninstall, &value](int shown, int v) {
      const bool failed = v >= kProgressFinished && value.failed();
      std::printf("%s\n", (failed ? failedText(uninstall) : progressText(shown, uninstall)).c_str());
      std::fflush(stdout);
    });
  }
  void warn(const std::string&, const std::string& text) override {
    std::fprintf(stderr, "setup: warning: %s\n", text.c_str());
  }
  void reportProblems(const std::string&, const std::vector<std::string>& problems) override {
    for (const std::string& p : problems) std::fprintf(stderr, "setup: %s\n", p.c_str());
  }

 private:
  SetupOptions options_;
};

constexpr const char* kStagePrefix = "Tessolar-uninstall-";

// The second stage's private place: a fresh directory only this user can
// enter, so nobody can put a program of their own where the copy will run.
platform::Result<std::string> makeStageDirectory(const std::string& base) {
  return platform::makePrivateDirectory(platform::joinPath(base, kStagePrefix));
}

// The places a second stage may run from, in order: the system's
// temporary folders, then beside the installation (the first may be
// mounted so that nothing there can be run, or be closed to the user).
std::vector<std::string> stageBases(const Places& places) {
  std::vector<std::string> bases = places.temporaryBases;
  const std::string installation = platform::programDirectory();
  if (!installation.empty() && installation != "/") bases.push_back(platform::directoryPart(installation));
  return bases;
}
// The program's file copied whole, or nothing.  Through the platform's
// files: their names are the system's own wide ones on Windows, so a user
// folder with letters outside the code page works.
platform::Result<void> copyFile(const std::string& from, const std::string& to, unsigned mode) {
  const platform::Result<platform::File> in = platform::openForReading(from, false);
  if (!in) return in.error();
  platform::AtomicFile out(to, "stage");
  char buf[65536];
  bool ok = out.isOpen();
  while (ok) {
    const platform::Result<size_t> n = platform::readSome(*in, buf, sizeof buf);
    if (!n) out.fail(n.error());
    if (!n || *n == 0) break;
    ok = out.write(buf, *n);
  }
  ok = ok && out.setMode(mode) && out.commit();
  if (!ok) return out.error();
  return {};
}

constexpr const char* kSecondStageName = "uninstallsecond.exe";

// A second stage holds a lock on its own file while it runs; a stage
// directory whose copy nobody holds was left by a run cut short, and goes.
void clearStaleStages(const std::vector<std::string>& bases) {
  for (const std::string& base : bases) {
    std::vector<platform::DirectoryItem> items;
    if (!platform::listDirectory(base, items)) continue;
    std::vector<std::string> stale;
    for (const platform::DirectoryItem& item : items) {
      const std::string& name = item.name;
      if (name.rfind(kStagePrefix, 0) == 0 && name.size() == std::strlen(kStagePrefix) + 6) stale.push_back(name);
    }
    for (const std::string& name : stale) {
      const std::string dir = platform::joinPath(base, name);
      if (!platform::isOwnDirectory(dir)) continue;
      platform::removeIfUnlocked(platform::joinPath(dir, kSecondStageName), false);
      (void)platform::removeDirectory(dir);
    }
  }
}

// A problem as a sentence of its own.
std::string sentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

int finish(SetupUi& ui, const std::string& caption, const WorkReport& report, const char* failedWhat = nullptr) {
  if (report.ok() && !report.failed) return 0;
  if (report.failed && failedWhat) {
    std::vector<std::string> lines = {std::string("The ") + failedWhat + " failed."};
    for (const std::string& p : report.problems) lines.push_back(sentence(p));
    ui.reportProblems(caption, lines);
  } else {
    ui.reportProblems(caption, report.problems);
  }
  return 1;
}

// What a run that changes the installation says when another run is at it.
std::string busyText(const std::string& title, const char* nothing) {
  return "another run of the " + title + " installer is in progress for this user; " + nothing +
         ". Try again when it has ended.";
}

}  // namespace

std::unique_ptr<SetupUi> makeUnattendedUi(const SetupOptions& options) {
  return std::make_unique<UnattendedUi>(options);
}

int runSetup(const SetupOptions& options, SetupUi& ui) {
  InstallParams& params = installParams();
  Pack own;
  own.open();
  params.load(own);
  params.mode = parseSetupCommandLine(options.commandLine);
  const Places places = currentPlaces();
  const std::string caption = params.caption();
  // Without the user's own folders nothing can be installed or found again:
  // refused before anything is looked up or written.
  if (!places.problem.empty() && params.mode != SetupMode::pack && params.mode != SetupMode::packData) {
    ui.reportProblems(caption, {sentence(places.problem) + " Nothing was changed."});
    return 1;
  }

  if (!params.uninstaller && params.requirements) {
    if (auto warning = requirementsWarning(*params.requirements, canLoadLibrary)) ui.warn(caption, *warning);
  }

  switch (params.mode) {
    case SetupMode::install: {
      if (params.uninstaller) {
        // An uninstaller run without its keyword does nothing.
        if (options.unattended) ui.reportProblems(caption, {"this is an uninstaller: run it with /uninstall"});
        return options.unattended ? 1 : 0;
      }
      if (!params.title) {
        if (options.unattended) ui.reportProblems(caption, {"this program carries no product to install"});
        return options.unattended ? 1 : 0;
      }
      // One run at a time: two at once would each take the other's files
      // for their own.
      const platform::InstallerLock runLock;
      if (runLock.busy()) {
        ui.reportProblems(caption, {busyText(*params.title, "nothing was installed")});
        return 1;
      }
      ui.showBackground(caption);
      std::string licence;
      if (own.findMember("license.txt") >= 0) own.load("license.txt", licence);
      if (options.noDefault) {
        params.makeDefault = false;
        params.noDefaultAsked = true;
      }
      const std::string proposed = options.target ? *options.target : proposedInstallDirectory(*params.title, places);
      if (!ui.chooseInstall(params, licence, proposed)) return 0;
      InstallJob job;
      job.params = &params;
      job.pack = &own;
      job.places = places;
      job.ownPath = platform::programPath();
      ProgressValue progress;
      WorkReport report;
      ui.showProgress(caption, false, progress, [&] { report = installWorker(job, progress); });
      return finish(ui, *params.title, report, "installation");
    }

    case SetupMode::uninstallFirst: {
      if (!params.uninstaller || !params.title) {
        ui.reportProblems(caption, {"this program is not an uninstaller"});
        return 1;
      }
      if (!ui.confirm(caption, "Uninstall " + caption)) return 0;
      const std::vector<std::string> bases = stageBases(places);
      clearStaleStages(bases);
      std::vector<std::string> args;
      if (options.unattended) args.push_back("--unattended");
      args.push_back("/uninstallsecond");
      std::vector<std::string> tried;
      for (const std::string& base : bases) {
        const platform::Result<std::string> made = makeStageDirectory(base);
        if (!made) {
          tried.push_back(base + " (" + made.error().message() + ")");
          continue;
        }
        const std::string& stage = *made;
        const std::string copy = platform::joinPath(stage, kSecondStageName);
        if (const platform::Result<void> copied = copyFile(platform::programPath(), copy, 0700); !copied) {
          (void)platform::removeDirectory(stage);
          tried.push_back(base + " (" + copied.error().message() + ")");
          continue;
        }
        // Unattended, the first stage waits so that its exit status is the
        // second stage's.
        const std::optional<int> status = startProgram(copy, args, stage, options.unattended);
        if (status) return options.unattended ? *status : 0;
        tried.push_back(base + " (" + std::strerror(errno) + ")");
        (void)platform::removeFile(copy);
        (void)platform::removeDirectory(stage);
      }
      std::string where;
      for (const std::string& t : tried) where += (where.empty() ? "" : ", ") + t;
      ui.reportProblems(caption, {"The uninstaller could not start its second stage from any folder it tried: " +
                                  where + ". Nothing was removed."});
      return 1;
    }

    case SetupMode::uninstallSecond: {
      if (!params.uninstaller || !params.title) {
        ui.reportProblems(caption, {"this program is not an uninstaller"});
        return 1;
      }
      ui.showBackground(caption);
      // Held while this stage runs: a later run clears only stage copies
      // nobody holds.
      const platform::Result<platform::File> selfLock = platform::holdFileLock(platform::programPath());
      const platform::InstallerLock runLock;
      int status = 0;
      WorkReport report;
      if (runLock.busy()) {
        ui.reportProblems(caption, {busyText(*params.title, "nothing was removed")});
        status = 1;
      } else if (ui.confirm(caption, "Do you really want to uninstall " + caption + " ?")) {
        ProgressValue progress;
        // Unattended, the first stage waits for this one, so that on
        // Windows its file can't go yet.
        ui.showProgress(caption, true, progress,
                        [&] { report = uninstallWorker(params, places, progress, options.unattended); });
        status = finish(ui, caption, report);
      }
      // The copy made by the first stage removes itself and its directory,
      // at once or as soon as it has ended, as the system allows; with it
      // the first stage's file where it could not go yet, and then the
      // folders that held it.
      const std::string self = platform::programPath();
      std::vector<std::string> alsoFiles, alsoDirectories;
      if (!report.uninstallerLeft.empty()) {
        alsoFiles.push_back(report.uninstallerLeft);
        alsoDirectories = report.directoriesLeft;
      }
      if (platform::fileNamePart(self) == kSecondStageName) {
        if (const platform::Result<void> arranged =
                platform::removeProgramAfterExit(self, platform::directoryPart(self), alsoFiles, alsoDirectories);
            !arranged)
          ui.reportProblems(
              caption, {"the uninstaller's copy " + self + " could not remove itself: " + arranged.error().message()});
      }
      removeDirectoriesLeft(report);
      return status;
    }

    case SetupMode::pack: {
      if (!ui.confirm(caption, "Pack " + caption)) return 0;
      return finish(ui, caption, packProgram(platform::programPath(), own, platform::programDirectory()));
    }

    case SetupMode::packData: {
      if (!ui.confirm(caption, "Pack pack.dat")) return 0;
      return finish(ui, caption, packData());
    }
  }
  return 0;
}
