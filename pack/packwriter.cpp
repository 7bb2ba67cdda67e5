/*
 * Writes pack containers in two ways. PackWriter collects flat members: begin opens a scratch data
 * file, each add appends one member's bytes to it and records an entry, and finish writes header
 * and directory to the target, copies the scratch data behind them and rewrites the header with
 * the total length. PackTreeWriter::build turns a directory into entries in walk order with their
 * source paths; write streams each file behind a placeholder header, then rewrites the header with
 * offsets, lengths and checksums. Both remove a target they could not finish.
 */
#include "pack/packwriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/files/dirfiles.h"
#include "platform/files/fileread.h"
#include "platform/files/files.h"

using namespace packformat;

// The buffer starts zeroed, so the header words not set here stay 0; it is written at offset 0
// every time, which lets a writer reserve the space first and overwrite it with final values
// later. Three entries make 44 + 3 * 96 = 332 bytes.
bool writePackHeader(std::FILE* f, uint32_t totalLength, const std::vector<PackEntry>& entries) {
  std::vector<uint8_t> bytes(kHeaderSize + kEntrySize * entries.size(), 0);
  signatureBytes(bytes.data());
  writeLe32(bytes.data() + 28, totalLength);
  writeLe32(bytes.data() + 32, static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) entries[i].encode(bytes.data() + kHeaderSize + i * kEntrySize);
  return std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

namespace {

// Letters, not bytes: a UTF-8 path of 259 characters may take many more.
size_t characterCount(std::string_view text) {
  size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Flat writer

PackWriter::~PackWriter() { dropDataFile(); }

// Called by the destructor, begin and finish, so the scratch file is deleted on each path that
// ends a run.
void PackWriter::dropDataFile() {
  if (data_) std::fclose(data_);
  data_ = nullptr;
  if (!dataPath_.empty()) (void)platform::removeFile(dataPath_);
  dataPath_.clear();
}

// Without a hook a run always goes on; a hook returning false stops it, and the stop marks the run
// failed, so finish drops everything.
bool PackWriter::report(uint64_t bytes) {
  if (!progress || progress(bytes)) return true;
  stopped_ = true;
  failed_ = true;
  return false;
}

// Only the first error code is kept: fail(ENOSPC) then fail(EIO) leaves ENOSPC, and after a stop
// by the progress hook error_ stays 0.
void PackWriter::fail(int error) {
  if (!failed_ && error_ == 0) error_ = error;
  failed_ = true;
}

// All state is reset, so one writer can be used for several containers in turn.
bool PackWriter::begin(const std::string& targetPath, const std::string& dataDirectory) {
  dropDataFile();
  entries_.clear();
  dataLength_ = 0;
  failed_ = false;
  stopped_ = false;
  error_ = 0;
  target_.clear();
  if (targetPath.empty() || characterCount(targetPath) > 259) return false;
  target_ = targetPath;
  dataPath_ = dataDirectory.empty() ? std::string(kDataFileName) : platform::joinPath(dataDirectory, kDataFileName);
  // Opened for update because finish reads the same stream back.
  const platform::Result<std::FILE*> data = platform::openStream(dataPath_, "w+b");
  if (!data) {
    error_ = data.error().code();
    dataPath_.clear();
    return false;
  }
  data_ = *data;
  entries_.reserve(kMaxEntries);
  return true;
}

bool PackWriter::add(std::string_view path, const void* data, size_t length) {
  if (!data_ || stopped_ || entries_.size() >= kMaxEntries) return false;
  // A member without a name could never be found again, and one with
  // control characters could forge lines in the logs that print it.
  if (!storableMemberName(platform::fileNamePart(path))) return false;
  std::string fetched;
  // Without data the bytes come through processPack().load (member, disk file, pack/<path>,
  // fallback), and `length` is ignored.
  if (!data) {
    if (processPack().load(path, fetched) == kPackLoadNothing) return false;
    data = fetched.data();
    length = fetched.size();
  }
  // Offsets and lengths are 32-bit; a member that would not fit is refused
  // rather than stored with a wrapped offset.
  const uint64_t directory = kHeaderSize + kEntrySize * (entries_.size() + 1);
  if (dataLength_ + length + directory > UINT32_MAX) return false;

  PackEntry e;
  // Only the file-name part is stored, so two paths with the same file name give two entries and
  // lookups find the first.
  e.setName(platform::fileNamePart(path));
  e.kind = kKindFile;
  e.offset = static_cast<uint32_t>(dataLength_);
  e.length = static_cast<uint32_t>(length);
  // A failed write still records the entry; the run is marked failed and finish refuses it.
  if (length && std::fwrite(data, 1, length, data_) != length) fail(errno);
  entries_.push_back(e);
  dataLength_ += length;
  return report(dataLength_);
}

bool PackWriter::finish() {
  if (!data_) return false;
  if (failed_) {
    dropDataFile();
    return false;
  }
  const platform::Result<std::FILE*> opened = platform::openStream(target_, "wb");
  if (!opened) {
    fail(opened.error().code());
    dropDataFile();
    return false;
  }
  std::FILE* out = *opened;
  // Written first with total 0 to reserve the header and directory space.
  bool ok = writePackHeader(out, 0, entries_);
  if (!ok) fail(errno);
  // The flush makes pending writes reach the scratch file, and surfaces their errors, before it is
  // read back from the start.
  if (ok && (std::fflush(data_) != 0 || std::fseek(data_, 0, SEEK_SET) != 0)) {
    fail(errno);
    ok = false;
  }
  uint64_t copied = 0;
  if (ok) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlock]);
    for (;;) {
      const size_t n = std::fread(block.get(), 1, kCopyBlock, data_);
      if (n == 0) break;
      if (std::fwrite(block.get(), 1, n, out) != n) {
        fail(errno);
        ok = false;
        break;
      }
      copied += n;
      // The hook sees add-phase and copy-phase bytes together: with 10 MB of data it sees 10 MB
      // after the last add and 20 MB when the copy ends.
      if (!report(dataLength_ + copied)) {
        ok = false;
        break;
      }
    }
    if (ok && (std::ferror(data_) || copied != dataLength_)) {
      fail(EIO);
      ok = false;
    }
  }
  dropDataFile();
  // Example: 2 entries and 1000 data bytes give 44 + 192 + 1000 = 1236; add kept this within 32
  // bits.
  const uint64_t total = kHeaderSize + kEntrySize * entries_.size() + dataLength_;
  if (ok && !writePackHeader(out, static_cast<uint32_t>(total), entries_)) {
    fail(errno);
    ok = false;
  }
  // A close error counts only when all else went well, so an earlier error stays the reported one.
  if (std::fclose(out) != 0 && ok) {
    fail(errno);
    ok = false;
  }
  if (!ok) (void)platform::removeFile(target_);
  return ok;
}

// ---------------------------------------------------------------------------
// Tree builder and writer

namespace {

struct Item {
  std::string name;
  bool directory = false;
};

// Items of `dir` in the order the file system lists them, without names
// beginning with '.', without symbolic links to directories and without
// anything that is neither a file nor a directory.
bool listItems(const std::string& dir, std::vector<Item>& out) {
  std::vector<platform::DirectoryItem> listed;
  if (!platform::listDirectory(dir, listed)) return false;
  for (platform::DirectoryItem& item : listed) {
    // Skips hidden names, "." and ".." included.
    if (item.name[0] == '.') continue;
    if (item.kind == platform::NameKind::file) {
      out.push_back({std::move(item.name), false});
    } else if (item.kind == platform::NameKind::directory) {
      out.push_back({std::move(item.name), true});
    }
  }
  return true;
}

std::string directoryName(const std::string& dir) {
  // Resolved so that "." or "photos/" yield a real directory name; stripping stops at a lone "/".
  std::string full = platform::resolvedPath(dir);
  if (full.empty()) full = dir;
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  return std::string(platform::fileNamePart(full));
}

}  // namespace

// Depth first: each directory's items are appended right after it, so its first child is the next
// entry. Entry 0 is the root and never a sibling, so 0 serves as "none" in sibling links. subdirs
// and files count this level only.
bool PackTreeWriter::scan(const std::string& dir, uint32_t parent, uint32_t& subdirs, uint32_t& files) {
  std::vector<Item> items;
  if (!listItems(dir, items)) return true;  // an unreadable directory stays empty
  uint32_t previous = 0;
  for (const Item& item : items) {
    if (entries_.size() >= kMaxEntries) {
      error_ = "more than 10000 entries";
      return false;
    }
    // Checked in bytes, the unit of the 64-byte name field.
    if (item.name.size() > kMaxNameLength) {
      error_ = "name longer than 63 characters: " + printableName(platform::joinPath(dir, item.name));
      return false;
    }
    if (!storableMemberName(item.name)) {
      error_ = "name with control characters: " + printableName(platform::joinPath(dir, item.name));
      return false;
    }
    const uint32_t index = static_cast<uint32_t>(entries_.size());
    PackEntry e;
    e.setName(item.name);
    e.parent = parent;
    e.previousSibling = previous;
    e.kind = item.directory ? kKindDirectory : kKindFile;
    entries_.push_back(e);
    sources_.push_back(platform::joinPath(dir, item.name));
    if (previous) entries_[previous].nextSibling = index;
    previous = index;
    if (item.directory) {
      ++subdirs;
      uint32_t innerDirs = 0, innerFiles = 0;
      // A copy: scanning grows sources_ and would move the string away.
      const std::string sub = sources_[index];
      if (!scan(sub, index, innerDirs, innerFiles)) return false;
      entries_[index].offset = innerDirs;
      entries_[index].length = innerFiles;
      // Example: a directory at index 5 holding two files appends entries 6 and 7, so firstChild
      // is 6; an empty one appends nothing and gets 0.
      entries_[index].firstChild = entries_.size() > index + 1u ? index + 1 : 0;
    } else {
      ++files;
    }
  }
  return true;
}

bool PackTreeWriter::build(const std::string& directory) {
  entries_.clear();
  sources_.clear();
  error_.clear();
  std::string root = directory;
  if (root.empty()) {
    std::vector<Item> items;
    // A listing that fails leaves `items` empty, and the count check below reports it.
    listItems(".", items);
    int dirs = 0;
    for (const Item& item : items) {
      if (item.directory) {
        ++dirs;
        root = item.name;
      }
    }
    if (dirs != 1) {
      error_ = "the current directory does not hold exactly one sub-directory";
      return false;
    }
  }
  if (platform::pathKind(root) != platform::NameKind::directory) {
    error_ = "not a directory: " + printableName(root);
    return false;
  }
  const std::string name = directoryName(root);
  if (name.size() > kMaxNameLength || !storableMemberName(name)) {
    error_ = "unusable directory name: " + printableName(root);
    return false;
  }
  entries_.reserve(kMaxEntries);
  PackEntry rootEntry;
  rootEntry.setName(name);
  entries_.push_back(rootEntry);
  sources_.push_back(root);
  uint32_t subdirs = 0, files = 0;
  // On failure nothing is kept, so write refuses.
  if (!scan(root, 0, subdirs, files)) {
    entries_.clear();
    sources_.clear();
    return false;
  }
  // The root's counts stand the other way round from a directory's.
  entries_[0].offset = files;
  entries_[0].length = subdirs;
  return true;
}

bool PackTreeWriter::write(const std::string& path) {
  if (entries_.empty()) return false;
  // By default "<root name>.pck" in the current directory.
  const std::string target = path.empty() ? std::string(entries_[0].name) + ".pck" : path;
  const platform::Result<std::FILE*> opened = platform::openStream(target, "wb");
  if (!opened) {
    error_ = "cannot create " + printableName(target) + ": " + opened.error().message();
    return false;
  }
  std::FILE* out = *opened;
  // Written first with all file offsets, lengths and checksums still 0, reserving the space they
  // will overwrite.
  bool ok = writePackHeader(out, 0, entries_);
  const uint64_t directory = kHeaderSize + kEntrySize * entries_.size();
  uint64_t written = 0;
  std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlock]);
  // Starts at 1 because entry 0 is the root; directory entries keep their counts in offset and
  // length.
  for (size_t i = 1; ok && i < entries_.size(); ++i) {
    PackEntry& e = entries_[i];
    if (e.kind != kKindFile) continue;
    e.offset = e.length = e.checksum = 0;
    // A file replaced by a FIFO since the listing is stored empty rather
    // than waited on.
    const platform::Result<platform::File> in = platform::openRegularFile(sources_[i]);
    // A file that can't be opened stays as an empty member; the write goes on.
    if (!in) continue;
    uint64_t length = 0;
    uint32_t sum = 0;
    for (;;) {
      // Read by position with `length` as the offset; 0 (end) or a negative result (error) ends
      // this member with what was read so far.
      const int64_t got = platform::readFileAt(in->descriptor(), length, block.get(), kCopyBlock);
      if (got <= 0) break;
      const size_t n = static_cast<size_t>(got);
      // The checksum is the byte sum wrapping at 2^32: bytes 1, 2 and 255 give 258.
      for (size_t k = 0; k < n; ++k) sum += block[k];
      if (std::fwrite(block.get(), 1, n, out) != n) {
        ok = false;
        break;
      }
      length += n;
    }
    // Offsets are 32-bit: a tree too large for them can't be written.
    if (directory + written + length > UINT32_MAX) ok = false;
    e.offset = static_cast<uint32_t>(written);
    e.length = static_cast<uint32_t>(length);
    e.checksum = sum;
    written += length;
  }
  ok = ok && writePackHeader(out, static_cast<uint32_t>(directory + written), entries_);
  // The file is closed even after a failure; a close error fails the write too.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) (void)platform::removeFile(target);
  return ok;
}
