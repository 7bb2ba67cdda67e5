#pragma once
// The process-wide frame timer: the time between the last two frames is the
// scene's time step.  It reads the performance counter when there is one,
// else the millisecond timer (platform/clock/clock.h).
#include <cstdint>

class FrameClock {
 public:
  // Picks the time source and takes its current value.
  void start();
  // Measures the time since the previous tick into elapsedSeconds.
  void tick();
  // The source's time in microseconds, low 32 bits.
  uint32_t nowMicroseconds() const;

  bool hasCounter = false;
  int64_t unitsPerSecond = 1000;
  double tickScale = 1.0;  // units per counter tick
  int64_t lastTick = 0;
  double elapsedSeconds = 0.0;

 private:
  int64_t frequency_ = 0;
  int64_t sourceNow() const;
};

// The process-wide frame clock.
FrameClock& frameClock();

// Holds the presents of the loop to at most a number a second: after each
// present it sleeps what is left of the frame's share of the second.  The
// scene's time step stays the measured one, so the water moves at the same
// speed at any rate.
class FrameRateCap {
 public:
  void setRate(uint32_t framesPerSecond);
  uint32_t rate() const { return rate_; }
  // The loop begins: the first frame's share of the second starts now.
  void start();
  // Called after each frame was presented: sleeps until the frame's share
  // of the second has passed since the previous frame began (not at all
  // when the frame already took longer); the next frame begins then.
  void afterPresent();

 private:
  // Microseconds on the process clock, from its counter when there is one
  // (else from the millisecond timer, carried across its wrap).
  int64_t nowMicroseconds();
  uint32_t rate_ = 0;
  int64_t interval_ = 0;
  bool started_ = false;
  int64_t frameStart_ = 0;
  bool millisecondsRead_ = false;
  uint32_t lastMilliseconds_ = 0;
  int64_t millisecondBase_ = 0;
};
