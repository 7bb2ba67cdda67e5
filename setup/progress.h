#pragma once
// The progress value the install or uninstall worker shares with the page
// that shows it.  Both sides wait at most 50 ms for the lock: a report that
// can't get it is dropped, a reading that can't get it gives -1.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

class ProgressValue {
 public:
  static constexpr std::chrono::milliseconds kWait{50};

  // The reporter: stores trunc(100 * fraction).  1.0 means every byte was
  // extracted, kJobFinished (1.1) that the whole job is finished.  False when dropped.
  bool report(double fraction);
  // The value, or -1 when the lock was not had within 50 ms.
  int read();

  // The worker says the job failed before it reports the end, so that the
  // page can say so instead of a finished figure.
  void markFailed() { failed_ = true; }
  bool failed() const { return failed_; }

  // For tests: holds the lock as the other side would.
  std::timed_mutex& mutex() { return mutex_; }

 private:
  std::timed_mutex mutex_;
  int value_ = 0;
  std::atomic<bool> failed_{false};
};

// What the worker reports once the whole job is finished, past every byte
// extracted (1.0).
inline constexpr double kJobFinished = 1.1;
// A reading of this or more means the job is finished (the worker reports
// kJobFinished, that is 110).
inline constexpr int kProgressFinished = 102;

// What the page shows for a reading: at most 100.
int shownPercent(int value);
// "Install progress %d%%", or in the uninstaller "Uninstall progress %d%%".
std::string progressText(int percent, bool uninstall);
// What the page shows once a failed job has ended.
std::string failedText(bool uninstall);
