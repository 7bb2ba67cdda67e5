#pragma once
// Shared inside the sound service: the device core that owns the buffers and
// mixes them, the outputs (a system device or the capture clock) that pull
// the mix, and the back end's service that lists and opens system devices.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/threadannotations.h"
#include "platform/sound/sound.h"

namespace platform::soundimpl {

class SoundBuffer;
class Core;

// Where a device core's mix goes.  open/close are called without the core's
// mutex held (the output's thread takes it to mix).
class Output {
 public:
  virtual ~Output() = default;
  // Starts pulling the mix; `primary` is the format the device was asked for.
  virtual bool open(const WAVEFORMATEX& primary) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // The format the mix must be produced in.
  virtual WAVEFORMATEX format() const = 0;
  // Frames the device takes at once (how far the write cursor leads).
  virtual DWORD periodFrames() const = 0;
  // True when the device has gone away (its buffers are then lost).
  virtual bool deviceLost() = 0;
};

class Core : public std::enable_shared_from_this<Core> {
 public:
  explicit Core(std::unique_ptr<Output> output);
  ~Core();

  // Adds the playing secondary buffers, converted to `device`, into acc
  // (frames × device channels values at 16-bit scale) and advances their
  // play cursors.  Takes the mutex.  True when any buffer played.
  bool mixInto(int32_t* acc, DWORD frames, const WAVEFORMATEX& device) LM_EXCLUDES(m);

  void markAllLost() LM_REQUIRES(m);
  // Opens the output when it is closed and notes its format.
  bool openOutput() LM_EXCLUDES(m);

  CheckedMutex m;
  // Set once when the core is made, before any other thread sees it.
  std::unique_ptr<Output> output;
  // The window the last SetCooperativeLevel named: a system device ties its
  // own cooperative level to it (or to a window of the back end's own when
  // it is not a top-level window of this process).
  std::atomic<HWND> levelWindow{HWND{}};
  bool capture = false;
  WAVEFORMATEX primaryFormat LM_GUARDED_BY(m);
  // What the open output asked for: the mix format and its period.
  WAVEFORMATEX deviceFormat LM_GUARDED_BY(m);
  DWORD devicePeriod LM_GUARDED_BY(m) = 1024;
  std::vector<SoundBuffer*> buffers LM_GUARDED_BY(m);
};

// Writes acc (16-bit scale) clipped into `device`'s sample format.
void storeMix(const int32_t* acc, DWORD frames, const WAVEFORMATEX& device, uint8_t* out);

// The system's sound devices as the back end reaches them.
class SoundService {
 public:
  virtual ~SoundService() = default;
  // Lists the devices as DirectSoundEnumerateA does (no devices: none listed).
  virtual HRESULT enumerate(LPDSENUMCALLBACKA callback, void* context) = 0;
  // Finds the device `guid` names (nullptr: the default one).  On success
  // the back end stays open for the caller until it calls release().
  virtual HRESULT resolveDevice(const GUID* guid, std::string* name, bool* isDefault) = 0;
  virtual void release() = 0;
  // An output on the device of that name (nullptr: the default one).
  virtual std::unique_ptr<Output> makeOutput(Core* core, const char* deviceName) = 0;
};

// The back end's sound service, made on first call and kept for the
// process's life.
SoundService& openSoundService();

// The capture clock's output, which records what would be heard.
std::unique_ptr<Output> makeCaptureOutput(Core* core);
SoundCaptureOptions captureOptions();

}  // namespace platform::soundimpl
