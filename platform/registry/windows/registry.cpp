// The registry on Windows: the system's own, through advapi32's wide calls.
// Names and REG_SZ text are UTF-8 on our side and UTF-16 on the system's; a
// platform key handle holds the system's handle value, the two roots
// included (their values are the same).  Where the file-backed store of the
// other systems promises more than the bare calls (a sub-key path with empty
// parts, a size answered with ERROR_MORE_DATA, values on a root key refused,
// a whole tree deleted), this does the same.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// clang-format off
#include "platform/base/windows/win32.h"
#include "platform/base/windows/utf16.h"
// clang-format on

namespace {
// The system's root handles, named outside our namespace (where its macros'
// HKEY would be ours).
const std::uintptr_t kSystemCurrentUser = reinterpret_cast<std::uintptr_t>(HKEY_CURRENT_USER);
const std::uintptr_t kSystemLocalMachine = reinterpret_cast<std::uintptr_t>(HKEY_LOCAL_MACHINE);
}  // namespace

namespace platform {

namespace {

using win::narrow;
using win::wide;

::HKEY systemKey(platform::HKEY key) { return reinterpret_cast<::HKEY>(static_cast<std::uintptr_t>(key)); }

platform::HKEY ourKey(::HKEY key) { return static_cast<platform::HKEY>(reinterpret_cast<std::uintptr_t>(key)); }

bool isRoot(platform::HKEY key) {
  const auto v = static_cast<std::uintptr_t>(key);
  return v == kSystemCurrentUser || v == kSystemLocalMachine;
}

// A sub-key path with its empty parts dropped ("a\\b\" is a\b), as the
// system wants it.
std::wstring subKeyPath(const char* subKey) {
  std::string out;
  if (subKey) {
    std::string_view rest(subKey);
    while (!rest.empty()) {
      const size_t cut = rest.find('\\');
      const std::string_view part = rest.substr(0, cut);
      if (!part.empty()) {
        if (!out.empty()) out += '\\';
        out += part;
      }
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return wide(out);
}

std::wstring valueName(const char* name) { return wide(name ? name : ""); }

// A key deleted under an open handle is missing, as the file store says.
LONG result(::LONG r) { return r == ERROR_KEY_DELETED ? LONG(ERROR_FILE_NOT_FOUND) : LONG(r); }

bool isText(::DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Deletes everything below `key` (its sub-keys with theirs), then nothing of
// the key itself.
::LONG deleteSubKeys(::HKEY key) {
  for (;;) {
    wchar_t name[256];
    ::DWORD n = 256;
    ::LONG r = ::RegEnumKeyExW(key, 0, name, &n, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (r != ERROR_SUCCESS) return r;
    ::HKEY child = nullptr;
    r = ::RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &child);
    if (r != ERROR_SUCCESS) return r;
    r = deleteSubKeys(child);
    ::RegCloseKey(child);
    if (r != ERROR_SUCCESS) return r;
    r = ::RegDeleteKeyW(key, name);
    if (r != ERROR_SUCCESS) return r;
  }
}

LONG deleteKey(platform::HKEY key, const char* subKey, bool withSubKeys) {
  const std::wstring path = subKeyPath(subKey);
  if (isRoot(key) && path.empty()) return ERROR_ACCESS_DENIED;
  if (withSubKeys) {
    ::HKEY target = nullptr;
    const ::LONG r = ::RegOpenKeyExW(systemKey(key), path.c_str(), 0, KEY_ALL_ACCESS, &target);
    if (r != ERROR_SUCCESS) return result(r);
    const ::LONG below = deleteSubKeys(target);
    ::RegCloseKey(target);
    if (below != ERROR_SUCCESS) return result(below);
  }
  return result(::RegDeleteKeyW(systemKey(key), path.c_str()));
}

}  // namespace

// No file: the system's registry is the store.
std::string registryFilePath() { return {}; }

std::string registryWriteProblem() { return {}; }

std::string registryResultText(LONG r) {
  switch (r) {
    case ERROR_SUCCESS: return {};
    case ERROR_FILE_NOT_FOUND: return "the registry key is missing";
    case ERROR_INVALID_HANDLE: return "the registry key is not open";
    case ERROR_INVALID_PARAMETER: return "a registry name or value can't be stored";
    case ERROR_MORE_DATA: return "a registry value is larger than its room";
    case ERROR_ACCESS_DENIED: return "the registry refused the change";
    default: return "the registry answered error " + std::to_string(r);
  }
}

uint64_t registryParseCount() { return 0; }

LONG RegOpenKeyExA(platform::HKEY key, const char* subKey, DWORD, DWORD access, platform::HKEY* out) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = platform::HKEY{};
  ::HKEY opened = nullptr;
  const ::LONG r = ::RegOpenKeyExW(systemKey(key), subKeyPath(subKey).c_str(), 0, access ? access : KEY_READ, &opened);
  if (r == ERROR_SUCCESS) *out = ourKey(opened);
  return result(r);
}

LONG RegCreateKeyExA(platform::HKEY key, const char* subKey, platform::HKEY* out, DWORD* disposition) {
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = platform::HKEY{};
  ::HKEY made = nullptr;
  ::DWORD how = 0;
  const ::LONG r = ::RegCreateKeyExW(systemKey(key), subKeyPath(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_ALL_ACCESS, nullptr, &made, &how);
  if (r != ERROR_SUCCESS) return result(r);
  *out = ourKey(made);
  if (disposition) *disposition = how;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(platform::HKEY key) {
  if (isRoot(key)) return ERROR_SUCCESS;
  if (key == platform::HKEY{}) return ERROR_INVALID_HANDLE;
  return result(::RegCloseKey(systemKey(key)));
}

LONG RegQueryValueExA(platform::HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  const std::wstring wname = valueName(name);
  ::DWORD t = 0, bytes = 0;
  ::LONG r = ::RegQueryValueExW(systemKey(key), wname.c_str(), nullptr, &t, nullptr, &bytes);
  std::vector<BYTE> raw;
  // Read until it fits: another program may change the value in between.
  while (r == ERROR_SUCCESS || r == ERROR_MORE_DATA) {
    raw.resize(bytes + sizeof(wchar_t));
    ::DWORD got = bytes;
    r = ::RegQueryValueExW(systemKey(key), wname.c_str(), nullptr, &t, raw.data(), &got);
    if (r == ERROR_SUCCESS) {
      raw.resize(got);
      break;
    }
    if (r == ERROR_MORE_DATA) bytes = got;
  }
  if (r != ERROR_SUCCESS) return result(r);
  std::vector<BYTE> value;
  if (isText(t)) {
    // UTF-16 up to its first NUL, given back as UTF-8 with one NUL.
    std::wstring w(raw.size() / sizeof(wchar_t), L'\0');
    if (!w.empty()) std::memcpy(w.data(), raw.data(), w.size() * sizeof(wchar_t));
    w.resize(std::wcslen(w.c_str()));
    const std::string s = narrow(w);
    value.assign(s.begin(), s.end());
    value.push_back(0);
  } else {
    value = std::move(raw);
  }
  if (type) *type = t;
  const DWORD need = static_cast<DWORD>(value.size());
  if (data) {
    if (*size < need) {
      *size = need;
      return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(data, value.data(), need);
  }
  if (size) *size = need;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(platform::HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // Values live in keys of our own, never on a root (as the file store says).
  if (isRoot(key)) return ERROR_ACCESS_DENIED;
  std::vector<BYTE> bytes;
  if (isText(type)) {
    const char* s = reinterpret_cast<const char*>(data);
    const std::wstring w = wide(std::string(s ? s : "", data ? strnlen(s, size) : 0));
    bytes.resize((w.size() + 1) * sizeof(wchar_t), 0);
    if (!w.empty()) std::memcpy(bytes.data(), w.data(), w.size() * sizeof(wchar_t));
  } else if (data) {
    bytes.assign(data, data + size);
  }
  return result(::RegSetValueExW(systemKey(key), valueName(name).c_str(), 0, type,
                                 bytes.empty() ? nullptr : bytes.data(), static_cast<::DWORD>(bytes.size())));
}

LONG RegDeleteValueA(platform::HKEY key, const char* name) {
  return result(::RegDeleteValueW(systemKey(key), valueName(name).c_str()));
}

LONG RegEnumKeyExA(platform::HKEY key, DWORD index, char* name, DWORD* nameSize) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  // A key name is at most 255 characters.
  wchar_t buf[256];
  ::DWORD n = 256;
  const ::LONG r = ::RegEnumKeyExW(systemKey(key), index, buf, &n, nullptr, nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return result(r);
  const std::string s = narrow(std::wstring(buf, n));
  if (*nameSize < s.size() + 1) {
    *nameSize = static_cast<DWORD>(s.size() + 1);
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, s.c_str(), s.size() + 1);
  *nameSize = static_cast<DWORD>(s.size());
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(platform::HKEY key, const char* subKey) { return deleteKey(key, subKey, false); }
LONG RegDeleteTreeA(platform::HKEY key, const char* subKey) { return deleteKey(key, subKey, true); }

}  // namespace platform
