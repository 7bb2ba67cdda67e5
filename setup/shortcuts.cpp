/*
 * Makes a screen-saver program the default, both through the platform's own call and in
 * xscreensaver's settings text, and takes that back again. RawLines holds the settings line for
 * line, so that edits touch only the saver's entry lines and the "mode:" and "selected:" lines.
 * LockerConfig splits the "programs:" block into entries and writes it out whole; it is used only
 * when a new entry cannot go on a line of its own. lockerConfigWithSaver first removes every entry
 * of the path through lockerConfigWithoutSaver, so a reinstall never duplicates one.
 * makeDefaultScreensaver and forgetDefaultScreensaver read the file, call those, and write the
 * result back atomically.
 */
#include "setup/shortcuts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/names.h"
#include "platform/install/defaultsaver.h"
#include "platform/registry/registry.h"

namespace {

// Words made only of the characters below pass unchanged; anything else, the empty string
// included, is wrapped in single quotes with each apostrophe written as '\'' (close, escaped
// quote, reopen), so a path "it's" becomes 'it'\''s'.
std::string shellWord(std::string_view s) {
  const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
           c == '_' || c == '-' || c == '+';
  });
  if (plain) return std::string(s);
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Only spaces and tabs count as blank; an empty or all-blank view gives an empty string.
std::string trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// xscreensaver's settings file as lines, with the "programs:" resource
// taken apart into its entries.
struct LockerConfig {
  std::vector<std::string> before, after;  // lines around the programs block
  std::vector<std::string> entries;
  bool hasPrograms = false;

  // Lines before the first "programs:" line go to `before`; when there is no such line every line
  // stays there and hasPrograms stays false. A trailing newline leaves no empty last line.
  explicit LockerConfig(std::string_view text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        lines.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) lines.push_back(cur);
    size_t i = 0;
    for (; i < lines.size(); ++i) {
      if (lines[i].rfind("programs:", 0) == 0) break;
      before.push_back(lines[i]);
    }
    if (i < lines.size()) {
      hasPrograms = true;
      // The value runs on while a line ends with a backslash.
      std::string value = lines[i].substr(9);
      // Continuation lines are joined with no separator, each losing its backslash.
      while (!value.empty() && value.back() == '\\' && i + 1 < lines.size()) {
        value.pop_back();
        value += lines[++i];
      }
      // A block that ends the file still has its last backslash.
      if (!value.empty() && value.back() == '\\') value.pop_back();
      ++i;
      // Entries are separated by the two characters "\n".
      size_t start = 0;
      // The `<=` also reads the piece after the last "\n"; for " a \n b" that gives the entries
      // "a" and "b", while empty pieces are dropped.
      while (start <= value.size()) {
        size_t sep = value.find("\\n", start);
        if (sep == std::string::npos) sep = value.size();
        std::string entry = trim(value.substr(start, sep - start));
        if (!entry.empty()) entries.push_back(entry);
        start = sep + 2;
      }
      for (; i < lines.size(); ++i) after.push_back(lines[i]);
    }
  }

  // The block comes out in one fixed layout: each entry on its own line ending in "\n" and a
  // backslash, then an empty line that ends it. Every line gets a newline, so a file without a
  // final one gains it.
  std::string text() const {
    std::string out;
    for (const std::string& l : before) out += l + "\n";
    if (hasPrograms) {
      out += "programs:\t\t\t\t\t\t\t\t      \\\n";
      for (const std::string& e : entries) out += "  " + e + "\t\t\t\t    \\n\\\n";
      out += "\n";
    }
    for (const std::string& l : after) out += l + "\n";
    return out;
  }

  // The value of a one-line resource, or none.
  std::string* resource(std::string_view name) {
    for (std::vector<std::string>* part : {&before, &after})
      for (std::string& l : *part)
        if (l.rfind(name, 0) == 0 && l.size() > name.size() && l[name.size()] == ':') return &l;
    return nullptr;
  }

  void setResource(std::string_view name, std::string_view value) {
    const std::string line = std::string(name) + ":\t\t" + std::string(value);
    if (std::string* l = resource(name))
      *l = line;
    else
      before.push_back(line);
  }

  int selected() {
    std::string* l = resource("selected");
    if (!l) return -1;
    return std::atoi(l->c_str() + 9);
  }
};

// The entry names the program as the shell word it was written as (a path
// with an apostrophe is not its plain text there).
bool entryRuns(std::string_view entry, std::string_view scrPath) {
  return entry.find(scrPath) != std::string_view::npos || entry.find(shellWord(scrPath)) != std::string_view::npos;
}

// Binary mode keeps the bytes and line endings as they are, so an unchanged result compares equal
// to the input.
bool readWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// The settings as lines, kept exactly so that what is written back differs
// only in the lines the installer owns.
struct RawLines {
  std::vector<std::string> lines;
  bool finalNewline = false;

  // Unlike LockerConfig, empty lines are kept. finalNewline is set only when the loop ends on a
  // newline: "a\n\n" gives ["a", ""] and true, "a\nb" gives ["a", "b"] and false, and "" gives no
  // lines and false.
  explicit RawLines(std::string_view text) {
    size_t start = 0;
    while (start < text.size()) {
      size_t nl = text.find('\n', start);
      if (nl == std::string_view::npos) {
        lines.emplace_back(text.substr(start));
        return;
      }
      lines.emplace_back(text.substr(start, nl - start));
      start = nl + 1;
    }
    finalNewline = !text.empty();
  }

  // A newline goes between lines and after the last only when finalNewline is set, so text()
  // reproduces exactly the text the lines were read from.
  std::string text() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
      out += lines[i];
      if (i + 1 < lines.size() || finalNewline) out += '\n';
    }
    return out;
  }

  static bool continues(const std::string& line) { return !line.empty() && line.back() == '\\'; }

  // The "programs:" resource: lines [begin, end).
  bool programs(size_t& begin, size_t& end) const {
    // The block is the first "programs:" line plus every following line whose predecessor ends
    // with a backslash; `end` can be lines.size().
    for (begin = 0; begin < lines.size(); ++begin)
      if (lines[begin].rfind("programs:", 0) == 0) break;
    if (begin == lines.size()) return false;
    end = begin + 1;
    while (end < lines.size() && continues(lines[end - 1])) ++end;
    return true;
  }

  // The number of whole entries the block's lines [begin, upTo) hold.
  size_t entriesBefore(size_t begin, size_t upTo) const {
    std::string value;
    for (size_t i = begin; i < upTo; ++i) {
      // The first line loses its "programs:" prefix, as in LockerConfig.
      std::string part = i == begin ? lines[i].substr(9) : lines[i];
      if (continues(part)) part.pop_back();
      value += part;
    }
    size_t count = 0, start = 0;
    while (start <= value.size()) {
      size_t sep = value.find("\\n", start);
      // For " a \n b \n c" the count is 2: the trailing "c" has no "\n" yet.
      if (sep == std::string::npos) break;  // an entry not ended yet
      if (!trim(value.substr(start, sep - start)).empty()) ++count;
      start = sep + 2;
    }
    return count;
  }

  // The line of a one-line resource, or lines.size().
  size_t resource(std::string_view name) const {
    size_t begin = 0, end = 0;
    const bool block = programs(begin, end);
    for (size_t i = 0; i < lines.size(); ++i) {
      // Skipping the block keeps an entry line that happens to start with "name:" from being taken
      // for the resource.
      if (block && i >= begin && i < end) continue;
      const std::string& l = lines[i];
      if (l.rfind(name, 0) == 0 && l.size() > name.size() && l[name.size()] == ':') return i;
    }
    return lines.size();
  }

  // Sets a resource's whole line, or removes it (none).
  void setLine(std::string_view name, const std::optional<std::string>& line) {
    const size_t at = resource(name);
    if (at < lines.size()) {
      if (line)
        lines[at] = *line;
      else
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
      return;
    }
    if (!line) return;
    size_t begin = 0, end = 0;
    if (programs(begin, end))
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(begin), *line);
    else
      lines.push_back(*line);
  }

  int selected() const {
    const size_t at = resource("selected");
    // atoi skips the tabs after "selected:"; a value that is not a number reads as 0.
    return at < lines.size() ? std::atoi(lines[at].c_str() + 9) : -1;
  }
};

// The entries that run `scrPath` and stand on lines of their own, as the
// installer writes them.
std::vector<size_t> ownEntryLines(const RawLines& raw, size_t begin, size_t end, std::string_view scrPath) {
  // Only lines after the "programs:" line are checked, so an entry on that line itself is never
  // one of the installer's.
  std::vector<size_t> out;
  for (size_t i = begin + 1; i < end; ++i) {
    std::string l = raw.lines[i];
    if (RawLines::continues(l)) l.pop_back();
    l = trim(l);
    // A line counts as whole when, without its backslash and blanks, it ends in "\n", or when it
    // is the block's last line.
    const bool whole = (l.size() >= 2 && l.compare(l.size() - 2, 2, "\\n") == 0) || i + 1 == end;
    // The count of finished entries must grow by exactly one on this line, so the line closes one
    // entry.
    if (whole && entryRuns(l, scrPath) && raw.entriesBefore(begin, i) == raw.entriesBefore(begin, i + 1) - 1)
      out.push_back(i);
  }
  return out;
}

// An entry's index is the number of finished entries on the lines above it, the same numbering
// "selected:" uses.
bool ownEntrySelected(std::string_view config, std::string_view scrPath) {
  const RawLines raw(config);
  size_t begin = 0, end = 0;
  if (!raw.programs(begin, end)) return false;
  const int selected = raw.selected();
  for (size_t line : ownEntryLines(raw, begin, end, scrPath))
    if (static_cast<int>(raw.entriesBefore(begin, line)) == selected) return true;
  return false;
}

}  // namespace

// usableTitle decides the rest; this adds a 200-byte limit.
bool usableLinkName(std::string_view name) { return usableTitle(name) && name.size() <= 200; }

// Whole lines are kept, "mode:" prefix and spacing included, so setLine can put them back as they
// were; an absent resource stays empty.
LockerChoice lockerChoice(std::string_view config) {
  const RawLines raw(config);
  LockerChoice c;
  if (size_t at = raw.resource("mode"); at < raw.lines.size()) c.mode = raw.lines[at];
  if (size_t at = raw.resource("selected"); at < raw.lines.size()) c.selected = raw.lines[at];
  return c;
}

std::string lockerConfigWithSaver(std::string_view config, std::string_view name, std::string_view scrPath) {
  // The path's earlier entries are removed first, with the selection shifted to match.
  RawLines raw(lockerConfigWithoutSaver(config, scrPath));
  std::string shownName;
  for (char c : name)
    if (c != '"' && c != '\\') shownName += c;
  // The entry is: two spaces, the quoted name, the shell-quoted path, "/s", tabs, then the two
  // characters "\n".
  const std::string entry = "  \"" + shownName + "\"  " + shellWord(scrPath) + " /s\t\t\t\t    \\n";
  size_t begin = 0, end = 0;
  size_t index = 0;
  // With no block, one is appended at the end; the entry line has no backslash, so the block ends
  // there, and its index is 0.
  if (!raw.programs(begin, end)) {
    raw.lines.push_back("programs:\t\t\t\t\t\t\t\t      \\");
    raw.lines.push_back(entry);
    raw.finalNewline = true;
  } else {
    std::string first = raw.lines[begin].substr(9);
    const bool open = RawLines::continues(first);
    if (open) first.pop_back();
    first = trim(first);
    // The first line is open and either empty or ending in a finished entry, so a new line can go
    // right below it; its index is 0 or 1, the number of entries already on that first line.
    if (open && (first.empty() || (first.size() >= 2 && first.compare(first.size() - 2, 2, "\\n") == 0))) {
      // Its own line right below "programs:".
      index = raw.entriesBefore(begin, begin + 1);
      raw.lines.insert(raw.lines.begin() + static_cast<std::ptrdiff_t>(begin) + 1, entry + "\\");
    } else {
      // A list that starts on its first line with an entry continued below:
      // the block is written anew, ours first.
      LockerConfig c(raw.text());
      // The entry goes in without its final "\n" (2 characters), since text() adds the separator;
      // the index stays 0.
      c.entries.insert(c.entries.begin(), trim(entry.substr(0, entry.size() - 2)));
      raw = RawLines(c.text());
    }
  }
  // The saver becomes the one chosen: mode "one", selected at its index.
  raw.setLine("mode", std::string("mode:\t\tone"));
  raw.setLine("selected", "selected:\t\t" + std::to_string(index));
  return raw.text();
}

// Without a block or without any entry of the path, the input comes back byte for byte.
std::string lockerConfigWithoutSaver(std::string_view config, std::string_view scrPath, const LockerChoice* earlier) {
  RawLines raw(config);
  size_t begin = 0, end = 0;
  if (!raw.programs(begin, end)) return std::string(config);
  const std::vector<size_t> own = ownEntryLines(raw, begin, end, scrPath);
  if (own.empty()) return std::string(config);
  const int selected = raw.selected();
  bool selectedGone = false;
  int shift = 0;
  // Indices are taken before anything is erased. For selected 3 with the path's entries at 1 and
  // 5, shift is 1 and the selection becomes 2.
  for (size_t line : own) {
    const int index = static_cast<int>(raw.entriesBefore(begin, line));
    if (index == selected) selectedGone = true;
    if (index < selected) ++shift;
  }
  // This records whether the block's last line is among those removed.
  const bool lastGone = own.back() + 1 == end;
  // Erasing from the back keeps the smaller line numbers in `own` valid.
  for (size_t k = own.size(); k-- > 0;) raw.lines.erase(raw.lines.begin() + static_cast<std::ptrdiff_t>(own[k]));
  // The block must still end where it did: its new last line continues no
  // more.
  if (lastGone) {
    // Every removed line lay inside the block, so the block's new last line sits own.size() lines
    // before its old end.
    std::string& last = raw.lines[end - own.size() - 1];
    if (RawLines::continues(last)) last.pop_back();
  }
  if (selectedGone) {
    // Each earlier line comes back; one that was absent (empty) is removed.
    if (earlier) {
      raw.setLine("mode", earlier->mode);
      raw.setLine("selected", earlier->selected);
    } else {
      raw.setLine("selected", std::string("selected:\t\t-1"));
      // substr(5) skips "mode:".
      if (size_t m = raw.resource("mode"); m < raw.lines.size() && trim(raw.lines[m].substr(5)) == "one")
        raw.setLine("mode", std::string("mode:\t\trandom"));
    }
  } else if (shift > 0) {
    // Only the number changes, the line keeps its spacing.
    std::string& line = raw.lines[raw.resource("selected")];
    // The search starts past "selected:" so only the value's digits are replaced.
    const size_t digits = line.find_first_of("-0123456789", 9);
    if (digits != std::string::npos) line = line.substr(0, digits) + std::to_string(selected - shift);
  }
  return raw.text();
}

bool makeDefaultScreensaver(std::string_view name, const std::string& scrPath, const std::string& lockerConfig,
                            std::optional<LockerChoice>* earlier, std::string* why) {
  // The system's way is always tried, whatever happens with the settings file.
  const std::string systemProblem = platform::selectDefaultScreenSaver(scrPath);
  bool any = systemProblem.empty();
  std::string config;
  // An empty path or a file that cannot be read leaves the settings alone.
  if (!lockerConfig.empty() && readWhole(lockerConfig, config)) {
    const std::string updated = lockerConfigWithSaver(config, name, scrPath);
    // A reinstall over an installation still chosen keeps the choice made
    // before the first one.
    const bool oursChosen = ownEntrySelected(config, scrPath);
    if (platform::writeFileAtomically(lockerConfig, updated.data(), updated.size())) {
      any = true;
      // The earlier choice is kept only once the new settings are on disk.
      if (earlier && !oursChosen) *earlier = lockerChoice(config);
    }
  }
  // `why` is set only when both ways failed, and always with the system's message.
  if (!any && why) *why = systemProblem;
  return any;
}

void forgetDefaultScreensaver(const std::string& scrPath, const std::string& lockerConfig,
                              const LockerChoice* earlier) {
  platform::RegistryKey key;
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS) {
    // The zeroed buffer and a size one short keep the value NUL-terminated even if the stored
    // string lacks a terminator.
    char value[1024] = {};
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    // The value is deleted only when it is a string naming this same path, so a saver chosen since
    // is left in place.
    if (platform::RegQueryValueExA(key.get(), kScreenSaverValue, nullptr, &type, reinterpret_cast<BYTE*>(value),
                                   &size) == ERROR_SUCCESS &&
        type == REG_SZ && platform::samePath(scrPath, value))
      platform::RegDeleteValueA(key.get(), kScreenSaverValue);
  }
  std::string config;
  if (!lockerConfig.empty() && readWhole(lockerConfig, config)) {
    const std::string updated = lockerConfigWithoutSaver(config, scrPath, earlier);
    // The file is rewritten only when something changed.
    if (updated != config) platform::writeFileAtomically(lockerConfig, updated.data(), updated.size());
  }
}
