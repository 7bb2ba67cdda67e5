/*
 * Builds the templates of the settings menu and of a standalone copy's greeting, registers them
 * with those of the other settings dialogs, and runs the settings program. showSettings records
 * the module instance in settingsInstance, which the menu reads later to open its sub-dialogs, and
 * then shows either the greeting or the menu. Each entry procedure looks up the process-wide
 * Config on every message and forwards it to the dialogProc of one section. The custom colours,
 * the last folders and the instance are function-local statics that last for the whole process.
 */
#include "source/settingsdialogs.h"

#include <cstdio>

#include "pack/pack.h"
#include "pack/standalone.h"
#include "platform/files/files.h"
#include "source/config.h"
#include "source/standalonedialog.h"
#include "source/waterpreview.h"

using namespace platform;
using namespace ControlStyle;

namespace {

using K = ControlKind;

// Control ids of the settings menu.
constexpr int kWaterButton = 1023;
constexpr int kMp3Button = 1022;
constexpr int kImagesButton = 1031;
constexpr int kDisplayButton = 1028;
constexpr int kStandaloneButton = 1032;
// Its frames, which no procedure names.
constexpr int kSettingsGroup = -10;
constexpr int kBuildGroup = -11;

// The line of the greeting of a standalone copy.
constexpr int kGreetingText = 1036;

// The fourth field of each button is the id of the frame listed just before it. OK and Cancel use
// 0 there and sit in the button row instead.
DialogTemplate menuTemplate() {
  DialogTemplate d;
  d.id = kSettingsMenu;
  d.caption = "Lumenmere Settings";
  d.width = 201;
  d.height = 210;
  d.controls = {
      {kSettingsGroup, K::group, "", 0, 0, "", 0},
      {kWaterButton, K::pushButton, "Water Surface Settings", kSettingsGroup, kExpand, "", 0},
      {kMp3Button, K::pushButton, "Mp3 Player Settings", kSettingsGroup, kExpand, "", 0},
      {kImagesButton, K::pushButton, "Image Settings", kSettingsGroup, kExpand, "", 0},
      {kDisplayButton, K::pushButton, "Display Settings", kSettingsGroup, kExpand, "", 0},
      {kBuildGroup, K::group, "", 0, 0, "", 0},
      {kStandaloneButton, K::pushButton, "Build Standalone Executable File", kBuildGroup, kExpand, "", 0},
      {IDOK, K::pushButton, "OK", 0, kButtonRow | kDefaultButton, "", 0},
      {IDCANCEL, K::pushButton, "Cancel", 0, kButtonRow, "", 0},
  };
  return d;
}

DialogTemplate greetingTemplate() {
  DialogTemplate d;
  d.id = kGreetingDialog;
  d.caption = "Lumenmere";
  d.width = 187;
  d.height = 83;
  d.controls = {
      {kGreetingText, K::text, "", 0, 0, "", 0},
      {IDOK, K::pushButton, "OK", 0, kButtonRow | kDefaultButton, "", 0},
  };
  return d;
}

// The template is built once, on the first call, so every registration is handed the same object.
const DialogTemplate& menuDialog() {
  static const DialogTemplate t = menuTemplate();
  return t;
}
const DialogTemplate& greetingDialog() {
  static const DialogTemplate t = greetingTemplate();
  return t;
}
// This stays null until showSettings stores the instance that its dialogs are loaded from.
HINSTANCE& settingsInstance() {
  static HINSTANCE instance{};
  return instance;
}

}  // namespace

// The water and list templates are defined next to their procedures, so they are registered
// through their own functions.
void registerSettingsDialogs() {
  registerDialogTemplate(menuDialog());
  registerWaterDialog();
  registerDialogTemplate(greetingDialog());
  registerListDialogs();
  registerStandaloneDialog();
  registerIconResource(kSettingsIcon, "preferences-desktop-screensaver");
}

// The array is static, so colours the user defines survive from one colour dialog to the next for
// as long as the process runs.
COLORREF* customColours() {
  // White until the user makes colours of their own, as the system's
  // colour dialog starts.
  static COLORREF table[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                               RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                               RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                               RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
  return table;
}

std::string& lastChosenFolder() {
  static std::string folder;
  return folder;
}

std::string& lastFilesFolder() {
  static std::string folder;
  return folder;
}

// An empty builder name becomes "a friend", giving "Greetings from a friend". snprintf cuts a very
// long name so the line fits in 511 characters.
std::string greetingLine(const std::string& builderName) {
  // The copy may not know who built it (an older copy, an unknown user).
  const std::string name = builderName.empty() ? std::string("a friend") : builderName;
  char line[512];
  std::snprintf(line, sizeof line, "Greetings from %s", name.c_str());
  return line;
}

// Config is looked up again on every message, so the procedure holds no pointer that could go
// stale between messages.
INT_PTR settingsMenuEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Config::ensureInstance().dialogProc(dialog, message, wParam, lParam);
}

INT_PTR waterDialogEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Config::ensureInstance().water.dialogProc(dialog, message, wParam, lParam);
}

INT_PTR imageListDialogEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Config::ensureInstance().images.dialogProc(dialog, message, wParam, lParam);
}

INT_PTR mp3ListDialogEntry(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Config::ensureInstance().mp3.dialogProc(dialog, message, wParam, lParam);
}

// The main settings menu.
intptr_t Config::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The parameter is the big icon, which the standalone builder shows too.
      setDialogUserData(dialog, lParam);
      // Without the user data, the standalone button would have no icon to pass to the builder.
      setDialogIcon(dialog, static_cast<HICON>(lParam));
      centreDialog(dialog);
      setDialogTopmost(dialog, TRUE);
      return TRUE;
    case WM_COMMAND: {
      const HINSTANCE instance = settingsInstance();
      switch (LOWORD(wParam)) {
        // Each button opens a modal dialog owned by the menu and returns only after that dialog
        // has closed.
        case kWaterButton: DialogBoxParamA(instance, kWaterDialog, dialog, waterDialogEntry, 0); return TRUE;
        case kMp3Button: DialogBoxParamA(instance, kMp3ListDialog, dialog, mp3ListDialogEntry, 0); return TRUE;
        case kImagesButton: DialogBoxParamA(instance, kImageListDialog, dialog, imageListDialogEntry, 0); return TRUE;
        case kDisplayButton:
          // The hook pointer is checked first because the button does nothing while it is unset.
          if (showDisplaySettingsHook) showDisplaySettingsHook(dialog);
          return TRUE;
        case kStandaloneButton:
          // The copy starts from what was confirmed so far.
          if (!save()) {
            // The builder is not opened at all. The message leads with Config's own explanation of
            // why the save failed.
            const std::string text = saveProblem() + "\n\nNo copy can be built from settings that were not saved.";
            showMessageBox(dialog, text.c_str(), kProductName, MB_OK | MB_ICONERROR);
            return TRUE;
          }
          showStandaloneBuilder(dialog, instance, static_cast<HICON>(dialogUserData(dialog)));
          return TRUE;
        // An end result of 1 is what makes showSettings save the settings once the menu has
        // closed.
        case IDOK: EndDialog(dialog, 1); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}

INT_PTR greetingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      setDialogIcon(dialog, static_cast<HICON>(lParam));
      centreDialog(dialog);
      setDialogTopmost(dialog, TRUE);
      // The builder name is read from the pack of the running process.
      SetDlgItemTextA(dialog, kGreetingText, greetingLine(standaloneBuilderName(processPack())).c_str());
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// Registration and the instance come first, because the menu's buttons read both when they open
// the sub-dialogs.
INT_PTR showSettings(HWND parent, HINSTANCE instance) {
  registerSettingsDialogs();
  settingsInstance() = instance;
  // The water dialog's preview is this very program in preview mode.
  if (WaterPreview::program().empty()) WaterPreview::program() = platform::programPath();
  Config& config = Config::ensureInstance();
  // The same icon reaches the greeting and the menu through lParam. The menu keeps it for the
  // standalone builder.
  const HICON icon = LoadIconA(instance, kSettingsIcon);
  // A standalone copy greets instead of offering its settings.
  if (config.standaloneMarker == Config::kStandaloneMarker)
    return DialogBoxParamA(instance, kGreetingDialog, parent, greetingDialogProc, static_cast<LPARAM>(icon));
  // A settings file that is there but can't be read: the user learns why
  // before editing defaults that will not replace it.
  const std::string unreadable = config.loadProblem();
  if (!unreadable.empty()) showMessageBox(parent, unreadable.c_str(), Config::kProductName, MB_OK | MB_ICONWARNING);
  // The result is 1 for OK, 0 for Cancel, and comes from DialogBoxParamA when no dialog could be
  // shown.
  const INT_PTR result = DialogBoxParamA(instance, kSettingsMenu, parent, settingsMenuEntry, static_cast<LPARAM>(icon));
  if (result == 1 && !config.save()) {
    // OK must not look as if it kept the settings when it could not.
    showMessageBox(parent, config.saveProblem().c_str(), Config::kProductName, MB_OK | MB_ICONERROR);
  }
  // The result goes back unchanged even when saving failed, because the error has already been
  // shown.
  return result;
}
