// The display settings in the registry.
#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "shellrig.h"
#include "source/config.h"
#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"
#include "tests/shell/displayrig.h"

using namespace shelltest;

namespace {

// Two monitors, each with its own adapter; the byte fills the 16-byte identifier saved as Adapter
// ID.
void setUpTwoScreens(Rig& rig, BYTE firstGuid, BYTE secondGuid) {
  rig.setMonitors(2);
  rig.addAdapter(0, firstGuid);
  rig.addAdapter(1, secondGuid);
}

std::string settingsOf(const AdapterInfo& a) {
  return std::to_string(a.leaveBlack) + " " + std::to_string(a.disableHardware) + " " + std::to_string(a.modeWidth) +
         "x" + std::to_string(a.modeHeight) + "/" + std::to_string(a.modeFormat);
}

}  // namespace

// With nothing stored, each adapter reads as shown, hardware on and Automatic, and allScreensSame
// is off.
TEST(DisplaySettings, FreshRegistryMeansAutomaticEverywhere) {
  Rig rig;
  setUpTwoScreens(rig, 0x11, 0x22);
  auto app = rig.makeApp("/s");
  app->create({});
  EXPECT_EQ(settingsOf(*app->adapters[0]), "0 0 0x0/0");
  EXPECT_EQ(settingsOf(*app->adapters[1]), "0 0 0x0/0");
  EXPECT_EQ(app->allScreensSame, 0u);
}

TEST(DisplaySettings, RoundTripThroughTheRegistryLayout) {
  Rig rig;
  setUpTwoScreens(rig, 0x11, 0x22);
  {
    auto app = rig.makeApp("/c");
    app->create({});
    choose(*app->adapters[0], 0, 1, 800, 600, 23);
    choose(*app->adapters[1], 1, 0, 0, 0, 0);
    app->allScreensSame = 1;
    // Writes AllScreensSame under the key, plus one Screen N subkey for each adapter.
    app->saveDisplaySettings(kKey);
  }
  EXPECT_EQ(readDword(kKey, "AllScreensSame"), 1u);
  const std::string screen1 = std::string(kKey) + "\\Screen 1";
  EXPECT_EQ(readDword(screen1, "Disable Hardware"), 1u);
  EXPECT_EQ(readDword(screen1, "Width"), 800u);
  EXPECT_EQ(readDword(screen1, "Height"), 600u);
  EXPECT_EQ(readDword(screen1, "Format"), 23u);
  EXPECT_EQ(readDword(screen1, "Leave Black"), 0u);
  EXPECT_EQ(readDword(std::string(kKey) + "\\Screen 2", "Leave Black"), 1u);
  platform::HKEY k{};
  ASSERT_EQ(platform::RegOpenKeyExA(HKEY_CURRENT_USER, screen1.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  BYTE id[32] = {};
  DWORD size = sizeof(id), type = 0;
  ASSERT_EQ(platform::RegQueryValueExA(k, "Adapter ID", nullptr, &type, id, &size), ERROR_SUCCESS);
  platform::RegCloseKey(k);
  EXPECT_EQ(type, REG_BINARY);
  // The identifier is 16 bytes, each one the 0x11 given to addAdapter.
  ASSERT_EQ(size, 16u);
  for (DWORD i = 0; i < 16; ++i) EXPECT_EQ(id[i], 0x11);

  // A new app reading the same registry gets every saved value back.
  auto again = rig.makeApp("/s");
  again->create({});
  EXPECT_EQ(settingsOf(*again->adapters[0]), "0 1 800x600/23");
  EXPECT_EQ(settingsOf(*again->adapters[1]), "1 0 0x0/0");
  EXPECT_EQ(again->allScreensSame, 1u);
}

TEST(DisplaySettings, AnotherCardKeepsLeaveBlackOnly) {
  Rig rig;
  setUpTwoScreens(rig, 0x11, 0x22);
  {
    auto app = rig.makeApp("/c");
    app->create({});
    choose(*app->adapters[0], 1, 1, 800, 600, 22);
    choose(*app->adapters[1], 1, 1, 640, 480, 23);
    app->saveDisplaySettings(kKey);
  }
  // The first monitor now has another graphics card.
  rig.d3d.adapters[0] = platform::ScriptedDirect3D8::standardAdapter(
      "New card", 0x33, platform::ScriptedDirect3D8::mode(1024, 768, D3DFMT_X8R8G8B8), Rig::commonModes(),
      monitorHandle(0));
  auto app = rig.makeApp("/s");
  app->create({});
  EXPECT_EQ(settingsOf(*app->adapters[0]), "1 0 0x0/0");
  EXPECT_EQ(settingsOf(*app->adapters[1]), "1 1 640x480/23");
}

// A Screen 1 key holding only Width and no Adapter ID is still applied, and the missing values
// stay 0.
TEST(DisplaySettings, ValuesWithoutAnIdentifierApply) {
  Rig rig;
  rig.addAdapter(0);
  platform::HKEY k{};
  ASSERT_EQ(platform::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessolar\\Lumenmere\\Screen 1", &k), ERROR_SUCCESS);
  DWORD width = 800;
  platform::RegSetValueExA(k, "Width", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&width), sizeof(width));
  platform::RegCloseKey(k);
  auto app = rig.makeApp("/s");
  app->create({});
  EXPECT_EQ(app->adapters[0]->modeWidth, 800u);
  EXPECT_EQ(app->adapters[0]->modeHeight, 0u);
}

TEST(DisplaySettings, SavedWithTheSettingsThroughTheApplication) {
  Rig rig;
  rig.addAdapter(0);
  auto app = rig.makeApp("/c");
  app->create({});
  choose(*app->adapters[0], 1, 0, 0, 0, 0);
  const std::string dir = testenv::freshDir("settings");
  Config::setSettingsDirectory(dir);
  Config::saveDisplaySettingsHook = saveDisplaySettingsOfCurrentApp;
  Config config;
  // save() calls the hook, which writes the current app's display settings.
  EXPECT_TRUE(config.save());
  Config::saveDisplaySettingsHook = nullptr;
  Config::resetDirectories();
  EXPECT_EQ(readDword(std::string(kKey) + "\\Screen 1", "Leave Black"), 1u);

  // With no application nothing is written.
  platform::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
  // Once the app is gone the hook writes nothing, so readDword returns its 0xDEAD result for a
  // missing value.
  app.reset();
  saveDisplaySettingsOfCurrentApp(kKey);
  EXPECT_EQ(readDword(std::string(kKey) + "\\Screen 1", "Leave Black"), 0xDEADu);
}
