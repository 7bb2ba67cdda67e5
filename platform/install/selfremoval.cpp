#include "platform/install/selfremoval.h"

#include <algorithm>

namespace platform {

namespace {

// Letters the interpreter takes for themselves inside double quotes, and
// nothing that it would expand or that a code page could turn into another.
bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ' ';
  });
}

}  // namespace

std::string removalScriptText(const std::string& folderName, const std::string& programName,
                              const std::string& scriptName) {
  if (!plainName(folderName) || !plainName(programName) || !plainName(scriptName)) return {};
  const std::string p = "\"" + folderName + "\\" + programName + "\"";
  const std::string f = "\"" + folderName + "\"";
  // The folder is tried again for a few seconds, a second apart (ping is
  // the interpreter's only pause): the program's last handles may close
  // after its file went.  A blank before the closing parenthesis: wine's
  // interpreter would take "nul)" as the name of a file to write.  The
  // script goes last; the interpreter stops when it can't read on.
  return "@echo off\r\n:Repeat\r\ndel " + p + " 2>nul\r\nif exist " + p +
         " goto Repeat\r\nfor /l %%i in (1,1,10) do if exist " + f + " (rmdir " + f + " 2>nul & if exist " + f +
         " ping -n 2 127.0.0.1 >nul )\r\ndel \"" + scriptName + "\" & exit\r\n";
}

}  // namespace platform
