// Shortcuts on Linux: a shell link becomes a freedesktop .desktop entry
// (desktop-entry format 1.0), an executable file so that desktops trust
// it.
#include "platform/install/shortcut.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/files/atomicfile.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/os/process.h"

namespace platform {

namespace {

// Removed from the end of the file name in writeShortcut, so that "Saver.desktop" gives the entry
// the Name "Saver".
constexpr std::string_view kExtension = ".desktop";

// A string value of a desktop entry: backslash, line breaks and tabs
// escaped.
std::string entryString(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// Undoes entryString's escapes and also reads "\s" as a blank; any other escaped character stands
// for itself (so "\\" gives one backslash), and a lone backslash at the very end is kept as it is.
std::string unescapeEntryString(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    switch (s[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 's': out += ' '; break;
      default: out += s[i];
    }
  }
  return out;
}

// One argument of an Exec line, quoted when it holds a reserved character
// (before the string escaping of entryString).
std::string execArgument(std::string_view arg) {
  // An argument holding any of these, or an empty one, is wrapped in double quotes; "C:/a b"
  // becomes "\"C:/a b\"" while "/s" stays bare.
  static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : arg) {
    // Inside quotes only these four take a backslash; a percent is doubled whether quoted or not,
    // so "50%" is written as "50%%".
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';  // a literal percent is doubled
    out += c;
  }
  if (quote) out += '"';
  return out;
}

// The Exec line's arguments, as execArgument wrote them.
std::vector<std::string> execArguments(std::string_view exec) {
  // Reverses execArgument on a line already unescaped by unescapeEntryString: "\"a b\" x%%y"
  // splits into "a b" and "x%y".
  std::vector<std::string> out;
  size_t i = 0;
  while (i < exec.size()) {
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i == exec.size()) break;
    std::string arg;
    const bool quoted = exec[i] == '"';
    if (quoted) ++i;
    for (; i < exec.size(); ++i) {
      const char c = exec[i];
      if (quoted && c == '"') {
        ++i;
        break;
      }
      if (!quoted && c == ' ') break;
      // Only inside quotes does a backslash take the next character literally; outside quotes it
      // is kept as an ordinary character.
      if (quoted && c == '\\' && i + 1 < exec.size()) {
        arg += exec[++i];
      } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
        arg += '%';
        ++i;
      } else {
        arg += c;
      }
    }
    out.push_back(std::move(arg));
  }
  return out;
}

// The Exec value is built first (target, then each piece splitArguments finds, each quoted by
// execArgument) and only then string-escaped as a whole; readShortcut undoes the two steps in the
// opposite order. Icon is fixed and link.iconPath is not written.
std::string entryText(const ShellLink& link) {
  std::string exec = execArgument(link.target);
  for (const std::string& a : splitArguments(link.arguments)) exec += " " + execArgument(a);
  std::string out = "[Desktop Entry]\n";
  out += "Type=Application\n";
  out += "Version=1.0\n";
  out += "Name=" + entryString(link.name) + "\n";
  if (!link.description.empty()) out += "Comment=" + entryString(link.description) + "\n";
  out += "Exec=" + entryString(exec) + "\n";
  out += "Path=" + entryString(link.workingDirectory) + "\n";
  out += "Icon=preferences-desktop-screensaver\n";
  out += "Terminal=false\n";
  return out;
}

}  // namespace

std::string shortcutFileName(std::string_view name) { return std::string(name) + std::string(kExtension); }

bool writeShortcut(const std::string& path, const ShellLink& linkIn) {
  ShellLink link = linkIn;
  std::string_view name = fileNamePart(path);
  // The suffix is removed only when it matches and something precedes it: "x.desktop" gives "x",
  // while a file named just ".desktop" keeps that name.
  if (name.size() > kExtension.size() && name.substr(name.size() - kExtension.size()) == kExtension)
    name.remove_suffix(kExtension.size());
  link.name = std::string(name);
  const std::string text = entryText(link);
  AtomicFile file(path);
  // Desktops run only the entries marked executable.
  return file.write(text.data(), text.size()) && file.setMode(0755 & ~creationMask()) && file.commit();
}

std::optional<ShellLink> readShortcut(const std::string& path) {
  const std::optional<std::string> text = readRegularFile(path);
  // Anything whose first line is not exactly the group header is refused; lines without '=' are
  // skipped, and a key seen twice keeps its last value.
  if (!text || text->rfind("[Desktop Entry]\n", 0) != 0) return std::nullopt;
  ShellLink link;
  std::istringstream in(*text);
  std::string line;
  bool exec = false;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = unescapeEntryString(std::string_view(line).substr(eq + 1));
    if (key == "Name") link.name = value;
    if (key == "Comment") link.description = value;
    if (key == "Path") link.workingDirectory = value;
    if (key == "Icon") link.iconPath = value;
    if (key == "Exec") {
      exec = true;
      const std::vector<std::string> args = execArguments(value);
      for (size_t i = 0; i < args.size(); ++i) {
        if (i == 0) {
          link.target = args[0];
          continue;
        }
        // The arguments are joined back into one command-line text, quoting the empty ones and
        // those holding a blank or tab: "/s" and "a b" give "/s \"a b\"".
        const bool quote = args[i].empty() || args[i].find_first_of(" \t") != std::string::npos;
        link.arguments += (i > 1 ? " " : "") + (quote ? "\"" + args[i] + "\"" : args[i]);
      }
    }
  }
  // A file without an Exec line starts nothing, so it is not taken as a shortcut.
  if (!exec) return std::nullopt;
  return link;
}

}  // namespace platform
