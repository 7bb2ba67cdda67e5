// The dialog host on Windows until the settings dialogs have their Win32
// host: a host that opens no dialog and tells the user so.  A dialog asked
// for ends at once as if cancelled, so nothing is saved; every control call
// finds no dialog.  Message boxes are the system's.
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/window.h"

namespace platform {

namespace {

// Stands in for a dialog host when no dialog window can exist: apart from dialogBox and
// messageBox, every call answers as a real host would for a dialog or control that isn't there,
// with FALSE, 0, CB_ERR, LB_ERR, -1, an empty list or no value.
class MessageOnlyDialogHost final : public DialogHost {
 public:
  // The template, the dialog procedure and its parameter are ignored, so no WM_INITDIALOG or other
  // message ever reaches the caller's procedure.
  INT_PTR dialogBox(const DialogTemplate&, HWND owner, DLGPROC, LPARAM) override {
    // Only the first dialog asked for speaks: nothing else opens from it.
    MessageBoxA(owner, "The settings dialogs are not available in this Windows version yet.", "Lumenmere",
                MB_OK | MB_ICONINFORMATION);
    return IDCANCEL;
  }
  // There is never a dialog to end, because dialogBox returns before any procedure could run.
  BOOL endDialog(HWND, INT_PTR) override { return FALSE; }
  // Passes straight to user32, with text and caption read as ANSI strings; the result is the
  // pressed button's id, or 0 if the box could not be shown.
  int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
    return MessageBoxA(owner, text.c_str(), caption.c_str(), type);
  }
  BOOL setCaption(HWND, const std::string&) override { return FALSE; }
  BOOL setIcon(HWND, HICON) override { return FALSE; }
  BOOL centre(HWND) override { return FALSE; }
  BOOL setTopmost(HWND, bool) override { return FALSE; }
  // The old value is reported as 0, and userData also gives 0, so a pointer stored here always
  // reads back as null.
  LONG_PTR setUserData(HWND, LONG_PTR) override { return 0; }
  LONG_PTR userData(HWND) override { return 0; }
  BOOL postMessage(HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
  UINT_PTR setTimer(HWND, UINT_PTR, UINT) override { return 0; }
  BOOL killTimer(HWND, UINT_PTR) override { return FALSE; }
  BOOL hasControl(HWND, int) override { return FALSE; }
  BOOL setText(HWND, int, const std::string&) override { return FALSE; }
  // No value, rather than an empty string, so callers can tell a missing control from an empty
  // one.
  std::optional<std::string> text(HWND, int) override { return std::nullopt; }
  BOOL enable(HWND, int, bool) override { return FALSE; }
  BOOL isEnabled(HWND, int) override { return FALSE; }
  BOOL show(HWND, int, bool) override { return FALSE; }
  BOOL isVisible(HWND, int) override { return FALSE; }
  BOOL setFocus(HWND, int) override { return FALSE; }
  BOOL redraw(HWND, int) override { return FALSE; }
  BOOL setCheck(HWND, int, UINT) override { return FALSE; }
  UINT check(HWND, int) override { return 0; }
  BOOL comboReset(HWND, int) override { return FALSE; }
  // CB_ERR is the value a real combo box gives on failure, so callers' existing checks cover it.
  int comboAdd(HWND, int, const std::string&) override { return CB_ERR; }
  int comboCount(HWND, int) override { return 0; }
  BOOL comboSetData(HWND, int, int, LPARAM) override { return FALSE; }
  LPARAM comboData(HWND, int, int) override { return 0; }
  BOOL comboSetSelection(HWND, int, int) override { return FALSE; }
  int comboSelection(HWND, int) override { return CB_ERR; }
  BOOL listReset(HWND, int) override { return FALSE; }
  int listInsert(HWND, int, int, const std::string&) override { return LB_ERR; }
  int listDelete(HWND, int, int) override { return LB_ERR; }
  BOOL listSetText(HWND, int, int, const std::string&) override { return FALSE; }
  int listCount(HWND, int) override { return 0; }
  std::optional<std::string> listText(HWND, int, int) override { return std::nullopt; }
  BOOL listSetSelected(HWND, int, int, bool) override { return FALSE; }
  // An empty list reads as nothing selected.
  std::vector<int> listSelection(HWND, int) override { return {}; }
  BOOL listSetTopIndex(HWND, int, int) override { return FALSE; }
  int listTopIndex(HWND, int) override { return 0; }
  BOOL listSetHorizontalExtent(HWND, int, int) override { return FALSE; }
  BOOL trackbarSetRange(HWND, int, int, int, bool) override { return FALSE; }
  BOOL trackbarSetPosition(HWND, int, int) override { return FALSE; }
  int trackbarPosition(HWND, int) override { return 0; }
  BOOL trackbarSetPageSize(HWND, int, int) override { return FALSE; }
  BOOL trackbarSetLineSize(HWND, int, int) override { return FALSE; }
  BOOL trackbarSetTickFrequency(HWND, int, int) override { return FALSE; }
  int tabInsert(HWND, int, int, const std::string&) override { return -1; }
  int tabSelection(HWND, int) override { return -1; }
  BOOL tabSetSelection(HWND, int, int) override { return FALSE; }
  BOOL progressSetRange(HWND, int, int, int) override { return FALSE; }
  BOOL progressSetPosition(HWND, int, int) override { return FALSE; }
  BOOL fillRect(HDC, const RECT&, COLORREF) override { return FALSE; }
  // FALSE is also what the system colour and file pickers return when the user cancels, so callers
  // take their cancel path.
  BOOL chooseColor(CHOOSECOLORA*) override { return FALSE; }
  BOOL openFileNames(OPENFILENAMEA*, DWORD*) override { return FALSE; }
  std::optional<std::string> browseForFolder(HWND, const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

}  // namespace

// A host already installed, such as one set by tests, wins; otherwise the local static is
// installed once and stays alive until exit, so the pointer passed to setDialogHost stays valid.
DialogHost* ensureDialogHost() {
  if (DialogHost* installed = dialogHost()) return installed;
  // Installed, as the GTK host is: the dialog calls reach the installed host.
  static MessageOnlyDialogHost host;
  setDialogHost(&host);
  return &host;
}

}  // namespace platform
