#pragma once
// The installer's full-screen background on Windows: a frame window shown
// maximized whose one child view paints bands from light blue at the top to
// black at the bottom and the caption in large bold italic white.
#include <memory>
#include <string>

class BackgroundWindow {
 public:
  BackgroundWindow();
  ~BackgroundWindow();
  BackgroundWindow(const BackgroundWindow&) = delete;
  BackgroundWindow& operator=(const BackgroundWindow&) = delete;

  // Shows the window (made on first use) with `caption`, painted at once.
  void show(const std::string& caption);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
