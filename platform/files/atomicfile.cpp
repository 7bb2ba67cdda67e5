/*
 * Implements AtomicFile on top of Directory. A constructor opens or borrows the directory, and
 * create() claims a fresh temporary name that is created exclusively and locked. write() and
 * setMode() fill it, and commit() syncs, closes and renames it over the target. error_ keeps the
 * first failure, and each later step refuses once it is set. created_ records whether the
 * temporary exists on disk for abandon() to remove.
 */
#include "platform/files/atomicfile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <random>

#include "platform/files/filelock.h"
#include "platform/files/files.h"
#include "platform/os/process.h"

namespace platform {

namespace {

constexpr size_t kRandomLetters = 6;

// Six letters or digits no one can guess, so that another program can't
// lay a trap under the next name.
std::string randomLetters() {
  // 62 letters and digits; sizeof counts the terminating NUL, so the last index picked is sizeof -
  // 2, which is 61.
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Each thread seeds its own generator once, from random_device, the process id and the clock.
  thread_local std::mt19937 generator([] {
    std::random_device device;
    std::seed_seq seed{device(), device(), processId(),
                       static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    return std::mt19937(seed);
  }());
  std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
  std::string out;
  for (size_t i = 0; i < kRandomLetters; ++i) out += letters[pick(generator)];
  return out;
}

// For name "a.txt" and tag "part" this gives ".a.txt.part-".
std::string temporaryPrefix(std::string_view name, std::string_view tag) {
  std::string out = ".";
  out += name;
  out += '.';
  out += tag;
  out += '-';
  return out;
}

}  // namespace

AtomicFile::AtomicFile(const Directory& dir, std::string_view name, std::string_view tag) : dir_(&dir) {
  create(name, tag);
}

AtomicFile::AtomicFile(const std::string& path, std::string_view tag) {
  // Split where directoryPart() splits, so that the name is the rest.
  const size_t slash = lastSeparator(path);
  Result<Directory> opened = Directory::open(directoryPart(path));
  // dir_ points at owned_ before the early return, so it is never null even when opening failed.
  dir_ = &owned_;
  if (!opened) {
    error_ = opened.error();
    return;
  }
  owned_ = std::move(opened).value();
  // A path with no '/' is a bare name, taken in the directory directoryPart gives for it.
  create(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1), tag);
}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::create(std::string_view name, std::string_view tag) {
  if (!dir_->isOpen()) {
    error_ = SystemError(ENOENT);
    return;
  }
  // The name must be a single entry of dir_; "." and ".." name directories, and a '/' would leave
  // dir_.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    error_ = SystemError(EINVAL);
    return;
  }
  target_ = std::string(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = temporaryPrefix(name, tag) + randomLetters();
    Result<File> file = dir_->createFile(temp_.c_str());
    if (!file) {
      // A taken name only means another random draw; after 100 attempts the error is EEXIST.
      if (file.error().code() == EEXIST) continue;
      error_ = file.error();
      return;
    }
    // Another run's clean-up may have taken the new file for a leftover
    // between its creation and the lock: then begin again.
    if (!lockCreatedFile(*file)) continue;
    file_ = std::move(file).value();
    created_ = true;
    return;
  }
  error_ = SystemError(EEXIST);
}

bool AtomicFile::write(const void* data, size_t n) {
  // Nothing more is written after a failure, so error() keeps the first cause.
  if (!file_.isOpen() || error_) return false;
  const Result<void> wrote = writeAll(file_, data, n);
  if (!wrote) error_ = wrote.error();
  return wrote.ok();
}

bool AtomicFile::setMode(unsigned mode) {
  if (!file_.isOpen() || error_) return false;
  const Result<void> set = setFileMode(file_, mode);
  if (!set) error_ = set.error();
  return set.ok();
}

void AtomicFile::fail(SystemError error) {
  // An earlier error wins; an empty error becomes EIO so that commit() still refuses.
  if (!error_) error_ = error ? std::move(error) : SystemError(EIO);
}

bool AtomicFile::commit() {
  if (!file_.isOpen()) {
    if (!error_) error_ = SystemError(EBADF);
    return false;
  }
  if (!error_)
    if (const Result<void> synced = syncFile(file_); !synced) error_ = synced.error();
  // Some file systems report a full disk only when the file is closed.
  const Result<void> closed = file_.close();
  if (!closed && !error_) error_ = closed.error();
  if (!error_)
    if (const Result<void> renamed = dir_->rename(temp_.c_str(), target_.c_str()); !renamed) error_ = renamed.error();
  if (error_) {
    abandon();
    return false;
  }
  // The temporary name no longer exists after the rename, so the destructor's abandon() must not
  // remove it.
  created_ = false;
  // The rename itself must reach the disk too.
  (void)dir_->sync();
  return true;
}

void AtomicFile::abandon() {
  file_ = File();
  if (created_) {
    (void)dir_->removeFile(temp_.c_str());
    created_ = false;
  }
}

bool AtomicFile::isTemporaryName(std::string_view name, std::string_view tag) {
  const size_t suffix = 1 + tag.size() + 1 + kRandomLetters;  // ".<tag>-XXXXXX"
  // With tag "part", suffix is 12, so the shortest match is 14 characters, as in ".a.part-Ab3xY9",
  // with at least one character of name.
  if (name.size() < 1 + 1 + suffix || name[0] != '.') return false;
  const std::string_view end = name.substr(name.size() - suffix);
  if (end[0] != '.' || end.substr(1, tag.size()) != tag || end[1 + tag.size()] != '-') return false;
  return std::all_of(name.end() - kRandomLetters, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

void AtomicFile::removeLeftovers(const Directory& dir, std::string_view name, std::string_view tag) {
  std::vector<DirectoryItem> items;
  if (!dir.isOpen() || !dir.list(items)) return;
  const std::string prefix = temporaryPrefix(name, tag);
  for (const DirectoryItem& item : items) {
    // Only the exact length of prefix plus six letters counts; removeIfUnlocked then decides by
    // the lock.
    if (item.name.size() != prefix.size() + kRandomLetters || item.name.compare(0, prefix.size(), prefix) != 0)
      continue;
    dir.removeIfUnlocked(item.name.c_str());
  }
}

}  // namespace platform
