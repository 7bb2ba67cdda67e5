// The ending rules under POSIX signals, how a screen locker ends its hack.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "shell/entry.h"
#include "tests/shell/shellrig.h"

using namespace shelltest;

// SIGTERM and SIGINT end a run while the box of a failed reset waits for
// an answer nobody gives (a screen locker ending its hack, kill): the box
// runs its own loop, so the process must not wait for it to return.
TEST(EndingRules, SignalEndsTheRunWhileAMessageBoxIsShown) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          Rig rig;
          rig.addAdapter(0);
          auto app = rig.makeApp("/t");
          app->create({});
          installTerminationHandler();
          rig.ws.whileMessageBoxShown = [signal] {
            std::raise(signal);
            // Nobody answers for three seconds.
            std::this_thread::sleep_for(std::chrono::seconds(3));
          };
          app->onRender = [&](RecordingApp& a, uint64_t n) {
            if (n != 2) return;
            rig.d3d.devices[0]->failNext("Reset", E_FAIL);
            a.resetWindowedDevice();
          };
          app->run();
          std::exit(0);
        },
        ::testing::KilledBySignal(signal), "");
  }
}
