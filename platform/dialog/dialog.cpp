/*
 * Implements the Win32-named dialog calls by forwarding each one to the process-wide DialogHost,
 * held in an atomic pointer, and returning a fixed fallback value when no host is installed.
 * Dialog templates and icon names live in two maps behind one mutex. The register calls fill them,
 * and DialogBoxParamA, LoadIconA and iconName read them. ChooseColorA and GetOpenFileNameA record
 * their failure code per thread for CommDlgExtendedError. The second namespace block holds helpers
 * for hosts: parsing filter strings, packing chosen paths into lpstrFile, stripping access-key
 * marks and picking message-box answers for Escape and Enter.
 */
#include "platform/dialog/dialog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/base/threadannotations.h"

namespace platform {

// Scans the controls in order, so with duplicate ids the first one wins; nullptr when no control
// has the id.
const DialogControl* DialogTemplate::find(int controlId) const {
  for (const DialogControl& c : controls)
    if (c.id == controlId) return &c;
  return nullptr;
}

namespace {

// Read by every call through dialogHost(); atomic so that postDialogMessage from a worker thread
// sees a host installed on the dialog thread.
std::atomic<DialogHost*> installed{nullptr};
// The error of the last common dialog, as CommDlgExtendedError reports it.
thread_local DWORD lastCommonDialogError = 0;

// One lock guards both maps, so a template lookup and an icon lookup never run at the same time.
struct Resources {
  CheckedMutex lock;
  std::map<int, const DialogTemplate*> dialogs LM_GUARDED_BY(lock);
  std::map<int, std::string> icons LM_GUARDED_BY(lock);
};

// A function-local static is built on first use, so a registration made from another file's static
// initializer still finds it constructed.
Resources& resources() {
  static Resources r;
  return r;
}

}  // namespace

DialogHost* dialogHost() { return installed.load(); }
void setDialogHost(DialogHost* host) { installed.store(host); }

// Remembers the host that was installed before and puts it back on destruction, so nested scopes
// unwind in reverse order of construction.
ScopedDialogHost::ScopedDialogHost(DialogHost& host) : previous_(installed.load()) { installed.store(&host); }
ScopedDialogHost::~ScopedDialogHost() { installed.store(previous_); }

void registerDialogTemplate(const DialogTemplate& dialog) {
  Resources& r = resources();
  CheckedLock g(r.lock);
  // Stores the pointer, not a copy, which is why the template must outlive its registration; a
  // repeated id overwrites the earlier entry.
  r.dialogs[dialog.id] = &dialog;
}

const DialogTemplate* findDialogTemplate(int id) {
  Resources& r = resources();
  CheckedLock g(r.lock);
  auto it = r.dialogs.find(id);
  return it == r.dialogs.end() ? nullptr : it->second;
}

void registerIconResource(int resourceId, const char* name) {
  Resources& r = resources();
  CheckedLock g(r.lock);
  // A null name is stored as an empty string, so the id still counts as registered for LoadIconA.
  r.icons[resourceId] = name ? name : "";
}

HICON LoadIconA(HINSTANCE, int resourceId) {
  Resources& r = resources();
  CheckedLock g(r.lock);
  // The handle is the resource id itself. Only registered positive ids give one, so id 0 and
  // negative ids always load as the null handle, and iconName can map a handle straight back to
  // its id.
  return r.icons.count(resourceId) && resourceId > 0 ? static_cast<HICON>(resourceId) : HICON{};
}

std::string iconName(HICON icon) {
  Resources& r = resources();
  CheckedLock g(r.lock);
  auto it = r.icons.find(static_cast<int>(icon));
  return it == r.icons.end() ? std::string() : it->second;
}

// ---- the calls ------------------------------------------------------------------

#define LM_HOST_OR(fallback)       \
  DialogHost* host = dialogHost(); \
  if (!host) return fallback

// An unregistered id fails with -1 before the host is consulted. Like every call below, the
// LM_HOST_OR line declares `host` and returns the fallback when none is installed.
INT_PTR DialogBoxParamA(HINSTANCE instance, int templateId, HWND owner, DLGPROC proc, LPARAM param) {
  const DialogTemplate* dialog = findDialogTemplate(templateId);
  if (!dialog) return -1;
  return DialogBoxIndirectParamA(instance, *dialog, owner, proc, param);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) {
  LM_HOST_OR(-1);
  // A missing procedure counts as a dialog that could not be shown, the same -1 as a missing host.
  if (!proc) return -1;
  return host->dialogBox(dialog, owner, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  LM_HOST_OR(FALSE);
  return host->endDialog(dialog, result);
}

BOOL setDialogCaption(HWND dialog, const char* text) {
  LM_HOST_OR(FALSE);
  return host->setCaption(dialog, text ? text : "");
}

BOOL setDialogIcon(HWND dialog, HICON icon) {
  LM_HOST_OR(FALSE);
  return host->setIcon(dialog, icon);
}

BOOL centreDialog(HWND dialog) {
  LM_HOST_OR(FALSE);
  return host->centre(dialog);
}

uint64_t dialogChildWindow(HWND dialog, int id) {
  LM_HOST_OR(0);
  return host->nativeWindow(dialog, id);
}

BOOL setDialogTopmost(HWND dialog, BOOL topmost) {
  LM_HOST_OR(FALSE);
  return host->setTopmost(dialog, topmost != FALSE);
}

LONG_PTR setDialogUserData(HWND dialog, LONG_PTR value) {
  LM_HOST_OR(0);
  return host->setUserData(dialog, value);
}

LONG_PTR dialogUserData(HWND dialog) {
  LM_HOST_OR(0);
  return host->userData(dialog);
}

BOOL postDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  LM_HOST_OR(FALSE);
  return host->postMessage(dialog, message, wParam, lParam);
}

UINT_PTR setDialogTimer(HWND dialog, UINT_PTR id, UINT milliseconds) {
  LM_HOST_OR(0);
  return host->setTimer(dialog, id, milliseconds);
}

BOOL killDialogTimer(HWND dialog, UINT_PTR id) {
  LM_HOST_OR(FALSE);
  return host->killTimer(dialog, id);
}

BOOL hasDialogItem(HWND dialog, int id) {
  LM_HOST_OR(FALSE);
  return host->hasControl(dialog, id);
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
  LM_HOST_OR(FALSE);
  return host->setText(dialog, id, text ? text : "");
}

// The buffer is emptied before the host check, so on every failure after the argument check the
// caller reads "". With max 4 and the text "Hello", n is 3, the buffer holds "Hel" and a NUL, and
// 3 is returned.
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  buffer[0] = '\0';
  LM_HOST_OR(0);
  const std::optional<std::string> text = host->text(dialog, id);
  if (!text) return 0;
  const size_t n = std::min(text->size(), static_cast<size_t>(max - 1));
  std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

std::string dialogItemText(HWND dialog, int id) {
  LM_HOST_OR(std::string());
  return host->text(dialog, id).value_or(std::string());
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // 16 bytes hold the longest output, "-2147483648" plus its NUL. When isSigned is set, value is
  // read as an int, so 4294967295 is written as "-1".
  char text[16];
  if (isSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemTextA(dialog, id, text);
}

BOOL enableDialogItem(HWND dialog, int id, BOOL enable) {
  LM_HOST_OR(FALSE);
  return host->enable(dialog, id, enable != FALSE);
}

BOOL showDialogItem(HWND dialog, int id, BOOL show) {
  LM_HOST_OR(FALSE);
  return host->show(dialog, id, show != FALSE);
}

BOOL isDialogItemVisible(HWND dialog, int id) {
  LM_HOST_OR(FALSE);
  return host->isVisible(dialog, id);
}

BOOL focusDialogItem(HWND dialog, int id) {
  LM_HOST_OR(FALSE);
  return host->setFocus(dialog, id);
}

BOOL redrawDialogItem(HWND dialog, int id) {
  LM_HOST_OR(FALSE);
  return host->redraw(dialog, id);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  LM_HOST_OR(FALSE);
  return host->setCheck(dialog, id, check);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  LM_HOST_OR(BST_UNCHECKED);
  return host->check(dialog, id);
}

// Only ids the dialog actually has are cleared, and `check` is skipped. With first 101, last 103
// and check 102, buttons 101 and 103 are unchecked and 102 is checked. The result comes from that
// last setCheck alone.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  LM_HOST_OR(FALSE);
  BOOL ok = TRUE;
  for (int id = first; id <= last; ++id)
    if (id != check && host->hasControl(dialog, id)) host->setCheck(dialog, id, BST_UNCHECKED);
  ok = host->setCheck(dialog, check, BST_CHECKED);
  return ok;
}

BOOL ComboBox_ResetContent(HWND dialog, int id) {
  LM_HOST_OR(FALSE);
  return host->comboReset(dialog, id);
}

int ComboBox_AddString(HWND dialog, int id, const char* text) {
  LM_HOST_OR(CB_ERR);
  return host->comboAdd(dialog, id, text ? text : "");
}

int ComboBox_GetCount(HWND dialog, int id) {
  LM_HOST_OR(CB_ERR);
  return host->comboCount(dialog, id);
}

BOOL ComboBox_SetItemData(HWND dialog, int id, int index, LPARAM data) {
  LM_HOST_OR(FALSE);
  return host->comboSetData(dialog, id, index, data);
}

LPARAM ComboBox_GetItemData(HWND dialog, int id, int index) {
  LM_HOST_OR(CB_ERR);
  return host->comboData(dialog, id, index);
}

BOOL ComboBox_SetCurSel(HWND dialog, int id, int index) {
  LM_HOST_OR(FALSE);
  return host->comboSetSelection(dialog, id, index);
}

int ComboBox_GetCurSel(HWND dialog, int id) {
  LM_HOST_OR(CB_ERR);
  return host->comboSelection(dialog, id);
}

BOOL ListBox_ResetContent(HWND dialog, int id) {
  LM_HOST_OR(FALSE);
  return host->listReset(dialog, id);
}

int ListBox_AddString(HWND dialog, int id, const char* text) {
  LM_HOST_OR(LB_ERR);
  return host->listInsert(dialog, id, -1, text ? text : "");
}

int ListBox_InsertString(HWND dialog, int id, int index, const char* text) {
  LM_HOST_OR(LB_ERR);
  return host->listInsert(dialog, id, index, text ? text : "");
}

int ListBox_DeleteString(HWND dialog, int id, int index) {
  LM_HOST_OR(LB_ERR);
  return host->listDelete(dialog, id, index);
}

BOOL setListItemText(HWND dialog, int id, int index, const char* text) {
  LM_HOST_OR(FALSE);
  return host->listSetText(dialog, id, index, text ? text : "");
}

int ListBox_GetCount(HWND dialog, int id) {
  LM_HOST_OR(LB_ERR);
  return host->listCount(dialog, id);
}

std::string ListBox_GetText(HWND dialog, int id, int index) {
  LM_HOST_OR(std::string());
  return host->listText(dialog, id, index).value_or(std::string());
}

BOOL ListBox_SetSel(HWND dialog, int id, BOOL select, int index) {
  LM_HOST_OR(FALSE);
  return host->listSetSelected(dialog, id, index, select != FALSE);
}

std::vector<int> ListBox_GetSelItems(HWND dialog, int id, int max) {
  LM_HOST_OR(std::vector<int>());
  std::vector<int> rows = host->listSelection(dialog, id);
  // A negative max means no limit. The selection {1, 4, 7} with max 2 becomes {1, 4}.
  if (max >= 0 && rows.size() > static_cast<size_t>(max)) rows.resize(static_cast<size_t>(max));
  return rows;
}

BOOL ListBox_SetTopIndex(HWND dialog, int id, int index) {
  LM_HOST_OR(FALSE);
  return host->listSetTopIndex(dialog, id, index);
}

int ListBox_GetTopIndex(HWND dialog, int id) {
  LM_HOST_OR(LB_ERR);
  return host->listTopIndex(dialog, id);
}

BOOL ListBox_SetHorizontalExtent(HWND dialog, int id, int pixels) {
  LM_HOST_OR(FALSE);
  return host->listSetHorizontalExtent(dialog, id, pixels);
}

BOOL setTrackbarRange(HWND dialog, int id, BOOL redraw, int minimum, int maximum) {
  LM_HOST_OR(FALSE);
  return host->trackbarSetRange(dialog, id, minimum, maximum, redraw != FALSE);
}

BOOL setTrackbarPosition(HWND dialog, int id, int position) {
  LM_HOST_OR(FALSE);
  return host->trackbarSetPosition(dialog, id, position);
}

int trackbarPosition(HWND dialog, int id) {
  LM_HOST_OR(0);
  return host->trackbarPosition(dialog, id);
}

BOOL setTrackbarPageSize(HWND dialog, int id, int size) {
  LM_HOST_OR(FALSE);
  return host->trackbarSetPageSize(dialog, id, size);
}

BOOL setTrackbarLineSize(HWND dialog, int id, int size) {
  LM_HOST_OR(FALSE);
  return host->trackbarSetLineSize(dialog, id, size);
}

BOOL setTrackbarTickFrequency(HWND dialog, int id, int every) {
  LM_HOST_OR(FALSE);
  return host->trackbarSetTickFrequency(dialog, id, every);
}

int TabCtrl_InsertItem(HWND dialog, int id, int index, const char* text) {
  LM_HOST_OR(-1);
  return host->tabInsert(dialog, id, index, text ? text : "");
}

int TabCtrl_GetCurSel(HWND dialog, int id) {
  LM_HOST_OR(-1);
  return host->tabSelection(dialog, id);
}

BOOL TabCtrl_SetCurSel(HWND dialog, int id, int index) {
  LM_HOST_OR(FALSE);
  return host->tabSetSelection(dialog, id, index);
}

BOOL setProgressRange(HWND dialog, int id, int minimum, int maximum) {
  LM_HOST_OR(FALSE);
  return host->progressSetRange(dialog, id, minimum, maximum);
}

BOOL setProgressPosition(HWND dialog, int id, int position) {
  LM_HOST_OR(FALSE);
  return host->progressSetPosition(dialog, id, position);
}

BOOL fillSolidRect(HDC dc, const RECT* rect, COLORREF colour) {
  LM_HOST_OR(FALSE);
  if (!rect) return FALSE;
  return host->fillRect(dc, *rect, colour);
}

// The host is fetched by hand here instead of through LM_HOST_OR, because the fallback is a real
// box, not a constant.
int showMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  DialogHost* host = dialogHost();
  // Without dialogs the message still reaches the user through the window
  // system's message box.
  if (!host) return MessageBoxA(owner, text, caption, type);
  // The scope object stays alive for the whole time the host's box is open.
  ModalBoxScope modal;
  // A null caption becomes "Error" and a null text becomes an empty string.
  return host->messageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

BOOL ChooseColorA(CHOOSECOLORA* choice) {
  // Cleared before any early return, so a failure caused by a missing host or a null argument
  // reports 0, the same as a cancel.
  lastCommonDialogError = 0;
  LM_HOST_OR(FALSE);
  if (!choice) return FALSE;
  return host->chooseColor(choice);
}

BOOL GetOpenFileNameA(OPENFILENAMEA* request) {
  lastCommonDialogError = 0;
  LM_HOST_OR(FALSE);
  // Even an empty single answer needs two bytes, its own NUL and the closing NUL, so a smaller
  // buffer is refused.
  if (!request || !request->lpstrFile || request->nMaxFile < 2) return FALSE;
  DWORD error = 0;
  const BOOL ok = host->openFileNames(request, &error);
  // A success always leaves 0, whatever the host wrote into `error`.
  lastCommonDialogError = ok ? 0 : error;
  return ok;
}

DWORD CommDlgExtendedError() { return lastCommonDialogError; }

std::optional<std::string> chooseFolder(HWND owner, const char* title, const std::string& startFolder) {
  // With no host the result is nullopt, the same as a cancelled chooser.
  LM_HOST_OR(std::nullopt);
  return host->browseForFolder(owner, title ? title : "", startFolder);
}

#undef LM_HOST_OR

}  // namespace platform

namespace platform {

// For "Images\0*.jpg;*.png\0\0" this gives one filter, "Images", with the patterns "*.jpg" and
// "*.png". A null filter gives an empty list.
std::vector<FileFilter> parseFileFilter(const char* filter) {
  std::vector<FileFilter> out;
  if (!filter) return out;
  const char* p = filter;
  while (*p) {
    FileFilter f;
    f.description = p;
    p += f.description.size() + 1;
    // A description followed directly by the final NUL has no pattern string; it is kept with no
    // patterns and parsing stops.
    if (!*p) {
      out.push_back(std::move(f));
      break;
    }
    const std::string patterns = p;
    p += patterns.size() + 1;
    size_t start = 0;
    // The condition `<=` lets the text after the last ';' be taken. Empty pieces, as in ";;" or a
    // trailing ';', are skipped.
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      if (end > start) f.patterns.push_back(patterns.substr(start, end - start));
      start = end + 1;
    }
    out.push_back(std::move(f));
  }
  return out;
}

bool storeOpenFileNames(OPENFILENAMEA* request, const std::vector<std::string>& paths, DWORD* error) {
  if (error) *error = 0;
  if (!request || !request->lpstrFile || paths.empty()) return false;
  std::string out;
  if (paths.size() == 1) {
    out = paths.front();
    out.push_back('\0');
    // The offset is the index just past the last '/': "/home/u/a.txt" gives 8. A path without '/'
    // gives npos + 1, that is 0.
    request->nFileOffset = static_cast<WORD>(std::min<size_t>(paths.front().rfind('/') + 1, 0xFFFF));
  } else {
    // The folder every path lies in (their longest common directory).
    std::string common = paths.front().substr(0, paths.front().rfind('/') + 1);
    for (const std::string& p : paths) {
      // The candidate is shortened one directory at a time until it is a prefix of every path. For
      // "/a/b/x.txt" and "/a/c/y.txt", "/a/b/" becomes "/a/".
      while (!common.empty() && p.compare(0, common.size(), common) != 0) {
        common.pop_back();
        common.erase(common.rfind('/') + 1);
      }
    }
    std::string folder = common;
    if (folder.size() > 1) folder.pop_back();  // "/a/b" but "/" stays
    out = folder;
    out.push_back('\0');
    // In that example, out is "/a" plus a NUL, so nFileOffset is 3 and points at the first name,
    // "b/x.txt". The min clamps the offset into a WORD.
    request->nFileOffset = static_cast<WORD>(std::min<size_t>(out.size(), 0xFFFF));
    for (const std::string& p : paths) {
      out += p.substr(common.size());
      out.push_back('\0');
    }
  }
  // The terminating extra NUL is appended after every form, single or multiple.
  out.push_back('\0');
  return storeOpenFileAnswer(request, out, error);
}

// The request and its lpstrFile are used without checks, so callers must pass both non-null, as
// storeOpenFileNames does. An answer exactly nMaxFile bytes long still fits.
bool storeOpenFileAnswer(OPENFILENAMEA* request, const std::string& answer, DWORD* error) {
  if (answer.size() > request->nMaxFile) {
    if (error) *error = FNERR_BUFFERTOOSMALL;
    // On overflow the buffer is left as an empty string, so the caller never reads a partial list.
    // Any nFileOffset already set by storeOpenFileNames stays as it was.
    request->lpstrFile[0] = '\0';
    return false;
  }
  std::memcpy(request->lpstrFile, answer.data(), answer.size());
  return true;
}

// "&&Save &As" becomes "&Save As". A lone '&' at the end is dropped.
std::string withoutMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out.push_back('&');
        ++i;
      }
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

int messageBoxEscapeAnswer(UINT type) {
  // Only the low four bits, the button set, are compared. Yes/No and any set not listed give 0, so
  // Escape does nothing for them.
  switch (type & 0xF) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    default: return 0;  // Yes / No must be answered
  }
}

int messageBoxDefaultAnswer(UINT type) {
  // Only Yes/No and Yes/No/Cancel default to IDYES; every other button set, such as OK/Cancel,
  // defaults to IDOK.
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

}  // namespace platform
