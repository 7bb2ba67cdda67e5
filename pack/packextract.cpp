// Extraction of single members and of whole trees (the installer's side).
// Tree extraction works relative to open directory handles rather than by
// changing the process's current directory, so that a name in the container
// can never lead outside the target and no symbolic link is followed.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pack/pack.h"
#include "platform/files/atomicfile.h"
#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/files/names.h"

using namespace packformat;

std::string printableName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

bool storableMemberName(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

namespace {

// A name that stays inside the directory it is created in and can be
// logged as one line.
bool safeName(std::string_view name) {
  return storableMemberName(name) && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

// How writing a member over a name went.
enum class Replacement { done, notCreated, notWhole };

// Writes member `index` of `pack` as `name` in the directory `dir`: under
// a fresh name, renamed over `name` once whole, so a name that is a link to
// a file elsewhere is replaced, never written through.  A copy that fails
// leaves no part behind.  `copied` hears the bytes written so far; `error`
// receives why a copy failed.
template <class Copied>
Replacement replaceWithMember(const Pack& pack, int index, const platform::Directory& dir, const char* name,
                              uint8_t* block, Copied&& copied, platform::SystemError* error = nullptr) {
  platform::AtomicFile file(dir, name);
  if (!file.isOpen()) {
    if (error) *error = file.error();
    return Replacement::notCreated;
  }
  const uint64_t length = pack.entries()[static_cast<size_t>(index)].length;
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kCopyBlock, length - done));
    const size_t n = pack.readRange(index, block, want, static_cast<size_t>(done));
    if (n == 0) break;
    if (!file.write(block, n)) break;
    done += n;
    copied(done);
  }
  if (done != length) file.fail(platform::SystemError(EIO));
  if (file.commit()) return Replacement::done;
  if (error) *error = file.error();
  return Replacement::notWhole;
}

// Deeper trees than this are taken for a corrupt directory.
constexpr int kMaxDepth = 1024;

class TreeExtractor {
 public:
  explicit TreeExtractor(const Pack& pack)
      : pack_(pack), entries_(pack.entries()), visited_(entries_.size(), false), block_(new uint8_t[kCopyBlock]) {}

  TreeExtraction run(const platform::Directory& target, const std::string& targetAbs, std::string_view rootName) {
    rootName_ = rootName;
    visited_[0] = true;
    TreeExtraction result;
    result.written = extractDirectory(0, target, targetAbs, 0);
    result.notExtracted = notExtracted_;
    result.walkStopped = stop_;
    return result;
  }

 private:
  void log(const char* prefix, const std::string& path) {
    const PackHooks& hooks = packHooks();
    if (hooks.log) hooks.log(std::string(prefix) + printableName(path));
  }

  // A member that was not extracted: counted and reported.
  void refuse(const std::string& where, const char* name, const char* why) {
    ++notExtracted_;
    const PackHooks& hooks = packHooks();
    // The refused name as the container spells it: only the place is the system's.
    if (hooks.problem) hooks.problem(platform::joinPath(printableName(where), "") + printableName(name) + ": " + why);
  }

  void stopWalk(const std::string& where, const char* why) {
    if (!stop_) {
      const PackHooks& hooks = packHooks();
      if (hooks.problem) hooks.problem(printableName(where) + ": " + why + "; the rest is not extracted");
    }
    stop_ = true;
  }

  void progress(uint64_t written) {
    const PackHooks& hooks = packHooks();
    if (hooks.progress && pack_.totalLength() > 0)
      hooks.progress(static_cast<double>(written) / static_cast<double>(pack_.totalLength()));
  }

  // Creates `name` in `dir` unless a directory of that name is there.
  // Anything else of that name (a file, a symbolic link) is left alone and
  // refused.
  bool makeDirectory(const platform::Directory& dir, const char* name, const std::string& abs) {
    const platform::NameKind kind = dir.kindOf(name);
    if (kind != platform::NameKind::missing) return kind == platform::NameKind::directory;
    if (!dir.makeChild(name)) return false;
    log("Makedir:", abs);
    return true;
  }

  // Extracts the directory entry `index` into `parent`; returns the bytes
  // this directory level wrote, its sub-directories included.
  uint64_t extractDirectory(uint32_t index, const platform::Directory& parent, const std::string& parentAbs,
                            int depth) {
    const PackEntry& dir = entries_[index];
    const std::string name = index == 0 && !rootName_.empty() ? std::string(rootName_) : std::string(dir.name);
    if (!safeName(name)) {
      refuse(parentAbs, name.c_str(), "unsafe directory name refused, with everything in it");
      return 0;
    }
    if (const std::string why = platform::unusableNameReason(name); !why.empty()) {
      refuse(parentAbs, name.c_str(), ("skipped with everything in it: " + why).c_str());
      return 0;
    }
    if (depth > kMaxDepth) {
      stopWalk(parentAbs, "directories nested too deep");
      return 0;
    }
    const std::string abs = platform::joinPath(parentAbs, name);
    if (!makeDirectory(parent, name.c_str(), abs)) {
      refuse(parentAbs, name.c_str(), "no directory can be made here (something else has that name)");
      return 0;
    }
    const platform::Result<platform::Directory> opened = parent.openChild(name.c_str());
    if (!opened) {
      refuse(parentAbs, name.c_str(), "the directory cannot be opened");
      return 0;
    }
    const platform::Directory& here = *opened;

    uint64_t level = 0;
    // The first child is always the entry right after its directory.
    uint32_t child = index + 1;
    if (index == 0 && entries_.size() <= 1) child = 0;
    while (child != 0 && !stop_) {
      if (child >= entries_.size() || visited_[child]) {
        // A link beyond the directory or back into what was walked: the
        // directory is inconsistent, and the walk ends here.
        stopWalk(abs, "the container's directory is inconsistent");
        break;
      }
      visited_[child] = true;
      const PackEntry& c = entries_[child];
      if (c.kind == kKindDirectory) {
        if (c.firstChild != 0) {
          level += extractDirectory(child, here, abs, depth + 1);
        } else if (!safeName(c.name)) {
          refuse(abs, c.name, "unsafe directory name refused");
        } else if (const std::string why = platform::unusableNameReason(c.name); !why.empty()) {
          refuse(abs, c.name, ("skipped: " + why).c_str());
        } else if (!makeDirectory(here, c.name, platform::joinPath(abs, c.name))) {
          refuse(abs, c.name, "no directory can be made here (something else has that name)");
        }
      } else {
        level += extractFile(child, here, abs, level);
      }
      child = c.nextSibling;
    }
    return level;
  }

  uint64_t extractFile(uint32_t index, const platform::Directory& dir, const std::string& dirAbs,
                       uint64_t levelBefore) {
    const PackEntry& e = entries_[index];
    if (!safeName(e.name)) {
      refuse(dirAbs, e.name, "unsafe file name refused");
      return 0;
    }
    // A name this system would read as another one, or as a device: never
    // created (a device would be opened, a serial port say).
    if (const std::string why = platform::unusableNameReason(e.name); !why.empty()) {
      refuse(dirAbs, e.name, ("skipped: " + why).c_str());
      return 0;
    }
    if (pack_.dataOffset() + e.offset + e.length > pack_.fileSize()) {
      // A member past the end of the file: the directory lies.
      refuse(dirAbs, e.name, "the member lies past the end of the container");
      stopWalk(dirAbs, "the container's directory is inconsistent");
      return 0;
    }
    // Only a regular file of that name is replaced; a symbolic link, a FIFO
    // or a directory stays and the member is refused.
    const platform::NameKind existing = dir.kindOf(e.name);
    if (existing != platform::NameKind::missing && existing != platform::NameKind::file) {
      refuse(dirAbs, e.name, "something other than a file has that name");
      return 0;
    }
    switch (replaceWithMember(pack_, static_cast<int>(index), dir, e.name, block_.get(),
                              [&](uint64_t done) { progress(levelBefore + done); })) {
      case Replacement::done: break;
      case Replacement::notCreated: refuse(dirAbs, e.name, "the file cannot be created"); return 0;
      case Replacement::notWhole: refuse(dirAbs, e.name, "the file could not be written whole"); return 0;
    }
    log("Copyfile:", platform::joinPath(dirAbs, e.name));
    return e.length;
  }

  const Pack& pack_;
  const std::vector<PackEntry>& entries_;
  std::vector<bool> visited_;
  std::unique_ptr<uint8_t[]> block_;
  std::string_view rootName_;
  bool stop_ = false;
  uint32_t notExtracted_ = 0;
};

}  // namespace

uint64_t Pack::extractTree(const std::string& targetDirectory, std::string_view rootName) const {
  return extractTreeReporting(targetDirectory, rootName).written;
}

TreeExtraction Pack::extractTreeReporting(const std::string& targetDirectory, std::string_view rootName) const {
  TreeExtraction result;
  if (!isOpen() || entries_.empty()) return result;
  const std::string target = targetDirectory.empty() ? std::string(".") : targetDirectory;
  const platform::Result<platform::Directory> dir = platform::Directory::open(target);
  const PackHooks& hooks = packHooks();
  if (dir) {
    std::string abs = platform::resolvedPath(target);
    if (abs.empty()) abs = target;
    TreeExtractor extractor(*this);
    result = extractor.run(*dir, abs, rootName);
  } else {
    result.targetMissing = true;
    result.notExtracted = static_cast<uint32_t>(entries_.size());
    if (hooks.problem) hooks.problem(printableName(target) + ": the target directory cannot be opened");
  }
  if (hooks.progress) hooks.progress(1.0);
  return result;
}

int Pack::extractMember(std::string_view name, const std::string& targetPath) const {
  return extractMemberReporting(name, targetPath).found ? 1 : 0;
}

MemberExtraction Pack::extractMemberReporting(std::string_view name, const std::string& targetPath) const {
  MemberExtraction result;
  const int index = findEntry(name, false);
  if (index < 0) return result;
  result.found = true;
  // The target is split at the system's separators ('\\' too on Windows).
  const size_t slash = platform::lastSeparator(targetPath);
  const std::string dir = platform::directoryPart(targetPath);
  const std::string leaf = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  if (leaf.empty()) {
    result.error = platform::SystemError(EINVAL, "the target names no file");
    return result;
  }
  const platform::Result<platform::Directory> dirHandle = platform::Directory::open(dir);
  if (!dirHandle) {
    result.error = dirHandle.error();
    return result;
  }
  std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlock]);
  switch (replaceWithMember(
      *this, index, *dirHandle, leaf.c_str(), block.get(), [](uint64_t) {}, &result.error)) {
    case Replacement::done: result.written = true; break;
    case Replacement::notCreated: break;
    // A copy that failed leaves no stale file a caller could take for this
    // one (where the system lets it go).
    case Replacement::notWhole: (void)dirHandle->removeFile(leaf.c_str()); break;
  }
  return result;
}
