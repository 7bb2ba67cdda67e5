// A folder with an access list of its own: full access for the user of this
// process's token, nobody else, nothing inherited from the folder above
// (<Windows>\temp is shared by every user).  Made with that list, so there
// is no moment in which another account could enter it.
#include "platform/install/privatefolder.h"

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cerrno>
#include <cstdint>

#include "platform/base/windows/utf16.h"

namespace platform {

namespace {

// The user's security identifier as text ("S-1-5-21-..."), "" when unknown.
std::wstring userSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::wstring out;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      out = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return out;
}

}  // namespace

Result<std::string> makePrivateDirectory(const std::string& prefix) {
  const std::wstring sid = userSid();
  if (sid.empty()) return SystemError(EACCES, "the user's security identifier could not be read");
  // Protected (P): nothing inherited; one entry: full access (FA) for the
  // user, handed on to what is made inside (OICI).
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return lastSystemError();
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = descriptor;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER seed;
  QueryPerformanceCounter(&seed);
  uint32_t r = uint32_t(seed.QuadPart) ^ (uint32_t(GetCurrentProcessId()) << 12);
  Result<std::string> made = SystemError(EEXIST);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix;
    r = r * 1664525u + 1013904223u;
    for (uint32_t i = 0, v = r; i < 6; ++i, v /= 36) path += letters[v % 36];
    if (CreateDirectoryW(win::wide(path).c_str(), &attributes)) {
      made = path;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
      made = lastSystemError();
      break;
    }
  }
  LocalFree(descriptor);
  return made;
}

}  // namespace platform
