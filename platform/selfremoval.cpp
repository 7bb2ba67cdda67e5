#include "platform/selfremoval.h"

namespace platform {

std::string removalScriptText(const std::string& program, const std::string& script, const std::string& folder) {
  const std::string p = "\"" + program + "\"";
  const std::string f = "\"" + folder + "\"";
  // The folder goes last, from a command of its own: the interpreter
  // running this script may hold it open until it ends (wine's does), so
  // the folder is tried again for a few seconds, a second apart.  A blank
  // before the closing parenthesis: wine's interpreter would take "nul)"
  // as the name of a file to write.
  return ":Repeat\r\ndel " + p + "\r\nif exist " + p + " goto Repeat\r\ndel \"" + script +
         "\" & start \"\" /b cmd /d /c \"for /l %%i in (1,1,10) do @if exist " + f +
         " (ping -n 2 127.0.0.1 >nul & rmdir " + f + " 2>nul )\"\r\nexit\r\n";
}

}  // namespace platform
