// The capture back end of the sound service: one process-wide clock mixes
// every open capture device in steps of a period and records what would have
// been heard.  The clock runs at real time, faster, or only when stepped.
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/sound/sound_internal.h"

namespace platform::soundimpl {

namespace {

// Shared by every capture output through service(). life_ orders the starting and stopping of the
// clock thread, and m_ guards the data the clock and callers share; when both are held, life_ is
// taken first.
class CaptureService {
 public:
  ~CaptureService() {
    CheckedLock life(life_);
    stopClock();
  }

  // A zero period would make every step zero frames long, so it becomes one millisecond. The
  // recording and frame count start again, and the notify wakes a clock parked in hand-stepped
  // mode so it rereads the speed.
  void configure(const SoundCaptureOptions& o) {
    CheckedLock lock(m_);
    opts_ = o;
    if (opts_.periodMs == 0) opts_.periodMs = 1;
    format_ = pcmFormat(o.rate, o.channels, o.bits);
    recording_.clear();
    elapsed_ = 0;
    cv_.notify_all();
  }

  SoundCaptureOptions options() {
    CheckedLock lock(m_);
    return opts_;
  }
  WAVEFORMATEX format() {
    CheckedLock lock(m_);
    return format_;
  }
  DWORD periodFrames() {
    CheckedLock lock(m_);
    return periodFramesLocked();
  }

  // The first core starts the clock. A thread that stopped earlier is joined before clock_ is
  // assigned again, since assigning to a joinable std::thread ends the program.
  void add(Core* core) {
    CheckedLock life(life_);
    bool start;
    {
      CheckedLock lock(m_);
      cores_.push_back(core);
      start = !running_;
    }
    if (start) {
      if (clock_.joinable()) clock_.join();
      {
        CheckedLock lock(m_);
        running_ = true;
        stop_ = false;
      }
      clock_ = std::thread([this] { run(); });
    }
  }

  // Removing the last core stops and joins the clock; the recording is kept for take.
  void remove(Core* core) {
    CheckedLock life(life_);
    bool last;
    {
      // Taking the lock also waits for a clock step that may be mixing this core.
      CheckedLock lock(m_);
      std::erase(cores_, core);
      last = cores_.empty();
    }
    if (last) stopClock();
  }

  std::vector<uint8_t> take() {
    CheckedLock lock(m_);
    std::vector<uint8_t> out;
    out.swap(recording_);
    return out;
  }

  uint64_t elapsed() {
    CheckedLock lock(m_);
    return elapsed_;
  }

  // Steps the clock by hand, whether or not the thread also runs, in pieces of at most one period.
  // At 44100 Hz, 25 ms gives 1102 frames; with a 10 ms period that is steps of 441, 441 and 220.
  // Less than one frame's worth does nothing.
  void advance(DWORD ms) {
    CheckedLock lock(m_);
    uint64_t frames = static_cast<uint64_t>(format_.nSamplesPerSec) * ms / 1000;
    while (frames > 0) {
      DWORD n = static_cast<DWORD>(std::min<uint64_t>(frames, periodFramesLocked()));
      stepLocked(n);
      frames -= n;
    }
  }

  void loseBuffers() {
    CheckedLock lock(m_);
    for (Core* c : cores_) {
      CheckedLock cl(c->m);
      c->markAllLost();
    }
  }

 private:
  // 44100 Hz at 10 ms gives 441 frames; a rate and period whose product is under 1000 would give
  // 0, so at least one frame is returned.
  DWORD periodFramesLocked() const LM_REQUIRES(m_) {
    DWORD f = static_cast<DWORD>(static_cast<uint64_t>(format_.nSamplesPerSec) * opts_.periodMs / 1000);
    return f ? f : 1;
  }

  // The join waits until m_ is released, because the clock thread holds m_ whenever it is not
  // waiting and could not otherwise see stop_.
  void stopClock() LM_REQUIRES(life_) LM_EXCLUDES(m_) {
    {
      CheckedLock lock(m_);
      stop_ = true;
      running_ = false;
      cv_.notify_all();
    }
    if (clock_.joinable()) clock_.join();
  }

  // One step of the clock: mixes every device and records the mix when
  // something played.
  void stepLocked(DWORD frames) LM_REQUIRES(m_) {
    const size_t values = static_cast<size_t>(frames) * format_.nChannels;
    acc_.assign(values, 0);
    bool any = false;
    for (Core* c : cores_) any |= c->mixInto(acc_.data(), frames, format_);
    elapsed_ += frames;
    // elapsed_ counts every step, but only steps in which some core played add to the recording,
    // so silent stretches leave no bytes.
    if (any) {
      size_t at = recording_.size();
      recording_.resize(at + static_cast<size_t>(frames) * format_.nBlockAlign);
      storeMix(acc_.data(), frames, format_, recording_.data() + at);
    }
  }

  // Runs holding m_, which is released only inside the condition-variable waits, so callers get in
  // between steps.
  void run() LM_EXCLUDES(m_) {
    using clock = std::chrono::steady_clock;
    CheckedLock lock(m_);
    auto next = clock::now();
    while (!stop_) {
      if (opts_.speed <= 0) {
        // Stepped by hand only: wait for a new configuration or the stop.
        cv_.wait(lock);
        next = clock::now();
        continue;
      }
      // Wall time of one step: a 10 ms period at speed 2 waits 5 ms. next advances by whole
      // periods, so the pace holds even though each wake is a little late.
      const auto period = std::chrono::duration_cast<clock::duration>(
          std::chrono::duration<double, std::milli>(opts_.periodMs / opts_.speed));
      next += period;
      // A notify or a spurious wake returns no_timeout and the wait resumes until the deadline, so
      // only stop_ cuts a period short.
      while (!stop_ && cv_.wait_until(lock, next) == std::cv_status::no_timeout) {
      }
      if (stop_) break;
      stepLocked(periodFramesLocked());
      // Fallen far behind (the machine was busy): carry on from now rather
      // than rushing through the backlog.
      if (clock::now() - next > 4 * period) next = clock::now();
    }
  }

  CheckedMutex life_;  // serialises starting and stopping the clock thread
  CheckedMutex m_ LM_ACQUIRED_AFTER(life_);
  std::condition_variable_any cv_;
  SoundCaptureOptions opts_ LM_GUARDED_BY(m_);
  WAVEFORMATEX format_ LM_GUARDED_BY(m_) = pcmFormat(44100, 2, 16);
  std::vector<Core*> cores_ LM_GUARDED_BY(m_);
  std::vector<uint8_t> recording_ LM_GUARDED_BY(m_);
  std::vector<int32_t> acc_ LM_GUARDED_BY(m_);
  uint64_t elapsed_ LM_GUARDED_BY(m_) = 0;
  std::thread clock_ LM_GUARDED_BY(life_);
  bool running_ LM_GUARDED_BY(m_) = false;
  bool stop_ LM_GUARDED_BY(m_) = false;
};

CaptureService& service() {
  static CaptureService s;
  return s;
}

class CaptureOutput final : public Output {
 public:
  explicit CaptureOutput(Core* core) : core_(core) {}
  ~CaptureOutput() override { close(); }

  // The requested format is ignored: the device plays the service's format. Opening twice adds the
  // core once, and open always succeeds.
  bool open(const WAVEFORMATEX&) override {
    CheckedLock lock(m_);
    if (open_) return true;
    service().add(core_);
    open_ = true;
    return true;
  }
  void close() override {
    CheckedLock lock(m_);
    if (!open_) return;
    service().remove(core_);
    open_ = false;
  }
  bool isOpen() const override {
    CheckedLock lock(m_);
    return open_;
  }
  WAVEFORMATEX format() const override { return service().format(); }
  DWORD periodFrames() const override { return service().periodFrames(); }
  bool deviceLost() override { return false; }

 private:
  Core* core_;
  mutable CheckedMutex m_;
  bool open_ LM_GUARDED_BY(m_) = false;
};

}  // namespace

void captureConfigure(const SoundCaptureOptions& options) { service().configure(options); }
SoundCaptureOptions captureOptions() { return service().options(); }

std::unique_ptr<Output> makeCaptureOutput(Core* core) { return std::make_unique<CaptureOutput>(core); }

}  // namespace platform::soundimpl

namespace platform {

WAVEFORMATEX soundCaptureFormat() { return soundimpl::service().format(); }
std::vector<uint8_t> soundCaptureTake() { return soundimpl::service().take(); }
uint64_t soundCaptureFramesElapsed() { return soundimpl::service().elapsed(); }
void soundCaptureAdvance(DWORD ms) { soundimpl::service().advance(ms); }
void soundCaptureLoseBuffers() { soundimpl::service().loseBuffers(); }

}  // namespace platform
