#pragma once
// What every dialog host keeps for its open dialogs, whatever shows them:
// the handles, each dialog's procedure and how it ended, its user data, its
// timers, the messages posted to it from other threads, and the messages
// the procedure receives in their Win32 form.  A host derives its own view
// of a dialog (widgets, or the records of the scripted host) from
// DialogState and runs the timers and the wake-up on its own event loop
// through DialogEvents.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/base/threadannotations.h"
#include "platform/dialog/dialog.h"

namespace platform {

// One open dialog.
struct DialogState {
  virtual ~DialogState() = default;

  HWND handle{};
  const DialogTemplate* dialogTemplate = nullptr;
  DLGPROC proc = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  LONG_PTR userData = 0;
  // Running timers: id -> the host's token for it.
  std::map<UINT_PTR, uintptr_t> timers;
};

// What a host's event loop does for the core.
class DialogEvents {
 public:
  virtual ~DialogEvents() = default;
  // Starts a repeating timer that calls DialogCore::timerFired(dialog, id);
  // the token stops it.
  virtual uintptr_t startTimer(HWND dialog, UINT_PTR id, UINT milliseconds) = 0;
  virtual void stopTimer(uintptr_t token) = 0;
  // Any thread: a message was posted; the dialog thread should call
  // DialogCore::deliverPosted once for it.
  virtual void posted() = 0;
};

class DialogCore {
 public:
  // Handles and drawing surfaces are numbered from these, so that a host's
  // values are told apart from another's.
  DialogCore(DialogEvents& events, uintptr_t firstHandle, uintptr_t firstDc);
  ~DialogCore();
  DialogCore(const DialogCore&) = delete;
  DialogCore& operator=(const DialogCore&) = delete;

  // ---- open dialogs (the dialog thread) ----
  // Takes the host's record of a new dialog and gives it its handle.
  DialogState& open(std::unique_ptr<DialogState> made, const DialogTemplate& dialog, DLGPROC proc);
  // The procedure's last word, whichever way the dialog ended: its timers
  // stop, then WM_DESTROY (what it started beside the dialog, a preview,
  // ends with it).
  void destroy(HWND dialog);
  // Stops its timers, drops the messages still posted to it and forgets it.
  void close(HWND dialog);
  DialogState* find(HWND dialog) const;
  // The open dialogs, the first opened first.
  std::vector<DialogState*> openDialogs() const;
  // EndDialog: the procedure has its result; the host ends its loop.
  bool end(HWND dialog, INT_PTR result);
  bool setUserData(HWND dialog, LONG_PTR value, LONG_PTR* old);
  LONG_PTR userData(HWND dialog) const;

  // ---- timers ----
  UINT_PTR setTimer(HWND dialog, UINT_PTR id, UINT milliseconds);
  bool killTimer(HWND dialog, UINT_PTR id);
  bool timerRunning(HWND dialog, UINT_PTR id) const;
  // The host's timer went off: WM_TIMER, while the timer still runs.
  void timerFired(HWND dialog, UINT_PTR id);

  // ---- posted messages ----
  // Any thread.
  void post(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // Delivers the oldest message posted to `dialog` (to any dialog when
  // `dialog` is 0); a message for a dialog that has gone is dropped.  False
  // when none waited.
  bool deliverPosted(HWND dialog = HWND{});
  // Waits until a message posted to `dialog` waits or the time is up;
  // false when the time ran out.
  bool waitForPost(HWND dialog, std::chrono::steady_clock::time_point deadline);

  // ---- what the procedure receives ----
  // Nothing reaches a dialog that has ended.
  INT_PTR send(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  void command(HWND dialog, int id, WORD notification);  // WM_COMMAND
  void tabChanged(HWND dialog, int id);                  // WM_NOTIFY TCN_SELCHANGE
  void scrolled(HWND dialog, int id, int position);      // WM_HSCROLL TB_THUMBTRACK
  // WM_DRAWITEM for an owner-drawn button: a fresh HDC stands for the
  // host's `surface` while the procedure paints (surfaceOf finds it).
  // False when the dialog has gone or ended.
  bool drawItem(HWND dialog, int id, const RECT& area, void* surface);
  void* surfaceOf(HDC dc) const;

  // The button Enter presses: the control styled kDefaultButton, else IDOK.
  static int defaultButton(const DialogTemplate& dialog);

 private:
  void stopTimers(HWND dialog);

  struct Posted {
    HWND dialog;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };

  DialogEvents& events_;
  std::map<HWND, std::unique_ptr<DialogState>> dialogs_;
  uintptr_t nextHandle_;
  std::map<HDC, void*> surfaces_;
  uintptr_t nextDc_;

  CheckedMutex postLock_;
  std::condition_variable_any postArrived_;
  std::deque<Posted> queue_ LM_GUARDED_BY(postLock_);
};

}  // namespace platform
