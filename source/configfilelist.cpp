#include "source/configfilelist.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/files/dirfiles.h"
#include "platform/files/files.h"
#include "platform/os/crtrand.h"

size_t PlayList::count() const {
  size_t n = 0;
  if (!present_) return 0;
  for (const char* p = data_.c_str(); *p; p += std::strlen(p) + 1) ++n;
  return n;
}

std::vector<std::string> PlayList::paths() const {
  std::vector<std::string> out;
  if (!present_) return out;
  for (const char* p = data_.c_str(); *p; p += std::strlen(p) + 1) out.emplace_back(p);
  return out;
}

ConfigFileList::ConfigFileList() : ConfigBase("configfilelist", kFixedLength) {
  std::fill(std::begin(selectedDirs), std::end(selectedDirs), -1);
}

void ConfigFileList::saveBody(std::vector<uint8_t>& out, uint32_t* length) {
  appendLe32(out, 0);
  appendLe32(out, kFixedLength);
  appendLe32(out, 0);
  appendLe32(out, 0);
  appendLe32(out, static_cast<uint32_t>(listEnabled));
  appendLe32(out, static_cast<uint32_t>(showPlayButtons));
  appendLe32(out, static_cast<uint32_t>(maxFiles));
  appendLe32(out, static_cast<uint32_t>(playMode));
  appendLe32(out, static_cast<uint32_t>(randomizeOrder));
  for (int32_t v : selectedDirs) appendLe32(out, static_cast<uint32_t>(v));
  appendLe32(out, static_cast<uint32_t>(editDirectories));
  appendLe32(out, 0);
  appendLe32(out, static_cast<uint32_t>(editedListBox()));
  for (const auto& ext : extensions) out.insert(out.end(), ext, ext + kExtensionSize);
  out.insert(out.end(), 1 + 8, 0);
  uint32_t files = 0, dirs = 0;
  fileList.saveBlock(out, &files);
  dirList.saveBlock(out, &dirs);
  if (length) *length = kFixedLength + files + dirs;
}

bool ConfigFileList::loadBody(const uint8_t* data, size_t available, uint32_t* length) {
  if (available < kFixedLength) return false;
  // Both lists are read before anything is taken over, so that a list cut
  // short leaves the whole section as it was.
  StringList files, dirs;
  uint32_t filesLength = 0, dirsLength = 0;
  if (!files.loadBlock(data + kFixedLength, available - kFixedLength, &filesLength)) return false;
  const size_t dirsAt = size_t(kFixedLength) + filesLength;
  if (dirsAt > available || !dirs.loadBlock(data + dirsAt, available - dirsAt, &dirsLength)) return false;

  storedFixedLength = readLe32(data + 4);
  listEnabled = readLeInt(data + 16);
  showPlayButtons = readLeInt(data + 20);
  maxFiles = readLeInt(data + 24);
  playMode = readLeInt(data + 28);
  randomizeOrder = readLeInt(data + 32);
  for (int i = 0; i < kSelectedDirs; ++i) selectedDirs[i] = readLeInt(data + 36 + 4 * i);
  editDirectories = readLeInt(data + 1060);
  for (int i = 0; i < kExtensionSlots; ++i) {
    std::memcpy(extensions[i], data + 1072 + kExtensionSize * i, kExtensionSize);
    extensions[i][kExtensionSize - 1] = 0;  // a field without its NUL keeps 4 characters
  }
  fileList = std::move(files);
  dirList = std::move(dirs);
  if (length) *length = kFixedLength + filesLength + dirsLength;
  return true;
}

void ConfigFileList::setExtensions(const char* first, const char* second, const char* third) {
  const char* given[kExtensionSlots] = {first, second, third};
  for (int i = 0; i < kExtensionSlots; ++i) {
    std::memset(extensions[i], 0, kExtensionSize);
    if (given[i]) std::strncpy(extensions[i], given[i], kExtensionSize - 1);
  }
}

void ConfigFileList::addFiles(const char* list) { fileList.appendList(list); }

void ConfigFileList::clearLists() {
  fileList.clear();
  dirList.clear();
}

namespace {

// c draws from a pool of the indices 0..n-1 without repetition, in the
// order drawn; the pool keeps its order as gaps are closed, so a draw of r
// takes the r-th index still in the pool.  A Fenwick tree over the indices
// still present finds it in O(log n), so trimming a long list stays quick.
std::vector<size_t> drawFromPool(size_t n, size_t c) {
  std::vector<uint32_t> tree(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    tree[i] += 1;
    const size_t parent = i + (i & (~i + 1));
    if (parent <= n) tree[parent] += tree[i];
  }
  size_t top = 1;
  while (top * 2 <= n) top *= 2;
  std::vector<size_t> chosen;
  chosen.reserve(c);
  size_t remaining = n;
  for (size_t k = 0; k < c && remaining > 0; ++k, --remaining) {
    size_t rank = size_t(platform::randomIndex(static_cast<int>(remaining))) + 1;
    size_t pos = 0;
    for (size_t step = top; step > 0; step >>= 1) {
      if (pos + step <= n && tree[pos + step] < rank) {
        pos += step;
        rank -= tree[pos];
      }
    }
    chosen.push_back(pos);  // the 1-based position pos + 1 is index pos
    for (size_t i = pos + 1; i <= n; i += i & (~i + 1)) tree[i] -= 1;
  }
  return chosen;
}

// The working buffer of a drawing: paths are taken while they and the
// list's final NUL fit in its capacity.
class Collector {
 public:
  bool add(std::string_view path) {
    if (used_ + path.size() + 1 + 1 > ConfigFileList::kPlayListCapacity) return false;
    paths_.emplace_back(path);
    used_ += path.size() + 1;
    return true;
  }
  std::vector<std::string>& paths() { return paths_; }

 private:
  std::vector<std::string> paths_;
  size_t used_ = 0;
};

// The entries of a list as its double-NUL form holds them: an empty string
// would end that form, so nothing after one counts.
size_t leadingEntries(const StringList& list) {
  size_t n = 0;
  while (n < list.count() && !list.at(n).empty()) ++n;
  return n;
}

}  // namespace

std::vector<size_t> ConfigFileList::chooseDirectories(int32_t mode) {
  const size_t dirCount = leadingEntries(dirList);
  if (mode == kSelectedDirectories) {
    std::vector<size_t> chosen;
    for (size_t i = 0; i < size_t(kSelectedDirs) && i < dirCount; ++i) {
      const int32_t v = selectedDirs[i];
      if (v < 0 || size_t(v) >= dirCount) break;
      chosen.push_back(size_t(v));
    }
    return chosen;
  }
  size_t wanted = 0;
  if (mode >= kOneRandomDirectory && mode <= kFiveRandomDirectories) wanted = size_t(mode - 2);
  if (mode == kAllFilesRandomly) wanted = dirCount;
  return drawFromPool(dirCount, std::min(wanted, dirCount));
}

std::vector<std::string> ConfigFileList::listPatterns() const {
  std::vector<std::string> patterns;
  const bool defaults =
      std::strcmp(extensions[0], ".jpg") == 0 && std::strcmp(extensions[1], ".bmp") == 0 && extensions[2][0] == 0;
  if (defaults) {
    // ".jpg" and ".bmp" first, so that a folder of only those gives the
    // list it always gave.
    for (const char* ext : kPictureExtensions) patterns.push_back(std::string("*") + ext);
    return patterns;
  }
  for (const auto& ext : extensions)
    if (ext[0] != 0) patterns.push_back(std::string("*") + ext);
  return patterns;
}

size_t ConfigFileList::walkFileLimit() const {
  return std::max<size_t>(size_t(std::max<int32_t>(maxFiles, 0)) * 10, 10000);
}

namespace {

std::mutex listerLock;
FolderLister& currentLister() {
  static FolderLister lister;
  return lister;
}

FolderLister folderLister() {
  std::lock_guard<std::mutex> hold(listerLock);
  if (currentLister()) return currentLister();
  return [](const std::string& dir, std::string_view pattern, std::vector<platform::DirEntry>& out) {
    return platform::listDirectory(dir, pattern, out);
  };
}

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

std::vector<WalkedFolder> walkTree(const FolderLister& list, const std::string& top,
                                   const std::vector<std::string>& patterns, size_t fileLimit, size_t nameLimit,
                                   const std::atomic<bool>* stop) {
  std::vector<WalkedFolder> out;
  std::set<std::string> entered;  // folders by their resolved path
  size_t files = 0, names = 0;
  // Depth first without recursion: a deep tree can't exhaust the stack.
  std::vector<std::string> pending{top};
  while (!pending.empty() && files < fileLimit && names < nameLimit && !stopped(stop)) {
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    const std::string real = platform::resolvedPath(dir);
    if (real.empty() || !entered.insert(real).second) continue;
    std::vector<platform::DirEntry> entries;
    if (!list(dir, "*", entries)) continue;
    std::sort(entries.begin(), entries.end(),
              [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
    WalkedFolder folder{dir, {}};
    std::vector<std::string> below;
    for (const platform::DirEntry& e : entries) {
      if (++names > nameLimit || files >= fileLimit) break;
      if (e.isDirectory) {
        below.push_back(platform::joinPath(dir, e.name));
      } else if (e.isRegular) {
        for (const std::string& pattern : patterns) {
          if (platform::matchWildcard(pattern, e.name)) {
            folder.files.push_back(e.name);
            ++files;
            break;
          }
        }
      }
    }
    out.push_back(std::move(folder));
    // The first name comes off the stack first.
    for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back(std::move(*it));
  }
  return out;
}

}  // namespace

FolderLister setFolderLister(FolderLister lister) {
  std::lock_guard<std::mutex> hold(listerLock);
  return std::exchange(currentLister(), std::move(lister));
}

std::vector<WalkedFolder> walkFolders(const std::string& top, const std::vector<std::string>& patterns,
                                      size_t fileLimit, size_t nameLimit, const std::atomic<bool>* stop) {
  return walkTree(folderLister(), top, patterns, fileLimit, nameLimit, stop);
}

// What a drawing takes from its list, and what the walk collects.  The
// walk writes `collected` and `done`; the drawing reads them only once
// `done` is set (or the worker has been joined).
struct PlayListDrawing::Gathering {
  bool present = false;
  int32_t mode = 0;
  bool includeSubfolders = false;
  bool randomizeOrder = false;
  int32_t maxFiles = 0;
  size_t walkLimit = 0;
  std::vector<std::string> directories;  // the chosen ones, in the order chosen
  std::vector<std::string> files;        // the file list's entries
  std::vector<std::string> patterns;
  FolderLister lister;
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  Collector collected;
};

PlayListDrawing::PlayListDrawing(ConfigFileList& list, Walk walk) : state_(std::make_shared<Gathering>()) {
  Gathering& g = *state_;
  g.present = list.listEnabled != 0;
  if (g.present && list.playMode == ConfigFileList::kRandom)
    list.playMode = (platform::rand() & 7) + 1;  // kept for later drawings and saves
  g.mode = list.playMode;
  if (g.mode < ConfigFileList::kRandom || g.mode > ConfigFileList::kAllFilesRandomly) g.present = false;
  if (!g.present) {
    g.done = true;
    return;
  }
  for (size_t d : list.chooseDirectories(g.mode)) g.directories.push_back(list.dirList.at(d));
  if (g.mode == ConfigFileList::kFileList || g.mode == ConfigFileList::kAllFilesRandomly) {
    const size_t count = leadingEntries(list.fileList);
    for (size_t i = 0; i < count; ++i) g.files.push_back(list.fileList.at(i));
  }
  g.includeSubfolders = list.includeSubfolders;
  g.randomizeOrder = list.randomizeOrder != 0;
  g.maxFiles = list.maxFiles;
  g.walkLimit = list.walkFileLimit();
  g.patterns = list.listPatterns();
  g.lister = folderLister();
  if (walk == Walk::onWorker)
    worker_ = std::thread([state = state_] { PlayListDrawing::gatherInto(*state); });
  else
    gatherInto(g);
}

PlayListDrawing::~PlayListDrawing() {
  state_->stop = true;
  if (!worker_.joinable()) return;
  // A folder whose listing hangs (an unreachable network drive) must not
  // hold the saver's end: after half a second the worker is left to finish
  // on its own.  It holds the gathering's state itself.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!state_->done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (state_->done.load(std::memory_order_acquire))
    worker_.join();
  else
    worker_.detach();
}

bool PlayListDrawing::gathered() const { return state_->done.load(std::memory_order_acquire); }

void PlayListDrawing::gatherInto(Gathering& g) {
  Collector& collected = g.collected;
  if (g.includeSubfolders) {
    // Each chosen directory's tree is walked once; the play list takes its
    // folders' files extension by extension as a single folder's.
    std::vector<std::vector<WalkedFolder>> trees;
    size_t walked = 0;
    for (const std::string& dir : g.directories) {
      trees.push_back(walkTree(g.lister, dir, g.patterns, g.walkLimit > walked ? g.walkLimit - walked : 0,
                               ConfigFileList::kWalkNameLimit, &g.stop));
      for (const WalkedFolder& f : trees.back()) walked += f.files.size();
    }
    bool full = false;
    for (const std::string& pattern : g.patterns) {
      for (const std::vector<WalkedFolder>& tree : trees) {
        for (const WalkedFolder& folder : tree) {
          for (const std::string& name : folder.files) {
            if (full || !platform::matchWildcard(pattern, name)) continue;
            if (!collected.add(platform::joinPath(folder.path, name))) full = true;
          }
        }
      }
    }
  } else {
    // Extension-major: every directory's files of the first extension come
    // before any file of the second.
    for (const std::string& pattern : g.patterns) {
      for (const std::string& dir : g.directories) {
        if (stopped(&g.stop)) break;
        std::vector<platform::DirEntry> entries;
        if (!g.lister(dir, pattern, entries)) continue;
        for (const platform::DirEntry& e : entries) {
          // A folder named "x.jpg" is no picture, and a FIFO or device of
          // that name would hang whoever opens it.
          if (!e.isRegular) continue;
          if (!collected.add(platform::joinPath(dir, e.name))) break;
        }
      }
    }
  }
  for (const std::string& file : g.files)
    if (!collected.add(file)) break;
  g.done.store(true, std::memory_order_release);
}

PlayList PlayListDrawing::finish() {
  if (finished_) return PlayList();
  finished_ = true;
  if (worker_.joinable()) worker_.join();
  Gathering& g = *state_;
  if (!g.present) return PlayList();

  std::vector<std::string>& paths = g.collected.paths();
  std::string out;
  auto emit = [&out](const std::string& p) {
    out += p;
    out += '\0';
  };
  if (g.randomizeOrder) {
    const size_t take = g.maxFiles <= 0 ? 0 : std::min(size_t(g.maxFiles), paths.size());
    for (size_t i : drawFromPool(paths.size(), take)) emit(paths[i]);
  } else {
    for (const std::string& p : paths) emit(p);
  }
  out += '\0';
  return PlayList(std::move(out));
}

PlayList ConfigFileList::drawPlayList() { return PlayListDrawing(*this, PlayListDrawing::Walk::here).finish(); }

size_t ConfigFileList::countPlayList() { return drawPlayList().count(); }
