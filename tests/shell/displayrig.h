#pragma once
// What the display settings' tests share: the dialog tests' fixture on the
// scripted dialog host, the key the settings live under, and an adapter's
// settings set and read back.
#include <gtest/gtest.h>

#include <string>

#include "platform/dialog/scripted/host.h"
#include "platform/registry/registry.h"
#include "tests/shell/shellrig.h"

namespace shelltest {

class DisplayDialogTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(host.problems.empty()) << host.problems.front(); }
  Rig rig;
  platform::ScriptedDialogHost host;
  platform::ScopedDialogHost guard{host};
};

inline constexpr const char* kKey = "Software\\Tessolar\\Lumenmere";

inline DWORD readDword(const std::string& key, const char* name) {
  platform::HKEY k{};
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 0xDEAD;
  DWORD value = 0, size = sizeof(value), type = 0;
  LONG r = platform::RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  platform::RegCloseKey(k);
  return r == ERROR_SUCCESS && type == REG_DWORD ? value : 0xDEAD;
}

inline void choose(AdapterInfo& a, DWORD leaveBlack, DWORD disableHardware, DWORD w, DWORD h, DWORD f) {
  a.leaveBlack = leaveBlack;
  a.disableHardware = disableHardware;
  a.modeWidth = w;
  a.modeHeight = h;
  a.modeFormat = f;
}

}  // namespace shelltest
