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
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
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
  owned_ = Directory::open(directoryPart(path));
  dir_ = &owned_;
  create(slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1), tag);
}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::create(std::string_view name, std::string_view tag) {
  if (!dir_->isOpen()) {
    error_ = errno ? errno : ENOENT;
    return;
  }
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    error_ = EINVAL;
    return;
  }
  target_ = std::string(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = temporaryPrefix(name, tag) + randomLetters();
    bool taken = false;
    const int fd = dir_->createFile(temp_.c_str(), &taken);
    if (fd < 0) {
      if (taken) continue;
      error_ = errno;
      return;
    }
    // Another run's clean-up may have taken the new file for a leftover
    // between its creation and the lock: then begin again.
    if (!lockCreatedFile(fd)) {
      closeFile(fd);
      continue;
    }
    fd_ = fd;
    created_ = true;
    return;
  }
  error_ = EEXIST;
}

bool AtomicFile::write(const void* data, size_t n) {
  if (fd_ < 0 || error_ != 0) return false;
  int error = 0;
  if (writeAll(fd_, data, n, &error)) return true;
  error_ = error ? error : EIO;
  return false;
}

bool AtomicFile::setMode(unsigned mode) {
  if (fd_ < 0 || error_ != 0) return false;
  if (setDescriptorMode(fd_, mode)) return true;
  error_ = errno;
  return false;
}

void AtomicFile::fail(int error) {
  if (error_ == 0) error_ = error ? error : EIO;
}

bool AtomicFile::commit() {
  if (fd_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return false;
  }
  if (error_ == 0 && !syncFile(fd_)) error_ = errno;
  // Some file systems report a full disk only when the file is closed.
  const bool closed = closeFile(fd_);
  if (!closed && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && !dir_->rename(temp_.c_str(), target_.c_str())) error_ = errno ? errno : EIO;
  if (error_ != 0) {
    abandon();
    return false;
  }
  created_ = false;
  // The rename itself must reach the disk too.
  dir_->sync();
  return true;
}

void AtomicFile::abandon() {
  if (fd_ >= 0) {
    closeFile(fd_);
    fd_ = -1;
  }
  if (created_) {
    // The caller may say why it gave up: keep the failing step's errno.
    const int saved = errno;
    dir_->removeFile(temp_.c_str());
    errno = saved;
    created_ = false;
  }
}

bool AtomicFile::isTemporaryName(std::string_view name, std::string_view tag) {
  const size_t suffix = 1 + tag.size() + 1 + kRandomLetters;  // ".<tag>-XXXXXX"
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
    if (item.name.size() != prefix.size() + kRandomLetters || item.name.compare(0, prefix.size(), prefix) != 0)
      continue;
    dir.removeIfUnlocked(item.name.c_str());
  }
}

}  // namespace platform
