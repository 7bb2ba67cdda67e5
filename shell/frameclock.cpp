/*
 * Measures the time between frames from the performance counter when one exists, else from the
 * millisecond timer, and caps the frame rate by sleeping after each present. FrameClock::start
 * must run before tick: it picks the source and its scale, and tick turns each difference into
 * elapsedSeconds. FrameRateCap reads the clock on its own, carrying its millisecond fallback in a
 * 64-bit base so its readings keep rising across the 32-bit wrap.
 */
#include "shell/frameclock.h"

#include "platform/clock/clock.h"

void FrameClock::start() {
  LARGE_INTEGER frequency;
  frequency.QuadPart = 0;
  if (platform::QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
    hasCounter = true;
    frequency_ = frequency.QuadPart;
    unitsPerSecond = 1000000;
    // Converts counter ticks to microseconds: a 10,000,000 Hz counter gives 0.1, so 166,670 ticks
    // become 16,667 µs.
    tickScale = 1000000.0 / static_cast<double>(frequency_);
  } else {
    hasCounter = false;
    frequency_ = 0;
    unitsPerSecond = 1000;
    // The fallback source already counts milliseconds, so no scaling is needed.
    tickScale = 1.0;
  }
  lastTick = sourceNow();
  elapsedSeconds = 0.0;
}

int64_t FrameClock::sourceNow() const {
  if (hasCounter) {
    LARGE_INTEGER counter;
    counter.QuadPart = 0;
    platform::QueryPerformanceCounter(&counter);
    return counter.QuadPart;
  }
  return platform::timeGetTime();
}

void FrameClock::tick() {
  const int64_t now = sourceNow();
  int64_t delta;
  if (hasCounter) {
    delta = static_cast<int64_t>(static_cast<double>(now - lastTick) * tickScale);
  } else {
    // The millisecond timer wraps at 2^32; the difference of two readings
    // stays right across the wrap.
    delta = static_cast<DWORD>(static_cast<DWORD>(now) - static_cast<DWORD>(lastTick));
  }
  // With the timer, a 16 ms difference gives 0.016 s; with the counter, 16,667 µs gives about
  // 0.0167 s.
  elapsedSeconds = static_cast<double>(delta) / static_cast<double>(unitsPerSecond);
  lastTick = now;
}

uint32_t FrameClock::nowMicroseconds() const {
  if (hasCounter && frequency_ > 0) {
    LARGE_INTEGER counter;
    counter.QuadPart = 0;
    platform::QueryPerformanceCounter(&counter);
    // counter * 1,000,000 / frequency without overflowing 64 bits for
    // counters that have run for a long time.
    const int64_t seconds = counter.QuadPart / frequency_;
    const int64_t rest = counter.QuadPart % frequency_;
    // At 10,000,000 Hz, counter 25,000,001 gives 2 seconds and a rest of 5,000,001, so 2,000,000 +
    // 500,000 = 2,500,000 µs.
    const int64_t micros = seconds * 1000000 + rest * 1000000 / frequency_;
    // Only the low 32 bits are kept, so the value wraps about every 71.6 minutes.
    return static_cast<uint32_t>(micros);
  }
  // The millisecond timer scaled to microseconds; the product also wraps in 32 bits.
  return static_cast<uint32_t>(platform::timeGetTime() * 1000u);
}

void FrameRateCap::setRate(uint32_t framesPerSecond) {
  rate_ = framesPerSecond;
  // Rounded up so the cap never exceeds the rate: 60 fps gives (1,000,000 + 59) / 60 = 16,667 µs.
  // A rate of 0 means no cap. Clearing started_ keeps the next present from sleeping against an
  // old frame start.
  interval_ = framesPerSecond > 0 ? (1000000 + framesPerSecond - 1) / framesPerSecond : 0;
  started_ = false;
}

int64_t FrameRateCap::nowMicroseconds() {
  LARGE_INTEGER frequency;
  frequency.QuadPart = 0;
  if (platform::QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
    LARGE_INTEGER counter;
    counter.QuadPart = 0;
    platform::QueryPerformanceCounter(&counter);
    const int64_t seconds = counter.QuadPart / frequency.QuadPart;
    const int64_t rest = counter.QuadPart % frequency.QuadPart;
    return seconds * 1000000 + rest * 1000000 / frequency.QuadPart;
  }
  const uint32_t ms = platform::timeGetTime();
  // The unsigned difference stays right across the timer's wrap; the first reading starts the base
  // at 0.
  if (millisecondsRead_) millisecondBase_ += static_cast<uint32_t>(ms - lastMilliseconds_);
  millisecondsRead_ = true;
  lastMilliseconds_ = ms;
  return millisecondBase_ * 1000;
}

void FrameRateCap::start() {
  frameStart_ = nowMicroseconds();
  started_ = true;
}

void FrameRateCap::afterPresent() {
  if (interval_ <= 0) return;
  const int64_t now = nowMicroseconds();
  if (started_ && now < frameStart_ + interval_) {
    // Whole milliseconds, rounded up: a frame never comes early.
    const int64_t wait = frameStart_ + interval_ - now;
    // With a 16,667 µs interval and 10,000 µs gone, the wait is 6,667 µs, so the sleep is 7 ms.
    platform::Sleep(static_cast<DWORD>((wait + 999) / 1000));
    // The clock is read again after the sleep, so any oversleep counts against the next frame.
    frameStart_ = nowMicroseconds();
  } else {
    // A frame slower than its share is not held, nor is the next one
    // hurried to catch up.
    frameStart_ = now;
  }
  started_ = true;
}

FrameClock& frameClock() {
  static FrameClock clock;
  return clock;
}
