#include "platform/selfremoval.h"

namespace platform {

std::string removalScriptText(const std::string& program, const std::string& script, const std::string& folder) {
  const std::string p = "\"" + program + "\"";
  // The script's own deletion and the folder's share one line: the
  // command interpreter has read the whole line before the script is gone.
  return ":Repeat\r\ndel " + p + "\r\nif exist " + p + " goto Repeat\r\ndel \"" + script + "\" & rmdir \"" + folder +
         "\"\r\nexit\r\n";
}

}  // namespace platform
