/*
 * Builds and runs the dialog that makes a standalone copy of the program from the current
 * settings. When the dialog opens, a worker thread prepares the image and song lists and reports
 * back with kCountDone. After that the Create button checks the output name and starts a second
 * worker, which calls standaloneBuilder. That worker posts progress in per mille and then
 * kBuildDone, which the dialog handles by joining the thread and reading the result. Both workers
 * and the dialog share one BuilderState, which lives on the stack of showStandaloneBuilder. For
 * that reason any worker still running is stopped and joined before that function returns.
 */
#include "source/standalonedialog.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/product.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/os/account.h"
#include "source/config.h"
#include "source/settingsdialogs.h"

using namespace platform;
using namespace ControlStyle;

namespace {

constexpr int kExplanation = 1037;
constexpr int kImageCount = 1033;
constexpr int kSongCount = 1034;
constexpr int kOutputPath = 1035;
constexpr int kProgressBar = 1050;
// The frame round the explanation, which no procedure names.
constexpr int kExplanationGroup = -30;
// These private messages carry news from the worker threads to the dialog, so that the controls
// are only touched on the dialog's own thread.
constexpr UINT kBuildProgress = WM_APP + 1;  // wParam: per mille done
constexpr UINT kBuildDone = WM_APP + 2;
constexpr UINT kCountDone = WM_APP + 3;
// These limits are inclusive: 50 images and 5 songs go through without a question, while 51 images
// or 6 songs bring up the confirmation.
constexpr size_t kMostImagesWithoutAsking = 50;
constexpr size_t kMostSongsWithoutAsking = 5;

const DialogTemplate& builderTemplate() {
  static const DialogTemplate t = [] {
    using K = ControlKind;
    DialogTemplate d;
    d.id = kStandaloneDialog;
    d.caption = "Create standalone executable or screensaver";
    d.width = 224;
    d.height = 152;
    d.controls = {
        {kExplanationGroup, K::group, "", 0, 0, "", 0},
        {kExplanation, K::text,
         "This feature lets you use the current settings to create a standalone file , you can distribute the file "
         "or send your friends or use it for any other purpose.",
         kExplanationGroup, 0, "", 0},
        {kImageCount, K::text, "0 image file(s)", 0, 0, "", 0},
        {kSongCount, K::text, "0 Mp3 file(s)", 0, 0, "", 0},
        {IDC_STATIC, K::text, "If you want to create a screensaver,please change the file extension to \".scr\"", 0, 0,
         "", 0},
        {IDC_STATIC, K::text, "Create standalone executable file as", 0, kLabelsNext, "", 0},
        {kOutputPath, K::edit, "", 0, 0, "", 0},
        {kProgressBar, K::progress, "", 0, 0, "Progress", 0},
        {IDOK, K::pushButton, "Create", 0, kButtonRow | kDefaultButton, "", 0},
        {IDCANCEL, K::pushButton, "Cancel", 0, kButtonRow, "", 0},
    };
    return d;
  }();
  return t;
}

// prepared is written by the counting worker and result by the build worker. The dialog thread
// reads each one only after joining that worker. cancel is atomic because the dialog thread sets
// it while the build worker is reading it.
struct BuilderState {
  HICON icon{};
  StandaloneSettings prepared;
  size_t images = 0;
  size_t songs = 0;
  bool building = false;
  bool counting = false;
  std::atomic<bool> cancel{false};
  std::thread worker;
  StandaloneResult result;  // the worker's, read after it has been joined
};

// Create stays disabled while either a build or the count is running. The output name is locked
// only during a build.
void setBuilding(HWND dialog, BuilderState& state, bool building) {
  state.building = building;
  enableDialogItem(dialog, IDOK, !building && !state.counting);
  enableDialogItem(dialog, kOutputPath, !building);
}

// One file under two names (a link, "..", another spelling): the same
// device and inode; for a file not there yet, the same folder and name.
bool sameFile(const std::string& a, const std::string& b) {
  // The identity comparison applies only when both files exist. Otherwise each folder is resolved
  // and joined to the bare file name, so "d/../x.exe" and "x.exe" written from within d come out
  // equal. If the folder cannot be resolved, the path is compared exactly as it was typed.
  platform::FileVersion va, vb;
  if (platform::fileVersion(a, va) && platform::fileVersion(b, vb))
    return va.device == vb.device && va.identity == vb.identity;
  auto canonical = [](const std::string& path) {
    const std::string dir = platform::resolvedPath(directoryPart(path));
    if (dir.empty()) return path;
    return joinPath(dir, std::string(fileNamePart(path)));
  };
  return canonical(a) == canonical(b);
}

// What the output would destroy when it names a file the build reads or
// makes: the running program, the settings, a medium, a temporary file.
// "" when the output names none of them.
std::string outputConflict(const std::string& output, const StandaloneSettings& prepared) {
  // The paths are tried in order: the fixed files, then the images, then the songs. The first
  // match decides the wording, and fixed entries with an empty path are skipped.
  const std::string program = programPath();
  const std::string programDir = directoryPart(program);
  const std::vector<std::pair<std::string, const char*>> fixed = {
      {program, "the program itself"},
      {joinPath(Config::settingsDirectory(), Config::kSettingsFileName), "the settings file"},
      {joinPath(programDir, "boat.tga"), "the boat picture"},
      {joinPath(joinPath(programDir, "pack"), "boat.tga"), "the boat picture"},
      {joinPath(programDir, "newpacktemp!"), "a working file of the builder"},
      {joinPath(programDir, "test.pck"), "a working file of the builder"},
  };
  for (const auto& [path, what] : fixed)
    if (!path.empty() && sameFile(output, path)) return what;
  for (const std::string& path : prepared.images.paths())
    if (sameFile(output, path)) return "a picture that goes into the copy";
  for (const std::string& path : prepared.songs.paths())
    if (sameFile(output, path)) return "a song that goes into the copy";
  return {};
}

// All checks run before any thread starts, so a rejected name leaves the dialog idle and still
// editable.
void startBuild(HWND dialog, BuilderState& state) {
  const std::string output = dialogItemText(dialog, kOutputPath);
  if (output.empty()) {
    showMessageBox(dialog, "Please enter the name of the file to create.", product::kName, MB_OK | MB_ICONWARNING);
    return;
  }
  if (output.size() > kMaxListPath) {
    // A longer name would be cut and name another file.
    showMessageBox(dialog, "The file name is too long (at most 259 characters).", product::kName,
                   MB_OK | MB_ICONWARNING);
    return;
  }
  const std::string conflict = outputConflict(output, state.prepared);
  if (!conflict.empty()) {
    // Writing there would destroy what the copy is made from.
    const std::string text = output + " is " + conflict +
                             ", which the copy is built from, so it can't be written over.\n\nPlease choose another "
                             "name or folder for the copy.";
    showMessageBox(dialog, text.c_str(), product::kName, MB_OK | MB_ICONWARNING);
    return;
  }
  setBuilding(dialog, state, true);
  // The flag is reset here because an earlier cancelled build may have left it set.
  state.cancel = false;
  setProgressPosition(dialog, kProgressBar, 0);
  // The lambda captures state by reference. This is safe to rely on only because
  // showStandaloneBuilder joins the thread before state goes out of scope.
  state.worker = std::thread([dialog, &state, output] {
    int shown = -1;
    StandaloneProgress progress = [&](double fraction) {
      // A fraction of 0.4567 becomes 456. A message is posted only when this number changes, so at
      // most 1001 progress messages are sent, however often the builder reports.
      const int perMille = static_cast<int>(fraction * 1000.0);
      if (perMille != shown) {
        shown = perMille;
        postDialogMessage(dialog, kBuildProgress, static_cast<WPARAM>(perMille), 0);
      }
      // The callback starts answering false once Cancel has set the flag.
      return !state.cancel.load();
    };
    state.result = standaloneBuilder()(output, state.prepared, progress);
    postDialogMessage(dialog, kBuildDone, 0, 0);
  });
}

INT_PTR builderProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state arrives as lParam only with WM_INITDIALOG and is kept in the dialog's user data
  // after that. Messages that arrive before it return FALSE.
  auto* state = reinterpret_cast<BuilderState*>(message == WM_INITDIALOG ? lParam : dialogUserData(dialog));
  if (!state) return FALSE;
  switch (message) {
    case WM_INITDIALOG: {
      setDialogUserData(dialog, lParam);
      setDialogIcon(dialog, state->icon);
      // One drawing of each list gives the counts, the copy's settings and
      // its members alike.  Lists that take subfolders may walk large
      // trees: the drawing runs on a worker while the dialog says so.
      state->counting = true;
      SetDlgItemTextA(dialog, kImageCount, "Counting image files...");
      SetDlgItemTextA(dialog, kSongCount, "Counting Mp3 files...");
      enableDialogItem(dialog, IDOK, false);
      // The suggested output name sits in the settings folder, not beside the program.
      SetDlgItemTextA(dialog, kOutputPath, joinPath(Config::settingsDirectory(), "aquaveil.exe").c_str());
      // The range of 0 to 1000 matches the per mille values the build worker posts.
      setProgressRange(dialog, kProgressBar, 0, 1000);
      setProgressPosition(dialog, kProgressBar, 0);
      // The dialog pointer is captured and used only to post the result back once counting is
      // done.
      state->worker = std::thread([dialog, state] {
        state->prepared = prepareStandalone();
        postDialogMessage(dialog, kCountDone, 0, 0);
      });
      return TRUE;
    }
    case kCountDone: {
      // The join makes the worker's writes to prepared visible before the counts are read.
      if (state->worker.joinable()) state->worker.join();
      state->counting = false;
      state->images = state->prepared.images.count();
      state->songs = state->prepared.songs.count();
      char text[64];
      // The counts are cast to int because %d expects an int.
      std::snprintf(text, sizeof text, "%d image file(s)", static_cast<int>(state->images));
      SetDlgItemTextA(dialog, kImageCount, text);
      std::snprintf(text, sizeof text, "%d Mp3 file(s)", static_cast<int>(state->songs));
      SetDlgItemTextA(dialog, kSongCount, text);
      enableDialogItem(dialog, IDOK, true);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // Clicks that arrive while Create is meant to be disabled are ignored.
          if (state->building || state->counting) return TRUE;
          if ((state->images > kMostImagesWithoutAsking || state->songs > kMostSongsWithoutAsking) &&
              showMessageBox(dialog, "Too many files added, you will create a big file, create it any way ?",
                             product::kName, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return TRUE;
          startBuild(dialog, *state);
          return TRUE;
        case IDCANCEL:
          // While building, Cancel stops the build; the dialog ends when the
          // worker has cleaned up.
          if (state->building)
            state->cancel = true;
          else
            EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
      return FALSE;
    // wParam carries the per mille value, from 0 to 1000.
    case kBuildProgress: setProgressPosition(dialog, kProgressBar, static_cast<int>(wParam)); return TRUE;
    case kBuildDone: {
      // The worker has already written result, and the join makes that write visible here.
      if (state->worker.joinable()) state->worker.join();
      setBuilding(dialog, *state, false);
      const StandaloneResult& r = state->result;
      if (r.ok()) {
        setProgressPosition(dialog, kProgressBar, 1000);
        showMessageBox(dialog, "Created successfully", product::kName, MB_OK);
        EndDialog(dialog, 1);
      } else if (r.failure == StandaloneFailure::stopped) {
        // A stopped build closes the dialog without a message, because the user asked for it.
        EndDialog(dialog, 0);
      } else {
        // The dialog stays, so that another name or place can be tried.
        setProgressPosition(dialog, kProgressBar, 0);
        showMessageBox(dialog, standaloneFailureText(r).c_str(), product::kName, MB_OK | MB_ICONERROR);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

void registerStandaloneDialog() { registerDialogTemplate(builderTemplate()); }

// The builder is a static, returned by reference, so whoever holds it can replace it before a
// build starts. This default copies the prepared settings bytes, both path lists and the user's
// name into the contents of the copy.
StandaloneBuilder& standaloneBuilder() {
  static StandaloneBuilder builder = [](const std::string& outputPath, const StandaloneSettings& prepared,
                                        const StandaloneProgress& progress) {
    StandaloneContents contents;
    contents.settings.assign(prepared.settings.begin(), prepared.settings.end());
    contents.images = prepared.images.paths();
    contents.songs = prepared.songs.paths();
    contents.builderName = builderName();
    return buildStandaloneReporting(outputPath, contents, progress);
  };
  return builder;
}

// The stack-local state is handed to the procedure as the dialog's parameter.
INT_PTR showStandaloneBuilder(HWND owner, HINSTANCE instance, HICON icon) {
  registerStandaloneDialog();
  BuilderState state;
  state.icon = icon;
  const INT_PTR result =
      DialogBoxParamA(instance, kStandaloneDialog, owner, builderProc, reinterpret_cast<LPARAM>(&state));
  // A worker can outlive the dialog, for instance when Cancel ends it during counting. Setting
  // cancel and joining keeps the thread from using state after this function returns.
  if (state.worker.joinable()) {
    state.cancel = true;
    state.worker.join();
  }
  // Only a successful build gives 1. Cancel, a stopped build and a failed dialog all give 0.
  return result == 1 ? 1 : 0;
}

std::string standaloneFailureText(const StandaloneResult& r) {
  // A nonzero errno adds the system's text for it in parentheses after the path.
  const std::string why = r.error ? std::string(" (") + std::strerror(r.error) + ")" : std::string();
  std::string text;
  switch (r.failure) {
    case StandaloneFailure::outputNotCreated: text = "The file could not be created: " + r.path + why + "."; break;
    case StandaloneFailure::diskFull:
      text = "The disk is full: " + r.path + " could not be written whole" + why + ".";
      break;
    case StandaloneFailure::temporaryFile: text = "A temporary file could not be made: " + r.path + why + "."; break;
    case StandaloneFailure::programUnreadable:
      text = "The program file could not be read: " + r.path + why + ".";
      break;
    case StandaloneFailure::stopped: text = "The copy was not built."; break;
    // With no failure, only "Nothing was written." comes back. Every other case adds that sentence
    // on a new line, so a stopped build reads "The copy was not built." followed by "Nothing was
    // written."
    case StandaloneFailure::none: text = "Nothing was written."; return text;
  }
  return text + "\nNothing was written.";
}

// The name put into each copy is the current account's display name, from the platform layer.
std::string builderName() { return platform::userDisplayName(); }
