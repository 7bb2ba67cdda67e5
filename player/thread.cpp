/*
 * Implements the Mutex, Semaphore and Thread wrappers over std::mutex and condition variables.
 * Mutex and Semaphore keep a flag or count under an inner std::mutex, so a Mutex may be released
 * by a thread other than the one that acquired it. Thread::create starts run, which publishes the
 * system thread id before calling the entry, and create waits for that id so that priorities can
 * be set at once.
 */
#include "player/thread.h"

#include <algorithm>

#include "platform/os/threadpriority.h"

bool Mutex::acquire(int32_t timeoutMs) LM_NO_THREAD_SAFETY_ANALYSIS {
  std::unique_lock<std::mutex> lock(m_);
  auto free = [this] { return !held_; };
  // A negative time-out waits for ever; otherwise wait_for returns false when the flag is still
  // set at the deadline.
  if (timeoutMs < 0) {
    cv_.wait(lock, free);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), free)) {
    return false;
  }
  held_ = true;
  return true;
}

void Mutex::release() LM_NO_THREAD_SAFETY_ANALYSIS {
  {
    std::lock_guard<std::mutex> lock(m_);
    held_ = false;
  }
  cv_.notify_one();
}

void Semaphore::wait() {
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [this] { return count_ > 0; });
  --count_;
}

bool Semaphore::waitFor(int32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(m_);
  // A negative time-out is clamped to 0, so the count is only checked, never waited for.
  if (!cv_.wait_for(lock, std::chrono::milliseconds(std::max<int32_t>(timeoutMs, 0)), [this] { return count_ > 0; }))
    return false;
  --count_;
  return true;
}

void Semaphore::signal() {
  {
    std::lock_guard<std::mutex> lock(m_);
    ++count_;
  }
  cv_.notify_one();
}

Thread::~Thread() { join(); }

bool Thread::create(Entry entry, void* arg) {
  // A second create while the first thread is unjoined fails.
  if (!entry || thread_.joinable()) return false;
  entry_ = entry;
  arg_ = arg;
  try {
    thread_ = std::thread(&Thread::run, this);
  } catch (...) {
    return false;
  }
  // Wait for the thread to publish its id, so that priorities can be set
  // as soon as create returns.
  std::unique_lock<std::mutex> lock(started_m_);
  started_cv_.wait(lock, [this] { return tid_.load() != 0; });
  return true;
}

void Thread::run(Thread* self) {
  {
    std::lock_guard<std::mutex> lock(self->started_m_);
    self->tid_.store(platform::currentThreadId());
  }
  self->started_cv_.notify_all();
  self->entry_(self->arg_);
}

void Thread::join() {
  if (!thread_.joinable()) return;
  // A thread cannot wait for itself; one that drops its own wrapper is let go.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
    return;
  }
  thread_.join();
}

int Thread::niceForIndex(int index) { return platform::threadPriorityValue(index); }

int Thread::getPriority() const {
  int nice = 0;
  if (!platform::threadPriority(tid_.load(), &nice)) return kNormal;
  int last = lastIndex_.load();
  // Several indices may share one value, so the index last set wins while it still matches.
  if (niceForIndex(last) == nice) return last;
  // Prefer normal, then the levels nearest to it.
  for (int index : {kNormal, kAboveNormal, kBelowNormal, kHighest, kLowest, kTimeCritical, kIdle}) {
    if (niceForIndex(index) == nice) return index;
  }
  return nice;
}

int Thread::setPriority(int index) {
  int previous = getPriority();
  int tid = tid_.load();
  if (tid == 0) return previous;
  // Out-of-range indices are clamped, e.g. 9 becomes 6; lastIndex_ changes only when the platform
  // accepts.
  index = std::clamp(index, 0, 6);
  if (platform::setThreadPriority(tid, index)) lastIndex_.store(index);
  return previous;
}
