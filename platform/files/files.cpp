/*
 * Path arithmetic on plain strings in either system's style, plus whole-file reading and the
 * atomic save. isPathSeparator and pathSeparator underlie lastSeparator, directoryPart and
 * joinPath, and rootLength decides both whether a path is absolute and what absolutePathFrom keeps
 * before it folds the "." and ".." parts of the rest. writeFileAtomically follows links to the
 * final file with finalTarget, clears leftover temporaries, then writes through an AtomicFile and
 * commits it.
 */
#include "platform/files/files.h"

#include <cctype>
#include <cerrno>

#include "platform/files/atomicfile.h"
#include "platform/files/dirfiles.h"

namespace platform {

std::string programDirectory() { return directoryPart(programPath()); }

std::string dataDirectoryOf(const std::string& programDir) {
  // Trailing separators go first (a lone "/" stays), so "/usr/bin/" becomes "/usr/bin", whose
  // directory "/usr" gives "/usr/share/lumenmere".
  std::string dir = programDir;
  while (dir.size() > 1 && isPathSeparator(dir.back())) dir.pop_back();
  // A program in the current directory ("" or ".") finds its data by the relative
  // "../share/lumenmere".
  if (dir.empty() || dir == ".") return joinPath("..", "share/lumenmere");
  return joinPath(directoryPart(dir), "share/lumenmere");
}

bool isPathSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::windows && c == '\\'); }

char pathSeparator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

std::string_view fileNamePart(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

size_t lastSeparator(std::string_view path, PathStyle style) {
  for (size_t i = path.size(); i-- > 0;)
    if (isPathSeparator(path[i], style)) return i;
  return std::string_view::npos;
}

std::string directoryPart(const std::string& path, PathStyle style) {
  const size_t cut = lastSeparator(path, style);
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);
  // A drive's root ("C:\name") keeps its separator: "C:" alone is the
  // drive's current directory.
  if (cut == 2 && path[1] == ':' && style == PathStyle::windows) return path.substr(0, 3);
  return path.substr(0, cut);
}

std::string joinPath(std::string_view dir, std::string_view name, PathStyle style) {
  std::string out(dir);
  if (!out.empty() && !isPathSeparator(out.back(), style)) out += pathSeparator(style);
  out += name;
  // The rewrite covers the directory as well as the name, so "C:/a" joined with "b/c" gives
  // "C:\a\b\c".
  if (style == PathStyle::windows)
    for (char& c : out)
      if (c == '/') c = '\\';
  return out;
}

size_t rootLength(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return !path.empty() && path[0] == '/' ? 1 : 0;
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Only a letter, a colon and a separator make a drive root; "C:x" falls through to 0.
  if (path.size() >= 3 && letter(path[0]) && path[1] == ':' && separator(path[2])) return 3;
  // A share: "\\server\share\", its two names required.
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    // Trace "\\srv\share\x": the server name ends at index 5, the share name at 11, and the root
    // is the 12 characters through that separator; "\\srv\share" alone is all root (11), "\\srv"
    // none.
    size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      const size_t start = i;
      while (i < path.size() && !separator(path[i])) ++i;
      if (i == start) return 0;
      if (part == 0) {
        if (i == path.size()) return 0;
        ++i;
      }
    }
    return i < path.size() ? i + 1 : i;
  }
  return 0;
}

bool isAbsolutePath(std::string_view path, PathStyle style) { return rootLength(path, style) > 0; }

std::string absolutePathFrom(std::string_view pathIn, std::string_view base, PathStyle style) {
  std::string path(pathIn);
  if (!isAbsolutePath(path, style)) {
    // A path that starts with a separator but has no root takes only the base's root: base "C:\a"
    // with "\b" gives "C:\b"; any other relative path is joined to the whole base.
    const size_t baseRoot = rootLength(base, style);
    // "\x" on Windows: the root of the base's drive.
    if (!path.empty() && isPathSeparator(path[0], style) && baseRoot > 0)
      path = std::string(base.substr(0, baseRoot)) + path.substr(1);
    else
      path = joinPath(base, path, style);
  }
  // The root is measured again on the joined path and its separators rewritten, so "C:/" comes out
  // as "C:\"; when the base isn't absolute either, the answer is empty.
  const size_t root = rootLength(path, style);
  std::string out = path.substr(0, root);
  for (char& c : out)
    if (isPathSeparator(c, style)) c = pathSeparator(style);
  if (root == 0) return out;  // no absolute base to go from
  std::vector<std::string_view> parts;
  const std::string_view rest = std::string_view(path).substr(root);
  size_t i = 0;
  // The bound includes rest.size() so the part after the last separator is read too. Trace
  // "/a/./b/../c/": a, b, then ".." drops b, then c; "." and the empty last part are skipped,
  // giving "/a/c".
  while (i <= rest.size()) {
    size_t end = i;
    while (end < rest.size() && !isPathSeparator(rest[end], style)) ++end;
    const std::string_view part = rest.substr(i, end - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += pathSeparator(style);
    out += parts[k];
  }
  return out;
}

std::string absolutePath(std::string_view path) { return absolutePathFrom(path, currentDirectory()); }

bool matchWildcard(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> readRegularFile(const std::string& path) {
  const Result<File> file = openRegularFile(path);
  if (!file) return std::nullopt;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const Result<size_t> n = readSome(*file, buf, sizeof buf);
    // A failed read discards everything read so far; an empty file answers an empty string, not
    // nothing.
    if (!n) return std::nullopt;
    if (*n == 0) break;
    bytes.append(buf, *n);
  }
  return bytes;
}

namespace {

// What the settings and the registry name their temporary files with.
constexpr std::string_view kSavingTag = "saving";

// Follows symbolic links from `path` to the file they end at (which need
// not exist yet), so that a link is written through, not replaced.
std::string finalTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    const std::optional<std::string> link = linkTarget(current);
    if (!link || link->empty()) return current;
    // A relative target is read against the link's own directory: "/etc/x" naming "sub/y" leads to
    // "/etc/sub/y". A loop of links stops after 40 hops at the path reached.
    current = isAbsolutePath(*link) ? *link : joinPath(directoryPart(current), *link);
  }
  return current;
}

}  // namespace

Result<void> writeFileAtomically(const std::string& pathIn, const void* data, size_t size) {
  const std::string path = finalTarget(pathIn);
  auto removeLeftovers = [](const std::string& beside) {
    if (const Result<Directory> dir = Directory::open(directoryPart(beside)))
      AtomicFile::removeLeftovers(*dir, fileNamePart(beside), kSavingTag);
  };
  removeLeftovers(path);
  // Also beside the link, where a save made before it was a link wrote.
  if (path != pathIn) removeLeftovers(pathIn);

  AtomicFile file(path, kSavingTag);
  // Keep the permissions of the file being replaced, else the usual ones.
  const bool ok =
      file.isOpen() && file.setMode(permissionBits(path).value_or(0644)) && file.write(data, size) && file.commit();
  // The && chain stops at the first failing step; should file.error() carry no code, Result's
  // constructor makes it EIO, so a failure never reads as done.
  if (!ok) return file.error();
  return {};
}

}  // namespace platform
