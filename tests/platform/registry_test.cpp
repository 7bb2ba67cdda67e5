// The registry's promises as callers meet them, on every system's store (the
// REGEDIT4 file here, the system's registry on Windows); the file's own
// format and locking are tested in registry_file_test.cpp.
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/common/testenv.h"
#include "tests/common/testenv_os.h"

using namespace platform;

namespace {
// A registry with none of the tests' keys: a fresh file, or (where the
// system's registry is the store, one of this test program's own) the keys
// deleted.
void useFreshRegistry() {
  std::string path = testenv::freshDir("reg") + "/registry.reg";
  testenv::os::setEnv("LUMENMERE_REGISTRY", path);
  if (registryFilePath().empty())
    for (const char* k : {"Software\\Tessolar", "Software\\Scoped", "Software\\Lumenmere UTF-8"}) {
      const LONG r = RegDeleteTreeA(HKEY_CURRENT_USER, k);
      ASSERT_TRUE(r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) << k << ": " << r;
    }
}

DWORD readDword(platform::HKEY key, const char* name, LONG* result = nullptr) {
  DWORD v = 0, size = sizeof v, type = 0;
  LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  if (result) *result = r;
  return v;
}
}  // namespace

TEST(Registry, ValuesRoundTrip) {
  useFreshRegistry();
  platform::HKEY key{};
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessolar\\Lumenmere", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  DWORD d = 0xCAFEF00D;
  const BYTE bin[] = {0, 1, 2, 0xFF, '\n', '"'};
  const char* text = "C:\\Program Files\\\"Lumen\" mere";
  ASSERT_EQ(RegSetValueExA(key, "Dword", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Bin", 0, REG_BINARY, bin, sizeof bin), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "installdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), strlen(text) + 1),
            ERROR_SUCCESS);
  const char* odd = "line\nbreak";
  ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd), strlen(odd) + 1), ERROR_SUCCESS);
  RegCloseKey(key);

  if (!registryFilePath().empty()) {
    std::string file = testenv::readFile(registryFilePath());
    EXPECT_EQ(file.rfind("REGEDIT4\n", 0), 0u);
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Tessolar\\Lumenmere]"), std::string::npos);
    EXPECT_NE(file.find("\"Dword\"=dword:cafef00d"), std::string::npos);
  }

  // Names of keys and values are found without regard to case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\TESSOLAR\\lumenmere", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(readDword(key, "DWORD"), 0xCAFEF00Du);
  BYTE got[16] = {};
  DWORD size = sizeof got, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "bin", nullptr, &type, got, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(size, sizeof bin);
  EXPECT_EQ(memcmp(got, bin, sizeof bin), 0);
  char str[100];
  size = sizeof str;
  ASSERT_EQ(RegQueryValueExA(key, "installdir", nullptr, &type, reinterpret_cast<BYTE*>(str), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, strlen(text) + 1);
  EXPECT_STREQ(str, text);
  size = sizeof str;
  ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(str), &size), ERROR_SUCCESS);
  EXPECT_STREQ(str, odd);
  // Too little room: the size needed, nothing copied.
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "installdir", nullptr, &type, reinterpret_cast<BYTE*>(str), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, strlen(text) + 1);
  LONG r;
  readDword(key, "missing", &r);
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(Registry, KeysAreCreatedEnumeratedAndDeleted) {
  useFreshRegistry();
  platform::HKEY key{};
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessolar", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  for (const char* k : {"Software\\Tessolar\\Zeta", "Software\\Tessolar\\alpha\\deep", "Software\\Tessolar\\Beta"}) {
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, k, &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tessolar", &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    LONG r = RegEnumKeyExA(key, i, name, &size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(r, ERROR_SUCCESS);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  // A key with sub-keys is not deleted by RegDeleteKey, only by the tree form.
  EXPECT_EQ(RegDeleteKeyA(key, "alpha"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(key, "Zeta"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(key, "ALPHA"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "Zeta"), ERROR_FILE_NOT_FOUND);
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &size), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Beta");
  size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &size), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
  platform::HKEY deep{};
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tessolar\\alpha\\deep", 0, KEY_READ, &deep),
            ERROR_FILE_NOT_FOUND);
  // The machine hive is separate from the user's.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tessolar\\Beta", 0, KEY_READ, &deep), ERROR_FILE_NOT_FOUND);
}

// A key's handle is its own type: no number, and no other handle, passes
// for one.
static_assert(!std::is_convertible_v<uintptr_t, platform::HKEY>);
static_assert(!std::is_convertible_v<platform::HKEY, uintptr_t>);

TEST(Registry, AScopedKeyClosesWhatItHolds) {
  useFreshRegistry();
  platform::HKEY first{}, second{};
  {
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Scoped", key.put()), ERROR_SUCCESS);
    first = key.get();
    // A new key put in closes the one held before (checked before the new
    // one opens: the system may give it the same handle value).
    platform::HKEY* slot = key.put();
    EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE) << "closed when replaced";
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Scoped", 0, KEY_READ, slot), ERROR_SUCCESS);
    second = key.get();
    RegistryKey moved = std::move(key);
    EXPECT_FALSE(key);
    EXPECT_EQ(moved.get(), second);
  }
  EXPECT_EQ(RegCloseKey(second), ERROR_INVALID_HANDLE) << "closed when it went out of scope";
  // A key that could not be opened holds nothing.
  RegistryKey missing;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, missing.put()), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(missing);
}

TEST(Registry, BadHandlesAreRefused) {
  useFreshRegistry();
  platform::HKEY key{};
  EXPECT_EQ(RegOpenKeyExA(static_cast<platform::HKEY>(0x1234), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(static_cast<platform::HKEY>(0x1234)), ERROR_INVALID_HANDLE);
  DWORD d = 1;
  EXPECT_EQ(RegSetValueExA(static_cast<platform::HKEY>(0x1234), "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&d), 4),
            ERROR_INVALID_HANDLE);
}

// Names and text are UTF-8 on every system (the system's registry holds
// UTF-16 on Windows): what is written reads back and enumerates the same.
TEST(Registry, Utf8NamesAndTextRoundTrip) {
  useFreshRegistry();
  const char* keyName =
      "Software\\Lumenmere UTF-8\\Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x9C\x93";
  const char* valueName = "B\xC3\xA4r";
  const char* text =
      "C:\\Bilder\\\xC3\x9C"
      "berall \xE2\x82\xAC";
  RegistryKey key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, keyName, key.put()), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), strlen(text) + 1),
            ERROR_SUCCESS);
  key.reset();

  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_ALL_ACCESS, key.put()), ERROR_SUCCESS);
  char got[64] = {};
  DWORD size = sizeof got, type = 0;
  ASSERT_EQ(RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, strlen(text) + 1) << "the size counts UTF-8 bytes and the NUL";
  EXPECT_STREQ(got, text);
  // Too little room by one byte: the UTF-8 size needed.
  size = static_cast<DWORD>(strlen(text));
  EXPECT_EQ(RegQueryValueExA(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(got), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, strlen(text) + 1);

  RegistryKey parent;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Lumenmere UTF-8", 0, KEY_READ, parent.put()), ERROR_SUCCESS);
  char name[64];
  DWORD nameSize = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(parent.get(), 0, name, &nameSize), ERROR_SUCCESS);
  EXPECT_STREQ(name,
               "Gr\xC3\xBC\xC3\x9F"
               "e \xE2\x9C\x93");
  EXPECT_EQ(nameSize, strlen(name));
  // A name that does not fit: the room it needs, with its NUL.
  nameSize = 4;
  EXPECT_EQ(RegEnumKeyExA(parent.get(), 0, name, &nameSize), ERROR_MORE_DATA);
  EXPECT_EQ(nameSize, strlen("Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x9C\x93") +
                          1);
  ASSERT_EQ(RegDeleteValueA(key.get(), valueName), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key.get(), valueName, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}
