// The configuration entry point, the settings menu, the greeting of a
// standalone copy and the standalone builder's dialog, through the scripted
// dialog host.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "pack/pack.h"
#include "pack/packwriter.h"
#include "platform/dialog/scripted/host.h"
#include "platform/files/files.h"
#include "source/config.h"
#include "source/settingsdialogs.h"
#include "source/standalonedialog.h"
#include "tests/common/testenv.h"

using namespace platform;

namespace {

// Counts calls to the display-settings hook that SetUp installs. SetUp zeroes it, so each test
// sees only the calls it caused itself.
int displayHookCalls = 0;
// Installed as showDisplaySettingsHook. It records the call and returns 1, so the menu's OK path
// gets a result from it without any real display dialog.
INT_PTR fakeDisplaySettings(HWND) {
  ++displayHookCalls;
  return 1;
}
int savedDisplaySettings = 0;
// Installed as Config::saveDisplaySettingsHook. It counts each save and returns an empty string,
// so the first test can check that the display settings were saved exactly once.
std::string fakeSaveDisplaySettings(const char*) {
  ++savedDisplaySettings;
  return {};
}

// Gives every test its own fresh program directory. It publishes the fixture's Config and Pack as
// the process-wide ones and routes all dialogs and message boxes through the scripted host. Every
// global it changes is put back in TearDown.
class SettingsProgramTest : public ::testing::Test {
 protected:
  // Directories are reset before the program directory is set, so the settings file lands in the
  // fresh folder. The current builder is kept so tests that replace standaloneBuilder() cannot
  // leak into later tests.
  void SetUp() override {
    dir = testenv::freshDir("settings");
    Config::resetDirectories();
    Config::setProgramDirectory(dir);
    Config::publish(&config);
    Config::saveDisplaySettingsHook = fakeSaveDisplaySettings;
    showDisplaySettingsHook = fakeDisplaySettings;
    displayHookCalls = 0;
    savedDisplaySettings = 0;
    defaultBuilder = standaloneBuilder();
    publishProcessPack(&pack);
  }
  // Undoes SetUp in reverse. The final check fails the test if the scripted host noted any
  // problem. gtest evaluates the streamed message only on failure, so front() is never reached on
  // an empty list.
  void TearDown() override {
    standaloneBuilder() = defaultBuilder;
    publishProcessPack(nullptr);
    showDisplaySettingsHook = nullptr;
    Config::saveDisplaySettingsHook = nullptr;
    Config::publish(nullptr);
    Config::resetDirectories();
    EXPECT_TRUE(host.problems.empty()) << host.problems.front();
  }
  // With only the program directory set, the settings are expected beside the program. A file that
  // reads back empty counts as not written.
  std::string settingsFile() const { return dir + "/Lumenmere.ini"; }
  bool settingsWritten() const { return !testenv::readFile(settingsFile()).empty(); }

  std::string dir;
  Config config;
  Pack pack;
  StandaloneBuilder defaultBuilder;
  ScriptedDialogHost host;
  // Declared after host, so it is destroyed before the host it refers to, since members are
  // destroyed in reverse order.
  ScopedDialogHost guard{host};
};

// The value 77 set in the water dialog must survive OK of the menu into the saved file. The
// display hook must be shown and saved once each.
TEST_F(SettingsProgramTest, OkOfTheMenuSavesTheSettingsAndTheDisplaySettings) {
  host.onDialog(kSettingsMenu, [](ScriptedDialog& d) {
    EXPECT_EQ(d.caption(), "Lumenmere Settings");
    EXPECT_NE(handleValue(d.icon()), 0u);
    EXPECT_TRUE(d.centred());
    EXPECT_TRUE(d.topmost());
    d.click(1023);
    d.click(1028);
    d.click(IDOK);
  });
  host.onDialog(kWaterDialog, [](ScriptedDialog& d) {
    d.setTrackbar(1016, 77);
    d.click(IDOK);
  });
  EXPECT_EQ(showSettings({}, {}), 1);
  EXPECT_EQ(displayHookCalls, 1);
  EXPECT_EQ(savedDisplaySettings, 1);
  ASSERT_TRUE(settingsWritten());
  Config saved;
  const std::string bytes = testenv::readFile(settingsFile());
  // 4 is the same result the tools test expects from loadData on bytes produced by serialize.
  ASSERT_EQ(saved.loadData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 4);
  EXPECT_EQ(saved.water.surfaceSize, 77);
}

// Escape on the menu makes showSettings return 0 and leaves no settings file. The edit made in a
// sub-dialog still stays in the published Config. host.opened records the dialogs in the order
// they appeared.
TEST_F(SettingsProgramTest, CancelOfTheMenuWritesNothing) {
  host.onDialog(kSettingsMenu, [](ScriptedDialog& d) {
    d.click(1031);
    d.click(1022);
    d.pressEscape();
  });
  host.onDialog(kImageListDialog, [](ScriptedDialog& d) {
    d.type(1046, "5");
    d.click(1034);
  });
  host.onDialog(kMp3ListDialog, [](ScriptedDialog& d) { d.click(1034); });
  EXPECT_EQ(showSettings({}, {}), 0);
  EXPECT_EQ(host.opened, (std::vector<int>{kSettingsMenu, kImageListDialog, kMp3ListDialog}));
  EXPECT_FALSE(settingsWritten());
  EXPECT_EQ(savedDisplaySettings, 0);
  EXPECT_EQ(config.images.maxFiles, 5);  // kept in memory for this run only
}

// The settings folder would have to be created beneath a regular file, so saving fails. OK still
// returns 1, and exactly one message box explains the failure.
TEST_F(SettingsProgramTest, OkThatCannotSaveSaysSo) {
  Config::setSettingsDirectory(dir + "/missing/and/a-file-in-the-way");
  testenv::writeFile(dir + "/missing", "a file where a directory would have to be");
  host.onDialog(kSettingsMenu, [](ScriptedDialog& d) { d.click(IDOK); });
  EXPECT_EQ(showSettings({}, {}), 1);
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_NE(host.messageBoxes[0].text.find("could not be saved"), std::string::npos);
}

// Runs `body` as an ordinary user, for whom a file at mode 000 is unreadable
// (root reads it all the same): in a child process that gives up root.
// The child's exit code is the number of failed expectations, 255 when it
// could not become that user.
int asOrdinaryUser(const std::function<int()>& body) {
  // Without root the body simply runs in this process, and its failure count is the result.
  if (geteuid() != 0) return body();
  chmod(testenv::root().c_str(), 0711);  // the user must reach the test's folders
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped before the user, because once the user id is no longer root the process
    // can no longer change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(255);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 254 marks a child that did not exit normally, for example one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 254;
}

// One way to make the settings path unreadable, with the text expected in both the load and save
// messages.
struct Unreadable {
  const char* name;
  std::function<void(const std::string& path)> make;  // puts the unreadable thing at the settings path
  const char* reason;                                 // part of the message
};

// Each case is built by root, then load and save are tried as an ordinary user. Afterwards the
// inode, mode, size and modification nanoseconds must be unchanged, so the thing was neither
// rewritten nor replaced by a new file.
TEST_F(SettingsProgramTest, ASettingsFileThatCannotBeReadIsNeverReplaced) {
  const Unreadable cases[] = {
      {"mode 000",
       [](const std::string& path) {
         testenv::writeFile(path, "the user's own settings, not readable by them just now");
         chmod(path.c_str(), 0);
       },
       "Permission denied"},
      {"a folder", [](const std::string& path) { mkdir(path.c_str(), 0755); }, "folder"},
  };
  for (const Unreadable& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string where = testenv::freshDir("unreadable");
    chmod(where.c_str(), 0777);  // the ordinary user may write beside it
    const std::string path = where + "/Lumenmere.ini";
    c.make(path);
    // Snapshot taken before the child runs, to compare against afterwards.
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // gtest expectations made in the forked child would not reach this process. The body therefore
    // counts its own failures and returns them as the exit code.
    const int failures = asOrdinaryUser([&] {
      int failed = 0;
      Config::setSettingsDirectory(where);
      Config settings;
      settings.water.surfaceSize = 77;
      // A load that claims success counts as one failure.
      failed += settings.load() ? 1 : 0;                   // nothing was read
      failed += settings.water.surfaceSize == 77 ? 0 : 1;  // the values stay
      const std::string problem = settings.loadProblem();
      failed += problem.find(path) != std::string::npos ? 0 : 1;
      failed += problem.find(c.reason) != std::string::npos ? 0 : 1;
      // Save must refuse when load could not read the file, so the user's unreadable settings are
      // not overwritten with defaults.
      failed += settings.save() ? 1 : 0;  // refused
      failed += settings.saveProblem().find(path) != std::string::npos ? 0 : 1;
      failed += settings.saveProblem().find(c.reason) != std::string::npos ? 0 : 1;
      return failed;
    });
    EXPECT_EQ(failures, 0);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Readability is given back so the regular-file case can compare its contents with what was
    // written.
    chmod(path.c_str(), 0600);
    if (S_ISREG(after.st_mode)) {
      EXPECT_EQ(testenv::readFile(path), "the user's own settings, not readable by them just now");
    }
  }
}

// A folder at the settings path makes load fail. The menu reports the read problem first and the
// save problem second, and OK still returns 1. The folder must still be there afterwards.
TEST_F(SettingsProgramTest, TheSettingsProgramSaysWhyItCannotReadTheSettingsAndOkKeepsThem) {
  // A folder in the file's place: unreadable for root too.
  ASSERT_EQ(mkdir(settingsFile().c_str(), 0755), 0);
  ASSERT_TRUE(config.load() == false);
  host.onDialog(kSettingsMenu, [](ScriptedDialog& d) { d.click(IDOK); });
  EXPECT_EQ(showSettings({}, {}), 1);
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_NE(host.messageBoxes[0].text.find("could not be read from " + settingsFile()), std::string::npos)
      << host.messageBoxes[0].text;
  EXPECT_NE(host.messageBoxes[1].text.find("could not be saved in " + settingsFile()), std::string::npos)
      << host.messageBoxes[1].text;
  struct stat st {};
  ASSERT_EQ(stat(settingsFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Each case starts from a new folder and reset directories, so the obstacle from one case cannot
// affect the next.
TEST_F(SettingsProgramTest, ASaveThatFailsSaysWhy) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder where the file goes", [&] { mkdir(settingsFile().c_str(), 0755); }, "a folder of that name"},
      {"a file where the folder goes",
       [&] {
         testenv::writeFile(dir + "/blocked", "a file where a folder would have to be");
         Config::setSettingsDirectory(dir + "/blocked/settings");
       },
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir = testenv::freshDir("savefail");
    Config::resetDirectories();
    Config::setProgramDirectory(dir);
    c.make();
    Config settings;
    EXPECT_FALSE(settings.save());
    EXPECT_NE(settings.saveProblem().find("could not be saved in"), std::string::npos) << settings.saveProblem();
    EXPECT_NE(settings.saveProblem().find(c.reason), std::string::npos) << settings.saveProblem();
  }
}

// When the marker is set, showSettings opens only the greeting dialog. It reads the builder's name
// from the greeting.txt member of the published pack. Enter gives 1, Escape gives 0, and neither
// writes settings.
TEST_F(SettingsProgramTest, AStandaloneCopyGreetsInsteadOfShowingTheMenu) {
  // The copy's container names the one who built it.
  const std::string copy = dir + "/copy.pck";
  {
    PackWriter writer;
    ASSERT_TRUE(writer.begin(copy, dir));
    // 12 is the byte length of the name.
    ASSERT_TRUE(writer.add("greeting.txt", "Ada Lovelace", 12));
    ASSERT_TRUE(writer.finish());
  }
  ASSERT_GT(pack.open(copy), 0);
  config.standaloneMarker = Config::kStandaloneMarker;
  host.onDialog(kGreetingDialog, [](ScriptedDialog& d) {
    EXPECT_EQ(d.caption(), "Lumenmere");
    EXPECT_EQ(d.text(1036), "Greetings from Ada Lovelace");
    EXPECT_TRUE(d.centred());
    EXPECT_TRUE(d.topmost());
    EXPECT_NE(handleValue(d.icon()), 0u);
    d.pressEnter();
  });
  EXPECT_EQ(showSettings({}, {}), 1);
  host.onDialog(kGreetingDialog, [](ScriptedDialog& d) { d.pressEscape(); });
  EXPECT_EQ(showSettings({}, {}), 0);
  EXPECT_EQ(host.opened, (std::vector<int>{kGreetingDialog, kGreetingDialog}));
  EXPECT_FALSE(settingsWritten());
  // With an empty name the greeting falls back to a generic friend.
  EXPECT_EQ(greetingLine(""), "Greetings from a friend");
}

// ---- the standalone builder's dialog ----------------------------------------------

class BuilderDialogTest : public SettingsProgramTest {
 protected:
  // Puts both lists in file-list mode without shuffling and appends made-up paths under dir. The
  // counts in these tests come from the list entries, not from files on disk, since most of these
  // paths are never created.
  void lists(int images, int songs) {
    config.images.playMode = ConfigFileList::kFileList;
    config.images.randomizeOrder = 0;
    config.mp3.playMode = ConfigFileList::kFileList;
    config.mp3.randomizeOrder = 0;
    for (int i = 0; i < images; ++i) config.images.fileList.append(dir + "/p" + std::to_string(i) + ".jpg");
    for (int i = 0; i < songs; ++i) config.mp3.fileList.append(dir + "/s" + std::to_string(i) + ".mp3");
  }
  // Opens the builder from the menu, which saves the settings first.
  INT_PTR fromMenu(std::function<void(ScriptedDialog&)> script) {
    // The menu button opens the builder after saving. Escape then closes the menu, so showSettings
    // returns the menu's 0 whatever the builder did.
    host.onDialog(kSettingsMenu, [](ScriptedDialog& d) {
      d.click(1032);
      d.pressEscape();
    });
    // Every builder test first waits for the counting worker to finish, so the script always
    // starts with the counts shown and Create enabled.
    host.onDialog(kStandaloneDialog, [script = std::move(script)](ScriptedDialog& d) {
      // The lists are counted on a worker (a list may walk large folder
      // trees): the dialog says so, and offers no Create, until they are.
      EXPECT_EQ(d.text(1033), "Counting image files...");
      EXPECT_EQ(d.text(1034), "Counting Mp3 files...");
      EXPECT_FALSE(d.enabled(IDOK));
      EXPECT_TRUE(d.waitUntil([&] { return d.text(1033).find("Counting") == std::string::npos; }));
      EXPECT_TRUE(d.enabled(IDOK));
      script(d);
    });
    return showSettings({}, {});
  }
  // Calls of the installed builder, used to show whether a build was started at all.
  int builds = 0;
};

// A result with only the byte count set. The tests use it as the successful outcome.
StandaloneResult succeeded(uint64_t bytes) {
  StandaloneResult r;
  r.bytes = bytes;
  return r;
}

// Escape before Create shows the dialog's initial state: both counts and the default output,
// aquaveil.exe in the program directory.
TEST_F(BuilderDialogTest, ShowsTheCountsAndTheOutputPath) {
  lists(3, 2);
  standaloneBuilder() = [&](const std::string&, const StandaloneSettings&, const StandaloneProgress&) {
    ++builds;
    return succeeded(1);
  };
  fromMenu([&](ScriptedDialog& d) {
    EXPECT_EQ(d.caption(), "Create standalone executable or screensaver");
    EXPECT_EQ(d.text(1033), "3 image file(s)");
    EXPECT_EQ(d.text(1034), "2 Mp3 file(s)");
    EXPECT_EQ(d.text(1035), platform::joinPath(dir, "aquaveil.exe"));
    EXPECT_NE(handleValue(d.icon()), 0u);
    d.pressEscape();
  });
  EXPECT_TRUE(settingsWritten());  // the menu saved before the builder opened
  EXPECT_EQ(builds, 0);
}

// List sizes, and whether the big-copy question is expected for them.
struct Limits {
  int images, songs;
  bool asks;
};

class BuilderLimits : public BuilderDialogTest, public ::testing::WithParamInterface<Limits> {};

// The single queued IDCANCEL answers the first question, so the dialog stays open. The second
// Create asks again and gets the host's default answer, which starts the build. Traced against the
// parameters: 50 images with 5 songs passes without a question, while 51 images or 6 songs asks.
// The result is three boxes when asked, otherwise only the success box.
TEST_P(BuilderLimits, AsksBeforeABigCopy) {
  lists(GetParam().images, GetParam().songs);
  standaloneBuilder() = [&](const std::string&, const StandaloneSettings&, const StandaloneProgress&) {
    ++builds;
    return succeeded(1);
  };
  host.messageBoxAnswers.push_back(IDCANCEL);  // to the question, if it comes
  fromMenu([&](ScriptedDialog& d) {
    d.click(IDOK);
    if (GetParam().asks) {
      EXPECT_FALSE(d.ended());
      d.click(IDOK);  // and now yes (the default answer)
    }
    EXPECT_TRUE(d.waitUntil([&] { return d.ended(); }));
  });
  EXPECT_EQ(builds, 1);
  const auto& boxes = host.messageBoxes;
  ASSERT_EQ(boxes.size(), GetParam().asks ? 3u : 1u);
  if (GetParam().asks) {
    for (int i : {0, 1}) {
      EXPECT_EQ(boxes[i].text, "Too many files added, you will create a big file, create it any way ?");
      EXPECT_EQ(boxes[i].caption, "Lumenmere");
      // The low four bits of a message-box type select its buttons.
      EXPECT_EQ(boxes[i].type & 0xF, MB_OKCANCEL);
    }
  }
  EXPECT_EQ(boxes.back().text, "Created successfully");
  EXPECT_EQ(boxes.back().caption, "Lumenmere");
  EXPECT_EQ(boxes.back().type, MB_OK);
}

// The four cases sit on and just past the 50-image and 5-song limits, plus the empty lists.
INSTANTIATE_TEST_SUITE_P(FiftyAndFive, BuilderLimits,
                         ::testing::Values(Limits{50, 5, false}, Limits{51, 0, true}, Limits{0, 6, true},
                                           Limits{0, 0, false}));

// The builder runs on a worker and reports fractions 0.1 to 1.0. The dialog's progress control
// shows them scaled to 1000, so 0.5 appears as 500. Polling may miss some steps, so only one of
// two middle positions is required.
TEST_F(BuilderDialogTest, ProgressArrivesFromTheWorkerWhileTheDialogRuns) {
  lists(1, 1);
  std::vector<int> seen;
  standaloneBuilder() = [&](const std::string& output, const StandaloneSettings& prepared,
                            const StandaloneProgress& progress) {
    EXPECT_EQ(output, dir + "/copy.scr");
    EXPECT_EQ(prepared.images.count(), 1u);
    for (double f : {0.1, 0.25, 0.5, 1.0}) {
      progress(f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return succeeded(42);
  };
  EXPECT_EQ(fromMenu([&](ScriptedDialog& d) {
              d.type(1035, dir + "/copy.scr");
              d.click(IDOK);
              // While a build runs, both Create and the output field are disabled, so no second
              // build can start.
              EXPECT_FALSE(d.enabled(IDOK));  // no second build while one runs
              EXPECT_FALSE(d.enabled(1035));
              EXPECT_TRUE(d.waitUntil([&] {
                seen.push_back(d.control(1050).progressPosition);
                return d.ended();
              }));
              EXPECT_EQ(d.control(1050).progressPosition, 1000);
              EXPECT_EQ(d.result(), 1);
            }),
            0);
  EXPECT_TRUE(std::find(seen.begin(), seen.end(), 500) != seen.end() ||
              std::find(seen.begin(), seen.end(), 250) != seen.end());
}

// The first build reports a full disk and the second a refused create. Each failure shows its own
// message with the path and errno text, and the dialog stays open with Create enabled again.
TEST_F(BuilderDialogTest, AFailedBuildSaysWhatFailedAndStaysOpen) {
  lists(1, 0);
  standaloneBuilder() = [&](const std::string& output, const StandaloneSettings&, const StandaloneProgress&) {
    ++builds;
    StandaloneResult r;
    r.failure = builds == 1 ? StandaloneFailure::diskFull : StandaloneFailure::outputNotCreated;
    r.error = builds == 1 ? ENOSPC : EACCES;
    r.path = output;
    return r;
  };
  fromMenu([&](ScriptedDialog& d) {
    d.type(1035, "/media/full/copy.exe");
    d.click(IDOK);
    EXPECT_TRUE(d.waitUntil([&] { return host.messageBoxes.size() == 1; }));
    EXPECT_FALSE(d.ended());
    EXPECT_TRUE(d.enabled(IDOK));  // another try can be made
    d.click(IDOK);
    EXPECT_TRUE(d.waitUntil([&] { return host.messageBoxes.size() == 2; }));
    d.pressEscape();
  });
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[0].text,
            "The disk is full: /media/full/copy.exe could not be written whole (No space left on device).\n"
            "Nothing was written.");
  EXPECT_EQ(host.messageBoxes[1].text,
            "The file could not be created: /media/full/copy.exe (Permission denied).\nNothing was written.");
  // Bits 0xF0 of a message-box type select its icon.
  EXPECT_EQ(host.messageBoxes[0].type & 0xF0, MB_ICONERROR);
}

// Each target names a file the copy must not overwrite, including the program reached through a
// dot-dot spelling and through a symlink. The box count is checked straight after the click with
// no wait, so the refusal happens before any worker starts, and the builder is never called.
TEST_F(BuilderDialogTest, NeverWritesOverTheProgramTheSettingsOrAFileOfTheCopy) {
  testenv::writeFile(dir + "/p0.jpg", "a picture");
  lists(1, 0);
  ASSERT_EQ(symlink(programPath().c_str(), (dir + "/link-to-program").c_str()), 0);
  const std::string programDir = directoryPart(programPath());
  const struct {
    const char* name;
    std::string output;
    const char* what;
  } cases[] = {
      {"the running program", programPath(), "the program itself"},
      {"the program by another spelling",
       programDir + "/./../" + std::string(fileNamePart(programDir)) + "/" + std::string(fileNamePart(programPath())),
       "the program itself"},
      {"a link to the program", dir + "/link-to-program", "the program itself"},
      {"the settings file", dir + "/Lumenmere.ini", "the settings file"},
      {"a picture of the copy", dir + "/p0.jpg", "a picture that goes into the copy"},
  };
  standaloneBuilder() = [&](const std::string&, const StandaloneSettings&, const StandaloneProgress&) {
    ++builds;
    return succeeded(1);
  };
  fromMenu([&](ScriptedDialog& d) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const size_t boxes = host.messageBoxes.size();
      d.type(1035, c.output);
      d.click(IDOK);
      ASSERT_EQ(host.messageBoxes.size(), boxes + 1);
      const std::string& text = host.messageBoxes.back().text;
      EXPECT_NE(text.find(c.what), std::string::npos) << text;
      EXPECT_NE(text.find("can't be written over"), std::string::npos) << text;
      EXPECT_FALSE(d.ended());
      EXPECT_TRUE(d.enabled(IDOK));
    }
    d.pressEscape();
  });
  EXPECT_EQ(builds, 0);
}

// The builder stops as soon as a progress call returns false. Escape during the build ends the
// dialog with 0 and shows no message at all.
TEST_F(BuilderDialogTest, CancelStopsABuildInProgress) {
  lists(1, 0);
  standaloneBuilder() = [&](const std::string&, const StandaloneSettings&, const StandaloneProgress& progress) {
    // 2000 steps of 5 ms keep the build running long enough for Escape to arrive mid-build.
    for (int i = 0; i < 2000; ++i) {
      if (!progress(i / 2000.0)) {
        StandaloneResult r;
        r.failure = StandaloneFailure::stopped;
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return succeeded(1);
  };
  fromMenu([&](ScriptedDialog& d) {
    d.click(IDOK);
    EXPECT_TRUE(d.waitUntil([&] { return d.control(1050).progressPosition > 0; }));
    d.pressEscape();
    EXPECT_TRUE(d.waitUntil([&] { return d.ended(); }));
    EXPECT_EQ(d.result(), 0);
  });
  EXPECT_TRUE(host.messageBoxes.empty());
}

// The real builder is used with a 3000-byte program file. The first output folder does not exist
// and fails with ENOENT. The second succeeds, and the pack's signature sits at offset 3000, right
// after the program bytes.
TEST_F(BuilderDialogTest, BuildsARealCopyAndRefusesAPlaceThatCantBeWritten) {
  testenv::writeFile(dir + "/p0.jpg", "a picture");
  lists(1, 0);
  const std::string program = dir + "/aquaveil";
  testenv::writeFile(program, std::string(3000, 'P'));
  standaloneBuilder() = [&](const std::string& output, const StandaloneSettings& prepared,
                            const StandaloneProgress& progress) {
    StandaloneContents contents;
    contents.settings.assign(prepared.settings.begin(), prepared.settings.end());
    contents.images = prepared.images.paths();
    contents.programFile = program;
    return buildStandaloneReporting(output, contents, progress);
  };
  fromMenu([&](ScriptedDialog& d) {
    d.type(1035, dir + "/no-such-folder/copy.exe");
    d.click(IDOK);
    EXPECT_TRUE(d.waitUntil([&] { return host.messageBoxes.size() == 1; }));
    d.type(1035, dir + "/copy.exe");
    d.click(IDOK);
    EXPECT_TRUE(d.waitUntil([&] { return d.ended(); }));
  });
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(host.messageBoxes[0].text,
            "The file could not be created: " + dir +
                "/no-such-folder/copy.exe (No such file or directory).\nNothing was written.");
  EXPECT_EQ(host.messageBoxes[1].text, "Created successfully");
  Pack copy;
  ASSERT_GT(copy.open(dir + "/copy.exe"), 0);
  EXPECT_EQ(copy.signatureOffset(), 3000u);
  EXPECT_GE(copy.findMember("p0.jpg"), 0);
  // Nothing of the work is left about.
  std::vector<DirEntry> left;
  // Only the copy and the inputs may remain, so any temporary file the build used must have been
  // removed.
  ASSERT_TRUE(listDirectory(dir, "*", left));
  for (const DirEntry& e : left)
    EXPECT_TRUE(e.name == "copy.exe" || e.name == "aquaveil" || e.name == "p0.jpg" || e.name == "Lumenmere.ini")
        << e.name;
}

}  // namespace
