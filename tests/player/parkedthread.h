#pragma once
#include <atomic>

#include "player/thread.h"

namespace playertest {

// A thread that stays alive until released, so that its priority can be
// read and set.
struct Parked {
  Semaphore go{0};
  std::atomic<int> ran{0};
  static void entry(void* arg) {
    auto* self = static_cast<Parked*>(arg);
    self->ran.store(1);
    self->go.wait();
  }
};

}  // namespace playertest
