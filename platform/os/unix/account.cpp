// The user's name from the password database (its GECOS full name).
#include "platform/os/account.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string userDisplayName() {
  if (const passwd* user = getpwuid(getuid())) {
    std::string full = user->pw_gecos ? user->pw_gecos : "";
    full = full.substr(0, full.find(','));
    if (!full.empty()) return full;
    if (user->pw_name && *user->pw_name) return user->pw_name;
  }
  const char* login = std::getenv("USER");
  return login ? login : "";
}

}  // namespace platform
