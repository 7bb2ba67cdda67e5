// The default screen saver on Linux: the registry value the control panel
// would set, which the installer's uninstaller and the settings read.
#include "platform/install/defaultsaver.h"

#include "platform/registry/registry.h"

namespace platform {

std::string selectDefaultScreenSaver(const std::string& scrPath) {
  RegistryKey key;
  LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", key.put());
  if (r == ERROR_SUCCESS)
    r = RegSetValueExA(key.get(), "SCRNSAVE.EXE", 0, REG_SZ, reinterpret_cast<const BYTE*>(scrPath.c_str()),
                       static_cast<DWORD>(scrPath.size() + 1));
  if (r == ERROR_SUCCESS) return {};
  return "the registry's screen-saver value could not be set: " + registryResultText(r);
}

}  // namespace platform
