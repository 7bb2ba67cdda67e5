/*
 * Keeps each open dialog's record in a map keyed by a handle numbered from a counter, and routes
 * what a dialog procedure receives through send, which drops messages for a dialog that is gone or
 * has ended. Timers are started and stopped through the host's DialogEvents and recorded per
 * dialog as id-to-token maps, so a late tick from a killed timer finds no entry. Messages posted
 * from other threads wait in a queue under postLock_ until the dialog thread takes them with
 * deliverPosted or blocks for them in waitForPost. A dialog runs through open, then end, destroy
 * and close; close comes last because it frees the record that destroy looks up.
 */
#include "platform/dialog/dialogcore.h"

#include <algorithm>

namespace platform {

DialogCore::DialogCore(DialogEvents& events, uintptr_t firstHandle, uintptr_t firstDc)
    : events_(events), nextHandle_(firstHandle), nextDc_(firstDc) {}

// Every dialog is closed by the dialogBox that opened it, before the host
// (and so its timers) can go.
DialogCore::~DialogCore() = default;

// The reference is taken before the unique_ptr moves into dialogs_, and it stays valid because the
// map holds the same object. Each handle comes from the counter and is never reused: firstHandle
// 0x1000 gives 0x1000, then 0x1001.
DialogState& DialogCore::open(std::unique_ptr<DialogState> made, const DialogTemplate& dialog, DLGPROC proc) {
  DialogState& d = *made;
  d.handle = handleOf<HWND>(nextHandle_++);
  d.dialogTemplate = &dialog;
  d.proc = proc;
  dialogs_[d.handle] = std::move(made);
  return d;
}

// Does nothing for an unknown handle. Timers stop first, so no WM_TIMER can follow WM_DESTROY. The
// procedure is called directly because send would drop the message for an ended dialog.
void DialogCore::destroy(HWND dialog) {
  DialogState* d = find(dialog);
  if (!d) return;
  stopTimers(dialog);
  // Sent though the dialog has ended: it is what ending it leads to.
  d->proc(d->handle, WM_DESTROY, 0, 0);
}

// Timers stop while the record still exists, because stopTimers finds their tokens through it.
// Erasing the record last also destroys the host's object derived from DialogState.
void DialogCore::close(HWND dialog) {
  stopTimers(dialog);
  // Posts to a dialog that has gone are dropped, as the system drops them.
  {
    CheckedLock g(postLock_);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const Posted& p) { return p.dialog == dialog; }),
                 queue_.end());
  }
  dialogs_.erase(dialog);
}

DialogState* DialogCore::find(HWND dialog) const {
  auto it = dialogs_.find(dialog);
  return it == dialogs_.end() ? nullptr : it->second.get();
}

std::vector<DialogState*> DialogCore::openDialogs() const {
  // Handles only grow, so their order is the order of opening.
  std::vector<DialogState*> out;
  for (const auto& entry : dialogs_) out.push_back(entry.second.get());
  return out;
}

// Only marks the record. The procedure is not told, and the record stays, so later sends return 0
// until destroy and close are called.
bool DialogCore::end(HWND dialog, INT_PTR result) {
  DialogState* d = find(dialog);
  if (!d) return false;
  d->ended = true;
  d->result = result;
  return true;
}

// The previous value goes back through old, which is left untouched when the dialog is unknown.
bool DialogCore::setUserData(HWND dialog, LONG_PTR value, LONG_PTR* old) {
  DialogState* d = find(dialog);
  if (!d) return false;
  *old = d->userData;
  d->userData = value;
  return true;
}

// Returns 0 both for an unknown dialog and for one whose data was never set.
LONG_PTR DialogCore::userData(HWND dialog) const {
  const DialogState* d = find(dialog);
  return d ? d->userData : 0;
}

// Returns the id it was given, or 0 when the dialog is unknown.
UINT_PTR DialogCore::setTimer(HWND dialog, UINT_PTR id, UINT milliseconds) {
  DialogState* d = find(dialog);
  if (!d) return 0;
  // Setting a running timer again starts it afresh with the new period.
  killTimer(dialog, id);
  d->timers[id] = events_.startTimer(dialog, id, milliseconds);
  return id;
}

// The entry is erased before the host stops its timer, so a tick the host still delivers finds no
// entry and timerFired ignores it.
bool DialogCore::killTimer(HWND dialog, UINT_PTR id) {
  DialogState* d = find(dialog);
  if (!d) return false;
  auto it = d->timers.find(id);
  if (it == d->timers.end()) return false;
  const uintptr_t token = it->second;
  d->timers.erase(it);
  events_.stopTimer(token);
  return true;
}

// Swapping the map out empties d->timers before any host call runs, so timerRunning is already
// false for each timer while it is being stopped.
void DialogCore::stopTimers(HWND dialog) {
  DialogState* d = find(dialog);
  if (!d) return;
  std::map<UINT_PTR, uintptr_t> running;
  running.swap(d->timers);
  for (const auto& timer : running) events_.stopTimer(timer.second);
}

bool DialogCore::timerRunning(HWND dialog, UINT_PTR id) const {
  const DialogState* d = find(dialog);
  return d && d->timers.count(id) != 0;
}

void DialogCore::timerFired(HWND dialog, UINT_PTR id) {
  // A tick already on its way when the timer was killed says nothing.
  if (timerRunning(dialog, id)) send(dialog, WM_TIMER, id, 0);
}

// The lock covers only the queue change. The waiter is woken and the host's loop is told after the
// lock is released, so a woken waiter does not block on the lock straight away.
void DialogCore::post(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    CheckedLock g(postLock_);
    queue_.push_back(Posted{dialog, message, wParam, lParam});
  }
  postArrived_.notify_all();
  events_.posted();
}

// Takes the first matching message under the lock and sends it after the lock is released, so a
// procedure that posts while handling the message does not wait on postLock_.
bool DialogCore::deliverPosted(HWND dialog) {
  Posted p{};
  {
    CheckedLock g(postLock_);
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [&](const Posted& q) { return dialog == HWND{} || q.dialog == dialog; });
    if (it == queue_.end()) return false;
    p = *it;
    queue_.erase(it);
  }
  send(p.dialog, p.message, p.wParam, p.lParam);
  return true;
}

// The queue is checked before each wait, so a message posted before the call is seen at once. A
// spurious wake-up loops back to the check, and at the deadline the queue is checked once more.
// Unlike deliverPosted, a zero dialog here matches only messages posted to handle 0.
bool DialogCore::waitForPost(HWND dialog, std::chrono::steady_clock::time_point deadline) {
  CheckedLock g(postLock_);
  for (;;) {
    if (std::any_of(queue_.begin(), queue_.end(), [&](const Posted& p) { return p.dialog == dialog; })) return true;
    if (postArrived_.wait_until(g, deadline) == std::cv_status::timeout)
      return std::any_of(queue_.begin(), queue_.end(), [&](const Posted& p) { return p.dialog == dialog; });
  }
}

// Returns 0 for an unknown or ended dialog, the same as a procedure that returns 0.
INT_PTR DialogCore::send(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* d = find(dialog);
  if (!d || d->ended) return 0;
  return d->proc(d->handle, message, wParam, lParam);
}

// The control id goes in the low word and the notification in the high word: id 1001 with
// BN_CLICKED (0) gives wParam 1001. lParam is 0.
void DialogCore::command(HWND dialog, int id, WORD notification) {
  send(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), notification), 0);
}

// The NMHDR lives in this stack frame, so the procedure can use it only during the call. hwndFrom
// carries the dialog's own handle.
void DialogCore::tabChanged(HWND dialog, int id) {
  NMHDR header;
  header.hwndFrom = dialog;
  header.idFrom = static_cast<UINT_PTR>(id);
  header.code = TCN_SELCHANGE;
  send(dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
}

// The high word carries the position cut to 16 bits, so position 300 arrives as 300. lParam
// carries the control id.
void DialogCore::scrolled(HWND dialog, int id, int position) {
  send(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, static_cast<WORD>(position)), id);
}

// Each call takes a fresh DC number and maps it to surface only while the procedure runs. Drawing
// calls made inside the procedure, such as fillRect, find the surface through surfaceOf; after the
// call the DC finds nothing.
bool DialogCore::drawItem(HWND dialog, int id, const RECT& area, void* surface) {
  DialogState* d = find(dialog);
  if (!d || d->ended) return false;
  DRAWITEMSTRUCT item;
  item.CtlID = static_cast<UINT>(id);
  item.hwndItem = d->handle;
  item.hDC = handleOf<HDC>(nextDc_++);
  item.rcItem = area;
  surfaces_[item.hDC] = surface;
  d->proc(d->handle, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
  surfaces_.erase(item.hDC);
  return true;
}

void* DialogCore::surfaceOf(HDC dc) const {
  auto it = surfaces_.find(dc);
  return it == surfaces_.end() ? nullptr : it->second;
}

// Searches in template order, skipping IDC_STATIC entries, so the first styled control wins.
int DialogCore::defaultButton(const DialogTemplate& dialog) {
  for (const DialogControl& c : dialog.controls)
    if (c.id != IDC_STATIC && (c.style & ControlStyle::kDefaultButton)) return c.id;
  return IDOK;
}

}  // namespace platform
