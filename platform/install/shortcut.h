#pragma once
// Shortcuts the system's shell shows (the start menu, the desktop, a
// folder): a shell link (.lnk) on Windows, a freedesktop .desktop entry on
// Linux.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct ShellLink {
  std::string name;              // what the shell shows; read back only where the file holds it
  std::string target;            // the program it starts (absolute)
  std::string arguments;         // one argument text, as a command line has it (" /s")
  std::string workingDirectory;  // where it starts the program
  std::string description;
  std::string iconPath;  // read back: where its icon comes from (the writer takes the target's first)
  int iconIndex = 0;
};

// The file name of the shortcut `name` in a folder: "<name>.lnk" on
// Windows, "<name>.desktop" on Linux.
std::string shortcutFileName(std::string_view name);

// Writes the shortcut `link` (its name is taken from the file name) to
// `path`, whole or not at all.  False when it could not be written.
bool writeShortcut(const std::string& path, const ShellLink& link);

// What the shortcut file `path` holds; nothing when it is no shortcut the
// system reads.
std::optional<ShellLink> readShortcut(const std::string& path);

}  // namespace platform
