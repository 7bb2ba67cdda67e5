#pragma once
// A fresh folder only the running user can enter.
#include <string>

#include "platform/files/file.h"

namespace platform {

// Makes a new folder named `prefix` followed by six random letters and
// digits, which only this user can enter, list or change, whatever the
// folder it is made in lets others do: Linux gives it mode 0700; Windows an
// access list of its own that names this user alone and takes nothing from
// the folder above.  Its path, or the error that kept it from being made.
Result<std::string> makePrivateDirectory(const std::string& prefix);

}  // namespace platform
