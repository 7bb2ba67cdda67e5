// The Win32 dialog host: each template is laid out in dialog units, written
// as an in-memory DLGTEMPLATEEX and shown with DialogBoxIndirectParamW.  The
// dialog manager runs the modal loop, the keys (Enter presses the default
// button, Escape and the close button send IDCANCEL), the timers and the
// posted messages; one __stdcall procedure hands the platform's procedure
// what it expects in the layer's form.  A platform handle of a dialog holds
// the system handle's value, as the window system's do, so the host keeps
// no table of handles: the dialog core's numbering does not fit here, only
// its choice of the default button is shared.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog/dialogcore.h"
#include "platform/dialog/win32/layout.h"

// The platform's vocabulary before the system's headers.
#include "platform/base/windows/win32.h"

#include "platform/base/windows/callbackbarrier.h"
#include "platform/base/windows/utf16.h"
#include "platform/dialog/win32/commondialogs.h"

namespace platform {

namespace {

using win::narrow;
using win::wide;

::HWND sys(platform::HWND window) { return reinterpret_cast<::HWND>(handleValue(window)); }
// The inverse of sys: the platform handle simply holds the system handle's value, so ours(sys(h))
// gives h back and no table of handles is kept.
platform::HWND ours(::HWND window) { return handleOf<platform::HWND>(reinterpret_cast<std::uintptr_t>(window)); }

// dialogProcedure stores the OpenDialog pointer under this property name at WM_INITDIALOG and
// removes it at WM_NCDESTROY; recordOf reads it back.
constexpr const wchar_t* kRecordProperty = L"LumenmereDialog";

// What the host keeps for an open dialog (a window property points to it).
struct OpenDialog {
  // Owned by the caller of dialogBox, whose reference outlives the modal loop that reads it.
  const DialogTemplate* dialogTemplate = nullptr;
  // Every forwarded message goes here; dialogBox refuses a null procedure with -1.
  DLGPROC proc = nullptr;
  // Reaches the procedure only as the lParam of WM_INITDIALOG.
  LPARAM param = 0;
  ::HWND window = nullptr;
  // Set before EndDialog, by endDialog or by dialogThunk after an exception; from then on only
  // WM_DESTROY and WM_NCDESTROY are handled.
  bool ended = false;
  // Set by setFocus; when the procedure chose the focus during WM_INITDIALOG, focusFirst is
  // skipped.
  bool focusSet = false;
};

// The dialogs open now, the innermost last (the dialog thread's).
std::vector<OpenDialog*>& openDialogs() {
  // Built on first use.  Its entries point at OpenDialog objects on dialogBox's stack, pushed at
  // WM_INITDIALOG and erased at WM_NCDESTROY, so no entry outlives its dialogBox call.
  static std::vector<OpenDialog*> open;
  return open;
}

// Every host call goes through this lookup; nullptr means "no such dialog" to the caller.
OpenDialog* recordOf(::HWND window) {
  // A handle of a dialog that has gone, or of a window that never carried the property, gives
  // nullptr.
  if (!window || !::IsWindow(window)) return nullptr;
  return static_cast<OpenDialog*>(::GetPropW(window, kRecordProperty));
}

// Looks the id up in the template, not among the windows: an id the template does not declare
// gives nullptr even when a child window has it.
const DialogControl* controlDef(const OpenDialog& d, int id) { return d.dialogTemplate->find(id); }

// Text sizes in a dialog's font, measured on a screen DC the way the dialog
// manager finds its dialog units.
class FontMeasure final : public win::TextMeasure {
 public:
  // Keeps the dialog's font selected in a screen-compatible memory DC for the measure's whole
  // life; the destructor puts the old object back before deleting the font and the DC.
  explicit FontMeasure(const win::DialogFont& font) {
    dc_ = ::CreateCompatibleDC(nullptr);
    // A negative height asks for the character height rather than the cell height; for example 9
    // points at 96 dpi gives -MulDiv(9, 96, 72) = -12.
    const int height = -::MulDiv(font.points, ::GetDeviceCaps(dc_, LOGPIXELSY), 72);
    font_ = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.face.c_str());
    old_ = ::SelectObject(dc_, font_);
    ::TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc_, &metrics);
    ::SIZE size{};
    // The average width of the 52 letters is how the dialog manager derives its horizontal base
    // unit.
    const wchar_t* letters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    ::GetTextExtentPoint32W(dc_, letters, 52, &size);
    // Rounds cx/52 to the nearest pixel: cx 312 gives 312/26 = 12, then (12+1)/2 = 6; cx 338 gives
    // 13, then 7.  Both bases are clamped to 1 so the divisions below never divide by zero.
    baseX_ = std::max<int>(1, (size.cx / 26 + 1) / 2);
    // One horizontal dialog unit is baseX_/4 pixels and one vertical unit is baseY_/8 pixels.
    baseY_ = std::max<int>(1, metrics.tmHeight);
  }
  ~FontMeasure() override {
    ::SelectObject(dc_, old_);
    ::DeleteObject(font_);
    ::DeleteDC(dc_);
  }
  // A copy would delete the same font and DC a second time.
  FontMeasure(const FontMeasure&) = delete;
  FontMeasure& operator=(const FontMeasure&) = delete;

  // Returns the width in horizontal dialog units, rounded up so the text's box is never narrower
  // than the text.
  int lineWidth(const std::string& text) override {
    const std::wstring shown = wide(withoutMnemonic(text));
    ::SIZE size{};
    ::GetTextExtentPoint32W(dc_, shown.c_str(), static_cast<int>(shown.size()), &size);
    // For example, 50 pixels with baseX_ 6 gives (200 + 5)/6 = 34 units rather than 33.
    return (size.cx * 4 + baseX_ - 1) / baseX_;
  }
  // Converts the width from units to pixels, lets DrawTextW wrap the text at that width, then
  // converts the height back to vertical units, rounded up.
  int wrappedHeight(const std::string& text, int width) override {
    const std::wstring shown = wide(withoutMnemonic(text));
    ::RECT area{0, 0, width * baseX_ / 4, 0};
    ::DrawTextW(dc_, shown.c_str(), static_cast<int>(shown.size()), &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    // For example, 30 pixels with baseY_ 15 gives (240 + 14)/15 = 16 units.
    return (static_cast<int>(area.bottom) * 8 + baseY_ - 1) / baseY_;
  }

 private:
  ::HDC dc_ = nullptr;
  ::HFONT font_ = nullptr;
  ::HGDIOBJ old_ = nullptr;
  // Placeholders only: the constructor always overwrites both.
  int baseX_ = 1, baseY_ = 1;
};

// focusFirst applies this only after ruling out static ids and push and colour buttons on its own.
bool isInputKind(ControlKind kind) { return win::isInputKind(kind); }

// The first control one can set gets the focus, so that Enter confirms
// rather than pressing whatever button comes first; with none, the default
// button.
void focusFirst(const OpenDialog& d) {
  // Goes in template order, so the first settable control listed wins.
  for (const DialogControl& c : d.dialogTemplate->controls) {
    if (c.id == IDC_STATIC || c.kind == ControlKind::pushButton || c.kind == ControlKind::colorButton ||
        !isInputKind(c.kind))
      continue;
    ::HWND control = ::GetDlgItem(d.window, c.id);
    // Reads the control's own WS_VISIBLE style, which does not depend on whether the dialog is
    // shown yet during WM_INITDIALOG.
    if (!control || !::IsWindowEnabled(control) || !(::GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE)) continue;
    // An unchecked radio button is passed over, so the focus lands on the checked choice of a
    // group.
    if (c.kind == ControlKind::radioButton && ::SendMessageW(control, BM_GETCHECK, 0, 0) != BST_CHECKED) continue;
    ::SetFocus(control);
    // Only the first match takes the focus; the default button is the fallback.
    return;
  }
  // The same default button that DM_SETDEFID was given, and only when it is enabled.
  if (::HWND button = ::GetDlgItem(d.window, DialogCore::defaultButton(*d.dialogTemplate)))
    if (::IsWindowEnabled(button)) ::SetFocus(button);
}

// Containers paint below what they hold: groups and tabs go to the bottom
// of the order of drawing, the outer ones lowest.
void lowerContainers(const OpenDialog& d) {
  // Each HWND_BOTTOM move puts a control below all the others, so walking backwards leaves the
  // container listed earlier lowest of all.
  const auto& controls = d.dialogTemplate->controls;
  // For example, a group listed before a tab inside it: the tab goes to the bottom first, then the
  // group goes below it.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    if (it->kind != ControlKind::group && it->kind != ControlKind::tab) continue;
    if (::HWND control = ::GetDlgItem(d.window, it->id))
      ::SetWindowPos(control, reinterpret_cast<::HWND>(1) /* HWND_BOTTOM */, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

// What a control may say in WM_COMMAND, as the layer names it.
bool passesCommand(ControlKind kind, WORD notification) {
  // Each kind forwards one notification; every other kind, such as static text or trackbars,
  // forwards none through WM_COMMAND.
  switch (kind) {
    case ControlKind::pushButton:
    case ControlKind::checkBox:
    case ControlKind::radioButton:
    case ControlKind::colorButton: return notification == BN_CLICKED;
    case ControlKind::dropDownList: return notification == CBN_SELCHANGE;
    case ControlKind::listBox: return notification == LBN_SELCHANGE;
    // The procedure hears each change of an edit's text, not its focus or scrolling notices.
    case ControlKind::edit: return notification == EN_CHANGE;
    default: return false;
  }
}

::INT_PTR dialogProcedure(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  // lParam is the OpenDialog that dialogBox passed to DialogBoxIndirectParamW.
  if (message == WM_INITDIALOG) {
    auto* d = reinterpret_cast<OpenDialog*>(lParam);
    d->window = window;
    ::SetPropW(window, kRecordProperty, d);
    // The record is reachable (property and list) before the procedure runs, so host calls it
    // makes during its initialisation, and ownerWindow, find this dialog.
    openDialogs().push_back(d);
    // Layering is settled before the procedure can show or hide anything.
    lowerContainers(*d);
    // Gives the dialog manager the core's default button, so Enter presses it.
    if (::HWND control = ::GetDlgItem(window, DialogCore::defaultButton(*d->dialogTemplate)))
      ::SendMessageW(window, DM_SETDEFID, static_cast<::WPARAM>(::GetDlgCtrlID(control)), 0);
    // The procedure's answer is ignored; it gets wParam 0 and the caller's param.
    d->proc(ours(window), WM_INITDIALOG, 0, d->param);
    // Nothing is moved when the procedure ended the dialog or set a focus itself.
    if (!d->ended && !d->focusSet) focusFirst(*d);
    // The focus is set: the dialog manager must not move it.
    return FALSE;
  }
  // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no record and are left to
  // the dialog manager.
  OpenDialog* d = recordOf(window);
  if (!d) return FALSE;
  const platform::HWND self = ours(window);
  // The last message a window gets: once the property is removed and the record is off the list,
  // recordOf and ownerWindow no longer see the dialog, whose record dies when dialogBox returns.
  if (message == WM_NCDESTROY) {
    ::RemovePropW(window, kRecordProperty);
    auto& open = openDialogs();
    open.erase(std::remove(open.begin(), open.end(), d), open.end());
    return FALSE;
  }
  // Handled before the ended test, so the procedure hears it even after endDialog or an exception.
  if (message == WM_DESTROY) {
    // The procedure's last word, whichever way the dialog ended.
    d->proc(self, WM_DESTROY, 0, 0);
    return FALSE;
  }
  // Nothing else reaches a procedure that has ended its dialog.
  if (d->ended) return FALSE;
  // Each case translates the system's arguments into the layer's form; nothing carries a control's
  // system handle.
  switch (message) {
    // Forwarded with lParam 0 whatever its source.
    case WM_COMMAND: {
      const auto from = reinterpret_cast<::HWND>(lParam);
      const WORD id = LOWORD(wParam);
      const WORD notification = HIWORD(wParam);
      // A null lParam means no control sent it, for example the IDOK or IDCANCEL that the dialog
      // manager sends for Enter or Escape; those pass unfiltered.
      if (from) {
        // A control's notification: only those the layer knows, without the
        // control's handle.
        const DialogControl* c = controlDef(*d, static_cast<short>(id));
        // A command from an id the template does not declare is still forwarded.
        if (c && !passesCommand(c->kind, notification)) return FALSE;
      }
      return d->proc(self, WM_COMMAND, MAKEWPARAM(id, notification), 0);
    }
    // Only a tab's selection change is passed on, and only from a control declared as a tab.
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const ::NMHDR*>(lParam);
      if (!header || header->code != TCN_SELCHANGE) return FALSE;
      const DialogControl* c = controlDef(*d, static_cast<int>(header->idFrom));
      if (!c || c->kind != ControlKind::tab) return FALSE;
      // Lives on this stack frame, so it is valid only during the call; hwndFrom is the dialog,
      // not the tab.
      platform::NMHDR notice;
      notice.hwndFrom = self;
      notice.idFrom = header->idFrom;
      notice.code = TCN_SELCHANGE;
      return d->proc(self, WM_NOTIFY, header->idFrom, reinterpret_cast<platform::LPARAM>(&notice));
    }
    // TB_ENDTRACK is dropped; every other scroll code (line, page, thumb) is reported as
    // TB_THUMBTRACK, with the position read from the trackbar and the control's id as lParam.
    case WM_HSCROLL: {
      const auto from = reinterpret_cast<::HWND>(lParam);
      if (!from || LOWORD(wParam) == TB_ENDTRACK) return FALSE;
      const int id = ::GetDlgCtrlID(from);
      const DialogControl* c = controlDef(*d, id);
      if (!c || c->kind != ControlKind::trackbar) return FALSE;
      // The position travels in the high word of wParam.
      const auto position = static_cast<WORD>(::SendMessageW(from, TBM_GETPOS, 0, 0));
      return d->proc(self, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), id);
    }
    // Only buttons are forwarded; the copy's hwndItem is the dialog, and hDC wraps the system DC's
    // value so that fillRect can turn it back.
    case WM_DRAWITEM: {
      const auto* in = reinterpret_cast<const ::DRAWITEMSTRUCT*>(lParam);
      if (!in || in->CtlType != ODT_BUTTON) return FALSE;
      platform::DRAWITEMSTRUCT item;
      item.CtlID = in->CtlID;
      item.itemID = in->itemID;
      item.itemAction = in->itemAction;
      item.itemState = in->itemState;
      item.hwndItem = self;
      item.hDC = handleOf<platform::HDC>(reinterpret_cast<std::uintptr_t>(in->hDC));
      item.rcItem.left = in->rcItem.left;
      item.rcItem.top = in->rcItem.top;
      item.rcItem.right = in->rcItem.right;
      item.rcItem.bottom = in->rcItem.bottom;
      item.itemData = in->itemData;
      return d->proc(self, WM_DRAWITEM, in->CtlID, reinterpret_cast<platform::LPARAM>(&item));
    }
    // wParam is the timer id given to setTimer; lParam is dropped.
    case WM_TIMER: return d->proc(self, WM_TIMER, wParam, 0);
    default:
      // The messages a procedure posts itself (WM_APP and up); the system's
      // own WM_USER range is the dialog manager's (DM_GETDEFID ...).
      if (message >= WM_APP && message < 0xC000) return d->proc(self, message, wParam, lParam);
      // Everything else stays with the dialog manager.
      return FALSE;
  }
}

// The barrier of callbackbarrier.h: a procedure's exception is kept and its
// dialog ended; dialogBox throws it again once the dialog's loop returned.
::INT_PTR CALLBACK dialogThunk(::HWND window, ::UINT message, ::WPARAM wParam, ::LPARAM lParam) {
  // The try keeps any exception from unwinding through the dialog manager's own frames.
  try {
    return dialogProcedure(window, message, wParam, lParam);
  } catch (...) {
    win::keepCallbackException(std::current_exception());
    // At WM_INITDIALOG the record comes from lParam, as in dialogProcedure; at any other message
    // it comes from the window property.
    OpenDialog* d = message == WM_INITDIALOG ? reinterpret_cast<OpenDialog*>(lParam) : recordOf(window);
    // Ending only once: ended blocks further messages, and a later exception in WM_DESTROY does
    // not call EndDialog again.  The result -1 is never returned, because dialogBox rethrows
    // first.
    if (d && !d->ended) {
      d->ended = true;
      ::EndDialog(window, -1);
    }
    return FALSE;
  }
}

// A drop-down shows its longest item whole, as GTK sizes one to its items
// (the items come after the layout): it widens into the room to its right,
// up to the next control beside it or the margin of its frame or dialog.
void widenForItem(::HWND combo, const std::wstring& text) {
  ::HWND dialog = ::GetParent(combo);
  ::HDC dc = ::GetDC(combo);
  // Without a parent or a DC the combo keeps its width.
  if (!dialog || !dc) return;
  // Measures in the combo's own font, since a fresh DC holds the system font.
  const auto font = reinterpret_cast<::HFONT>(::SendMessageW(combo, WM_GETFONT, 0, 0));
  const ::HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  ::SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(combo, dc);
  ::RECT box{};
  ::GetWindowRect(combo, &box);
  // The combo's window height includes its list.  CB_GETDROPPEDCONTROLRECT gives the dropped
  // rectangle in screen coordinates, and the larger height keeps the list's length when the width
  // changes.
  const int fullHeight = [&] {
    ::RECT dropped{};
    ::SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<::LPARAM>(&dropped));
    return std::max<int>(dropped.bottom - box.top, box.bottom - box.top);
  }();
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<::POINT*>(&box), 2);
  // Text width plus an arrow button (the width of a scroll bar), four edges and 4 pixels; for
  // example 120 + 17 + 4×2 + 4 = 149 pixels.
  const int needed = size.cx + ::GetSystemMetrics(SM_CXVSCROLL) + 4 * ::GetSystemMetrics(SM_CXEDGE) + 4;
  // It only ever widens.
  if (needed <= box.right - box.left) return;
  ::RECT units{0, 0, 7, 4};  // the layout's margin and gap
  ::MapDialogRect(dialog, &units);
  ::RECT client{};
  ::GetClientRect(dialog, &client);
  // Starts at the dialog's right margin of 7 horizontal units, in pixels.
  int limit = client.right - units.right;
  // Only visible siblings count: one that encloses the combo caps the width at its own right edge
  // less the margin, and one that overlaps it vertically and starts at or after its right edge
  // caps it at that left edge less units.bottom.
  for (::HWND other = ::GetWindow(dialog, GW_CHILD); other; other = ::GetWindow(other, GW_HWNDNEXT)) {
    if (other == combo || !(::GetWindowLongW(other, GWL_STYLE) & WS_VISIBLE)) continue;
    ::RECT r{};
    ::GetWindowRect(other, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<::POINT*>(&r), 2);
    if (r.left <= box.left && r.right >= box.right && r.top <= box.top && r.bottom >= box.bottom)
      limit = std::min<int>(limit, r.right - units.right);  // a frame round it
    else if (r.top < box.bottom && r.bottom > box.top && r.left >= box.right)
      limit = std::min<int>(limit, r.left - units.bottom);  // beside it
  }
  // For example, box.left 100, limit 300 and needed 260 give 200; a combo 150 wide grows to 200,
  // and one already 200 or wider is left alone.
  const int width = std::min<int>(needed, limit - box.left);
  if (width > box.right - box.left)
    ::SetWindowPos(combo, nullptr, 0, 0, width, fullHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

class Win32DialogHost final : public DialogHost {
 public:
  // Registers the classes that the templates' trackbars, tabs and progress bars need, once, when
  // ensureDialogHost builds its one host.
  Win32DialogHost() {
    ::INITCOMMONCONTROLSEX controls{sizeof(::INITCOMMONCONTROLSEX),
                                    ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
  }

  // The system handle's value, or 0 when the dialog or the control is not found.
  uint64_t nativeWindow(HWND dialog, int id) override { return reinterpret_cast<std::uintptr_t>(control(dialog, id)); }

  // The loop is modal: this returns only once the dialog has ended, with the value given to
  // EndDialog.
  INT_PTR dialogBox(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) override {
    // -1, the value DialogBox itself answers on failure.
    if (!proc) return -1;
    const win::DialogFont font = win::dialogFont(dialog);
    win::DialogLayout layout;
    {
      FontMeasure measure(font);
      // The layout is in dialog units, measured with the font the template will name.
      layout = win::layOutDialog(dialog, measure);
    }
    // Held as 32-bit words so that the DLGTEMPLATEEX starts on a DWORD boundary, as the dialog
    // manager requires.
    const std::vector<uint32_t> bytes = win::buildDialogTemplate(dialog, layout, font);
    // Lives on this frame for the whole modal loop; dialogProcedure reaches it through lParam and
    // then through the window property.
    OpenDialog d;
    d.dialogTemplate = &dialog;
    d.proc = proc;
    d.param = param;
    // With no owner given, the innermost open dialog owns this one.
    const ::INT_PTR result =
        ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<const ::DLGTEMPLATE*>(bytes.data()),
                                  ownerWindow(owner), dialogThunk, reinterpret_cast<::LPARAM>(&d));
    // Throws here, after the loop, any exception that dialogThunk kept from the procedure.
    win::rethrowCallbackException();
    return result;
  }

  // Ends only dialogs that still have their record.
  BOOL endDialog(HWND dialog, INT_PTR result) override {
    OpenDialog* d = recordOf(sys(dialog));
    if (!d) return FALSE;
    // Set before EndDialog, so nothing but WM_DESTROY reaches the procedure while the dialog
    // closes.
    d->ended = true;
    return ::EndDialog(d->window, result) ? TRUE : FALSE;
  }

  BOOL setCaption(HWND dialog, const std::string& text) override {
    OpenDialog* d = recordOf(sys(dialog));
    // FALSE for an unknown dialog as well as when the system refuses.
    return d && ::SetWindowTextW(d->window, wide(text).c_str()) ? TRUE : FALSE;
  }

  BOOL setIcon(HWND dialog, HICON icon) override {
    OpenDialog* d = recordOf(sys(dialog));
    if (!d) return FALSE;
    // An icon for which iconName gives no name is accepted and changes nothing.
    if (iconName(icon).empty()) return TRUE;
    // The icon group of that number in the program's resources, at the
    // sizes of the display's scaling (the title bar's small one too, which
    // Windows would otherwise shrink from the big one); the system's when
    // the program has none.
    const int id = static_cast<int>(icon);
    // LR_SHARED leaves the loaded icons to the system, so none is destroyed here.
    auto load = [id](int widthMetric, int heightMetric) {
      return static_cast<::HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_ICON,
                                               ::GetSystemMetrics(widthMetric), ::GetSystemMetrics(heightMetric),
                                               LR_SHARED));
    };
    ::HICON big = load(SM_CXICON, SM_CYICON);
    ::HICON little = load(SM_CXSMICON, SM_CYSMICON);
    // Only the big icon falls back to the system's; the small one is set only when the program has
    // it.
    if (!big) big = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512) /* IDI_APPLICATION */);
    ::SendMessageW(d->window, WM_SETICON, ICON_BIG, reinterpret_cast<::LPARAM>(big));
    if (little) ::SendMessageW(d->window, WM_SETICON, ICON_SMALL, reinterpret_cast<::LPARAM>(little));
    return TRUE;
  }

  // Centres on the work area of the monitor nearest the dialog, else on the system's work area,
  // keeping the dialog's size.
  BOOL centre(HWND dialog) override {
    OpenDialog* d = recordOf(sys(dialog));
    if (!d) return FALSE;
    ::RECT box{};
    ::GetWindowRect(d->window, &box);
    ::RECT area{};
    ::MONITORINFO info{};
    info.cbSize = sizeof info;
    // The work area leaves out the taskbar, so the dialog is centred in the space a window may
    // use.
    if (::GetMonitorInfoW(::MonitorFromWindow(d->window, MONITOR_DEFAULTTONEAREST), &info))
      area = info.rcWork;
    else
      ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // For example, a 1920-wide area and a 400-wide dialog give a left edge at 760.
    const int w = box.right - box.left, h = box.bottom - box.top;
    ::SetWindowPos(d->window, nullptr, area.left + (area.right - area.left - w) / 2,
                   area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }

  BOOL setTopmost(HWND dialog, bool topmost) override {
    OpenDialog* d = recordOf(sys(dialog));
    if (!d) return FALSE;
    // Neither moves nor resizes nor activates the dialog.
    return ::SetWindowPos(d->window, reinterpret_cast<::HWND>(topmost ? -1 : -2) /* HWND_TOPMOST, HWND_NOTOPMOST */, 0,
                          0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)
               ? TRUE
               : FALSE;
  }

  // The dialog window's DWLP_USER slot; the answer is the previous value, or 0 for an unknown
  // dialog.
  LONG_PTR setUserData(HWND dialog, LONG_PTR value) override {
    OpenDialog* d = recordOf(sys(dialog));
    // An unknown dialog answers 0, the same as a slot that held 0.
    return d ? ::SetWindowLongPtrW(d->window, DWLP_USER, value) : 0;
  }
  // 0 for an unknown dialog, the same as an empty slot.
  LONG_PTR userData(HWND dialog) override {
    OpenDialog* d = recordOf(sys(dialog));
    return d ? ::GetWindowLongPtrW(d->window, DWLP_USER) : 0;
  }

  // Uses the handle directly, with no record lookup, so it can be called from threads that do not
  // own the open-dialog list.
  BOOL postMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override {
    // Any thread: the system's queue takes it to the dialog's thread.  A
    // dialog that has gone takes nothing.
    return ::PostMessageW(sys(dialog), message, wParam, lParam) ? TRUE : FALSE;
  }

  // Answers the timer id, or 0 for an unknown dialog.
  UINT_PTR setTimer(HWND dialog, UINT_PTR id, UINT milliseconds) override {
    OpenDialog* d = recordOf(sys(dialog));
    // 0 milliseconds becomes 1, so that every running timer has a period; its WM_TIMER reaches the
    // procedure through dialogProcedure.
    return d ? ::SetTimer(d->window, id, std::max<UINT>(milliseconds, 1), nullptr) : 0;
  }
  // FALSE for an unknown dialog or a timer that is not running.
  BOOL killTimer(HWND dialog, UINT_PTR id) override {
    OpenDialog* d = recordOf(sys(dialog));
    return d && ::KillTimer(d->window, id) ? TRUE : FALSE;
  }

  // ---- every control ----
  BOOL hasControl(HWND dialog, int id) override { return control(dialog, id) ? TRUE : FALSE; }

  // FALSE when the dialog or the control is missing.
  BOOL setText(HWND dialog, int id, const std::string& text) override {
    ::HWND c = control(dialog, id);
    if (!c) return FALSE;
    std::wstring shown = wide(text);
    // Text boxes show their line ends as \r\n, so a bare \n gains a \r; other controls get the
    // text as given.
    if (kindOf(dialog, id) == ControlKind::textBox) shown = crlf(shown);
    return ::SetWindowTextW(c, shown.c_str()) ? TRUE : FALSE;
  }

  // nullopt when the dialog or the control is missing, so an empty text and an absent control stay
  // apart.
  std::optional<std::string> text(HWND dialog, int id) override {
    ::HWND c = control(dialog, id);
    if (!c) return std::nullopt;
    // One more character than the length, for the terminator; the buffer is then cut to what
    // GetWindowTextW copied.
    const int length = ::GetWindowTextLengthW(c);
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(c, buffer.data(), length + 1);
    buffer.resize(static_cast<size_t>(std::max(got, 0)));
    // Undoes setText's conversion, so a text box's text comes back with \n line ends.
    if (kindOf(dialog, id) == ControlKind::textBox) buffer = lf(buffer);
    return narrow(buffer);
  }

  // EnableWindow's answer is the previous state, not success, so TRUE only means the control
  // exists.
  BOOL enable(HWND dialog, int id, bool enabled) override {
    ::HWND c = control(dialog, id);
    if (!c) return FALSE;
    ::EnableWindow(c, enabled ? TRUE : FALSE);
    return TRUE;
  }
  // FALSE also for a missing control.
  BOOL isEnabled(HWND dialog, int id) override {
    ::HWND c = control(dialog, id);
    return c && ::IsWindowEnabled(c) ? TRUE : FALSE;
  }
  // ShowWindow's answer is the previous visibility, so TRUE only means the control exists.
  BOOL show(HWND dialog, int id, bool visible) override {
    ::HWND c = control(dialog, id);
    if (!c) return FALSE;
    ::ShowWindow(c, visible ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  BOOL isVisible(HWND dialog, int id) override {
    // Its own state, whether or not the dialog shows yet.
    ::HWND c = control(dialog, id);
    return c && (::GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) ? TRUE : FALSE;
  }
  // The record cannot be null here: control found the window through the same record.
  BOOL setFocus(HWND dialog, int id) override {
    ::HWND c = control(dialog, id);
    if (!c) return FALSE;
    OpenDialog* d = recordOf(sys(dialog));
    // Tells WM_INITDIALOG's handling not to run focusFirst over this choice.
    d->focusSet = true;
    ::SendMessageW(d->window, WM_NEXTDLGCTL, reinterpret_cast<::WPARAM>(c), TRUE);
    return TRUE;
  }
  // Only invalidates; the repaint, and WM_DRAWITEM for an owner-drawn button, comes when the loop
  // next paints.
  BOOL redraw(HWND dialog, int id) override {
    ::HWND c = control(dialog, id);
    return c && ::InvalidateRect(c, nullptr, TRUE) ? TRUE : FALSE;
  }

  // ---- check boxes and radio buttons ----
  BOOL setCheck(HWND dialog, int id, UINT state) override {
    ::HWND c = control(dialog, id);
    // TRUE whenever the control exists, whatever its kind.
    if (!c) return FALSE;
    ::SendMessageW(c, BM_SETCHECK, state, 0);
    return TRUE;
  }
  // A missing control reads as unchecked.
  UINT check(HWND dialog, int id) override {
    ::HWND c = control(dialog, id);
    return c ? static_cast<UINT>(::SendMessageW(c, BM_GETCHECK, 0, 0)) : BST_UNCHECKED;
  }

  // ---- drop-down lists ----
  BOOL comboReset(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::dropDownList);
    // Every drop-down call checks the declared kind first, so a list-box id gives FALSE or CB_ERR.
    if (!c) return FALSE;
    ::SendMessageW(c, CB_RESETCONTENT, 0, 0);
    return TRUE;
  }
  // CB_ADDSTRING answers the new item's index; a negative answer (CB_ERR or CB_ERRSPACE) becomes
  // CB_ERR.
  int comboAdd(HWND dialog, int id, const std::string& text) override {
    ::HWND c = controlOf(dialog, id, ControlKind::dropDownList);
    if (!c) return CB_ERR;
    const std::wstring w = wide(text);
    const auto at = ::SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<::LPARAM>(w.c_str()));
    // Only an added item widens the combo.
    if (at >= 0) widenForItem(c, w);
    return at < 0 ? CB_ERR : static_cast<int>(at);
  }
  int comboCount(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::dropDownList);
    return c ? static_cast<int>(::SendMessageW(c, CB_GETCOUNT, 0, 0)) : 0;
  }
  BOOL comboSetData(HWND dialog, int id, int index, LPARAM data) override {
    ::HWND c = controlOf(dialog, id, ControlKind::dropDownList);
    // Out-of-range indexes are refused here, before the message is sent.
    if (!c || index < 0 || index >= comboCount(dialog, id)) return FALSE;
    return ::SendMessageW(c, CB_SETITEMDATA, static_cast<::WPARAM>(index), data) != CB_ERR ? TRUE : FALSE;
  }
  LPARAM comboData(HWND dialog, int id, int index) override {
    ::HWND c = controlOf(dialog, id, ControlKind::dropDownList);
    if (!c || index < 0 || index >= comboCount(dialog, id)) return CB_ERR;
    return ::SendMessageW(c, CB_GETITEMDATA, static_cast<::WPARAM>(index), 0);
  }
  BOOL comboSetSelection(HWND dialog, int id, int index) override {
    ::HWND c = controlOf(dialog, id, ControlKind::dropDownList);
    // An index at or past the count is refused; any negative index clears the choice.
    if (!c || index >= comboCount(dialog, id)) return FALSE;
    // CB_SETCURSEL answers CB_ERR for -1 although it clears the choice.
    const auto got = ::SendMessageW(c, CB_SETCURSEL, static_cast<::WPARAM>(index < 0 ? -1 : index), 0);
    // For example, index 2 among 3 items succeeds only when CB_SETCURSEL answers 2.
    return index < 0 || got == index ? TRUE : FALSE;
  }
  int comboSelection(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::dropDownList);
    return c ? static_cast<int>(::SendMessageW(c, CB_GETCURSEL, 0, 0)) : CB_ERR;
  }

  // ---- list boxes ----
  BOOL listReset(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    if (!c) return FALSE;
    ::SendMessageW(c, LB_RESETCONTENT, 0, 0);
    return TRUE;
  }
  int listInsert(HWND dialog, int id, int index, const std::string& text) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    // An index equal to the count, or any negative index, appends; one past the count is refused.
    if (!c || index > listCount(dialog, id)) return LB_ERR;
    const std::wstring w = wide(text);
    const auto at = ::SendMessageW(c, LB_INSERTSTRING, static_cast<::WPARAM>(index < 0 ? -1 : index),
                                   reinterpret_cast<::LPARAM>(w.c_str()));
    // The new row's index, or LB_ERR.
    return at < 0 ? LB_ERR : static_cast<int>(at);
  }
  int listDelete(HWND dialog, int id, int index) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    // Answers the number of rows left.
    if (!c || index < 0 || index >= listCount(dialog, id)) return LB_ERR;
    const auto left = ::SendMessageW(c, LB_DELETESTRING, static_cast<::WPARAM>(index), 0);
    return left < 0 ? LB_ERR : static_cast<int>(left);
  }
  BOOL listSetText(HWND dialog, int id, int index, const std::string& text) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    if (!c || index < 0 || index >= listCount(dialog, id)) return FALSE;
    // A list box has no call to change a row: the row is made again in its
    // place with its selection, its data and the scrolled position kept.
    const auto selected = ::SendMessageW(c, LB_GETSEL, static_cast<::WPARAM>(index), 0);
    // The row's data and the top row are read before the deletion shifts the rows.
    const auto data = ::SendMessageW(c, LB_GETITEMDATA, static_cast<::WPARAM>(index), 0);
    const auto top = ::SendMessageW(c, LB_GETTOPINDEX, 0, 0);
    ::SendMessageW(c, WM_SETREDRAW, FALSE, 0);
    ::SendMessageW(c, LB_DELETESTRING, static_cast<::WPARAM>(index), 0);
    const std::wstring w = wide(text);
    ::SendMessageW(c, LB_INSERTSTRING, static_cast<::WPARAM>(index), reinterpret_cast<::LPARAM>(w.c_str()));
    ::SendMessageW(c, LB_SETITEMDATA, static_cast<::WPARAM>(index), data);
    // LB_GETSEL is positive for a selected row, 0 for an unselected one and LB_ERR on failure.
    if (selected > 0) ::SendMessageW(c, LB_SETSEL, TRUE, index);
    ::SendMessageW(c, LB_SETTOPINDEX, static_cast<::WPARAM>(top), 0);
    ::SendMessageW(c, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(c, nullptr, TRUE);
    return TRUE;
  }
  int listCount(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    return c ? static_cast<int>(::SendMessageW(c, LB_GETCOUNT, 0, 0)) : 0;
  }
  std::optional<std::string> listText(HWND dialog, int id, int index) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    if (!c || index < 0 || index >= listCount(dialog, id)) return std::nullopt;
    // The length leaves out the terminator; the buffer holds one more character, and the text is
    // cut to what LB_GETTEXT copied.
    const auto length = ::SendMessageW(c, LB_GETTEXTLEN, static_cast<::WPARAM>(index), 0);
    if (length < 0) return std::nullopt;
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const auto got =
        ::SendMessageW(c, LB_GETTEXT, static_cast<::WPARAM>(index), reinterpret_cast<::LPARAM>(buffer.data()));
    buffer.resize(static_cast<size_t>(std::max<::LRESULT>(got, 0)));
    return narrow(buffer);
  }
  BOOL listSetSelected(HWND dialog, int id, int index, bool selected) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    // Any negative index is sent as -1, which applies to every row; an index at or past the count
    // is refused.
    if (!c || index >= listCount(dialog, id)) return FALSE;
    return ::SendMessageW(c, LB_SETSEL, selected ? TRUE : FALSE, index < 0 ? -1 : index) != LB_ERR ? TRUE : FALSE;
  }
  std::vector<int> listSelection(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    if (!c) return {};
    // A count of zero or less covers both nothing selected and an error.
    const auto count = ::SendMessageW(c, LB_GETSELCOUNT, 0, 0);
    if (count <= 0) return {};
    std::vector<int> rows(static_cast<size_t>(count));
    const auto got =
        ::SendMessageW(c, LB_GETSELITEMS, static_cast<::WPARAM>(count), reinterpret_cast<::LPARAM>(rows.data()));
    rows.resize(static_cast<size_t>(std::max<::LRESULT>(got, 0)));
    // Ascending order whatever order the list box answers.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  BOOL listSetTopIndex(HWND dialog, int id, int index) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    return c && ::SendMessageW(c, LB_SETTOPINDEX, static_cast<::WPARAM>(index), 0) != LB_ERR ? TRUE : FALSE;
  }
  int listTopIndex(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    return c ? static_cast<int>(::SendMessageW(c, LB_GETTOPINDEX, 0, 0)) : 0;
  }
  BOOL listSetHorizontalExtent(HWND dialog, int id, int pixels) override {
    ::HWND c = controlOf(dialog, id, ControlKind::listBox);
    // A negative extent is sent as 0.
    if (!c) return FALSE;
    ::SendMessageW(c, LB_SETHORIZONTALEXTENT, static_cast<::WPARAM>(std::max(pixels, 0)), 0);
    return TRUE;
  }

  // ---- trackbars ----
  BOOL trackbarSetRange(HWND dialog, int id, int minimum, int maximum, bool redraw) override {
    ::HWND c = controlOf(dialog, id, ControlKind::trackbar);
    // The minimum is set without a redraw and the maximum with the caller's choice, so the control
    // repaints at most once.
    if (!c) return FALSE;
    ::SendMessageW(c, TBM_SETRANGEMIN, FALSE, minimum);
    ::SendMessageW(c, TBM_SETRANGEMAX, redraw ? TRUE : FALSE, maximum);
    return TRUE;
  }
  BOOL trackbarSetPosition(HWND dialog, int id, int position) override {
    ::HWND c = controlOf(dialog, id, ControlKind::trackbar);
    // TBM_SETPOS with TRUE redraws the thumb at the new position.
    if (!c) return FALSE;
    ::SendMessageW(c, TBM_SETPOS, TRUE, position);
    return TRUE;
  }
  int trackbarPosition(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::trackbar);
    return c ? static_cast<int>(::SendMessageW(c, TBM_GETPOS, 0, 0)) : 0;
  }
  BOOL trackbarSetPageSize(HWND dialog, int id, int size) override {
    ::HWND c = controlOf(dialog, id, ControlKind::trackbar);
    if (!c) return FALSE;
    ::SendMessageW(c, TBM_SETPAGESIZE, 0, size);
    return TRUE;
  }
  BOOL trackbarSetLineSize(HWND dialog, int id, int size) override {
    ::HWND c = controlOf(dialog, id, ControlKind::trackbar);
    if (!c) return FALSE;
    ::SendMessageW(c, TBM_SETLINESIZE, 0, size);
    return TRUE;
  }
  BOOL trackbarSetTickFrequency(HWND dialog, int id, int every) override {
    ::HWND c = controlOf(dialog, id, ControlKind::trackbar);
    // A frequency below 1 becomes 1.
    if (!c) return FALSE;
    ::SendMessageW(c, TBM_SETTICFREQ, static_cast<::WPARAM>(std::max(every, 1)), 0);
    return TRUE;
  }

  // ---- tabs ----
  int tabInsert(HWND dialog, int id, int index, const std::string& text) override {
    ::HWND c = controlOf(dialog, id, ControlKind::tab);
    // -1 for a missing control or one of another kind.
    if (!c) return -1;
    std::wstring w = wide(text);
    ::TCITEMW item{};
    item.mask = TCIF_TEXT;
    // TCITEMW takes a writable pointer, which is why w is not const.
    item.pszText = w.data();
    const int count = static_cast<int>(::SendMessageW(c, TCM_GETITEMCOUNT, 0, 0));
    // A negative index or one past the count appends; for example count 3 and index 7 give 3.
    const int at = index < 0 || index > count ? count : index;
    return static_cast<int>(
        ::SendMessageW(c, TCM_INSERTITEMW, static_cast<::WPARAM>(at), reinterpret_cast<::LPARAM>(&item)));
  }
  int tabSelection(HWND dialog, int id) override {
    ::HWND c = controlOf(dialog, id, ControlKind::tab);
    return c ? static_cast<int>(::SendMessageW(c, TCM_GETCURSEL, 0, 0)) : -1;
  }
  BOOL tabSetSelection(HWND dialog, int id, int index) override {
    ::HWND c = controlOf(dialog, id, ControlKind::tab);
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the procedure hears tab changes only from the user.
    if (!c || index < 0 || index >= static_cast<int>(::SendMessageW(c, TCM_GETITEMCOUNT, 0, 0))) return FALSE;
    ::SendMessageW(c, TCM_SETCURSEL, static_cast<::WPARAM>(index), 0);
    return TRUE;
  }

  // ---- progress bars ----
  BOOL progressSetRange(HWND dialog, int id, int minimum, int maximum) override {
    ::HWND c = controlOf(dialog, id, ControlKind::progress);
    if (!c) return FALSE;
    ::SendMessageW(c, PBM_SETRANGE32, static_cast<::WPARAM>(minimum), maximum);
    return TRUE;
  }
  BOOL progressSetPosition(HWND dialog, int id, int position) override {
    ::HWND c = controlOf(dialog, id, ControlKind::progress);
    if (!c) return FALSE;
    ::SendMessageW(c, PBM_SETPOS, static_cast<::WPARAM>(position), 0);
    return TRUE;
  }

  // ---- owner drawing ----
  BOOL fillRect(HDC dc, const RECT& rect, COLORREF colour) override {
    // dc is the value that dialogProcedure wrapped from WM_DRAWITEM's hDC.
    if (isNull(dc)) return FALSE;
    ::HBRUSH brush = ::CreateSolidBrush(colour);
    if (!brush) return FALSE;
    const ::RECT area{rect.left, rect.top, rect.right, rect.bottom};
    const int done = ::FillRect(reinterpret_cast<::HDC>(handleValue(dc)), &area, brush);
    ::DeleteObject(brush);
    return done ? TRUE : FALSE;
  }

  // ---- common dialogs ----
  int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
    // With no owner given, the innermost open dialog owns the box.
    return win::dialogMessageBox(ownerWindow(owner), text, caption, type);
  }
  BOOL chooseColor(CHOOSECOLORA* choice) override {
    // A null request is refused before any owner is looked up.
    if (!choice) return FALSE;
    return win::chooseColour(ownerWindow(choice->hwndOwner), choice) ? TRUE : FALSE;
  }
  BOOL openFileNames(OPENFILENAMEA* request, DWORD* error) override {
    if (!request) return FALSE;
    return win::openFileNames(ownerWindow(request->hwndOwner), request, error) ? TRUE : FALSE;
  }
  std::optional<std::string> browseForFolder(HWND owner, const std::string& title,
                                             const std::string& startFolder) override {
    return win::browseForFolder(ownerWindow(owner), title, startFolder);
  }

 private:
  // For example "a\nb\r\nc" becomes "a\r\nb\r\nc"; a \n that already has its \r is left alone, and
  // so is a lone \r.
  static std::wstring crlf(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out.push_back(L'\r');
      out.push_back(text[i]);
    }
    return out;
  }
  // Drops each \r that comes right before a \n: "a\r\nb\rc" becomes "a\nb\rc", so lf(crlf(t))
  // gives back any text t that has no \r\n.
  static std::wstring lf(const std::wstring& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) out.push_back(text[i]);
    return out;
  }

  // The owner of a new dialog or box: the one given, else the innermost open
  // dialog, so that nothing opens behind a dialog.
  static ::HWND ownerWindow(HWND owner) {
    // An owner that is no longer a window is passed over, like no owner.
    if (!isNull(owner) && ::IsWindow(sys(owner))) return sys(owner);
    const auto& open = openDialogs();
    // Dialogs already ended are skipped, since they stay on the list until WM_NCDESTROY.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
      if (!(*it)->ended) return (*it)->window;
    // With no dialog open, the new window has no owner.
    return nullptr;
  }

  // GetDlgItem finds any child with that id, declared in the template or not.
  static ::HWND control(HWND dialog, int id) {
    OpenDialog* d = recordOf(sys(dialog));
    return d ? ::GetDlgItem(d->window, id) : nullptr;
  }
  // nullopt for an unknown dialog or an id the template does not declare.
  static std::optional<ControlKind> kindOf(HWND dialog, int id) {
    OpenDialog* d = recordOf(sys(dialog));
    if (!d) return std::nullopt;
    const DialogControl* c = controlDef(*d, id);
    return c ? std::optional<ControlKind>(c->kind) : std::nullopt;
  }
  // The control, when it is of the kind the call is for.
  static ::HWND controlOf(HWND dialog, int id, ControlKind kind) {
    return kindOf(dialog, id) == kind ? control(dialog, id) : nullptr;
  }
};

}  // namespace

// Any host already installed, such as a test's, is returned and this one is never built.
DialogHost* ensureDialogHost() {
  if (DialogHost* installed = dialogHost()) return installed;
  // Installed, as the GTK host is: the dialog calls reach the installed host.
  static Win32DialogHost host;
  setDialogHost(&host);
  return &host;
}

// Pictures of the dialogs are the system's tools' to take here.
bool keepDialogPictures(const std::string&) { return false; }

}  // namespace platform
