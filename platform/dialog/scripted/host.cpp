/*
 * Plays the part of the dialog system for tests: each dialog's controls are plain ScriptedControl
 * records, and a test script acts on them as a user would, while the shared core_ keeps dialog
 * states, message delivery, posted messages and timers. dialogBox builds the records from the
 * template, sends WM_INITDIALOG, runs the next script queued for that template and insists the
 * script ends the dialog. The Win32-style calls the dialog code makes read and write the same
 * records or take queued answers for choosers and message boxes. Misuse is never thrown; it is
 * appended to problems as text for the test to check. User actions check the control is usable,
 * change its state, send the matching notification, then draw any colour buttons queued for
 * redraw.
 */
#include "platform/dialog/scripted/host.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

// Formats the handle in hex, e.g. handle 42 and id 1001 give "dialog 0x2a control 1001"; longer
// text is cut at 63 characters.
std::string describe(HWND dialog, int id) {
  char text[64];
  std::snprintf(text, sizeof text, "dialog 0x%lx control %d", static_cast<unsigned long>(dialog), id);
  return text;
}

}  // namespace

// ---- ScriptedControl --------------------------------------------------------------

std::vector<std::string> ScriptedControl::rowTexts() const {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.text);
  return out;
}

// Indices in row order, e.g. rows a, b*, c* give {1, 2}.
std::vector<int> ScriptedControl::selectedRows() const {
  std::vector<int> out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].selected) out.push_back(static_cast<int>(i));
  return out;
}

std::vector<std::string> ScriptedControl::itemTexts() const {
  std::vector<std::string> out;
  // Each item pairs its text (first) with the data set by comboSetData (second).
  for (const auto& item : items) out.push_back(item.first);
  return out;
}

// ---- ScriptedDialog -----------------------------------------------------------------

const ScriptedControl& ScriptedDialog::control(int id) const {
  auto it = controls_.find(id);
  if (it != controls_.end()) return it->second;
  // Logs a problem and returns one shared, default-constructed control so the script can go on
  // reading default values.
  host_->problem("the script looked at " + describe(handle(), id) + ", which the dialog lacks");
  static const ScriptedControl none;
  return none;
}

ScriptedControl* ScriptedDialog::mutableControl(int id) {
  auto it = controls_.find(id);
  // Silent on a missing id; callers that need a problem reported do it themselves.
  return it == controls_.end() ? nullptr : &it->second;
}

std::optional<COLORREF> ScriptedDialog::filledColour(int id) const {
  const ScriptedControl& c = control(id);
  // Fills accumulate over every draw, so the last one is the colour drawn most recently; empty
  // when the control was never filled.
  if (c.fills.empty()) return std::nullopt;
  return c.fills.back().colour;
}

ScriptedControl* ScriptedDialog::usable(int id, const char* action) {
  ScriptedControl* c = mutableControl(id);
  std::string why;
  // Reasons are checked in this order and the first that applies is reported, e.g. a hidden and
  // disabled control is reported as hidden.
  if (ended())
    why = "the dialog has ended";
  else if (!c)
    why = "the dialog lacks it";
  else if (!c->visible)
    why = "it is hidden";
  else if (!c->enabled)
    why = "it is disabled";
  if (why.empty()) return c;
  host_->problem(std::string("a user can't ") + action + " " + describe(handle(), id) + ": " + why);
  return nullptr;
}

INT_PTR ScriptedDialog::send(UINT message, WPARAM wParam, LPARAM lParam) {
  // Once the dialog has ended, no message reaches it and the result is 0.
  if (ended()) return 0;
  const INT_PTR r = host_->core_.send(handle(), message, wParam, lParam);
  // The handler may have asked for redraws, which are carried out only here.
  drawPending();
  return r;
}

void ScriptedDialog::command(int id, WORD notification) {
  host_->core_.command(handle(), id, notification);
  drawPending();
}

void ScriptedDialog::drawPending() {
  // First in, first out; ids queued while drawing are drawn in the same loop. Ending the dialog
  // stops the loop and leaves the rest queued.
  while (!ended() && !redrawPending_.empty()) {
    const int id = redrawPending_.front();
    redrawPending_.erase(redrawPending_.begin());
    ScriptedControl* c = mutableControl(id);
    // Only colour buttons are drawn; other queued ids are dropped.
    if (!c || c->definition.kind != ControlKind::colorButton) continue;
    ++c->drawCount;
    // Passing the control as the surface is what lets fillRect find it again from the device
    // context. Every colour button is drawn at 40x20.
    host_->core_.drawItem(handle(), id, RECT{0, 0, 40, 20}, c);
  }
}

bool ScriptedDialog::click(int id) {
  ScriptedControl* c = usable(id, "click");
  if (!c) return false;
  switch (c->definition.kind) {
    // Any state other than checked, such as indeterminate, becomes checked.
    case ControlKind::checkBox: c->checked = c->checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    case ControlKind::radioButton: {
      // The radio buttons next to it in its container form its group.
      auto at = std::find(order_.begin(), order_.end(), id);
      auto same = [&](int other) {
        const ScriptedControl& o = controls_.at(other);
        return o.definition.kind == ControlKind::radioButton && o.definition.group == c->definition.group;
      };
      // Example: order_ 10, 11, 12, 13 with 10, 11, 13 radio buttons of one group and 12 an edit
      // box; clicking 11 clears 10 and 11 but not 13, since 12 ends the run.
      auto first = at;
      while (first != order_.begin() && same(*(first - 1))) --first;
      auto last = at;
      while (last + 1 != order_.end() && same(*(last + 1))) ++last;
      for (auto it = first; it <= last; ++it) controls_.at(*it).checked = BST_UNCHECKED;
      c->checked = BST_CHECKED;
      break;
    }
    case ControlKind::pushButton:
    case ControlKind::colorButton: break;
    // A control that can't be clicked gets no notification.
    default: host_->problem("a user can't click " + describe(handle(), id) + ": it is not a button"); return false;
  }
  command(id, BN_CLICKED);
  return true;
}

// Replaces the whole text rather than adding to it, and sends EN_CHANGE even if the text is
// unchanged.
bool ScriptedDialog::type(int id, const std::string& text) {
  ScriptedControl* c = usable(id, "type into");
  if (!c) return false;
  if (c->definition.kind != ControlKind::edit) {
    host_->problem("a user can't type into " + describe(handle(), id) + ": it is not an edit box");
    return false;
  }
  // The limit counts letters, as an edit box does, not their UTF-8 bytes.
  std::string typed;
  size_t letters = 0;
  for (size_t i = 0; i < text.size();) {
    size_t end = i + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    const char ch = text[i];
    const bool digit = ch >= '0' && ch <= '9';
    // With kDigitsOnly, letters other than ASCII digits are dropped and don't count, so "a1b2"
    // gives "12".
    if (!(c->definition.style & ControlStyle::kDigitsOnly) || digit) {
      // A maxLength of zero or less means no limit. Example: limit 3 and "é12a" keep é, 1, 2 (four
      // bytes) and stop before a.
      if (c->definition.maxLength > 0 && letters >= static_cast<size_t>(c->definition.maxLength)) break;
      typed.append(text, i, end - i);
      ++letters;
    }
    i = end;
  }
  c->text = typed;
  command(id, EN_CHANGE);
  return true;
}

bool ScriptedDialog::selectCombo(int id, int index) {
  ScriptedControl* c = usable(id, "choose in");
  if (!c) return false;
  // An index outside the items is a problem and sends no CBN_SELCHANGE.
  if (index < 0 || static_cast<size_t>(index) >= c->items.size()) {
    host_->problem("a user can't choose item " + std::to_string(index) + " of " + describe(handle(), id));
    return false;
  }
  c->selection = index;
  command(id, CBN_SELCHANGE);
  return true;
}

bool ScriptedDialog::selectRows(int id, const std::vector<int>& rows) {
  ScriptedControl* c = usable(id, "select rows of");
  if (!c) return false;
  // Every index is checked before any is changed, so one bad row leaves the selection as it was.
  for (int r : rows)
    if (r < 0 || static_cast<size_t>(r) >= c->rows.size()) {
      host_->problem("a user can't select row " + std::to_string(r) + " of " + describe(handle(), id));
      return false;
    }
  // The given rows replace the selection; an empty list clears it and still notifies.
  for (auto& row : c->rows) row.selected = false;
  for (int r : rows) c->rows[static_cast<size_t>(r)].selected = true;
  command(id, LBN_SELCHANGE);
  return true;
}

bool ScriptedDialog::setTrackbar(int id, int position) {
  ScriptedControl* c = usable(id, "move");
  if (!c) return false;
  // std::max keeps the clamp bounds in order if the maximum lies below the minimum: range 5..2
  // puts any position at 5. No notification is sent.
  c->position = std::clamp(position, c->minimum, std::max(c->minimum, c->maximum));
  return true;
}

bool ScriptedDialog::selectTab(int id, int index) {
  ScriptedControl* c = usable(id, "select a tab of");
  if (!c) return false;
  if (index < 0 || static_cast<size_t>(index) >= c->tabs.size()) {
    host_->problem("a user can't select tab " + std::to_string(index) + " of " + describe(handle(), id));
    return false;
  }
  c->tabSelection = index;
  // A tab change goes through the core's tab handler rather than as a command.
  host_->core_.tabChanged(handle(), id);
  drawPending();
  return true;
}

void ScriptedDialog::pressEscape() {
  // A disabled Cancel button can't be pressed with Escape either.
  const ScriptedControl* cancel = mutableControl(IDCANCEL);
  if (cancel && !cancel->enabled) return;
  // With no IDCANCEL control at all, the command is still sent.
  command(IDCANCEL, BN_CLICKED);
}

void ScriptedDialog::pressEnter() {
  // The template decides which button Enter presses; a hidden or disabled one is not pressed, and
  // one without a control record still gets the command.
  const int target = DialogCore::defaultButton(dialogTemplate());
  const ScriptedControl* c = mutableControl(target);
  if (c && (!c->enabled || !c->visible)) return;
  command(target, BN_CLICKED);
}

// Same check as Escape: a disabled Cancel button blocks closing too.
void ScriptedDialog::closeWindow() { pressEscape(); }

int ScriptedDialog::pump() {
  int n = 0;
  // Delivers posted messages one at a time, drawing after each, until none are left or the dialog
  // ends; returns how many were delivered.
  while (!ended() && host_->core_.deliverPosted(handle())) {
    drawPending();
    ++n;
  }
  return n;
}

bool ScriptedDialog::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // The deadline is fixed on entry, so each wake-up does not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pump();
    if (done()) return true;
    // After the dialog ends nothing more can be posted to it, so done() is final.
    if (ended()) return done();
    // waitForPost returns false at the deadline; one last pump handles anything posted just before
    // it.
    if (!host_->core_.waitForPost(handle(), deadline)) {
      pump();
      return done();
    }
  }
}

bool ScriptedDialog::fireTimer(UINT_PTR id) {
  // Timers never fire on their own here: startTimer and stopTimer do no scheduling, so a test
  // fires a running timer explicitly.
  if (ended() || !timerRunning(id)) return false;
  host_->core_.timerFired(handle(), id);
  drawPending();
  return true;
}

// ---- ScriptedDialogHost ---------------------------------------------------------------

ScriptedDialogHost::ScriptedDialogHost() = default;
ScriptedDialogHost::~ScriptedDialogHost() = default;

// Scripts queue per template id and are used first in, first out, one per opening of that dialog.
void ScriptedDialogHost::onDialog(int templateId, Script script) { scripts_[templateId].push_back(std::move(script)); }

ScriptedDialog* ScriptedDialogHost::current() {
  const std::vector<DialogState*> open = core_.openDialogs();
  // The dialog opened last, or null when none is open.
  return open.empty() ? nullptr : static_cast<ScriptedDialog*>(open.back());
}

ScriptedDialog* ScriptedDialogHost::find(HWND dialog) { return static_cast<ScriptedDialog*>(core_.find(dialog)); }

uintptr_t ScriptedDialogHost::startTimer(HWND, UINT_PTR, UINT milliseconds) { return milliseconds; }

void ScriptedDialogHost::stopTimer(uintptr_t) {}

// Posts are left waiting in the core until pump or waitUntil delivers them.
void ScriptedDialogHost::posted() {}

void ScriptedDialogHost::problem(std::string text) { problems.push_back(std::move(text)); }

ScriptedControl* ScriptedDialogHost::control(HWND dialog, int id, const char* call) {
  ScriptedDialog* d = find(dialog);
  if (!d) {
    problem(std::string(call) + " on 0x" + std::to_string(handleValue(dialog)) + ", which is no open dialog");
    return nullptr;
  }
  ScriptedControl* c = d->mutableControl(id);
  if (!c) problem(std::string(call) + " on " + describe(dialog, id) + ", which the dialog lacks");
  return c;
}

ScriptedControl* ScriptedDialogHost::controlOfKind(HWND dialog, int id, ControlKind kind, const char* call) {
  ScriptedControl* c = control(dialog, id, call);
  if (c && c->definition.kind != kind) {
    problem(std::string(call) + " on " + describe(dialog, id) + ", a control of another kind");
    return nullptr;
  }
  return c;
}

INT_PTR ScriptedDialogHost::dialogBox(const DialogTemplate& dialog, HWND owner, DLGPROC proc, LPARAM param) {
  (void)owner;
  opened.push_back(dialog.id);
  // Ownership passes to the core at open; the reference d is used until close at the end.
  auto* made = new ScriptedDialog;
  ScriptedDialog& d = *made;
  core_.open(std::unique_ptr<DialogState>(static_cast<DialogState*>(made)), dialog, proc);
  d.host_ = this;
  d.caption_ = dialog.caption;
  for (const DialogControl& def : dialog.controls) {
    // The first definition of an id wins. Repeated IDC_STATIC ids are expected, as many static
    // texts share them, so only other repeats are problems.
    if (d.controls_.count(def.id)) {
      if (def.id != IDC_STATIC)
        problem("template " + std::to_string(dialog.id) + " repeats control " + std::to_string(def.id));
      continue;
    }
    ScriptedControl c;
    c.definition = def;
    c.text = def.text;
    c.visible = !(def.style & ControlStyle::kHidden);
    c.enabled = !(def.style & ControlStyle::kDisabled);
    d.controls_[def.id] = c;
    d.order_.push_back(def.id);
    // Colour buttons are queued so their first draw happens after WM_INITDIALOG is sent.
    if (def.kind == ControlKind::colorButton) d.redrawPending_.push_back(def.id);
  }

  d.send(WM_INITDIALOG, 0, param);
  // If WM_INITDIALOG already ended the dialog, no script runs and the queued one stays for the
  // next opening.
  if (!d.ended()) {
    auto it = scripts_.find(dialog.id);
    if (it == scripts_.end() || it->second.empty()) {
      problem("dialog " + std::to_string(dialog.id) + " opened without a script");
      // Ending with -1 keeps dialogBox from returning with the dialog still open.
      core_.end(d.handle(), -1);
    } else {
      Script script = std::move(it->second.front());
      it->second.pop_front();
      script(d);
      if (!d.ended()) {
        problem("the script of dialog " + std::to_string(dialog.id) + " left it open");
        core_.end(d.handle(), -1);
      }
    }
  }
  const INT_PTR result = d.result();
  // The state is destroyed and closed only after the result is read.
  core_.destroy(d.handle());
  core_.close(d.handle());
  return result;
}

BOOL ScriptedDialogHost::endDialog(HWND dialog, INT_PTR result) {
  // The core returns false for a handle it doesn't hold open.
  if (!core_.end(dialog, result)) {
    problem("EndDialog on 0x" + std::to_string(handleValue(dialog)) + ", which is no open dialog");
    return FALSE;
  }
  return TRUE;
}

BOOL ScriptedDialogHost::setCaption(HWND dialog, const std::string& text) {
  ScriptedDialog* d = find(dialog);
  if (!d) return FALSE;
  d->caption_ = text;
  return TRUE;
}

BOOL ScriptedDialogHost::setIcon(HWND dialog, HICON icon) {
  ScriptedDialog* d = find(dialog);
  if (!d) return FALSE;
  d->icon_ = icon;
  return TRUE;
}

BOOL ScriptedDialogHost::centre(HWND dialog) {
  ScriptedDialog* d = find(dialog);
  if (!d) return FALSE;
  d->centred_ = true;
  return TRUE;
}

BOOL ScriptedDialogHost::setTopmost(HWND dialog, bool topmost) {
  ScriptedDialog* d = find(dialog);
  if (!d) return FALSE;
  d->topmost_ = topmost;
  return TRUE;
}

LONG_PTR ScriptedDialogHost::setUserData(HWND dialog, LONG_PTR value) {
  LONG_PTR old = 0;
  // The core writes the old value; 0 is returned if it writes none.
  core_.setUserData(dialog, value, &old);
  return old;
}

LONG_PTR ScriptedDialogHost::userData(HWND dialog) { return core_.userData(dialog); }

BOOL ScriptedDialogHost::postMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Always TRUE: the message waits in the core until a pump delivers it.
  core_.post(dialog, message, wParam, lParam);
  return TRUE;
}

UINT_PTR ScriptedDialogHost::setTimer(HWND dialog, UINT_PTR id, UINT milliseconds) {
  return core_.setTimer(dialog, id, milliseconds);
}

BOOL ScriptedDialogHost::killTimer(HWND dialog, UINT_PTR id) { return core_.killTimer(dialog, id) ? TRUE : FALSE; }

BOOL ScriptedDialogHost::hasControl(HWND dialog, int id) {
  ScriptedDialog* d = find(dialog);
  return d && d->has(id);
}

BOOL ScriptedDialogHost::setText(HWND dialog, int id, const std::string& text) {
  ScriptedControl* c = control(dialog, id, "SetDlgItemText");
  if (!c) return FALSE;
  c->text = text;
  return TRUE;
}

std::optional<std::string> ScriptedDialogHost::text(HWND dialog, int id) {
  ScriptedControl* c = control(dialog, id, "GetDlgItemText");
  if (!c) return std::nullopt;
  return c->text;
}

BOOL ScriptedDialogHost::enable(HWND dialog, int id, bool enabled) {
  ScriptedControl* c = control(dialog, id, "EnableWindow");
  if (!c) return FALSE;
  c->enabled = enabled;
  return TRUE;
}

BOOL ScriptedDialogHost::isEnabled(HWND dialog, int id) {
  ScriptedControl* c = control(dialog, id, "IsWindowEnabled");
  return c && c->enabled;
}

BOOL ScriptedDialogHost::show(HWND dialog, int id, bool visible) {
  ScriptedControl* c = control(dialog, id, "ShowWindow");
  if (!c) return FALSE;
  c->visible = visible;
  return TRUE;
}

BOOL ScriptedDialogHost::isVisible(HWND dialog, int id) {
  ScriptedControl* c = control(dialog, id, "IsWindowVisible");
  return c && c->visible;
}

BOOL ScriptedDialogHost::setFocus(HWND dialog, int id) {
  ScriptedDialog* d = find(dialog);
  ScriptedControl* c = control(dialog, id, "SetFocus");
  // A missing control was already reported by control(); the dialog check only guards the loop
  // below.
  if (!d || !c) return FALSE;
  // At most one control holds the focus: all are cleared before this one is set.
  for (auto& entry : d->controls_) entry.second.focused = false;
  c->focused = true;
  return TRUE;
}

BOOL ScriptedDialogHost::redraw(HWND dialog, int id) {
  ScriptedDialog* d = find(dialog);
  if (!d || !control(dialog, id, "InvalidateRect")) return FALSE;
  // Queued, not drawn now: the draw happens when the current send, command or pump finishes.
  d->redrawPending_.push_back(id);
  return TRUE;
}

BOOL ScriptedDialogHost::setCheck(HWND dialog, int id, UINT state) {
  ScriptedControl* c = control(dialog, id, "CheckDlgButton");
  if (!c) return FALSE;
  if (c->definition.kind != ControlKind::checkBox && c->definition.kind != ControlKind::radioButton) {
    problem("CheckDlgButton on " + describe(dialog, id) + ", which is no check box or radio button");
    return FALSE;
  }
  // Any state but BST_CHECKED is stored as unchecked, so indeterminate is not kept.
  c->checked = state == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
  return TRUE;
}

UINT ScriptedDialogHost::check(HWND dialog, int id) {
  ScriptedControl* c = control(dialog, id, "IsDlgButtonChecked");
  return c ? c->checked : BST_UNCHECKED;
}

BOOL ScriptedDialogHost::comboReset(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::dropDownList, "CB_RESETCONTENT");
  if (!c) return FALSE;
  c->items.clear();
  c->selection = -1;
  return TRUE;
}

int ScriptedDialogHost::comboAdd(HWND dialog, int id, const std::string& text) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::dropDownList, "CB_ADDSTRING");
  if (!c) return CB_ERR;
  // Appended with data 0 and never sorted; the new index is returned.
  c->items.emplace_back(text, 0);
  return static_cast<int>(c->items.size()) - 1;
}

int ScriptedDialogHost::comboCount(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::dropDownList, "CB_GETCOUNT");
  return c ? static_cast<int>(c->items.size()) : CB_ERR;
}

BOOL ScriptedDialogHost::comboSetData(HWND dialog, int id, int index, LPARAM data) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::dropDownList, "CB_SETITEMDATA");
  if (!c || index < 0 || static_cast<size_t>(index) >= c->items.size()) return FALSE;
  c->items[static_cast<size_t>(index)].second = data;
  return TRUE;
}

LPARAM ScriptedDialogHost::comboData(HWND dialog, int id, int index) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::dropDownList, "CB_GETITEMDATA");
  if (!c || index < 0 || static_cast<size_t>(index) >= c->items.size()) return CB_ERR;
  return c->items[static_cast<size_t>(index)].second;
}

BOOL ScriptedDialogHost::comboSetSelection(HWND dialog, int id, int index) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::dropDownList, "CB_SETCURSEL");
  if (!c) return FALSE;
  // An out-of-range index clears the selection; only -1, the request to deselect, reports success.
  // Example: 3 items and index 5 give selection -1 and FALSE.
  if (index < 0 || static_cast<size_t>(index) >= c->items.size()) {
    c->selection = -1;
    return index == -1;
  }
  c->selection = index;
  return TRUE;
}

int ScriptedDialogHost::comboSelection(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::dropDownList, "CB_GETCURSEL");
  return c ? c->selection : CB_ERR;
}

BOOL ScriptedDialogHost::listReset(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_RESETCONTENT");
  if (!c) return FALSE;
  c->rows.clear();
  c->topIndex = 0;
  return TRUE;
}

int ScriptedDialogHost::listInsert(HWND dialog, int id, int index, const std::string& text) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_INSERTSTRING");
  if (!c) return LB_ERR;
  // A negative index appends; an index equal to the row count also appends. Example: 2 rows and
  // index -1 insert at 2 and return 2.
  if (index < 0) index = static_cast<int>(c->rows.size());
  if (static_cast<size_t>(index) > c->rows.size()) return LB_ERR;
  c->rows.insert(c->rows.begin() + index, ScriptedControl::Row{text, false});
  return index;
}

int ScriptedDialogHost::listDelete(HWND dialog, int id, int index) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_DELETESTRING");
  if (!c || index < 0 || static_cast<size_t>(index) >= c->rows.size()) return LB_ERR;
  c->rows.erase(c->rows.begin() + index);
  // Returns the rows left and pulls the top index back to the last row, 0 when empty. Example: 3
  // rows, top 2, delete row 0 leaves 2 rows with top 1.
  c->topIndex = std::min(c->topIndex, std::max(0, static_cast<int>(c->rows.size()) - 1));
  return static_cast<int>(c->rows.size());
}

BOOL ScriptedDialogHost::listSetText(HWND dialog, int id, int index, const std::string& text) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "list row text");
  if (!c || index < 0 || static_cast<size_t>(index) >= c->rows.size()) return FALSE;
  c->rows[static_cast<size_t>(index)].text = text;
  return TRUE;
}

int ScriptedDialogHost::listCount(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_GETCOUNT");
  return c ? static_cast<int>(c->rows.size()) : LB_ERR;
}

std::optional<std::string> ScriptedDialogHost::listText(HWND dialog, int id, int index) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_GETTEXT");
  if (!c || index < 0 || static_cast<size_t>(index) >= c->rows.size()) return std::nullopt;
  return c->rows[static_cast<size_t>(index)].text;
}

BOOL ScriptedDialogHost::listSetSelected(HWND dialog, int id, int index, bool selected) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_SETSEL");
  if (!c) return FALSE;
  // Index -1 applies the state to every row.
  if (index == -1) {
    for (auto& r : c->rows) r.selected = selected;
    return TRUE;
  }
  if (index < 0 || static_cast<size_t>(index) >= c->rows.size()) return FALSE;
  c->rows[static_cast<size_t>(index)].selected = selected;
  return TRUE;
}

std::vector<int> ScriptedDialogHost::listSelection(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_GETSELITEMS");
  return c ? c->selectedRows() : std::vector<int>();
}

BOOL ScriptedDialogHost::listSetTopIndex(HWND dialog, int id, int index) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_SETTOPINDEX");
  // 0 is accepted even for an empty list; any other index must name an existing row.
  if (!c || index < 0 || (index > 0 && static_cast<size_t>(index) >= c->rows.size())) return FALSE;
  c->topIndex = index;
  return TRUE;
}

int ScriptedDialogHost::listTopIndex(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_GETTOPINDEX");
  return c ? c->topIndex : LB_ERR;
}

BOOL ScriptedDialogHost::listSetHorizontalExtent(HWND dialog, int id, int pixels) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::listBox, "LB_SETHORIZONTALEXTENT");
  if (!c) return FALSE;
  c->horizontalExtent = pixels;
  return TRUE;
}

BOOL ScriptedDialogHost::trackbarSetRange(HWND dialog, int id, int minimum, int maximum, bool) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::trackbar, "TBM_SETRANGE");
  if (!c) return FALSE;
  c->minimum = minimum;
  c->maximum = maximum;
  // The last argument is ignored; the position is pulled into the new range, e.g. 50 becomes 20
  // under 0..20.
  c->position = std::clamp(c->position, minimum, std::max(minimum, maximum));
  return TRUE;
}

BOOL ScriptedDialogHost::trackbarSetPosition(HWND dialog, int id, int position) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::trackbar, "TBM_SETPOS");
  if (!c) return FALSE;
  // A trackbar keeps its thumb inside its range, whatever it is given.
  c->position = std::clamp(position, c->minimum, std::max(c->minimum, c->maximum));
  return TRUE;
}

int ScriptedDialogHost::trackbarPosition(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::trackbar, "TBM_GETPOS");
  return c ? c->position : 0;
}

BOOL ScriptedDialogHost::trackbarSetPageSize(HWND dialog, int id, int size) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::trackbar, "TBM_SETPAGESIZE");
  if (!c) return FALSE;
  c->pageSize = size;
  return TRUE;
}

BOOL ScriptedDialogHost::trackbarSetLineSize(HWND dialog, int id, int size) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::trackbar, "TBM_SETLINESIZE");
  if (!c) return FALSE;
  c->lineSize = size;
  return TRUE;
}

BOOL ScriptedDialogHost::trackbarSetTickFrequency(HWND dialog, int id, int every) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::trackbar, "TBM_SETTICFREQ");
  if (!c) return FALSE;
  c->tickFrequency = every;
  return TRUE;
}

int ScriptedDialogHost::tabInsert(HWND dialog, int id, int index, const std::string& text) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::tab, "TCM_INSERTITEM");
  if (!c) return -1;
  // An index out of range appends. The first tab inserted becomes selected when none was.
  if (index < 0 || static_cast<size_t>(index) > c->tabs.size()) index = static_cast<int>(c->tabs.size());
  c->tabs.insert(c->tabs.begin() + index, text);
  if (c->tabSelection < 0) c->tabSelection = 0;
  return index;
}

int ScriptedDialogHost::tabSelection(HWND dialog, int id) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::tab, "TCM_GETCURSEL");
  return c ? c->tabSelection : -1;
}

BOOL ScriptedDialogHost::tabSetSelection(HWND dialog, int id, int index) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::tab, "TCM_SETCURSEL");
  if (!c || index < 0 || static_cast<size_t>(index) >= c->tabs.size()) return FALSE;
  // Unlike selectTab, this sends no tab-change notification.
  c->tabSelection = index;
  return TRUE;
}

BOOL ScriptedDialogHost::progressSetRange(HWND dialog, int id, int minimum, int maximum) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::progress, "PBM_SETRANGE");
  if (!c) return FALSE;
  c->progressMinimum = minimum;
  c->progressMaximum = maximum;
  return TRUE;
}

BOOL ScriptedDialogHost::progressSetPosition(HWND dialog, int id, int position) {
  ScriptedControl* c = controlOfKind(dialog, id, ControlKind::progress, "PBM_SETPOS");
  if (!c) return FALSE;
  // Clamped as a trackbar is, with the same guard for an inverted range.
  c->progressPosition = std::clamp(position, c->progressMinimum, std::max(c->progressMinimum, c->progressMaximum));
  return TRUE;
}

BOOL ScriptedDialogHost::fillRect(HDC dc, const RECT& rect, COLORREF colour) {
  // The core maps the device context back to the control passed to drawItem; outside a draw it
  // gives null.
  auto* c = static_cast<ScriptedControl*>(core_.surfaceOf(dc));
  if (!c) {
    problem("FillRect outside WM_DRAWITEM");
    return FALSE;
  }
  c->fills.push_back(ScriptedControl::Fill{rect, colour});
  return TRUE;
}

int ScriptedDialogHost::messageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // Queued answers are used first in, first out; otherwise the default for this box type. Every
  // call is recorded with the answer given.
  int answer = messageBoxDefaultAnswer(type);
  if (!messageBoxAnswers.empty()) {
    answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
  }
  messageBoxes.push_back(MessageBoxCall{owner, text, caption, type, answer});
  return answer;
}

BOOL ScriptedDialogHost::chooseColor(CHOOSECOLORA* choice) {
  // The request is recorded before the answer check, so unanswered calls also appear in
  // colorRequests.
  ColorRequest request{choice->hwndOwner, choice->rgbResult, choice->Flags, choice->lpCustColors != nullptr, {}};
  if (choice->lpCustColors) request.customColors.assign(choice->lpCustColors, choice->lpCustColors + 16);
  colorRequests.push_back(request);
  if (colorAnswers.empty()) {
    problem("a colour chooser opened without an answer");
    return FALSE;
  }
  // Used in place, then dropped: a copy of it makes GCC 12 at -O3 warn
  // falsely that the optional list may be used uninitialised.
  const ColorAnswer& answer = colorAnswers.front();
  if (answer.customColors && choice->lpCustColors)
    for (size_t i = 0; i < 16 && i < answer.customColors->size(); ++i)
      choice->lpCustColors[i] = (*answer.customColors)[i];
  // Copied out before pop_front, after which answer no longer refers to a live element.
  const std::optional<COLORREF> colour = answer.colour;
  colorAnswers.pop_front();
  // An answer without a colour acts as Cancel: FALSE, with rgbResult left as it was.
  if (!colour) return FALSE;
  choice->rgbResult = *colour;
  return TRUE;
}

BOOL ScriptedDialogHost::openFileNames(OPENFILENAMEA* request, DWORD* error) {
  // Null strings in the request are recorded as empty strings.
  OpenRequest r{request->hwndOwner,
                request->lpstrTitle ? request->lpstrTitle : "",
                parseFileFilter(request->lpstrFilter),
                request->Flags,
                request->lpstrDefExt ? request->lpstrDefExt : "",
                request->nMaxFile,
                request->lpstrInitialDir ? request->lpstrInitialDir : ""};
  openRequests.push_back(r);
  if (openAnswers.empty()) {
    problem("an open-file chooser opened without an answer");
    return FALSE;
  }
  std::optional<std::vector<std::string>> answer = openAnswers.front();
  openAnswers.pop_front();
  // A missing or empty list of files acts as Cancel.
  if (!answer || answer->empty()) return FALSE;
  if (answer->size() > 1 && !(request->Flags & OFN_ALLOWMULTISELECT)) {
    problem("several files chosen in a chooser that allows one");
    return FALSE;
  }
  // Writing the names into the caller's buffer, and any error, is left to storeOpenFileNames.
  return storeOpenFileNames(request, *answer, error) ? TRUE : FALSE;
}

std::optional<std::string> ScriptedDialogHost::browseForFolder(HWND owner, const std::string& title,
                                                               const std::string& startFolder) {
  folderRequests.push_back(FolderRequest{owner, title, startFolder});
  if (folderAnswers.empty()) {
    problem("a folder chooser opened without an answer");
    return std::nullopt;
  }
  // An empty optional stands for a cancelled chooser; with no answer queued a problem is logged as
  // well.
  std::optional<std::string> answer = folderAnswers.front();
  folderAnswers.pop_front();
  return answer;
}

}  // namespace platform
