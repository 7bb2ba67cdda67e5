#pragma once
// What the tests of the Windows sound devices ask of the feeder that keeps
// each device's ring filled (device.cpp).
namespace platform::soundimpl {

// The next feeder to look sleeps `milliseconds` once before it does, as a
// feeder held up by a busy machine would.
void stallSoundFeeders(unsigned milliseconds);

}  // namespace platform::soundimpl
