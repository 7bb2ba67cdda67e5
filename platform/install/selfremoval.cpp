#include "platform/install/selfremoval.h"

namespace platform {

std::string removalScriptText(const std::string& program, const std::string& script, const std::string& folder,
                              const std::vector<std::string>& alsoFiles,
                              const std::vector<std::string>& alsoDirectories) {
  const std::string p = "\"" + program + "\"";
  const std::string f = "\"" + folder + "\"";
  // Files another program runs from: tried 30 times, a second apart (ping
  // is the interpreter's only pause), so that a file that can never go
  // does not keep the script waiting for ever.
  std::string also;
  for (size_t i = 0; i < alsoFiles.size(); ++i) {
    const std::string a = "\"" + alsoFiles[i] + "\"";
    const std::string label = ":Also" + std::to_string(i + 1);
    also += "set n=0\r\n" + label + "\r\ndel " + a + " 2>nul\r\nif exist " + a + " set /a n+=1\r\nif exist " + a +
            " if %n% lss 30 (ping -n 2 127.0.0.1 >nul & goto " + label.substr(1) + " )\r\n";
  }
  for (const std::string& d : alsoDirectories) also += "rmdir \"" + d + "\" 2>nul\r\n";
  // The folder goes last, from a command of its own: the interpreter
  // running this script may hold it open until it ends (wine's does), so
  // the folder is tried again for a few seconds, a second apart.  A blank
  // before the closing parenthesis: wine's interpreter would take "nul)"
  // as the name of a file to write.
  return ":Repeat\r\ndel " + p + "\r\nif exist " + p + " goto Repeat\r\n" + also + "del \"" + script +
         "\" & start \"\" /b cmd /d /c \"for /l %%i in (1,1,10) do @if exist " + f +
         " (ping -n 2 127.0.0.1 >nul & rmdir " + f + " 2>nul )\"\r\nexit\r\n";
}

}  // namespace platform
