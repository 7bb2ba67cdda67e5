// Linux names are bytes: any but '/' and NUL, compared as they are.
#include "platform/files/names.h"

namespace platform {

// An empty result means the name is usable. The two-byte view is needed so the NUL is searched
// for, rather than ending the literal.
std::string unusableNameReason(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return "not a name of a file";
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) return "a '/' or NUL in the name";
  return {};
}

bool sameName(std::string_view a, std::string_view b) { return a == b; }

bool samePath(const std::string& a, const std::string& b) { return a == b; }

// A trailing '/' on `dir` is ignored. The character after the prefix must be '/', so "/a/bc" is
// not under "/a/b", while "/a/b/c" is. A path equal to `dir` counts.
bool pathIsUnder(const std::string& path, const std::string& dir) {
  if (dir.empty()) return false;
  if (path == dir) return true;
  const size_t n = dir.back() == '/' ? dir.size() - 1 : dir.size();
  return path.size() > n && path.compare(0, n, dir, 0, n) == 0 && path[n] == '/';
}

std::string ambiguousPathReason(std::string_view) { return {}; }

std::string systemPathForm(const std::string& path) { return path; }

}  // namespace platform
