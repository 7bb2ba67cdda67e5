#include "platform/install/privatefolder.h"

#include "platform/files/dirfiles.h"

namespace platform {

// mkdtemp's folders are the owner's alone (0700).
Result<std::string> makePrivateDirectory(const std::string& prefix) { return makeUniqueDirectory(prefix); }

}  // namespace platform
