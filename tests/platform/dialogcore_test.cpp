// The dialog core that every dialog host runs on: a timer the procedure
// kills or restarts from its own tick, WM_DESTROY however the dialog ended,
// messages posted to a dialog that has closed, and posts from a worker
// thread reaching the dialog thread in order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/dialog/dialogcore.h"

using namespace platform;

namespace {

// The host's side, as a record: which timers run, how often it was woken.
struct RecordedEvents : DialogEvents {
  std::vector<uintptr_t> started;
  std::vector<uintptr_t> stopped;
  std::atomic<int> wakes{0};
  uintptr_t next = 100;

  uintptr_t startTimer(HWND, UINT_PTR, UINT) override {
    started.push_back(next);
    return next++;
  }
  void stopTimer(uintptr_t token) override { stopped.push_back(token); }
  void posted() override { ++wakes; }
};

struct Message {
  HWND dialog;
  UINT message;
  WPARAM wParam;
  bool operator==(const Message& o) const { return dialog == o.dialog && message == o.message && wParam == o.wParam; }
};

// What the procedure does on a tick, and what it saw.
enum class OnTick { nothing, kill, restart, end };
struct Procedure {
  DialogCore* core = nullptr;
  OnTick onTick = OnTick::nothing;
  std::vector<Message> seen;
};
Procedure* procedure = nullptr;

INT_PTR recordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  procedure->seen.push_back(Message{dialog, message, wParam});
  if (message != WM_TIMER) return TRUE;
  switch (procedure->onTick) {
    case OnTick::kill: procedure->core->killTimer(dialog, wParam); break;
    case OnTick::restart: procedure->core->setTimer(dialog, wParam, 50); break;
    case OnTick::end: procedure->core->end(dialog, 7); break;
    case OnTick::nothing: break;
  }
  return TRUE;
}

const DialogTemplate& emptyTemplate() {
  static const DialogTemplate t = [] {
    DialogTemplate d;
    d.id = 9300;
    return d;
  }();
  return t;
}

class DialogCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proc.core = &core;
    procedure = &proc;
  }
  void TearDown() override { procedure = nullptr; }
  HWND open() { return core.open(std::make_unique<DialogState>(), emptyTemplate(), recordingProc).handle; }
  size_t ticksSeen() const {
    size_t n = 0;
    for (const Message& m : proc.seen) n += m.message == WM_TIMER;
    return n;
  }

  RecordedEvents events;
  DialogCore core{events, 0x70000010, 0x71000010};
  Procedure proc;
};

TEST_F(DialogCoreTest, ATimerKilledRestartedOrEndingItsDialogFromItsOwnTick) {
  struct Case {
    OnTick onTick;
    bool runsAfter;        // the timer still runs after its tick
    size_t ticksFromLate;  // ticks a late second firing delivers
    size_t timersStarted;
  };
  const Case cases[] = {
      {OnTick::nothing, true, 1, 1},
      {OnTick::kill, false, 0, 1},
      {OnTick::restart, true, 1, 3},  // each tick starts it afresh
      {OnTick::end, true, 0, 1},      // an ended dialog hears nothing more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.onTick));
    events.started.clear();
    events.stopped.clear();
    proc.seen.clear();
    proc.onTick = c.onTick;
    const HWND d = open();
    ASSERT_EQ(core.setTimer(d, 5, 20), 5u);
    core.timerFired(d, 5);
    EXPECT_EQ(ticksSeen(), 1u);
    EXPECT_EQ(core.timerRunning(d, 5), c.runsAfter);
    // A tick already on its way when the procedure acted.
    core.timerFired(d, 5);
    EXPECT_EQ(ticksSeen(), 1u + c.ticksFromLate);
    // The procedure's last word comes whichever way the dialog ended, once
    // every timer the host started was stopped, once.
    core.destroy(d);
    EXPECT_EQ(events.started.size(), c.timersStarted);
    EXPECT_EQ(events.stopped, events.started);
    EXPECT_FALSE(core.timerRunning(d, 5));
    EXPECT_EQ(proc.seen.back().message, WM_DESTROY);
    core.close(d);
    EXPECT_EQ(events.stopped, events.started);
  }
}

TEST_F(DialogCoreTest, MessagesPostedToADialogThatClosedAreDroppedNotGivenToTheNext) {
  const HWND first = open();
  core.post(first, WM_APP + 1, 1, 0);
  core.post(first, WM_APP + 1, 2, 0);
  core.close(first);
  EXPECT_FALSE(core.deliverPosted(first));  // nothing of it waits any more
  const HWND second = open();
  core.post(HWND{}, WM_APP + 3, 0, 0);  // to no dialog at all
  core.post(second, WM_APP + 2, 3, 0);
  // The dialog thread delivers once for each wake-up.
  EXPECT_EQ(events.wakes.load(), 4);
  for (int i = 0; i < events.wakes.load(); ++i) core.deliverPosted();
  EXPECT_EQ(proc.seen, (std::vector<Message>{{second, WM_APP + 2, 3}}));
  EXPECT_FALSE(core.deliverPosted());

  // Posts to a dialog that has ended wait for nothing and reach nobody.
  core.end(second, 1);
  core.post(second, WM_APP + 2, 4, 0);
  EXPECT_TRUE(core.deliverPosted(second));
  EXPECT_EQ(proc.seen.size(), 1u);
  core.close(second);
}

TEST_F(DialogCoreTest, AWorkersPostsArriveInOrderOnTheDialogThread) {
  const HWND d = open();
  constexpr int kPosts = 400;
  std::thread worker([&] {
    for (int i = 0; i < kPosts; ++i) core.post(d, WM_APP, static_cast<WPARAM>(i), 0);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (proc.seen.size() < static_cast<size_t>(kPosts) && core.waitForPost(d, deadline))
    while (core.deliverPosted(d)) {
    }
  worker.join();
  ASSERT_EQ(proc.seen.size(), static_cast<size_t>(kPosts));
  for (int i = 0; i < kPosts; ++i) EXPECT_EQ(proc.seen[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
  core.close(d);
}

}  // namespace
