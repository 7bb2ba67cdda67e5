/*
 * Reads the setup program's command line and the product's parameter text into one shared
 * `InstallParams`. `load` takes the text from the program's container, preferring
 * "installparam.txt" and otherwise "install.log", which marks an uninstaller. `parse` then pulls
 * each value out with `findParameter`. Shortcuts are read on demand: `shortcutsFor` finds each
 * key, `parseShortcut` splits that key's line at '$' marks, and `expandShortcutField` replaces the
 * %variables%.
 */
#include "setup/installparams.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "pack/pack.h"

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// End of the line that starts at or before `pos`.  A parameter file is
// written with CR LF, but one saved with bare LF ends its lines there too:
// otherwise its first value would swallow the rest of the file.
size_t lineEnd(std::string_view text, size_t pos) {
  const size_t end = text.find_first_of("\r\n", pos);
  return end == std::string_view::npos ? text.size() : end;
}

// "1" or "10" set the flag; "0", an empty value or a missing key do not.
bool startsWithFlag(const std::optional<std::string>& value) { return value && !value->empty() && (*value)[0] == '1'; }

}  // namespace

SetupMode parseSetupCommandLine(std::string_view commandLine) {
  // Only the text after the first '/' is searched; anything before it is ignored.
  const size_t slash = commandLine.find('/');
  if (slash == std::string_view::npos) return SetupMode::install;
  struct Keyword {
    std::string_view word;
    SetupMode mode;
  };
  static constexpr Keyword kKeywords[] = {
      {"install", SetupMode::install},
      {"pack", SetupMode::pack},
      {"packdat", SetupMode::packData},
      {"uninstall", SetupMode::uninstallFirst},
      {"uninstallsecond", SetupMode::uninstallSecond},
  };
  for (size_t i = slash + 1; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    // Skips positions where no keyword can start.
    if (c != 'i' && c != 'p' && c != 'u') continue;
    const std::string_view rest = commandLine.substr(i);
    // The whole remainder must equal a keyword, so trailing text prevents a match. For example,
    // "/uninstallsecond" matches only "uninstallsecond" at its 'u', while "/pack x" matches
    // nothing and falls back to install.
    for (const Keyword& k : kKeywords)
      if (equalsNoCase(rest, k.word)) return k.mode;
  }
  return SetupMode::install;
}

std::optional<std::string> findParameter(std::string_view text, std::string_view key) {
  // The key is found anywhere as a substring, even inside another value, and the first occurrence
  // wins.
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  const size_t colon = text.find(':', at);
  if (colon == std::string_view::npos) return std::nullopt;
  const size_t begin = colon + 1;
  // The value starts right after the colon and may be empty.
  return std::string(text.substr(begin, lineEnd(text, begin) - begin));
}

uint32_t numericVersion(std::string_view version) {
  // Unsigned arithmetic: an absurdly long run of digits wraps instead of
  // overflowing.
  uint32_t n = 0;
  for (char c : version)
    if (c >= '0' && c <= '9') n = n * 10u + static_cast<uint32_t>(c - '0');
  return n;
}

std::string expandShortcutField(std::string_view field, std::string_view title) {
  std::string out;
  size_t i = 0;
  while (i < field.size()) {
    const char c = field[i];
    if (c == '%') {
      const size_t close = field.find('%', i + 1);
      if (close == std::string_view::npos) {
        out.append(field.substr(i));  // no partner: copied as it stands
        break;
      }
      const std::string_view name = field.substr(i + 1, close - i - 1);
      if (equalsNoCase(name, "appexe")) {
        out.append(title);
        out.append(".exe");
      } else if (equalsNoCase(name, "app") || equalsNoCase(name, "title")) {
        out.append(title);
      }
      // An unknown name disappears. With title "Foo", "%app%-%x%" becomes "Foo-".
      i = close + 1;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  // The limit applies after expansion and counts bytes.
  if (out.size() > kMaxShortcutField) out.resize(kMaxShortcutField);
  return out;
}

std::optional<Shortcut> parseShortcut(std::string_view text, size_t afterKey, std::string_view title) {
  // Only the key's own line counts: a short line must not borrow the '$'
  // of the lines after it.
  const std::string_view line = text.substr(afterKey, lineEnd(text, afterKey) - afterKey);
  size_t marks[5];
  size_t found = 0;
  // Text before the first '$' is ignored. A fifth '$' ends the fourth field, and anything after it
  // is dropped.
  for (size_t i = 0; i < line.size() && found < 5; ++i)
    if (line[i] == '$') marks[found++] = i;
  if (found < 4) return std::nullopt;
  // With exactly four marks, the fourth field runs to the end of the line. For example, "$a$b$c$d"
  // has marks at 0, 2, 4 and 6, plus 8 for the end, giving a, b, c and d.
  if (found == 4) marks[4] = line.size();
  auto field = [&](int k) {
    return expandShortcutField(line.substr(marks[k] + 1, marks[k + 1] - marks[k] - 1), title);
  };
  return Shortcut{field(0), field(1), field(2), field(3)};
}

std::vector<Shortcut> shortcutsFor(std::string_view text, std::string_view key, std::string_view title) {
  std::vector<Shortcut> out;
  // With an empty key, every search would match at `at` again without advancing, so the loop would
  // never end.
  if (key.empty()) return out;
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + key.size())) {
    if (auto s = parseShortcut(text, at + key.size(), title)) out.push_back(std::move(*s));
  }
  return out;
}

bool usableTitle(std::string_view title) {
  // A title longer than 63 bytes, or one that is "." or "..", is refused.
  if (title.empty() || title == "." || title == ".." || title.size() > 63) return false;
  return std::none_of(title.begin(), title.end(),
                      [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

// Without a title the caption is a space followed by the version.
std::string InstallParams::caption() const { return (title ? *title : std::string()) + " " + version; }

std::string InstallParams::screensaverFileName() const { return (title ? *title : std::string()) + ".scr"; }

std::string InstallParams::programFileName() const { return (title ? *title : std::string()) + ".exe"; }

void InstallParams::parse(std::string text) {
  parameterText = std::move(text);
  const std::string_view t = parameterText;
  title = findParameter(t, "Title:");
  // An unusable title is treated as no title at all.
  if (title && !usableTitle(*title)) title.reset();
  version = findParameter(t, "version:").value_or(std::string());
  version_number = numericVersion(version);
  initCommand = findParameter(t, "Initcommand:");
  startCommand = findParameter(t, "startcommand:").value_or(std::string());
  requirements = findParameter(t, "requirements:");
  screensaver = startsWithFlag(findParameter(t, "screensaver:"));
  makeDefault = startsWithFlag(findParameter(t, "setscreensaver:"));
}

bool InstallParams::load(const Pack& pack) {
  std::string text;
  // Cleared first, so a second load does not keep an earlier uninstaller flag.
  uninstaller = false;
  // When both members are present, the parameter file wins and the program is not taken for an
  // uninstaller.
  if (pack.isOpen() && pack.findMember("installparam.txt") >= 0) {
    pack.load("installparam.txt", text);
  } else if (pack.isOpen() && pack.findMember("install.log") >= 0) {
    pack.load("install.log", text);
    uninstaller = true;
  } else {
    // Parsing an empty text clears every value left by an earlier parse.
    parse(std::string());
    title.reset();
    return false;
  }
  parse(std::move(text));
  return true;
}

InstallParams& installParams() {
  static std::unique_ptr<InstallParams> params = std::make_unique<InstallParams>();
  return *params;
}
