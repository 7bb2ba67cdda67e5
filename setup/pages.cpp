/*
 * Builds the four setup pages as dialog templates and runs each through its own dialog procedure.
 * Every DialogUi method puts a state struct on its own stack, passes its address as the init
 * parameter of a modal DialogBoxParamA call, and reads the results back once the call returns. The
 * licence, target and progress procedures store that pointer as the dialog's user data on
 * WM_INITDIALOG and fetch it later through stateOf; the confirmation page needs it only at init.
 * chooseInstall alternates the licence and target pages, and showProgress lets the progress page
 * start the worker, poll the shared ProgressValue on a timer, and join the worker after the page
 * closes.
 */
#include "setup/pages.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "setup/places.h"

using platform::HWND;

namespace {

namespace Style = ControlStyle;

// ---- templates ------------------------------------------------------------------

DialogControl ctl(int id, ControlKind kind, const char* text, uint32_t style, const char* accessibleName = "",
                  int maxLength = 0) {
  // The defaults leave accessibleName empty and maxLength at zero; only the target page's edit
  // passes a length.
  DialogControl c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.style = style;
  c.accessibleName = accessibleName;
  c.maxLength = maxLength;
  return c;
}

DialogTemplate makeLicencePage() {
  DialogTemplate t;
  t.id = kLicencePage;
  // Wide enough for the licence's own line length.
  t.width = 420;
  t.height = 260;
  // Next starts disabled here, and licenceProc disables it again on every opening; it is enabled
  // only while the agree box is checked.
  t.controls = {
      ctl(kLicenceText, ControlKind::textBox, "", Style::kExpand),
      ctl(kAgreeBox, ControlKind::checkBox, "I agree", 0),
      ctl(kNextButton, ControlKind::pushButton, "Next", Style::kButtonRow | Style::kDefaultButton | Style::kDisabled),
      ctl(IDCANCEL, ControlKind::pushButton, "Cancel", Style::kButtonRow),
  };
  return t;
}

DialogTemplate makeTargetPage() {
  DialogTemplate t;
  t.id = kTargetPage;
  t.width = 300;
  // The start-menu box is hidden, yet targetProc checks it on every opening, so startMenu is set
  // to true each time Install is pressed.
  t.controls = {
      ctl(kTargetTitle, ControlKind::text, "", Style::kNoWrap),
      ctl(kTargetEdit, ControlKind::edit, "", Style::kExpand, "Install directory", 260),
      ctl(kBrowseButton, ControlKind::pushButton, "Browse", Style::kSameRow),
      ctl(kDesktopBox, ControlKind::checkBox, "Place an icon on desktop", 0),
      ctl(kStartMenuBox, ControlKind::checkBox, "Add short cuts to start menu", Style::kHidden),
      // Relabelled for a screen saver when the page opens: the row's width
      // gives the longer label its room.
      ctl(kCustomBox, ControlKind::checkBox, "Custom", Style::kExpand),
      ctl(kBackButton, ControlKind::pushButton, "Back", Style::kButtonRow),
      ctl(kInstallButton, ControlKind::pushButton, "Install", Style::kButtonRow | Style::kDefaultButton),
      ctl(IDCANCEL, ControlKind::pushButton, "Cancel", Style::kButtonRow),
  };
  return t;
}

DialogTemplate makeProgressPage() {
  DialogTemplate t;
  t.id = kProgressPage;
  t.width = 260;
  // Finish starts out hidden; progressProc shows it only once the pause after the job's end has
  // passed.
  t.controls = {
      ctl(kProgressBar, ControlKind::progress, "", Style::kExpand, "Progress"),
      ctl(kProgressText, ControlKind::text, "Instal Progress", Style::kNoWrap),
      ctl(kFinishButton, ControlKind::pushButton, "Finish", Style::kButtonRow | Style::kDefaultButton),
  };
  return t;
}

DialogTemplate makeConfirmPage() {
  DialogTemplate t;
  t.id = kConfirmPage;
  t.width = 220;
  t.controls = {
      ctl(kConfirmText, ControlKind::text, "", 0),
      ctl(IDOK, ControlKind::pushButton, "OK", Style::kButtonRow | Style::kDefaultButton),
      ctl(IDCANCEL, ControlKind::pushButton, "Cancel", Style::kButtonRow),
  };
  return t;
}

template <typename T>
T* stateOf(HWND dialog) {
  // Meaningful only after WM_INITDIALOG has stored the pointer, and only while the caller's
  // DialogBoxParamA call is running, since the state lives on that caller's stack.
  return reinterpret_cast<T*>(platform::dialogUserData(dialog));
}

// ---- 102: licence -------------------------------------------------------------

struct LicenceState {
  std::string caption;
  std::string licence;
};

INT_PTR licenceProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  switch (message) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<LicenceState*>(lParam);
      setDialogUserData(dialog, lParam);
      setDialogCaption(dialog, s->caption.c_str());
      SetDlgItemTextA(dialog, kLicenceText, s->licence.c_str());
      // Reset on every opening, so going Back from the target page asks for agreement again.
      CheckDlgButton(dialog, kAgreeBox, BST_UNCHECKED);
      enableDialogItem(dialog, kNextButton, FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kAgreeBox:
          // Re-read on each click of the box, so unchecking it disables Next again.
          enableDialogItem(dialog, kNextButton, IsDlgButtonChecked(dialog, kAgreeBox) == BST_CHECKED);
          return TRUE;
        case kNextButton: EndDialog(dialog, kNextButton); return TRUE;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
      }
      break;
  }
  return FALSE;
}

// ---- 103: target ----------------------------------------------------------------

struct TargetState {
  InstallParams* params;
  std::string caption;
  std::string directory;  // in: proposed; out: chosen
};

INT_PTR targetProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  switch (message) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<TargetState*>(lParam);
      setDialogUserData(dialog, lParam);
      setDialogCaption(dialog, s->caption.c_str());
      // For example, title "X" and version "2.0" give "Install X 2.0"; with no title the heading
      // reads "Install  2.0", with two spaces.
      const std::string heading = "Install " + s->params->title.value_or("") + " " + s->params->version;
      SetDlgItemTextA(dialog, kTargetTitle, heading.c_str());
      // Only Install writes s->directory, so after Back and Next the edit shows the proposed
      // folder again, and both boxes are checked afresh.
      SetDlgItemTextA(dialog, kTargetEdit, s->directory.c_str());
      CheckDlgButton(dialog, kDesktopBox, BST_CHECKED);
      CheckDlgButton(dialog, kStartMenuBox, BST_CHECKED);
      if (s->params->screensaver) {
        SetDlgItemTextA(dialog, kCustomBox, "Set as defaut screensaver");
        // Starts checked unless --no-default was given, which sets noDefaultAsked; for other
        // products the box is hidden and makeDefault is left alone.
        CheckDlgButton(dialog, kCustomBox, s->params->noDefaultAsked ? BST_UNCHECKED : BST_CHECKED);
      } else {
        showDialogItem(dialog, kCustomBox, FALSE);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      auto* s = stateOf<TargetState>(dialog);
      switch (LOWORD(wParam)) {
        case kBrowseButton: {
          const std::string current = dialogItemText(dialog, kTargetEdit);
          // The current text seeds the chooser; if no folder is chosen, the edit keeps its text.
          if (auto chosen = chooseFolder(dialog, "select directory", current))
            SetDlgItemTextA(dialog, kTargetEdit, chosen->c_str());
          return TRUE;
        }
        case kBackButton: EndDialog(dialog, kBackButton); return TRUE;
        case kInstallButton: {
          // Whole: a folder's letters may take several bytes each.
          s->directory = dialogItemText(dialog, kTargetEdit);
          s->params->desktopIcon = IsDlgButtonChecked(dialog, kDesktopBox) == BST_CHECKED;
          s->params->startMenu = IsDlgButtonChecked(dialog, kStartMenuBox) == BST_CHECKED;
          // Outside screen savers makeDefault keeps whatever value it had, for example false from
          // --no-default.
          if (s->params->screensaver) s->params->makeDefault = IsDlgButtonChecked(dialog, kCustomBox) == BST_CHECKED;
          EndDialog(dialog, kInstallButton);
          return TRUE;
        }
        case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
      }
      break;
    }
  }
  return FALSE;
}

// ---- 104: progress --------------------------------------------------------------

struct ProgressState {
  std::string caption;
  bool uninstall = false;
  ProgressValue* value = nullptr;
  std::function<void()> work;
  std::thread worker;
  std::chrono::milliseconds finishPause{kFinishPauseMs};
  std::optional<std::chrono::steady_clock::time_point> finishedAt;
};

INT_PTR progressProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  switch (message) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<ProgressState*>(lParam);
      setDialogUserData(dialog, lParam);
      setDialogCaption(dialog, s->caption.c_str());
      setProgressRange(dialog, kProgressBar, 0, 100);
      showDialogItem(dialog, kFinishButton, FALSE);
      // The worker starts only once the page exists; if the page never opens, the thread stays
      // unjoinable, and showProgress checks for that to run the work itself.
      s->worker = std::thread(s->work);
      // Each tick, every 20 ms, takes one reading, which may wait up to ProgressValue::kWait for
      // the lock.
      setDialogTimer(dialog, kProgressTimer, 20);
      return TRUE;
    }
    case WM_TIMER: {
      if (wParam != kProgressTimer) break;
      auto* s = stateOf<ProgressState>(dialog);
      const auto now = std::chrono::steady_clock::now();
      // Once the end has been seen, no further readings are taken; each tick only checks whether
      // the pause has run out.
      if (s->finishedAt) {
        // The pause after the end lets the last figure be read; the page
        // stays responsive meanwhile.
        if (now - *s->finishedAt >= s->finishPause) {
          killDialogTimer(dialog, kProgressTimer);
          showDialogItem(dialog, kFinishButton, TRUE);
          focusDialogItem(dialog, kFinishButton);
        }
        return TRUE;
      }
      const int v = s->value->read();
      if (v < 0) return TRUE;  // no reading this time
      // A reading of 110, from kJobFinished, shows as 100; any reading of kProgressFinished (102)
      // or more ends the polling and starts the pause.
      const int shown = shownPercent(v);
      // A failed job ends on a page that says so, not on a finished figure.
      const bool failed = v >= kProgressFinished && s->value->failed();
      // On failure the bar keeps its last position, and only the text changes to failedText.
      if (!failed) setProgressPosition(dialog, kProgressBar, shown);
      SetDlgItemTextA(dialog, kProgressText,
                      (failed ? failedText(s->uninstall) : progressText(shown, s->uninstall)).c_str());
      if (v >= kProgressFinished) s->finishedAt = now;
      return TRUE;
    }
    case WM_COMMAND:
      // Only Finish ends the page, once shown; closing the window before
      // that would leave the worker half done.
      if (LOWORD(wParam) == kFinishButton && isDialogItemVisible(dialog, kFinishButton)) {
        EndDialog(dialog, kFinishButton);
        return TRUE;
      }
      return TRUE;
  }
  return FALSE;
}

// ---- 106: confirmation ----------------------------------------------------------

struct ConfirmState {
  std::string caption;
  std::string text;
};

INT_PTR confirmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace platform;
  switch (message) {
    case WM_INITDIALOG: {
      auto* s = reinterpret_cast<ConfirmState*>(lParam);
      setDialogCaption(dialog, s->caption.c_str());
      SetDlgItemTextA(dialog, kConfirmText, s->text.c_str());
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        // The dialog's result is IDOK or IDCANCEL, and confirm compares it with IDOK.
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      break;
  }
  return FALSE;
}

class DialogUi : public SetupUi {
 public:
  explicit DialogUi(std::function<void(const std::string&)> background) : background_(std::move(background)) {
    // The templates are built only once, because they are static locals there, but they are
    // registered with the dialog layer on each construction.
    registerSetupPages();
  }

  void showBackground(const std::string& caption) override {
    if (background_) background_(caption);
  }

  bool confirm(const std::string& caption, const std::string& text) override {
    ConfirmState s{caption, text};
    // True only for OK; Cancel, or a page that could not open (-1), counts as no.
    return platform::DialogBoxParamA({}, kConfirmPage, {}, confirmProc, reinterpret_cast<LPARAM>(&s)) == IDOK;
  }

  bool chooseInstall(InstallParams& params, const std::string& licence, const std::string& proposedDir) override {
    // Both states are kept outside the loop, so each round reopens the pages with the same
    // caption, licence and proposed folder.
    LicenceState lic{params.caption(), licence};
    TargetState target{&params, params.caption(), proposedDir};
    // The two pages loop until Install or a cancel.
    for (;;) {
      // Anything other than Next, whether Cancel or a failed page, ends the choice without
      // changing installDir.
      if (platform::DialogBoxParamA({}, kLicencePage, {}, licenceProc, reinterpret_cast<LPARAM>(&lic)) != kNextButton)
        return false;
      const INT_PTR r = platform::DialogBoxParamA({}, kTargetPage, {}, targetProc, reinterpret_cast<LPARAM>(&target));
      if (r == kInstallButton) {
        params.installDir = target.directory;
        return true;
      }
      // Only Back goes round again; Cancel or a failed target page gives false.
      if (r != kBackButton) return false;
    }
  }

  void showProgress(const std::string& caption, bool uninstall, ProgressValue& value,
                    const std::function<void()>& work) override {
    ProgressState s;
    s.caption = caption;
    s.uninstall = uninstall;
    s.value = &value;
    s.work = work;
    // Taken from the value makeDialogUi set, so tests can shorten the pause.
    s.finishPause = finishPause;
    const INT_PTR r = platform::DialogBoxParamA({}, kProgressPage, {}, progressProc, reinterpret_cast<LPARAM>(&s));
    // A page that could not be shown still does the work.
    if (r == -1 && !s.worker.joinable()) s.worker = std::thread(work);
    // Blocks until the work has ended, whatever the page's outcome, so the ProgressValue and the
    // caller's report outlive the thread.
    if (s.worker.joinable()) s.worker.join();
  }

  void warn(const std::string& caption, const std::string& text) override {
    platform::showMessageBox({}, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
  }

  void reportProblems(const std::string& caption, const std::vector<std::string>& problems) override {
    std::string text;
    // Each problem ends with a newline; an empty list shows an empty message box.
    for (const std::string& p : problems) text += p + "\n";
    platform::showMessageBox({}, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
  }

  std::chrono::milliseconds finishPause{kFinishPauseMs};

 private:
  std::function<void(const std::string&)> background_;
};

}  // namespace

void registerSetupPages() {
  static const DialogTemplate licence = makeLicencePage();
  static const DialogTemplate target = makeTargetPage();
  static const DialogTemplate progress = makeProgressPage();
  static const DialogTemplate confirmation = makeConfirmPage();
  // The addresses of these static objects are passed on, so they stay valid for the whole run.
  for (const DialogTemplate* t : {&licence, &target, &progress, &confirmation}) platform::registerDialogTemplate(*t);
}

std::unique_ptr<SetupUi> makeDialogUi(std::function<void(const std::string&)> showBackground,
                                      std::chrono::milliseconds finishPause) {
  auto ui = std::make_unique<DialogUi>(std::move(showBackground));
  // Set after construction; each later showProgress copies it into its ProgressState.
  ui->finishPause = finishPause;
  return ui;
}
