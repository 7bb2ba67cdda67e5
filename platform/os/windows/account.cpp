// The user's name from GetUserNameW (the account's logon name).
#include "platform/os/account.h"

#include <windows.h>

#include "platform/base/windows/utf16.h"

namespace platform {

std::string userDisplayName() {
  wchar_t name[257];  // UNLEN + 1
  DWORD size = sizeof name / sizeof name[0];
  if (GetUserNameW(name, &size) && size > 1) return win::narrow(std::wstring(name, size - 1));
  return std::string();
}

}  // namespace platform
