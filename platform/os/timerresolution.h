#pragma once
// The system timer's resolution for a run.  Windows rounds every Sleep and
// timed wait up to its timer tick, 15.6 ms unless a program asks for finer:
// the saver's frame pacing (sleeps of 10 to 30 ms) and the sound feeder
// would lose whole ticks to it.  While an object of this class lives the
// process asks for 1 ms (or the finest the system offers); elsewhere the
// sleeps already keep their length and it does nothing.
namespace platform {

class FineTimerResolution {
 public:
  FineTimerResolution();
  ~FineTimerResolution();
  FineTimerResolution(const FineTimerResolution&) = delete;
  FineTimerResolution& operator=(const FineTimerResolution&) = delete;

  // The period asked for in milliseconds; 0 when none was (or none needed).
  unsigned period() const { return period_; }

 private:
  unsigned period_ = 0;
};

}  // namespace platform
