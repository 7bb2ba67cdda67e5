/*
 * Implements the lock-guarded progress value and the texts shown for its readings.
 */
#include "setup/progress.h"

#include <cmath>
#include <cstdio>

bool ProgressValue::report(double fraction) {
  // For example, 0.457 gives 45, and kJobFinished (1.1) gives 110.
  double scaled = std::floor(100.0 * fraction);
  // Negative and NaN readings store 0, and anything past 1000 stores 1000.
  if (!(scaled >= 0)) scaled = 0;  // NaN and negatives
  if (scaled > 1000) scaled = 1000;
  // When the lock isn't had within kWait, the value is left unchanged.
  if (!mutex_.try_lock_for(kWait)) return false;
  value_ = static_cast<int>(scaled);
  mutex_.unlock();
  return true;
}

int ProgressValue::read() {
  if (!mutex_.try_lock_for(kWait)) return -1;
  const int v = value_;
  mutex_.unlock();
  return v;
}

int shownPercent(int value) { return value > 100 ? 100 : value; }

std::string progressText(int percent, bool uninstall) {
  char text[64];
  std::snprintf(text, sizeof text, uninstall ? "Uninstall progress %d%%" : "Install progress %d%%", percent);
  return text;
}

std::string failedText(bool uninstall) { return uninstall ? "Uninstall failed" : "Installation failed"; }
