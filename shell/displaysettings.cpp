// The display settings per monitor in the registry: under the product's
// key, "AllScreensSame" and one "Screen <n>" sub-key per monitor that has an
// adapter (n = monitor index + 1).
#include <cstdio>
#include <cstring>

#include "platform/base/bytes.h"
#include "shell/saverapp.h"

using namespace platform;

namespace {

void readDword(HKEY key, const char* name, DWORD* out) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      size == sizeof(value))
    *out = value;
}

LONG writeDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The 16 bytes of a GUID as Windows stores it (fields little-endian).
void guidToBytes(const GUID& guid, BYTE out[16]) {
  platform::writeLe32(out, guid.Data1);
  platform::writeLe16(out + 4, guid.Data2);
  platform::writeLe16(out + 6, guid.Data3);
  std::memcpy(out + 8, guid.Data4, 8);
}

GUID guidFromBytes(const BYTE in[16]) {
  GUID guid;
  guid.Data1 = platform::readLe32(in);
  guid.Data2 = platform::readLe16(in + 4);
  guid.Data3 = platform::readLe16(in + 6);
  std::memcpy(guid.Data4, in + 8, 8);
  return guid;
}

}  // namespace

void SaverApp::loadDisplaySettings(HKEY key) {
  readDword(key, "AllScreensSame", &allScreensSame);
  for (uint32_t i = 0; i < monitorCount; ++i) {
    const int32_t a = monitors[i].adapterIndex;
    if (a < 0 || static_cast<uint32_t>(a) >= adapterCount || !adapters[a]) continue;
    AdapterInfo& adapter = *adapters[a];
    char name[32];
    std::snprintf(name, sizeof(name), "Screen %u", i + 1);
    RegistryKey screen;
    if (RegCreateKeyExA(key, name, screen.put()) != ERROR_SUCCESS) continue;

    BYTE bytes[16] = {};
    DWORD size = sizeof(bytes);
    DWORD type = 0;
    GUID stored;
    // A value of another size is no identifier: it stays all zero.
    if (RegQueryValueExA(screen.get(), "Adapter ID", nullptr, &type, bytes, &size) == ERROR_SUCCESS &&
        size == sizeof(bytes))
      stored = guidFromBytes(bytes);

    readDword(screen.get(), "Leave Black", &adapter.leaveBlack);
    // Mode and hardware choices belong to the card they were made for.
    if (stored == adapter.identifier.DeviceIdentifier || stored == GUID{}) {
      readDword(screen.get(), "Disable Hardware", &adapter.disableHardware);
      readDword(screen.get(), "Width", &adapter.modeWidth);
      readDword(screen.get(), "Height", &adapter.modeHeight);
      readDword(screen.get(), "Format", &adapter.modeFormat);
    }
  }
}

std::string SaverApp::saveDisplaySettings(const char* keyPath) {
  // The first failure says why; the values after it are still tried.
  LONG failed = ERROR_SUCCESS;
  auto check = [&failed](LONG result) {
    if (failed == ERROR_SUCCESS) failed = result;
    return result == ERROR_SUCCESS;
  };
  RegistryKey key;
  if (!check(RegCreateKeyExA(HKEY_CURRENT_USER, keyPath, key.put()))) return registryResultText(failed);
  check(writeDword(key.get(), "AllScreensSame", allScreensSame));
  for (uint32_t i = 0; i < monitorCount; ++i) {
    const int32_t a = monitors[i].adapterIndex;
    if (a < 0 || static_cast<uint32_t>(a) >= adapterCount || !adapters[a]) continue;
    const AdapterInfo& adapter = *adapters[a];
    char name[32];
    std::snprintf(name, sizeof(name), "Screen %u", i + 1);
    RegistryKey screen;
    if (!check(RegCreateKeyExA(key.get(), name, screen.put()))) continue;
    check(writeDword(screen.get(), "Leave Black", adapter.leaveBlack));
    check(writeDword(screen.get(), "Disable Hardware", adapter.disableHardware));
    check(writeDword(screen.get(), "Width", adapter.modeWidth));
    check(writeDword(screen.get(), "Height", adapter.modeHeight));
    check(writeDword(screen.get(), "Format", adapter.modeFormat));
    BYTE bytes[16];
    guidToBytes(adapter.identifier.DeviceIdentifier, bytes);
    check(RegSetValueExA(screen.get(), "Adapter ID", 0, REG_BINARY, bytes, sizeof(bytes)));
  }
  return registryResultText(failed);
}
