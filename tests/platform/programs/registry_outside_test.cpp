// The registry as another program sees it: run by registry_outside.sh, which
// writes a value with the system's reg tool first and reads this program's
// values with it afterwards.  The test environment's own registry is off
// here (LM_TEST_SYSTEM_REGISTRY=1): the values are in the system's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"

using namespace platform;

TEST(RegistryOutside, ReadsWhatRegWroteAndWritesForRegToRead) {
  ASSERT_TRUE(registryFilePath().empty()) << "the system's registry is the store here";
  RegistryKey key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Lumenmere outside check", 0, KEY_ALL_ACCESS, key.put()),
            ERROR_SUCCESS);
  char text[64] = {};
  DWORD size = sizeof text, type = 0;
  ASSERT_EQ(RegQueryValueExA(key.get(), "FromReg", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_STREQ(text, "written by reg");
  const DWORD number = 0x1234ABCD;
  ASSERT_EQ(RegSetValueExA(key.get(), "FromUs", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
            ERROR_SUCCESS);
  const char* ours = "written by the saver";
  ASSERT_EQ(RegSetValueExA(key.get(), "FromUsText", 0, REG_SZ, reinterpret_cast<const BYTE*>(ours), strlen(ours) + 1),
            ERROR_SUCCESS);
}
