#include "setup/installer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "pack/pack.h"
#include "pack/packwriter.h"
#include "platform/base/bytes.h"
#include "platform/base/product.h"
#include "platform/files/atomicfile.h"
#include "platform/files/dirfiles.h"
#include "platform/files/fileread.h"
#include "platform/files/files.h"
#include "platform/files/names.h"
#include "platform/install/shortcut.h"
#include "platform/os/process.h"
#include "platform/registry/registry.h"
#include "setup/shortcuts.h"

namespace {

constexpr const char* kUninstallBase = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr size_t kMaxInstallDir = 256;

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The last component of a path of this system, split where directoryPart()
// splits it: at the system's own separators only (on Linux '\' is a letter
// of a name, and a folder named "x\Lumenmere" is not the title).
std::string_view leafName(std::string_view path) {
  const size_t cut = platform::lastSeparator(path);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string productKey(std::string_view title) { return std::string(product::kMakerKey) + "\\" + std::string(title); }

bool isDirectory(const std::string& path) { return platform::pathKind(path) == platform::NameKind::directory; }

// Appends `count` bytes of `fd` from its current position (all of it when
// count is -1) to `out`, in blocks of 256 KiB.
bool copyBytes(const platform::File& from, platform::AtomicFile& out, int64_t count) {
  std::unique_ptr<char[]> block(new char[packformat::kCopyBlock]);
  while (count != 0) {
    const size_t want =
        count < 0 ? packformat::kCopyBlock : static_cast<size_t>(std::min<int64_t>(count, packformat::kCopyBlock));
    const platform::Result<size_t> n = platform::readSome(from, block.get(), want);
    if (!n) {
      out.fail(n.error());
      return false;
    }
    if (*n == 0) return count < 0;
    if (!out.write(block.get(), *n)) return false;
    if (count > 0) count -= static_cast<int64_t>(*n);
  }
  return true;
}

// Puts a program file written whole in place, runnable by everyone the
// user's mask lets run it.  Its temporary name is the one extraction uses
// (".<name>.part-XXXXXX"), so that a later run knows what a killed one left.
bool commitProgram(platform::AtomicFile& file) {
  return file.setMode(0755 & ~platform::creationMask()) && file.commit();
}

// The length of the program part of `ownPath`: everything before its own
// container, or the whole file when it has none.
bool programLength(const std::string& ownPath, const Pack& ownPack, const platform::File& file, uint64_t& length) {
  if (!platform::fileSize(file.descriptor(), &length)) return false;
  if (ownPack.isOpen() && ownPack.path() == ownPath && ownPack.signatureOffset() < length)
    length = ownPack.signatureOffset();
  return true;
}

// Executable bits for what the system would run: the product's program and
// files that start like a program (ELF or a "#!" script).  The container
// carries no permissions.
void markExecutable(const std::string& path, bool always) {
  bool program = always;
  if (!program) {
    char head[4] = {};
    const platform::Result<platform::File> file = platform::openForReading(path, true);
    if (!file) return;
    const size_t n = platform::readSome(*file, head, sizeof head).value_or(0);
    program = (n == 4 && std::memcmp(head,
                                     "\x7f"
                                     "ELF",
                                     4) == 0) ||
              (n >= 2 && head[0] == '#' && head[1] == '!');
  }
  if (!program) return;
  (void)platform::setFileMode(path, 0755 & ~platform::creationMask());
}

// Opens the directory that holds `path`, walking from the root without
// following any symbolic link, and gives the last component.  So a log can
// only ever name the places it names.
platform::Result<platform::Directory> openParentNoFollow(const std::string& path, std::string& leaf) {
  const size_t root = platform::rootLength(path);
  const size_t slash = platform::lastSeparator(path);
  if (root == 0 || slash == std::string::npos || slash + 1 < root) return platform::SystemError(EINVAL);
  leaf = path.substr(slash + 1);
  if (leaf.empty()) return platform::SystemError(EINVAL);
  platform::Result<platform::Directory> dir = platform::Directory::open(path.substr(0, root));
  size_t i = root;
  while (dir && i < slash) {
    size_t end = i;
    while (end < slash && !platform::isPathSeparator(path[end])) ++end;
    const std::string part = path.substr(i, end - i);
    if (!part.empty()) dir = dir->openChild(part.c_str());
    i = end + 1;
  }
  return dir;
}

enum class Removal { removed, absent, notEmpty, failed };

Removal removeLogged(const std::string& path, bool directory, platform::SystemError& error) {
  std::string leaf;
  const platform::Result<platform::Directory> dir = openParentNoFollow(path, leaf);
  if (!dir) {
    error = dir.error();
    return error.code() == ENOENT ? Removal::absent : Removal::failed;
  }
  const platform::Result<void> removed = directory ? dir->removeChild(leaf.c_str()) : dir->removeFile(leaf.c_str());
  if (removed) return Removal::removed;
  error = removed.error();
  if (error.code() == ENOENT) return Removal::absent;
  if (directory && (error.code() == ENOTEMPTY || error.code() == EEXIST)) return Removal::notEmpty;
  return Removal::failed;
}

bool hasScreensaverExtension(std::string_view path) {
  return path.size() > 4 && equalsNoCase(path.substr(path.size() - 4), ".scr");
}

bool isSymbolicLink(const std::string& path) { return platform::isLink(path); }

// An absolute `path` with the links of its longest existing part resolved:
// every line of a log names its place in the one form the extraction and
// the replay see.
std::string resolvedPath(const std::string& path) {
  if (!platform::isAbsolutePath(path)) return path;
  std::string head = platform::absolutePath(path);
  std::string tail;
  for (;;) {
    std::string r = platform::resolvedPath(head);
    if (!r.empty()) {
      // A root keeps its separator; below it, the tail brings its own.
      if (!tail.empty() && r.size() == platform::rootLength(r)) r.pop_back();
      return r + tail;
    }
    const size_t slash = platform::lastSeparator(head);
    if (slash == std::string::npos || head.size() <= platform::rootLength(head)) return path;
    tail = head.substr(slash) + tail;
    head = slash + 1 <= platform::rootLength(head) ? head.substr(0, slash + 1) : head.substr(0, slash);
  }
}

// The bytes the "Makedir:" lines of a walk to `dir` could take in the log.
size_t walkLogLength(const std::string& dir) {
  size_t n = 0;
  for (size_t i = platform::rootLength(dir); i <= dir.size(); ++i)
    if (i == dir.size() || platform::isPathSeparator(dir[i])) n += std::strlen("Makedir:") + i + 2;
  return n;
}

size_t fileLogLength(const std::string& path) { return std::strlen("Copyfile:") + path.size() + 2; }

// Clears what an interrupted extraction left in the tree open at `dir`
// (files under an extraction's temporary name) and, with `removeEmpty`,
// removes the directories that are empty by then, deepest first.  No link
// is followed.  True when the directory is empty at the end.
bool clearTree(const platform::Directory& dir, bool removeEmpty, int depth) {
  std::vector<platform::DirectoryItem> items;
  if (!dir.list(items)) return false;
  std::vector<std::pair<std::string, bool>> names;  // name, is a directory
  for (platform::DirectoryItem& item : items) {
    // Only what nobody writes any more: another run's file being written
    // is locked, and stays.
    if (item.kind == platform::NameKind::file && platform::AtomicFile::isTemporaryName(item.name)) {
      dir.removeIfUnlocked(item.name.c_str());
      if (dir.kindOf(item.name.c_str()) == platform::NameKind::missing) continue;
    }
    names.emplace_back(std::move(item.name), item.kind == platform::NameKind::directory);
  }
  size_t left = names.size();
  for (const auto& [name, directory] : names) {
    if (!directory || depth >= 64) continue;
    bool empty = false;
    {
      const platform::Result<platform::Directory> sub = dir.openChild(name.c_str());
      if (!sub) continue;
      empty = clearTree(*sub, removeEmpty, depth + 1);
    }
    if (removeEmpty && empty && dir.removeChild(name.c_str())) --left;
  }
  return left == 0;
}

// clearTree over the directory `dir`, itself removed when empty and
// `removeEmpty`.
void clearInstallTree(const std::string& dir, bool removeEmpty) {
  std::string leaf;
  const platform::Result<platform::Directory> parent = openParentNoFollow(dir, leaf);
  if (!parent) return;
  bool empty = false;
  {
    const platform::Result<platform::Directory> tree = parent->openChild(leaf.c_str());
    if (!tree) return;
    empty = clearTree(*tree, removeEmpty, 0);
  }
  if (removeEmpty && empty) (void)parent->removeChild(leaf.c_str());
}

// Registry values as they were before this run, to put back when the
// install fails.
struct SavedKey {
  platform::HKEY root{};
  std::string path;
  bool existed = false;
  struct Value {
    std::string name;
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };
  std::vector<Value> values;
};

SavedKey saveKey(platform::HKEY root, const std::string& path, std::initializer_list<const char*> names) {
  SavedKey s;
  s.root = root;
  s.path = path;
  platform::RegistryKey key;
  if (platform::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return s;
  s.existed = true;
  for (const char* name : names) {
    SavedKey::Value v;
    v.name = name;
    BYTE buffer[4096];
    DWORD size = sizeof buffer;
    if (platform::RegQueryValueExA(key.get(), name, nullptr, &v.type, buffer, &size) == ERROR_SUCCESS) {
      v.present = true;
      v.data.assign(buffer, buffer + std::min<DWORD>(size, sizeof buffer));
    }
    s.values.push_back(std::move(v));
  }
  return s;
}

void restoreKey(const SavedKey& s) {
  platform::RegistryKey key;
  if (!s.existed) {
    // Looked for first: a deletion is a change, and the first change makes
    // the registry's folder.
    if (platform::RegOpenKeyExA(s.root, s.path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    key.reset();
    platform::RegDeleteTreeA(s.root, s.path.c_str());
    platform::RegDeleteKeyA(s.root, s.path.c_str());
    return;
  }
  if (platform::RegOpenKeyExA(s.root, s.path.c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS) return;
  for (const SavedKey::Value& v : s.values) {
    if (v.present)
      platform::RegSetValueExA(key.get(), v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
    else
      platform::RegDeleteValueA(key.get(), v.name.c_str());
  }
}

// The user's xscreensaver choice the install replaced, kept in the
// product's key for the uninstaller: the lines as they were, "" for none.
constexpr const char* kLockerModeValue = "lockermode";
constexpr const char* kLockerSelectedValue = "lockerselected";

std::optional<std::string> readString(platform::HKEY root, const std::string& path, const char* name) {
  platform::RegistryKey key;
  if (platform::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
  char buffer[4097] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  const LONG r = platform::RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (r != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(buffer);
}

LONG writeString(platform::HKEY key, const char* name, const std::string& value) {
  return platform::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
}

// As the file system compares names (on Windows without regard to case,
// short names read as long ones).
bool under(const std::string& path, const std::string& dir) { return platform::pathIsUnder(path, dir); }

constexpr const char* kUninstallerName = "Uninstall.exe";

// The uninstaller's own line: the last file of the log named Uninstall.exe
// (as the file system compares names).
std::optional<size_t> uninstallerAction(const std::vector<LogAction>& actions) {
  for (size_t i = actions.size(); i-- > 0;)
    if (actions[i].kind == LogAction::removeFile && platform::sameName(leafName(actions[i].path), kUninstallerName))
      return i;
  return std::nullopt;
}

// What an interrupted extraction of the files the log names left in the
// install folder `installDir` (their part files, by their exact names), then
// the folders there that held something the log names, deepest first, each
// when empty.  Nothing else: a user's own files and folders there stay.
void clearLoggedLeftovers(const std::vector<LogAction>& actions, const std::string& installDir) {
  std::set<std::string> folders;
  for (const LogAction& a : actions) {
    if (!under(a.path, installDir)) continue;
    std::string leaf;
    if (a.kind == LogAction::removeFile) {
      const platform::Result<platform::Directory> parent = openParentNoFollow(a.path, leaf);
      if (parent) platform::AtomicFile::removeLeftovers(*parent, leaf, platform::AtomicFile::kPartTag);
    }
    for (std::string dir = platform::directoryPart(a.path); under(dir, installDir) && dir.size() > 1;
         dir = platform::directoryPart(dir)) {
      folders.insert(dir);
      if (platform::samePath(dir, installDir)) break;
    }
  }
  std::vector<std::string> deepestFirst(folders.begin(), folders.end());
  std::sort(deepestFirst.begin(), deepestFirst.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& dir : deepestFirst) {
    platform::SystemError error;
    removeLogged(dir, true, error);
  }
}

// Removes what `actions` name, in their order, except the uninstaller,
// which goes after everything but the directories (so that a run cut short
// can be run again); directories that still held something are tried once
// more at the end.  `installDir`, when known, is cleared of an interrupted
// extraction's parts and of its empty directories before its own removal.
void replayActionList(const std::vector<LogAction>& actions, const Places& places, ProgressValue* progress,
                      const LockerChoice* earlier, const std::string& installDir,
                      const std::function<void()>& beforeUninstaller, WorkReport& report,
                      bool uninstallerRunning = false) {
  const std::optional<size_t> uninstaller = uninstallerAction(actions);
  std::vector<std::string> fullDirectories;
  size_t done = 0;
  auto remove = [&](const LogAction& a) {
    const bool directory = a.kind == LogAction::removeDirectory;
    if (!directory && hasScreensaverExtension(a.path))
      forgetDefaultScreensaver(a.path, places.lockerConfiguration, earlier);
    platform::SystemError error;
    const Removal r = removeLogged(a.path, directory, error);
    // A directory that still holds something stays, as it should; a file
    // that can't go is worth saying.
    if (r == Removal::failed)
      report.problems.push_back(std::string("could not remove ") + (directory ? "the directory " : "") + a.path + ": " +
                                error.message());
    if (r == Removal::notEmpty) fullDirectories.push_back(a.path);
    ++done;
    if (progress) progress->report(static_cast<double>(done) / static_cast<double>(actions.size() + 1));
    pauseForTest(done * 2 == actions.size() || done * 2 == actions.size() + 1 ? "replay" : "");
  };
  // Another line naming the uninstaller's file (a member of that name, in
  // other letters) is the uninstaller itself: it goes once, last.
  auto isUninstaller = [&](size_t i) {
    return uninstaller && (i == *uninstaller || (actions[i].kind == LogAction::removeFile &&
                                                 platform::samePath(actions[i].path, actions[*uninstaller].path)));
  };
  for (size_t i = 0; i < actions.size(); ++i)
    if (!isUninstaller(i)) remove(actions[i]);
  // In an uninstall (the one caller with `beforeUninstaller`), the
  // registry's entry (the list of programs' way to the uninstaller) and the
  // uninstaller go only once everything else has: an uninstall that failed
  // can be run again from where it was started.
  const bool restGone = !beforeUninstaller || report.problems.empty();
  if (restGone && beforeUninstaller) beforeUninstaller();
  if (uninstaller && !restGone) {
    report.problems.push_back("the uninstaller " + actions[*uninstaller].path +
                              " stays, so that the uninstall can be run again");
  } else if (uninstaller) {
    const LogAction& own = actions[*uninstaller];
    platform::SystemError error;
    if (uninstallerRunning && removeLogged(own.path, false, error) == Removal::failed)
      report.uninstallerLeft = own.path;
    else
      remove(own);
  }
  if (!installDir.empty()) clearLoggedLeftovers(actions, installDir);
  // Outer directories after the inner ones they held.
  for (const std::string& dir : fullDirectories) {
    platform::SystemError error;
    if (removeLogged(dir, true, error) == Removal::notEmpty) report.directoriesLeft.push_back(dir);
  }
}
}  // namespace

void pauseForTest(const char* step) {
  // LUMENMERE_SETUP_PAUSE_AT=<step> holds the program at that step, so that
  // a test can interrupt it at a known point.
  const char* at = std::getenv("LUMENMERE_SETUP_PAUSE_AT");
  if (!at || !*step || std::strcmp(at, step) != 0) return;
  std::fprintf(stderr, "setup: paused at %s (pid %d)\n", step, static_cast<int>(platform::processId()));
  std::fflush(stderr);
  platform::sleepUntilKilled();
}

std::string installDirectoryFor(std::string_view chosen, std::string_view title) {
  std::string dir = platform::absolutePath(chosen.empty() ? std::string_view(".") : chosen);
  if (!equalsNoCase(leafName(dir), title)) dir = platform::joinPath(dir, title);
  return platform::systemPathForm(dir);
}

std::string proposedInstallDirectory(std::string_view title, const Places& places) {
  platform::RegistryKey key;
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, productKey(title).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
    char buffer[kMaxInstallDir + 1] = {};
    DWORD size = kMaxInstallDir;
    DWORD type = 0;
    const LONG r =
        platform::RegQueryValueExA(key.get(), "installdir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    key.reset();
    if (r == ERROR_SUCCESS && type == REG_SZ && platform::isAbsolutePath(buffer)) return buffer;
  }
  return platform::joinPath(places.installBase, title);
}

platform::Result<void> createDirectoryWalk(const std::string& dir, InstallLog* log, bool fromReserve) {
  const size_t root = platform::rootLength(dir);
  if (root == 0) return platform::SystemError(EINVAL);
  size_t i = root;
  bool creating = false;
  while (i <= dir.size()) {
    size_t end = i;
    while (end < dir.size() && !platform::isPathSeparator(dir[end])) ++end;
    if (end > i) {
      const std::string sofar = dir.substr(0, end);
      if (!creating && !isDirectory(sofar)) creating = true;
      if (creating) {
        const platform::Result<void> made = platform::makeOneDirectory(sofar);
        if (!made && !(made.error().code() == EEXIST && isDirectory(sofar))) return made;
        if (log) log->appendPath("Makedir:", sofar, fromReserve);
      }
    }
    i = end + 1;
  }
  if (!isDirectory(dir)) return platform::SystemError(ENOTDIR);
  return {};
}

platform::Result<void> writeUninstaller(const std::string& ownPath, const Pack& ownPack, const std::string& target,
                                        std::string_view logText) {
  const platform::Result<platform::File> in = platform::openForReading(ownPath, false);
  if (!in) return in.error();
  uint64_t program = 0;
  if (!programLength(ownPath, ownPack, *in, program)) return platform::SystemError(EIO);
  platform::AtomicFile out(target);
  if (!out.isOpen() || !copyBytes(*in, out, static_cast<int64_t>(program))) return out.error();

  const uint64_t total = program + packformat::kHeaderSize + packformat::kEntrySize + logText.size();
  if (total > UINT32_MAX) return platform::SystemError(EFBIG);
  uint8_t head[packformat::kHeaderSize + packformat::kEntrySize] = {};
  packformat::signatureBytes(head);
  // The uninstaller's own container counts the whole file, and says 1 in
  // its last reserved word.
  platform::writeLe32(head + 28, static_cast<uint32_t>(total));
  platform::writeLe32(head + 32, 1);
  platform::writeLe32(head + 40, 1);
  PackEntry entry;
  entry.setName("install.log");
  entry.length = static_cast<uint32_t>(logText.size());
  entry.encode(head + packformat::kHeaderSize);
  if (!out.write(head, sizeof head) || !out.write(logText.data(), logText.size()) || !commitProgram(out))
    return out.error();
  return {};
}

RegistryRecord writeInstallRegistry(std::string_view title, std::string_view caption, uint32_t version,
                                    const std::string& installDir) {
  using namespace platform;
  RegistryRecord record;
  // Keeps the first failure: the later ones are mostly its consequences.
  auto check = [&record](LONG result, const std::string& what) {
    if (result != ERROR_SUCCESS && record.ok())
      record.problem = "could not record " + what + " in the registry: " + registryResultText(result);
    return result == ERROR_SUCCESS;
  };
  const std::string product = productKey(title);
  RegistryKey key;
  if (check(RegCreateKeyExA(HKEY_CURRENT_USER, product.c_str(), key.put()), "the key " + product)) {
    check(writeString(key.get(), "installdir", installDir), "the install folder (installdir)");
    uint8_t bytes[4];
    writeLe32(bytes, version);
    check(RegSetValueExA(key.get(), "version", 0, REG_BINARY, bytes, sizeof bytes), "the version");
  }
  const std::string uninstallKey = std::string(kUninstallBase) + "\\" + std::string(title);
  if (check(RegCreateKeyExA(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), key.put()), "the key " + uninstallKey)) {
    check(writeString(key.get(), "DisplayName", std::string(caption)), "the uninstall entry's name");
    check(writeString(key.get(), "UninstallString", uninstallCommand(installDir)), "the uninstall command");
  }
  return record;
}

void removeInstallRegistry(std::string_view title) {
  using namespace platform;
  // An unusable title would name the maker's key itself, or another one.
  if (!usableTitle(title)) return;
  RegistryKey key;
  const std::string product = productKey(title);
  if (RegOpenKeyExA(HKEY_CURRENT_USER, product.c_str(), 0, KEY_ALL_ACCESS, key.put()) == ERROR_SUCCESS) {
    // Names first, then deletions: deleting while enumerating by index
    // would skip every second key.
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
      char name[261] = {};
      DWORD size = 260;
      if (RegEnumKeyExA(key.get(), i, name, &size) != ERROR_SUCCESS) break;
      names.emplace_back(name, size);
    }
    // Each whole: a sub-key with keys of its own would otherwise keep the
    // product's key, and everything in it, for ever.
    for (const std::string& n : names) RegDeleteTreeA(key.get(), n.c_str());
    key.reset();
    RegDeleteKeyA(HKEY_CURRENT_USER, product.c_str());
  }
  const std::string uninstallKey = std::string(kUninstallBase) + "\\" + std::string(title);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, uninstallKey.c_str());
}

std::string uninstallCommand(const std::string& installDir) {
  // The file is "Uninstall.exe": on a file system that tells letter case
  // apart, "uninstall.exe" would name nothing.
  return "\"" + platform::joinPath(installDir, "Uninstall.exe") + "\" /uninstall";
}

std::optional<std::string> requirementsWarning(std::string_view requirement,
                                               const std::function<bool(const char*)>& canLoad) {
  int version = 0;
  if (equalsNoCase(requirement, "dx8"))
    version = 8;
  else if (equalsNoCase(requirement, "dx9"))
    version = 9;
  else if (equalsNoCase(requirement, "dx10"))
    version = 10;
  else
    return std::nullopt;
  for (const std::string& name : platform::direct3DLibraries(version))
    if (canLoad(name.c_str())) return std::nullopt;
  char text[300];
  std::snprintf(text, sizeof text, "At least DirectX %d %s", version,
                "is required to run this program,please install the latest DirectX,you can get it free from most "
                "download sites");
  return std::string(text);
}

bool canLoadLibrary(const char* name) { return platform::canLoadLibrary(name); }

WorkReport installWorker(const InstallJob& job, ProgressValue& progress, std::string* installedTo) {
  WorkReport report;
  const InstallParams& params = *job.params;
  const std::string title = params.title.value_or(std::string());
  auto failed = [&]() -> WorkReport {
    report.failed = true;
    progress.markFailed();
    progress.report(kJobFinished);
    return report;
  };

  // A folder the system would read relative to something else is refused
  // before anything is made.
  if (const std::string why = platform::ambiguousPathReason(params.installDir); !why.empty()) {
    report.problems.push_back("the install folder " + why + ". Nothing was installed");
    return failed();
  }
  // 2. The install directory ends in the title.
  const std::string chosen = installDirectoryFor(params.installDir, title);
  if (installedTo) *installedTo = chosen;

  // Every place the log will name is checked before anything is written: a
  // control character would let a folder's name forge a line of the log.
  const std::pair<const char*, const std::string*> places[] = {
      {"install folder", &chosen},
      {"screen-saver folder", &job.places.screensaverDirectory},
      {"applications menu folder", &job.places.startMenuPrograms},
      {"desktop folder", &job.places.desktopDirectory},
  };
  for (const auto& [what, path] : places) {
    if (!loggablePath(*path)) {
      report.problems.push_back(std::string("the ") + what + " name \"" + printableName(*path) +
                                "\" holds a control character (such as a line break); nothing was installed");
      return failed();
    }
  }
  // Extraction refuses a tree that would go through a link, yet the files
  // beside it would not: the whole install is refused.
  if (isSymbolicLink(chosen)) {
    report.problems.push_back("the install folder " + chosen +
                              " is a symbolic link; choose the folder it leads to. Nothing was installed");
    return failed();
  }
  // Each place in one form, its links resolved once.
  const std::string dir = resolvedPath(chosen);
  if (installedTo) *installedTo = dir;
  Places where = job.places;
  where.screensaverDirectory = resolvedPath(where.screensaverDirectory);
  where.startMenuPrograms = resolvedPath(where.startMenuPrograms);
  where.desktopDirectory = resolvedPath(where.desktopDirectory);

  // 1. The log and the hooks.  Installing over an installation, the new
  // log takes over what the earlier one made that is still there, so that
  // its uninstaller removes the whole installation.
  InstallLog log(title, params.version);
  const std::string uninstaller = platform::joinPath(dir, kUninstallerName);
  const bool installedBefore = isDirectory(dir) && platform::pathKind(uninstaller) != platform::NameKind::missing;
  // Another installation of the product the registry names hands over
  // the folders of the shared places (the screen saver's, the menu's) it
  // made: this installation's files take their places.
  std::string earlierDir = installedBefore ? dir : std::string();
  if (!installedBefore && usableTitle(title)) {
    const std::optional<std::string> registered = readString(HKEY_CURRENT_USER, productKey(title), "installdir");
    if (registered && !platform::samePath(*registered, dir) && platform::isAbsolutePath(*registered) &&
        platform::pathKind(platform::joinPath(*registered, kUninstallerName)) != platform::NameKind::missing)
      earlierDir = *registered;
  }
  size_t carried = 0;
  if (!earlierDir.empty()) {
    Pack earlier;
    std::string earlierLog;
    if (earlier.open(platform::joinPath(earlierDir, kUninstallerName)) > 0 && earlier.findMember("install.log") >= 0 &&
        earlier.load("install.log", earlierLog) != kPackLoadNothing) {
      const std::vector<LogAction> actions = replayActions(earlierLog);
      for (auto a = actions.rbegin(); a != actions.rend(); ++a) {
        if (platform::sameName(leafName(a->path), kUninstallerName)) continue;
        if (!installedBefore &&
            (a->kind != LogAction::removeDirectory || under(a->path, earlierDir) || under(earlierDir, a->path)))
          continue;
        const platform::NameKind kind = platform::entryKind(a->path);
        if (kind == platform::NameKind::missing) continue;
        const bool directory = a->kind == LogAction::removeDirectory;
        if ((kind == platform::NameKind::directory) == directory &&
            log.appendPath(directory ? "Makedir:" : "Copyfile:", a->path))
          ++carried;
      }
    }
  }
  PackHooks& hooks = packHooks();
  size_t extractedFiles = 0;
  std::vector<std::string> notInstalled;
  hooks.log = [&](std::string_view lineIn) {
    std::string line(lineIn);
    if (line.rfind("Copyfile:", 0) == 0) ++extractedFiles;
    // A member that is the uninstaller's file (its name in other letters
    // where the file system ignores case) is replaced by the uninstaller.
    if (line.rfind("Copyfile:", 0) == 0 && platform::samePath(line.substr(9), uninstaller)) {
      report.problems.push_back(
          "not installed: " + line.substr(9) +
          ": skipped: the member has the uninstaller's name, and the uninstaller takes its place");
      return;
    }
    if (!log.append(line)) report.problems.push_back("install log full; not recorded: " + line);
  };
  hooks.progress = [&](double f) {
    progress.report(f);
    if (f > 0.3 && f < 1.0) pauseForTest("extract");
  };
  hooks.problem = [&](std::string_view line) { notInstalled.emplace_back(line); };
  auto unhook = [&] {
    hooks.log = nullptr;
    hooks.progress = nullptr;
    hooks.problem = nullptr;
  };
  auto record = [&](std::string_view prefix, const std::string& path) {
    if (!log.appendPath(prefix, path, true)) report.problems.push_back("install log full; not recorded: " + path);
  };

  // The lines that must be there whatever the tree holds get their room.
  const std::string scrPathPlanned = platform::joinPath(where.screensaverDirectory, params.screensaverFileName());
  const std::string startMenuPlanned = platform::joinPath(where.startMenuPrograms, title);
  {
    size_t tail = fileLogLength(uninstaller);
    if (params.screensaver) tail += walkLogLength(where.screensaverDirectory) + fileLogLength(scrPathPlanned);
    if (!params.parameterText.empty()) {
      tail += walkLogLength(startMenuPlanned);
      for (const auto& [key, folder] : {std::pair<const char*, const std::string*>{"workshortcut:", &dir},
                                        {"startmenu:", &startMenuPlanned},
                                        {"desktopicon:", &where.desktopDirectory}})
        for (const Shortcut& s : shortcutsFor(params.parameterText, key, title))
          tail += fileLogLength(platform::joinPath(*folder, platform::shortcutFileName(s.linkName)));
    }
    log.reserve(tail);
  }

  // What this run changed outside the tree is taken back when the install
  // fails: its own log replayed (the tree too when this run made its
  // directory), the registry as it was.
  const std::string product = productKey(title);
  const std::string uninstallKey = std::string(kUninstallBase) + "\\" + title;
  const SavedKey savedProduct = saveKey(HKEY_CURRENT_USER, product, {"installdir", "version"});
  const SavedKey savedUninstall = saveKey(HKEY_LOCAL_MACHINE, uninstallKey, {"DisplayName", "UninstallString"});
  auto undo = [&] {
    unhook();
    // Inside the install folder only when no installation was there before:
    // an earlier one keeps its files.
    // What was taken over from the earlier log is not this run's, nor is a
    // file this run wrote over one of the earlier installation's.
    std::vector<LogAction> all = replayActions(log.text());
    std::set<std::string> earlierFiles;
    for (size_t i = all.size() - std::min(carried, all.size()); i < all.size(); ++i) earlierFiles.insert(all[i].path);
    all.resize(all.size() - std::min(carried, all.size()));
    std::vector<LogAction> actions;
    for (LogAction& a : all)
      if ((!installedBefore || !under(a.path, dir)) && !earlierFiles.count(a.path)) actions.push_back(std::move(a));
    WorkReport ignored;
    replayActionList(actions, where, nullptr, nullptr, std::string(), nullptr, ignored);
    restoreKey(savedUninstall);
    restoreKey(savedProduct);
  };

  // 3. Its components, from the first one missing.
  if (const platform::Result<void> made = createDirectoryWalk(dir, &log); !made) {
    const int error = made.error().code();
    report.problems.push_back(
        "could not create the install folder " + dir + ": " +
        (error == EEXIST || error == ENOTDIR ? std::string("a file is in the way") : made.error().message()));
    undo();
    return failed();
  }

  // 4. The registry.  Without it the screen saver can't find its files, so
  // a failure is reported (and fails an unattended run).
  if (const RegistryRecord recorded = writeInstallRegistry(title, params.caption(), params.version_number, dir);
      !recorded.ok())
    report.problems.push_back(recorded.problem);

  // 5. The tree: its root lands as the install directory, after what an
  // interrupted extraction left there is cleared.
  const size_t logBefore = log.size();
  size_t expectedFiles = 0;
  if (job.pack && job.pack->isOpen()) {
    for (size_t i = 1; i < job.pack->entries().size(); ++i)
      if (job.pack->entries()[i].kind == packformat::kKindFile) ++expectedFiles;
    clearInstallTree(dir, false);
    job.pack->extractTree(platform::directoryPart(dir), leafName(dir));
  } else {
    report.problems.push_back("this installer carries no files");
  }
  if (extractedFiles < expectedFiles)
    report.problems.push_back(std::to_string(expectedFiles - extractedFiles) + " of " + std::to_string(expectedFiles) +
                              " files could not be installed in " + dir);
  for (const std::string& line : notInstalled) report.problems.push_back("not installed: " + line);
  // Members the extraction refuses on purpose (unsafe names, a link in the
  // way) leave the rest installed, as they always have; a tree that could
  // not be written (a folder that can't be made or opened, a full disk) is
  // a failed install.
  const bool treeFailed = !job.pack || !job.pack->isOpen() ||
                          std::any_of(notInstalled.begin(), notInstalled.end(), [](const std::string& l) {
                            for (const char* why : {"cannot be created", "could not be written whole",
                                                    "cannot be opened", "no directory can be made here"})
                              if (l.find(why) != std::string::npos) return true;
                            return false;
                          });
  if (treeFailed) {
    undo();
    return failed();
  }
  // What the extraction wrote: programs get their executable bits.
  {
    const std::string_view added = std::string_view(log.text()).substr(logBefore);
    size_t pos = 0;
    while (pos < added.size()) {
      size_t end = added.find("\r\n", pos);
      if (end == std::string_view::npos) end = added.size();
      const std::string_view line = added.substr(pos, end - pos);
      if (line.rfind("Copyfile:", 0) == 0) {
        const std::string path(line.substr(9));
        markExecutable(path, leafName(path) == params.programFileName());
      }
      pos = end + 2;
    }
  }

  // 6. The screen-saver file.
  std::string scrPath;
  if (params.screensaver && job.pack) {
    const std::string scrDir = where.screensaverDirectory;
    if (createDirectoryWalk(scrDir, &log, true)) {
      scrPath = scrPathPlanned;
      const MemberExtraction scr = job.pack->extractMemberReporting(params.programFileName(), scrPath);
      if (!scr.found) {
        report.problems.push_back("the installer carries no " + params.programFileName());
        scrPath.clear();
      } else if (!scr.written) {
        // Judged by the copy's own answer, not by a file being there: a
        // running earlier screen saver keeps its file, which is not ours.
        const bool earlierKept = platform::pathKind(scrPath) != platform::NameKind::missing;
        report.problems.push_back("could not write the screen saver " + scrPath + ": " + scr.error.message() +
                                  (earlierKept ? " (the earlier one stays there; it may be running: end it and "
                                                 "install again)"
                                               : ""));
        scrPath.clear();
      } else {
        markExecutable(scrPath, true);
        record("Copyfile:", scrPath);
      }
    } else {
      report.problems.push_back("could not create the directory " + scrDir);
    }
  }

  // 7. Shortcuts.  The page's two check boxes decide whether the desktop
  // icons and the start-menu group are made at all.
  if (!params.parameterText.empty()) {
    auto makeShortcuts = [&](std::string_view key, const std::string& folder) {
      for (const Shortcut& s : shortcutsFor(params.parameterText, key, title)) {
        const std::string path = platform::joinPath(folder, platform::shortcutFileName(s.linkName));
        if (!usableLinkName(s.linkName) || !loggablePath(path)) {
          report.problems.push_back("unusable shortcut name: " + printableName(s.linkName));
          continue;
        }
        // The target names its folders with either separator.
        std::string target = s.target;
        std::replace_if(
            target.begin(), target.end(), [](char c) { return c == '/' || c == '\\'; }, platform::pathSeparator());
        platform::ShellLink link;
        link.target = platform::joinPath(dir, target);
        link.arguments = s.arguments;
        link.workingDirectory = dir;
        link.description = s.description;
        if (platform::writeShortcut(path, link)) {
          record("Copyfile:", path);
        } else {
          report.problems.push_back("could not write the shortcut " + path);
        }
      }
    };
    std::string startMenu;
    if (params.startMenu) {
      startMenu = startMenuPlanned;
      if (!createDirectoryWalk(startMenu, &log, true)) {
        report.problems.push_back("could not create the directory " + startMenu);
        startMenu.clear();
      }
    }
    makeShortcuts("workshortcut:", dir);
    if (!startMenu.empty()) makeShortcuts("startmenu:", startMenu);
    // A home without a desktop folder has no desktop that shows icons.
    if (params.desktopIcon && isDirectory(where.desktopDirectory))
      makeShortcuts("desktopicon:", where.desktopDirectory);
  }

  // 8. The uninstaller, carrying the log that names it last.  Without it
  // nothing could take the installation back, so none is left.
  record("Copyfile:", uninstaller);
  static const Pack kNoPack;
  pauseForTest("uninstaller");
  if (const platform::Result<void> written =
          writeUninstaller(job.ownPath, job.pack ? *job.pack : kNoPack, uninstaller, log.text());
      !written) {
    report.problems.push_back("could not write the uninstaller " + uninstaller + ": " + written.error().message());
    undo();
    return failed();
  }

  // 9. The default screen saver; the user's choice it replaces is kept for
  // the uninstaller.
  if (params.makeDefault && !scrPath.empty()) {
    std::optional<LockerChoice> earlier;
    std::string why;
    if (!makeDefaultScreensaver(title, scrPath, where.lockerConfiguration, &earlier, &why)) {
      report.problems.push_back("could not make " + title + " the default screen saver" +
                                (why.empty() ? std::string() : ": " + why));
    } else if (earlier) {
      platform::RegistryKey key;
      if (platform::RegCreateKeyExA(HKEY_CURRENT_USER, product.c_str(), key.put()) == ERROR_SUCCESS) {
        writeString(key.get(), kLockerModeValue, earlier->mode.value_or(std::string()));
        writeString(key.get(), kLockerSelectedValue, earlier->selected.value_or(std::string()));
      }
    }
  }

  // 10. Finished.
  progress.report(kJobFinished);
  unhook();

  // 11. The initial command.
  if (params.initCommand) {
    const std::string program = platform::joinPath(dir, params.programFileName());
    if (!startProgram(program, platform::splitArguments(*params.initCommand), dir, false))
      report.problems.push_back("could not start " + program);
  }
  return report;
}

WorkReport replayLog(std::string_view logText, const Places& places, ProgressValue* progress,
                     const LockerChoice* earlier) {
  WorkReport report;
  replayActionList(replayActions(logText), places, progress, earlier, std::string(), nullptr, report);
  return report;
}

WorkReport uninstallWorker(const InstallParams& params, const Places& places, ProgressValue& progress,
                           bool uninstallerRunning) {
  WorkReport report;
  std::vector<LogAction> actions = replayActions(params.parameterText);
  // The installation this uninstaller belongs to: the folder of its own
  // line in the log.
  std::string installDir;
  if (const std::optional<size_t> own = uninstallerAction(actions))
    installDir = platform::directoryPart(actions[*own].path);
  // An install folder always ends in the title; anything else is no folder
  // of ours to clear.
  if (!params.title || !equalsNoCase(leafName(installDir), *params.title)) installDir.clear();
  // The shared places (the screen saver, menu and desktop entries, the
  // registry) are another installation's once the registry names another
  // folder: only this installation's own folder goes then.
  bool shared = true;
  std::optional<LockerChoice> earlier;
  if (params.title && usableTitle(*params.title)) {
    const std::string product = productKey(*params.title);
    const std::optional<std::string> registered = readString(HKEY_CURRENT_USER, product, "installdir");
    if (registered && !installDir.empty() && !platform::samePath(*registered, installDir)) shared = false;
    const std::optional<std::string> mode = readString(HKEY_CURRENT_USER, product, kLockerModeValue);
    const std::optional<std::string> selected = readString(HKEY_CURRENT_USER, product, kLockerSelectedValue);
    if (mode && selected) {
      earlier = LockerChoice{};
      if (!mode->empty()) earlier->mode = *mode;
      if (!selected->empty()) earlier->selected = *selected;
    }
  }
  if (!shared) {
    // Its folder, and the folders above it the install made.
    std::vector<LogAction> own;
    for (LogAction& a : actions)
      if (under(a.path, installDir) || (a.kind == LogAction::removeDirectory && under(installDir, a.path)))
        own.push_back(std::move(a));
    actions = std::move(own);
  }
  replayActionList(
      actions, places, &progress, earlier ? &*earlier : nullptr, installDir,
      [&] {
        if (shared && params.title) removeInstallRegistry(*params.title);
      },
      report, uninstallerRunning);
  progress.report(kJobFinished);
  return report;
}

void removeDirectoriesLeft(const WorkReport& report) {
  for (const std::string& dir : report.directoriesLeft) {
    platform::SystemError error;
    removeLogged(dir, true, error);
  }
}

WorkReport packProgram(const std::string& ownPath, const Pack& ownPack, const std::string& programDir) {
  WorkReport report;
  std::vector<platform::DirEntry> items;
  std::string source;
  int dirs = 0;
  if (platform::listDirectory(programDir, "*", items)) {
    for (const platform::DirEntry& e : items) {
      if (e.isDirectory && !e.name.empty() && e.name[0] != '.') {
        ++dirs;
        source = platform::joinPath(programDir, e.name);
      }
    }
  }
  if (dirs != 1) {
    report.problems.push_back(programDir + " must hold exactly one sub-directory to pack (it holds " +
                              std::to_string(dirs) + ")");
    return report;
  }
  PackTreeWriter writer;
  if (!writer.build(source)) {
    report.problems.push_back("could not pack " + source + ": " + writer.error());
    return report;
  }
  const std::string pck = platform::joinPath(programDir, "test.pck");
  const std::string exe = platform::joinPath(programDir, "test.exe");
  if (!writer.write(pck)) {
    report.problems.push_back("could not write " + pck + (writer.error().empty() ? "" : ": " + writer.error()));
    return report;
  }
  bool ok = false;
  {
    const platform::Result<platform::File> in = platform::openForReading(ownPath, false);
    const platform::Result<platform::File> data = platform::openForReading(pck, false);
    uint64_t program = 0;
    platform::AtomicFile out(exe);
    // Only this program's own bytes: a container it already carries would
    // come first in the new file and be the one found.
    ok = in && data && programLength(ownPath, ownPack, *in, program) && out.isOpen() &&
         copyBytes(*in, out, static_cast<int64_t>(program)) && copyBytes(*data, out, -1) && commitProgram(out);
  }
  (void)platform::removeFile(pck);
  if (!ok) report.problems.push_back("could not write " + exe);
  return report;
}

WorkReport packData() {
  WorkReport report;
  PackTreeWriter writer;
  if (!isDirectory("pack")) {
    report.problems.push_back("there is no directory \"pack\" in " + platform::currentDirectory());
    return report;
  }
  if (!writer.build("pack")) {
    report.problems.push_back("could not pack \"pack\": " + writer.error());
    return report;
  }
  if (!writer.write("pack.dat"))
    report.problems.push_back("could not write pack.dat" + (writer.error().empty() ? "" : ": " + writer.error()));
  return report;
}

std::optional<int> startProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::string& workingDir, bool wait) {
  return platform::startProgram(program, arguments, workingDir, wait);
}
