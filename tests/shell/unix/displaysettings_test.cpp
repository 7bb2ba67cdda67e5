// The display settings where the registry is a file (Linux's back end: on
// Windows the registry is the system's store, with no file to put a folder
// in the way of).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/files/files.h"
#include "source/config.h"
#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"
#include "tests/shell/displayrig.h"
#include "tests/shell/shellrig.h"

using namespace shelltest;

// The registry file's own failures: Windows keeps the settings in its registry, which has no file to put a folder in
// the way of.
TEST(DisplaySettings, ARegistryThatCantBeWrittenIsReportedWhenTheSettingsAreSaved) {
  Rig rig;
  rig.addAdapter(0);
  auto app = rig.makeApp("/c");
  app->create({});
  choose(*app->adapters[0], 1, 0, 0, 0, 0);
  // A folder where the registry file should be: every change is refused.
  const char* before = std::getenv("LUMENMERE_REGISTRY");
  const std::string saved = before ? before : "";
  const std::string folder = testenv::freshDir("registry") + "/registry.reg";
  ASSERT_TRUE(platform::makeDirectories(folder));
  testenv::os::setEnv("LUMENMERE_REGISTRY", folder);

  const std::string problem = app->saveDisplaySettings(kKey);
  EXPECT_NE(problem.find(folder + " cannot be read (not a regular file)"), std::string::npos) << problem;

  // Saving the settings says so, and keeps the settings file all the same.
  const std::string dir = testenv::freshDir("settings");
  Config::setSettingsDirectory(dir);
  Config::saveDisplaySettingsHook = saveDisplaySettingsOfCurrentApp;
  Config config;
  EXPECT_FALSE(config.save());
  Config::saveDisplaySettingsHook = nullptr;
  Config::resetDirectories();
  EXPECT_EQ(config.saveProblem().rfind("The display settings could not be saved: " + problem, 0), 0u)
      << config.saveProblem();
  EXPECT_TRUE(platform::readRegularFile(platform::joinPath(dir, Config::kSettingsFileName)));

  if (before)
    testenv::os::setEnv("LUMENMERE_REGISTRY", saved);
  else
    testenv::os::unsetEnv("LUMENMERE_REGISTRY");
  EXPECT_EQ(app->saveDisplaySettings(kKey), "");
  EXPECT_EQ(readDword(std::string(kKey) + "\\Screen 1", "Leave Black"), 1u);
}
