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
  // The folder is tried again for ten seconds, a second apart (ping is the
  // interpreter's only pause): the program's last handles may close after
  // its file went.  A loop of labels, not "for /l ... ( ... )": wine's
  // interpreter runs no block of that form, so the folder stayed.  The
  // script goes last; the interpreter stops when it can't read on.
  return "@echo off\r\n:Repeat\r\ndel " + p + " 2>nul\r\nif exist " + p +
         " goto Repeat\r\nset tries=0\r\n:Folder\r\nrmdir " + f + " 2>nul\r\nif not exist " + f +
         " goto Gone\r\nset /a tries=tries+1\r\nif %tries% geq 10 goto Gone\r\nping -n 2 127.0.0.1 >nul\r\n"
         "goto Folder\r\n:Gone\r\ndel \"" +
         scriptName + "\" & exit\r\n";
}

}  // namespace platform
