#pragma once
// The settings file's tests start in a fresh program folder with no pack, the
// engine's own file operations and no settings of the maker's in the
// registry.
#include <gtest/gtest.h>

#include <string>

#include "pack/fileops.h"
#include "pack/pack.h"
#include "platform/registry/registry.h"
#include "source/config.h"
#include "tests/common/testenv.h"

namespace sourcetest {

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::freshDir("settings");
    Config::resetDirectories();
    Config::setProgramDirectory(dir_);
    resetEngineFileOps();
    publishProcessPack(nullptr);
    processPack().close();
    platform::HKEY key;
    if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, Config::kMakerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
      platform::RegCloseKey(key);
      platform::RegDeleteTreeA(HKEY_CURRENT_USER, Config::kMakerKey);
    }
  }
  void TearDown() override {
    Config::resetDirectories();
    resetEngineFileOps();
    publishProcessPack(nullptr);
    Config::saveDisplaySettingsHook = nullptr;
  }
  std::string dir_;
};

}  // namespace sourcetest
