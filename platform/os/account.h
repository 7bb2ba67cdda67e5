#pragma once
// The user the program runs for.
#include <string>

namespace platform {

// The user's name as people read it: the full name the system keeps for
// the account when it has one, else the login name; "" when neither is
// known.
std::string userDisplayName();

}  // namespace platform
