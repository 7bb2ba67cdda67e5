// The Display Settings dialog where the registry is a file (Linux's back
// end: on Windows the registry is the system's store, with no file to put a
// folder in the way of).
#include <gtest/gtest.h>

#include <string>

#include "platform/dialog/scripted/host.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "shell/displaysettingsdialog.h"
#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"
#include "tests/shell/displayrig.h"
#include "tests/shell/shellrig.h"

using namespace shelltest;
using namespace platform;

// The registry file's own failures: Windows keeps the settings in its registry, which has no file to put a folder in
// the way of.
TEST_F(DisplayDialogTest, OkSaysWhenTheRegistryCannotKeepTheSettings) {
  rig.addAdapter(0);
  auto app = rig.makeApp("/c");
  app->create({});
  const std::string saved = registryFilePath();
  const struct {
    const char* name;
    bool folderInTheWay;
  } cases[] = {{"a registry file that can be written", false}, {"a folder where the registry file goes", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = testenv::freshDir("registry");
    const std::string path = dir + "/registry.reg";
    if (c.folderInTheWay) {
      ASSERT_TRUE(platform::makeDirectories(path));
    }
    testenv::os::setEnv("LUMENMERE_REGISTRY", path);
    host.messageBoxes.clear();
    host.onDialog(kDisplaySettingsSingle, [](ScriptedDialog& d) {
      d.click(2005);
      d.click(IDOK);
    });
    EXPECT_EQ(showDisplaySettingsDialog({}), 1);
    if (!c.folderInTheWay) {
      EXPECT_TRUE(host.messageBoxes.empty());
      continue;
    }
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    const std::string& text = host.messageBoxes[0].text;
    EXPECT_NE(text.find("can't be saved"), std::string::npos) << text;
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find("not a regular file"), std::string::npos) << text;
    EXPECT_EQ(host.messageBoxes[0].type & 0xF0, MB_ICONWARNING);
  }
  testenv::os::setEnv("LUMENMERE_REGISTRY", saved);
}
