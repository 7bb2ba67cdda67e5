/*
 * Builds the install log one line at a time and turns a finished log back into removal steps. The
 * constructor writes the "Title:" and "version:" lines. `append` enforces the capacity, keeping
 * the reserve back unless asked. `appendPath` screens the path with `loggablePath` and makes a
 * relative one absolute before appending. `replayActions` walks the text from its end and keeps
 * only "Makedir:" and "Copyfile:" lines whose value passes `plainAbsolutePath`, so directories
 * come out after the files logged inside them.
 */
#include "setup/installlog.h"

#include <algorithm>
#include <cctype>

#include "platform/files/files.h"

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

InstallLog::InstallLog(std::string_view title, std::string_view version) {
  text_.reserve(4096);
  append(std::string("Title:").append(title));
  append(std::string("version:").append(version));
}

bool InstallLog::append(std::string_view line, bool fromReserve) {
  // The `min` keeps a reserve larger than the capacity from wrapping the subtraction to a huge
  // limit. With a reserve of 1,000 and no `fromReserve`, the limit is 499,000.
  const size_t limit = fromReserve ? kCapacity : kCapacity - std::min(reserved_, kCapacity);
  // The 3 covers CR LF plus one byte, and reaching the limit already drops the line. At size
  // 498,990 against a limit of 499,000, a 7-byte line gives exactly 499,000 and is dropped, while
  // a 6-byte line fits.
  if (text_.size() + line.size() + 3 >= limit) return false;
  text_.append(line);
  text_.append("\r\n");
  return true;
}

bool InstallLog::appendPath(std::string_view prefix, std::string_view path, bool fromReserve) {
  // A refused path leaves the log untouched, with no partial line.
  if (!loggablePath(path)) return false;
  std::string line(prefix);
  // A relative path: the current directory, a separator and the path.
  if (!platform::isAbsolutePath(path)) {
    const std::string cwd = platform::currentDirectory();
    // "\\x" on Windows: the root of the current directory's drive.
    if (!path.empty() && platform::isPathSeparator(path[0]))
      line += cwd.substr(0, platform::rootLength(cwd)).append(path.substr(1));
    else
      line += platform::joinPath(cwd, path);
  } else {
    line.append(path);
  }
  return append(line, fromReserve);
}

bool loggablePath(std::string_view path) {
  return std::none_of(path.begin(), path.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

bool plainAbsolutePath(std::string_view path, platform::PathStyle style) {
  size_t i = platform::rootLength(path, style);
  if (i == 0) return false;
  // `<=` visits the empty part after a trailing separator too. Empty parts pass; only a part that
  // is exactly "." or ".." fails.
  while (i <= path.size()) {
    size_t end = i;
    while (end < path.size() && !platform::isPathSeparator(path[end], style)) ++end;
    const std::string_view part = path.substr(i, end - i);
    if (part == "." || part == "..") return false;
    i = end + 1;
  }
  return true;
}

std::vector<LogAction> replayActions(std::string_view text) {
  std::vector<LogAction> out;
  // From the end towards the start: every CR at position 1 or more starts a
  // line two characters later (after its LF).  The first line has no CR
  // before it and is never acted on.
  for (size_t pos = text.size(); pos-- > 1;) {
    if (text[pos] != '\r') continue;
    const size_t begin = pos + 2;
    // A CR among the last two characters, such as the final CR LF, starts no line.
    if (begin >= text.size()) continue;
    // The line runs to the next CR, on the assumption that each CR is followed by an LF.
    size_t end = text.find('\r', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(begin, end - begin);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, colon + 1);
    const std::string_view value = line.substr(colon + 1);
    if (value.empty()) continue;
    LogAction::Kind kind;
    if (equalsNoCase(key, "Makedir:")) {
      kind = LogAction::removeDirectory;
    } else if (equalsNoCase(key, "Copyfile:")) {
      kind = LogAction::removeFile;
    } else {
      continue;
    }
    if (!plainAbsolutePath(value)) continue;
    out.push_back({kind, std::string(value)});
  }
  return out;
}
