#pragma once
// A fixture for tests of the settings dialogs on the real GTK host: the
// display held against other screen-reading tests, a fresh program
// directory, the fixture's Config published and the dialogs registered.
// Skips (or fails where the display is required) when GTK can't start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dialog/gtk/testing/probes.h"
#include "source/config.h"
#include "source/settingsdialogs.h"
#include "tests/common/testenv.h"

namespace shelltest {

template <class Base = ::testing::Test>
class GtkSettingsFixture : public Base {
 protected:
  explicit GtkSettingsFixture(std::string hint) : hint_(std::move(hint)) {}

  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "no X display");
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    if (!platform::ensureGtkDialogHost() || !platform::gtkDialogHost())
      LM_SKIP_UNLESS_REQUIRED(testenv::Need::display, "GTK can't start");
    host = platform::gtkDialogHost();
    Config::resetDirectories();
    Config::setProgramDirectory(testenv::freshDir(hint_));
    Config::publish(&config);
    registerSettingsDialogs();
  }
  void TearDown() override {
    if (host) host->onShown = nullptr;
    Config::publish(nullptr);
    Config::resetDirectories();
  }

  testenv::DisplayLock displayLock;
  platform::GtkDialogHost* host = nullptr;
  Config config;

 private:
  std::string hint_;
};

}  // namespace shelltest
